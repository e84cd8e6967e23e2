/*
 * Tells what kind of picture a photo blob holds from its first bytes, checks JPEG and PNG files
 * for truncation or garbling, reads the picture size their headers declare, and decodes a blob
 * into a QImage. loadimagefromblob chains these steps. findimageformat gives the kind, and
 * readerFormat maps it to a Qt plug-in key that must be installed. imageDamage then walks the
 * segments or chunks before any decoder runs, and only after that does QImageReader read the blob,
 * with format guessing turned off. kindName gives the upper-case name used in the Persian
 * messages, while imageKindWord gives a lower-case word; no state is shared between calls.
 */
#include "core/students/imagekind.h"

#include <QBuffer>
#include <QImageReader>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace students {

namespace {

// Reads 2 or 4 bytes as little-endian; each caller checks the buffer length before reading.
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
    // 44 bytes covers the furthest mark read, the " EMF" signature at offsets 40 to 43.
    if (!buffer || length < 44)
        return ImageKind::None;
    const auto* b = static_cast<const unsigned char*>(buffer);
    // A start of "II" or "MM" without the TIFF magic 42 returns None at once rather than falling
    // through to the later tests, such as the icon test.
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
    // Either the placeable-metafile key or an EMF header record whose type word is 1 and that has
    // " EMF" at byte 40.
    if (memcmp(b, placeable, sizeof placeable) == 0 || (le32(b) == 1 && memcmp(b + 40, " EMF", 4) == 0))
        return ImageKind::Metafile;
    if (memcmp(b, "GIF", 3) == 0)
        return ImageKind::Gif;
    // Only two bytes decide an icon (bytes 2 and 3 read as 1), so this test runs after every other
    // mark.
    if (le16(b + 2) == 1)
        return ImageKind::Icon;
    return ImageKind::None;
}

namespace {

quint32 be32(const unsigned char* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

QString cutShort() { return QStringLiteral("ناقص است: پایان تصویر در پرونده نیست"); }
QString garbledAt(qint64 offset)
{
    return QStringLiteral("خراب است: ساختار تصویر در بایت %1 به هم ریخته است").arg(offset);
}

// Walks markers from offset 2. It returns empty only when the end mark D9 follows both a frame
// header and a scan; leaving the loop because the data ran out means the file was cut short.
QString jpegDamage(const unsigned char* b, qint64 n)
{
    bool frame = false, scan = false;
    qint64 i = 2;  // after the start mark
    while (i < n) {
        if (b[i] != 0xFF) {
            // Stray bytes between segments: decoders skip them with a warning.
            ++i;
            continue;
        }
        while (i < n && b[i] == 0xFF)  // fill bytes
            ++i;
        if (i >= n)
            break;
        const unsigned char m = b[i++];
        if (m == 0xD9)
            return frame && scan ? QString() : garbledAt(i - 2);
        // A marker below C0, a second start mark or a restart mark outside scan data is invalid; i
        // - 2 is the 0xFF just before the marker byte.
        if (m < 0xC0 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7))
            return garbledAt(i - 2);  // no such marker here
        if (i + 2 > n)
            break;
        // The big-endian length counts its own two bytes. For example, bytes 00 10 give 16, so the
        // segment ends 16 bytes past i.
        const qint64 length = (qint64(b[i]) << 8) | b[i + 1];
        if (length < 2)
            return garbledAt(i);
        if (i + length > n)
            break;
        // Frame headers are C0 to CF, except C4, C8 and CC, which carry other data.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
            frame = true;
        i += length;
        if (m != 0xDA)
            continue;
        // A scan came before any frame header; the offset points at the scan marker's 0xFF.
        if (!frame)
            return garbledAt(i - length - 2);
        scan = true;
        // Coded data: 0xFF only as a stuffed FF 00, a restart mark or the next marker.
        while (i < n) {
            if (b[i] != 0xFF) {
                ++i;
                continue;
            }
            qint64 k = i + 1;
            while (k < n && b[k] == 0xFF)
                ++k;
            if (k >= n) {
                i = n;
                break;
            }
            if (b[k] == 0x00 || (b[k] >= 0xD0 && b[k] <= 0xD7)) {
                i = k + 1;
                continue;
            }
            // Leaves i on the marker's 0xFF so that the outer loop reads the marker.
            i = k - 1;  // the marker's 0xFF
            break;
        }
    }
    return cutShort();
}

// Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 + length; the
// CRC is not checked. For example, an IHDR of length 13 at 8 puts the next chunk at 33.
QString pngDamage(const unsigned char* b, qint64 n)
{
    qint64 i = 8;  // after the signature
    bool first = true;
    while (i + 8 <= n) {
        const quint32 length = be32(b + i);
        const unsigned char* type = b + i + 4;
        for (int k = 0; k < 4; ++k)
            if (!((type[k] >= 'A' && type[k] <= 'Z') || (type[k] >= 'a' && type[k] <= 'z')))
                return garbledAt(i + 4);
        // Lengths above 2^31 - 1 are rejected before they are used, and the first chunk must be
        // IHDR.
        if (length > 0x7FFFFFFFu || (first && memcmp(type, "IHDR", 4) != 0))
            return garbledAt(i);
        first = false;
        if (i + 12 + qint64(length) > n)
            break;
        if (memcmp(type, "IEND", 4) == 0)
            return QString();
        i += 12 + qint64(length);
    }
    return cutShort();
}

}  // namespace

