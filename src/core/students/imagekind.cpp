#include "core/students/imagekind.h"

#include <QBuffer>
#include <QImageReader>
#include <cstring>

namespace {

quint16 le16(const unsigned char* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const unsigned char* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

}  // namespace

QByteArray readerFormat(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Tiff:
        return "tiff";
    case ImageKind::Bitmap:
        return "bmp";
    case ImageKind::Jpeg:
        return "jpeg";
    case ImageKind::Png:
        return "png";
    case ImageKind::Gif:
        return "gif";
    case ImageKind::Icon:
        return "ico";
    case ImageKind::Metafile:
    case ImageKind::None:
        break;
    }
    return QByteArray();
}

namespace {

QString kindName(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Tiff:
        return QStringLiteral("TIFF");
    case ImageKind::Bitmap:
        return QStringLiteral("BMP");
    case ImageKind::Jpeg:
        return QStringLiteral("JPEG");
    case ImageKind::Png:
        return QStringLiteral("PNG");
    case ImageKind::Metafile:
        return QStringLiteral("WMF/EMF");
    case ImageKind::Gif:
        return QStringLiteral("GIF");
    case ImageKind::Icon:
        return QStringLiteral("ICO");
    case ImageKind::None:
        break;
    }
    return QString();
}

}  // namespace

ImageKind findimageformat(const void* buffer, qint64 length)
{
    if (!buffer || length < 44)
        return ImageKind::None;
    const auto* b = static_cast<const unsigned char*>(buffer);
    if (b[0] == 'I' && b[1] == 'I')
        return le16(b + 2) == 42 ? ImageKind::Tiff : ImageKind::None;
    if (b[0] == 'B' && b[1] == 'M')
        return ImageKind::Bitmap;
    if (b[0] == 'M' && b[1] == 'M')
        return (b[2] == 0 && b[3] == 42) ? ImageKind::Tiff : ImageKind::None;
    if (b[0] == 0xFF && b[1] == 0xD8)
        return ImageKind::Jpeg;
    static const unsigned char png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (memcmp(b, png, sizeof png) == 0)
        return ImageKind::Png;
    static const unsigned char placeable[4] = {0xD7, 0xCD, 0xC6, 0x9A};
    if (memcmp(b, placeable, sizeof placeable) == 0 || (le32(b) == 1 && memcmp(b + 40, " EMF", 4) == 0))
        return ImageKind::Metafile;
    if (memcmp(b, "GIF", 3) == 0)
        return ImageKind::Gif;
    if (le16(b + 2) == 1)
        return ImageKind::Icon;
    return ImageKind::None;
}

QString imageKindWord(ImageKind kind)
{
    switch (kind) {
    case ImageKind::Tiff:
        return QStringLiteral("tiff");
    case ImageKind::Bitmap:
        return QStringLiteral("bmp");
    case ImageKind::Jpeg:
        return QStringLiteral("jpeg");
    case ImageKind::Png:
        return QStringLiteral("png");
    case ImageKind::Metafile:
        return QStringLiteral("metafile");
    case ImageKind::Gif:
        return QStringLiteral("gif");
    case ImageKind::Icon:
        return QStringLiteral("icon");
    case ImageKind::None:
        break;
    }
    return QStringLiteral("none");
}

Result loadimagefromblob(const QByteArray& blob, QImage* picture)
{
    *picture = QImage();
    if (blob.isEmpty())
        return Result();
    const ImageKind kind = findimageformat(blob);
    if (kind == ImageKind::None)
        return Result::failure(QString::fromLatin1(kInvalidImage));
    const QByteArray format = readerFormat(kind);
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format))
        return Result::failure(
            QStringLiteral(
                "نوع این عکس (%1) شناخته شد، ولی برنامه نمی‌تواند آن را نشان دهد.")
                .arg(kindName(kind)));
    QBuffer buffer;
    buffer.setData(blob);
    buffer.open(QIODevice::ReadOnly);
    // The kind comes from the first bytes alone, as the blob is stored; no
    // guessing from the content beyond that.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull())
        return Result::failure(
            QStringLiteral(
                "عکس از نوع %1 است، ولی خراب است و نشان داده نمی‌شود.")
                .arg(kindName(kind)),
            reader.errorString());
    *picture = image;
    return Result();
}
