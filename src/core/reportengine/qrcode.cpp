#include "core/reportengine/qrcode.h"

#include <qrencode.h>

namespace report {

Result encodeQr(const QString& text, QrLevel level, QrSymbol* out)
{
    QRecLevel l = QR_ECLEVEL_Q;
    switch (level) {
    case QrLevel::L:
        l = QR_ECLEVEL_L;
        break;
    case QrLevel::M:
        l = QR_ECLEVEL_M;
        break;
    case QrLevel::Q:
        l = QR_ECLEVEL_Q;
        break;
    case QrLevel::H:
        l = QR_ECLEVEL_H;
        break;
    }
    const QByteArray utf8 = text.toUtf8();
    // Version 0: the smallest symbol that holds the text.
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, l, QR_MODE_8, 1);
    if (!code)
        return Result::failure(QStringLiteral("متن کد QR در هیچ اندازه‌ای جا نمی‌شود."));
    out->size = code->width;
    out->dark.resize(code->width * code->width);
    for (int i = 0; i < out->dark.size(); ++i)
        out->dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return Result();
}

}  // namespace report