QSize declaredImageSize(ImageKind kind, const QByteArray& data)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const qint64 n = data.size();
    // Zero, negative or over-int sides give an invalid QSize.
    const auto size = [](qint64 w, qint64 h) {
        return w > 0 && h > 0 && w <= INT_MAX && h <= INT_MAX ? QSize(int(w), int(h)) : QSize();
    };
    switch (kind) {
    case ImageKind::Png:
        // The IHDR data starts at 16 (8-byte signature, 4-byte length, 4-byte type): width, then
        // height, both big-endian.
        if (n >= 24 && memcmp(b + 12, "IHDR", 4) == 0)
            return size(be32(b + 16), be32(b + 20));
        break;
    case ImageKind::Gif:
        // The GIF logical screen's width and height are little-endian at bytes 6 to 9.
        if (n >= 10)
            return size(le16(b + 6), le16(b + 8));
        break;
    case ImageKind::Bitmap:
        // The BMP info header's size sits at 14. For larger headers, width and height are signed
        // 32-bit values at 18 and 22.
        if (n >= 26 && le32(b + 14) == 12)  // the old core header: 16-bit sizes
            return size(le16(b + 18), le16(b + 20));
        if (n >= 26)  // a negative height is a top-down picture
            return size(qint32(le32(b + 18)), std::abs(qint64(qint32(le32(b + 22)))));
        break;
    case ImageKind::Jpeg:
        // The first frame header, segments walked by their lengths.
        for (qint64 i = 2; i + 4 <= n;) {
            if (b[i] != 0xFF) {
                ++i;
                continue;
            }
            const unsigned char m = b[i + 1];
            // Fill bytes, TEM, restart marks and the start mark have no length field, so the walk
            // moves one byte.
            if (m == 0xFF || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
                ++i;
                continue;
            }
            // Stops at the end mark or at a scan, because a frame header must come before the
            // scan.
            if (m == 0xD9 || m == 0xDA)
                break;
            const qint64 length = (qint64(b[i + 2]) << 8) | b[i + 3];
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
                if (i + 9 > n)
                    break;
                // In a frame header, height is at i+5 and width at i+7. For example, a 640 × 480
                // frame has 01 E0 and then 02 80, giving QSize(640, 480).
                return size((qint64(b[i + 7]) << 8) | b[i + 8], (qint64(b[i + 5]) << 8) | b[i + 6]);
            }
            if (length < 2)
                break;
            // Skips the two marker bytes plus the length, which already counts its own two bytes.
            i += 2 + length;
        }
        break;
    default:
        break;
    }
    return QSize();
}

QString imageDamage(ImageKind kind, const QByteArray& data)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    // Only a JPEG that starts with its start mark, or a PNG at least as long as its signature, is
    // walked; everything else gives empty.
    if (kind == ImageKind::Jpeg && data.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8)
        return jpegDamage(b, data.size());
    if (kind == ImageKind::Png && data.size() >= 8)
        return pngDamage(b, data.size());
    return QString();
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
    // Metafiles have no key and always fail here, as does any kind whose plug-in is not installed.
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format))
        return Result::failure(
            QStringLiteral(
                "نوع این عکس (%1) شناخته شد، ولی برنامه نمی‌تواند آن را نشان دهد.")
                .arg(kindName(kind)));
    // A blob stored before photos were checked may be cut short or garbled;
    // decoders would show it grey or, for a chunk declaring gigabytes,
    // take that memory.
    if (const QString damage = imageDamage(kind, blob); !damage.isEmpty())
        return Result::failure(
            QStringLiteral(
                "عکس از نوع %1 است، ولی خراب است و نشان داده نمی‌شود.")
                .arg(kindName(kind)),
            damage);
    QBuffer buffer;
    buffer.setData(blob);
    buffer.open(QIODevice::ReadOnly);
    // The kind comes from the first bytes alone, as the blob is stored; no
    // guessing from the content beyond that.
    QImageReader reader(&buffer, format);
    // Without this, the reader could pick a different plug-in from the content than the kind the
    // first bytes named.
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    // A decoder error leaves the image null; the reader's own words go into the failure's detail.
    if (image.isNull())
        return Result::failure(
            QStringLiteral(
                "عکس از نوع %1 است، ولی خراب است و نشان داده نمی‌شود.")
                .arg(kindName(kind)),
            reader.errorString());
    *picture = image;
    return Result();
}

}  // namespace students
