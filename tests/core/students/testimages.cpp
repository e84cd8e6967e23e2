#include "core/students/testimages.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <iostream>

namespace {

// Qt writes no GIF: a 2 x 1 one with a two-colour table, coded by hand
// (LZW with 3-bit codes: clear, 0, 1, end).
QByteArray gif()
{
    const QByteArray g = QByteArray("GIF89a", 6) + QByteArray::fromHex("0200"
                                                                       "0100"
                                                                       "80"
                                                                       "00"
                                                                       "00"  // screen, global table of 2
                                                                       "ff0000"
                                                                       "0000ff"  // red, blue
                                                                       "2c"
                                                                       "0000"
                                                                       "0000"
                                                                       "0200"
                                                                       "0100"
                                                                       "00"
                                                                       "02"
                                                                       "02"
                                                                       "440a"
                                                                       "00"
                                                                       "3b");
    return g + QByteArray(16, '\0');  // short GIFs fall below the 44-byte minimum
}

}  // namespace

QByteArray sampleImage(const char* format)
{
    if (qstrcmp(format, "gif") == 0)
        return gif();
    QImage image(2, 1, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.setPixelColor(0, 0, kTopLeft);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

bool canMakeSample(const char* format)
{
    if (qstrcmp(format, "gif") == 0 || QImageWriter::supportedImageFormats().contains(format))
        return true;
    std::cerr << "no " << format << " image plug-in in this Qt: its cases are skipped\n";
    return false;
}

QByteArray sampleMetafile() { return QByteArray::fromHex("d7cdc69a") + QByteArray(60, '\0'); }
