#include "core/students/photos.h"
#include "core/db/database.h"
#include "core/students/imagekind.h"
#include "core/students/testimages.h"
#include "testutil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void addPupil(qint64 code, const QByteArray& photo = QByteArray())
{
    QSqlQuery q(db::database());
    q.prepare(QStringLiteral("INSERT INTO Students (StudentCode, studentphoto) VALUES (?, ?)"));
    q.addBindValue(code);
    q.addBindValue(photo.isEmpty() ? QVariant() : QVariant(photo));
    ASSERT_TRUE(q.exec());
}

QByteArray photoOf(qint64 code)
{
    return scalar(QStringLiteral("SELECT studentphoto FROM Students WHERE StudentCode = %1").arg(code)).toByteArray();
}

TEST(ListJpgFiles, OnlyJpgFilesOfTheFolderItselfInNameOrder)
{
    QTemporaryDir dir;
    for (const char* name : {"b.jpg", "A.JPG", ".x.jpg", "c.jpeg", "d.txt", "jpg", "sub/f.jpg"})
        writeFile(dir.filePath(QString::fromLatin1(name)), "x");
    QDir(dir.path()).mkdir(QStringLiteral("e.jpg"));
    QStringList names{QStringLiteral("kept")};
    students::listjpgfiles(dir.path(), names);
    EXPECT_EQ(names, QStringList({"kept", ".x.jpg", "A.JPG", "b.jpg"}));
}

TEST(PhotoCodeOfFile, PartBeforeTheFirstDot)
{
    const std::pair<const char*, const char*> cases[] = {
        {"12345678.jpg", "12345678"},
        {"۱۰۰۰۰۴۴.jpg", "1000044"},
        {"١٠٠٠٠٤٤.jpg", "1000044"},
        {"12345678.1.jpg", "12345678"},
        {"012345678.jpg", "012345678"},
        {".12345678.jpg", ""},
        {"  .jpg", ""},
        {" 1 .jpg", " 1 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(students::photoCodeOfFile(QString::fromUtf8(c.first)), QString::fromLatin1(c.second)) << c.first;
}

TEST(StorePhoto, StoresForTheSavedCodeOnly)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    const QByteArray png = sampleImage("png");
    const std::tuple<const char*, int> cases[] = {
        {"94", 1}, {" ۹۴ ", 1}, {"094", 0}, {"95", 0}, {"", 0},
    };
    for (const auto& [code, rows] : cases) {
        mustExec("UPDATE Students SET studentphoto = NULL");
        const students::PhotoStoreResult r = students::storePhoto(QString::fromUtf8(code), png);
        EXPECT_EQ(r.result.text(), QString()) << code;
        EXPECT_EQ(r.rows, rows) << code;
        EXPECT_EQ(photoOf(94), rows ? png : QByteArray()) << code;
        EXPECT_EQ(students::loadPhoto(QString::fromUtf8(code)), rows ? png : QByteArray()) << code;
    }
}

// While writes wait for the file's check, storing a photo asks first where
// the window may show progress, not from inside the engine; a refusal stores
// nothing.
TEST(StorePhoto, HeldStoreAsksBeforeItsStatement)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    const QByteArray png = sampleImage("png");
    for (const bool allow : {false, true}) {
        QList<bool> asked;
        db::holdWrites([&](bool mayWait) {
            asked << mayWait;
            return allow ? Result() : Result::failure("تا پایان بررسی نوشته نمی‌شود");
        });
        const students::PhotoStoreResult r = students::storePhoto("94", png);
        ASSERT_FALSE(asked.isEmpty()) << allow;
        EXPECT_TRUE(asked.first()) << allow;
        EXPECT_EQ(r.result.message(),
                  allow ? QString() : QString("تا پایان بررسی نوشته نمی‌شود"));
        EXPECT_EQ(photoOf(94), allow ? png : QByteArray());
        db::releaseWrites();
    }
}

TEST(PhotoImport, EachFileNameMatchesAsTheTextOfTheCode)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    addPupil(12345678);
    const struct {
        const char* file;
        bool stored;
    } cases[] = {
        {"12345678.jpg", true},    {"12345678.1.jpg", true}, {"12345678.JPG", true},   {"012345678.jpg", false},
        {".12345678.jpg", false},  {"12345678.jpeg", false}, {" 12345678.jpg", false}, {"sub/12345678.jpg", false},
        {"12345678.jpg/x", false}, {"۱۲۳۴۵۶۷۸.jpg", true},   {"١٢٣٤٥٦٧٨.jpg", true},   {"۰۱۲۳۴۵۶۷۸.jpg", false},
    };
    for (const auto& c : cases) {
        mustExec("UPDATE Students SET studentphoto = NULL");
        QTemporaryDir dir;
        const QByteArray content = sampleImage("jpeg");
        writeFile(dir.filePath(QString::fromUtf8(c.file)), content);
        const students::PhotoImportResult r = students::importPhotoFolder(dir.path());
        ASSERT_TRUE(r.ok()) << c.file << r.result.text().toStdString();
        EXPECT_EQ(photoOf(12345678), c.stored ? content : QByteArray()) << c.file;
        EXPECT_EQ(r.stored, c.stored ? 1 : 0) << c.file;
    }
}

TEST(PhotoImport, WholeFolder)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    const QByteArray old("old photo");
    addPupil(12345678);
    addPupil(555, old);
    addPupil(99);
    addPupil(444, old);
    addPupil(777, old);
    addPupil(888, old);
    QTemporaryDir dir;
    const QByteArray png = sampleImage("png"), jpeg = sampleImage("jpeg"), gif = sampleImage("gif");
    writeFile(dir.filePath("12345678.1.jpg"), gif);  // listed first
    writeFile(dir.filePath("12345678.jpg"), jpeg);   // listed last
    writeFile(dir.filePath("012345678.jpg"), jpeg);  // leading zero
    writeFile(dir.filePath(".12345678.jpg"), jpeg);  // dot-file
    writeFile(dir.filePath("555.jpg"), png);
    writeFile(dir.filePath("99.JPG"), gif);
    // Not a picture, and a picture too large to keep (never read whole).
    writeFile(dir.filePath("777.jpg"), QByteArray(5000, 'r'));
    QFile huge(dir.filePath("888.jpg"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(jpeg);
    ASSERT_TRUE(huge.resize(students::kMaxPhotoBytes + 1));
    huge.close();
#ifndef Q_OS_WIN
    // A file that opens but cannot be read, even by root.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), dir.filePath("444.jpg")));
    const int unreadable = 1;
#else
    const int unreadable = 0;  // Windows has no such file to make
#endif

    int calls = 0, lastDone = -1, lastTotal = -1;
    const students::PhotoImportResult r =
        students::importPhotoFolder(dir.path(), students::LargePhoto::Skip, [&](int done, int total) {
            ++calls;
            lastDone = done;
            lastTotal = total;
            return true;
        });
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    EXPECT_EQ(photoOf(12345678), jpeg);
    EXPECT_EQ(photoOf(555), png);
    EXPECT_EQ(students::findimageformat(photoOf(555)), students::ImageKind::Png);
    EXPECT_EQ(photoOf(99), gif);
    EXPECT_EQ(photoOf(444), old);
    EXPECT_EQ(photoOf(777), old);
    EXPECT_EQ(photoOf(888), old);
    EXPECT_EQ(photoOf(94), QByteArray());
    EXPECT_EQ(r.listed, 8 + unreadable);
    EXPECT_EQ(r.stored, 3);
    EXPECT_EQ(r.unmatched, 2);  // leading zero, dot-file
    EXPECT_EQ(r.unreadable, unreadable);
    EXPECT_EQ(r.skipped.size(), 2 + unreadable);  // each named with its reason
    for (const char* name : {"777.jpg", "888.jpg"})
        EXPECT_TRUE(r.summary().contains(QLatin1String(name))) << r.summary().toStdString();
    EXPECT_TRUE(r.summary().contains(QStringLiteral("عکس 3 دانش آموز ذخیره شد"))) << r.summary().toStdString();
    EXPECT_GT(calls, 1);
    EXPECT_EQ(lastDone, lastTotal);
    EXPECT_EQ(lastTotal, 7);
}

TEST(PhotoImport, CancelOrFailureLeavesEveryPhoto)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    addPupil(1);
    addPupil(2);
    QTemporaryDir dir;
    writeFile(dir.filePath("1.jpg"), sampleImage("png"));
    writeFile(dir.filePath("2.jpg"), sampleImage("jpeg"));

    // Cancelled on the last pupil, after the first two were stored.
    students::PhotoImportResult r = students::importPhotoFolder(dir.path(), students::LargePhoto::Scale,
                                                                [](int done, int total) { return done < total - 1; });
    EXPECT_TRUE(r.result.wasStopped());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(scalar("SELECT count(*) FROM Students WHERE studentphoto IS NOT NULL").toInt(), 0);

    mustExec("CREATE TRIGGER refuse BEFORE UPDATE OF studentphoto ON Students WHEN NEW.StudentCode = 2 "
             "BEGIN SELECT RAISE(ABORT, 'photo refused'); END");
    r = students::importPhotoFolder(dir.path());
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.result.text().contains(QStringLiteral("photo refused"))) << r.result.text().toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM Students WHERE studentphoto IS NOT NULL").toInt(), 0);

    r = students::importPhotoFolder(dir.filePath("missing"));
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.result.text().isEmpty());
}

// A picture of `size` whose left half is red and right half blue, as `format`.
QByteArray halves(QSize size, const char* format, int quality = -1)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A JPEG whose camera mark says "turn 90 degrees clockwise to show".
QByteArray turnedJpeg(const QByteArray& jpeg)
{
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"          // big-endian header, IFD at 8
                                                "0001"                      // one entry
                                                "011200030000000100060000"  // Orientation = 6
                                                "00000000");
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    app1.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xff)).append(body);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes, qint64 size = -1)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || (size >= 0 && !f.resize(size)))
        ADD_FAILURE() << path.toStdString();
    return path;
}

TEST(CardPhotoSize, CoversTheBoxAtPrintResolutionWithoutEnlarging)
{
    const std::pair<QSize, QSize> cases[] = {
        {{4000, 3000}, {347, 260}}, {{3000, 4000}, {225, 300}},   {{2250, 2600}, {225, 260}}, {{225, 260}, {225, 260}},
        {{200, 100}, {200, 100}},   {{10000, 100}, {10000, 100}}, {{0, 0}, {0, 0}},
    };
    for (const auto& [original, card] : cases)
        EXPECT_EQ(students::cardPhotoSize(original), card) << original.width() << "x" << original.height();
}

TEST(ReadPhotoFile, SizeKindAndScaling)
{
    QTemporaryDir dir;
    const QByteArray small = sampleImage("jpeg");
    // Over the limit: an uncompressed bitmap, and a JPEG with trailing bytes
    // (readers stop at its end) that a camera has marked as turned.
    const QByteArray bigBmp = halves({1400, 1300}, "bmp");
    ASSERT_GT(bigBmp.size(), students::kMaxPhotoBytes);
    const QByteArray turned = turnedJpeg(halves({1200, 900}, "jpeg", 95));
    const struct {
        const char* what;
        QString path;
        students::LargePhoto large;
        students::PhotoFile::Outcome outcome;
        QSize scaledTo;  // picture size when scaled
    } cases[] = {
        {"small, skip", writeTemp(dir, "a.jpg", small), students::LargePhoto::Skip, students::PhotoFile::Kept, {}},
        {"small, scale", writeTemp(dir, "a.jpg", small), students::LargePhoto::Scale, students::PhotoFile::Kept, {}},
        {"text",
         writeTemp(dir, "b.jpg", QByteArray(5000, 'r')),
         students::LargePhoto::Scale,
         students::PhotoFile::NotPicture,
         {}},
        {"big bitmap, skip",
         writeTemp(dir, "c.jpg", bigBmp),
         students::LargePhoto::Skip,
         students::PhotoFile::TooLarge,
         {}},
        {"big bitmap, scale",
         writeTemp(dir, "c.jpg", bigBmp),
         students::LargePhoto::Scale,
         students::PhotoFile::Scaled,
         {280, 260}},
        {"turned JPEG, scale",
         writeTemp(dir, "d.jpg", turned, students::kMaxPhotoBytes + 1),
         students::LargePhoto::Scale,
         students::PhotoFile::Scaled,
         {225, 300}},
        {"big broken JPEG",
         writeTemp(dir, "e.jpg", small.left(300), students::kMaxPhotoBytes + 1),
         students::LargePhoto::Scale,
         students::PhotoFile::Broken,
         {}},
        {"big metafile",
         writeTemp(dir, "f.jpg", sampleMetafile(), students::kMaxPhotoBytes + 1),
         students::LargePhoto::Scale,
         students::PhotoFile::NotScaled,
         {}},
        // Sparse: its size alone refuses it, before any byte is read.
        {"1.1 GB",
         writeTemp(dir, "g.jpg", small, 1100LL * 1024 * 1024),
         students::LargePhoto::Scale,
         students::PhotoFile::TooLarge,
         {}},
        {"missing", dir.filePath("none.jpg"), students::LargePhoto::Scale, students::PhotoFile::Unreadable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const students::PhotoFile p = students::readPhotoFile(c.path, c.large);
        EXPECT_EQ(p.outcome, c.outcome) << p.why().toStdString();
        EXPECT_EQ(p.stored(), p.why().isEmpty());
        EXPECT_EQ(p.stored(), !p.bytes.isEmpty());
        if (c.outcome == students::PhotoFile::Kept) {
            EXPECT_EQ(p.bytes, small);
        }
        if (c.outcome != students::PhotoFile::Scaled)
            continue;
        EXPECT_EQ(students::findimageformat(p.bytes), students::ImageKind::Jpeg);
        EXPECT_LT(p.bytes.size(), 100 * 1024);
        const QImage img = QImage::fromData(p.bytes);
        EXPECT_EQ(img.size(), c.scaledTo);
        // Upright: the turned photo's left half is now on top.
        const bool upright = c.scaledTo.height() > c.scaledTo.width();
        const QPoint first = upright ? QPoint(img.width() / 2, 5) : QPoint(5, img.height() / 2);
        const QPoint last =
            upright ? QPoint(img.width() / 2, img.height() - 5) : QPoint(img.width() - 5, img.height() / 2);
        EXPECT_GT(img.pixelColor(first).red(), 200);
        EXPECT_GT(img.pixelColor(last).blue(), 200);
    }
}

quint32 crc32(const QByteArray& data)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

QByteArray be32(quint32 v) { return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v); }

// The signature and header of a PNG of w x h, and nothing else: a bomb's
// header costs 33 bytes (padded to the 44 that tell the kind).
QByteArray pngHeader(quint32 w, quint32 h)
{
    const QByteArray body = QByteArray("IHDR") + be32(w) + be32(h) + QByteArray::fromHex("0802000000");
    return QByteArray::fromHex("89504e470d0a1a0a") + be32(13) + body + be32(crc32(body)) + QByteArray(16, '\0');
}

// `jpeg` up to the start of its coded data, its frame saying w x h.
QByteArray jpegHeader(const QByteArray& jpeg, int w, int h)
{
    QByteArray b = jpeg;
    const int sof = b.indexOf("\xff\xc0");
    const int sos = b.indexOf("\xff\xda");
    if (sof < 0 || sos < 0)
        return QByteArray();
    b[sof + 5] = char(h >> 8), b[sof + 6] = char(h), b[sof + 7] = char(w >> 8), b[sof + 8] = char(w);
    return b.left(sos + 2 + (quint8(b[sos + 2]) << 8 | quint8(b[sos + 3])));
}

QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    quint32 x = 12345;
    for (char& c : b) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return b;
}

// Each picture is decoded in full before it is stored; damaged ones and
// bombs are refused with a reason, bombs before any pixel is decoded.
TEST(ReadPhotoFile, DecodedCompletelyAtABoundedSize)
{
    QTemporaryDir dir;
    const QByteArray jpeg = halves({200, 150}, "jpeg"), png = halves({200, 150}, "png");
    ASSERT_TRUE(students::imageDamage(students::ImageKind::Jpeg, jpeg).isEmpty());
    ASSERT_TRUE(students::imageDamage(students::ImageKind::Png, png).isEmpty());
    QByteArray gifBomb = sampleImage("gif");
    gifBomb.replace(6, 4, QByteArray::fromHex("ffffffff"));
    const struct {
        const char* what;
        QByteArray bytes;
        students::PhotoFile::Outcome outcome;
        const char* why;  // part of the reason
    } cases[] = {
        {"whole JPEG", jpeg, students::PhotoFile::Kept, ""},
        {"whole PNG", png, students::PhotoFile::Kept, ""},
        {"JPEG with bytes after its end", jpeg + randomBytes(300), students::PhotoFile::Kept, ""},
        {"PNG with bytes after its end", png + QByteArray(300, '\0'), students::PhotoFile::Kept, ""},
        {"JPEG cut short", jpeg.left(jpeg.size() * 2 / 3), students::PhotoFile::Broken, "ناقص"},
        {"JPEG without its end mark", jpeg.left(jpeg.size() - 2), students::PhotoFile::Broken, "ناقص"},
        {"PNG cut short", png.left(png.size() - 20), students::PhotoFile::Broken, "ناقص"},
        {"random bytes behind a JPEG header", jpegHeader(jpeg, 200, 150) + randomBytes(5000) + "\xff\xd9",
         students::PhotoFile::Broken, "خراب"},
        {"random bytes behind the start mark", jpeg.left(2) + randomBytes(5000), students::PhotoFile::Broken, ""},
        {"random bytes behind a PNG header", pngHeader(200, 150).left(33) + randomBytes(5000),
         students::PhotoFile::Broken, ""},
        {"PNG of 30000 x 30000", pngHeader(30000, 30000), students::PhotoFile::TooManyPixels, "30000 × 30000"},
        {"PNG of 60000 x 60000", pngHeader(60000, 60000), students::PhotoFile::TooManyPixels, "60000"},
        {"PNG of exactly 40 megapixels", pngHeader(8000, 5000), students::PhotoFile::Broken, "خراب"},
        {"PNG one row over 40 megapixels", pngHeader(8000, 5001), students::PhotoFile::TooManyPixels, "40 مگاپیکسل"},
        {"JPEG of 60000 x 60000", jpegHeader(jpeg, 60000, 60000), students::PhotoFile::TooManyPixels, "60000 × 60000"},
        {"GIF of 65535 x 65535", gifBomb, students::PhotoFile::TooManyPixels, "65535"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeTemp(dir, QString::number(i++) + QStringLiteral(".jpg"), c.bytes);
        for (const students::LargePhoto large : {students::LargePhoto::Skip, students::LargePhoto::Scale}) {
            const students::PhotoFile p = students::readPhotoFile(path, large);
            EXPECT_EQ(p.outcome, c.outcome) << p.why().toStdString();
            EXPECT_TRUE(p.why().contains(QString::fromUtf8(c.why))) << p.why().toStdString();
            EXPECT_EQ(p.bytes, p.stored() ? c.bytes : QByteArray());
        }
    }
}

TEST(PhotoImport, RefusedFilesNamedWithTheirReasons)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    const QByteArray old("old photo");
    for (const qint64 code : {1000044, 2, 3, 4})
        addPupil(code, old);
    const QByteArray jpeg = halves({200, 150}, "jpeg");
    QTemporaryDir dir;
    writeTemp(dir, QStringLiteral("۱۰۰۰۰۴۴.jpg"), jpeg);
    writeTemp(dir, QStringLiteral("2.jpg"), jpeg.left(jpeg.size() / 2));
    writeTemp(dir, QStringLiteral("3.jpg"), pngHeader(30000, 30000));
    writeTemp(dir, QStringLiteral("4.jpg"), jpeg.left(2) + randomBytes(3000));
    const students::PhotoImportResult r = students::importPhotoFolder(dir.path());
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(photoOf(1000044), jpeg);
    for (const qint64 code : {2, 3, 4})
        EXPECT_EQ(photoOf(code), old) << code;
    ASSERT_EQ(r.skipped.size(), 3) << r.skipped.join('\n').toStdString();
    EXPECT_TRUE(r.skipped[0].startsWith(QStringLiteral("2.jpg: ناقص"))) << r.skipped[0].toStdString();
    EXPECT_TRUE(r.skipped[1].startsWith(QStringLiteral("3.jpg: تصویر 30000 × 30000"))) << r.skipped[1].toStdString();
    EXPECT_TRUE(r.skipped[2].startsWith(QStringLiteral("4.jpg: "))) << r.skipped[2].toStdString();
    for (const QString& line : r.skipped)
        EXPECT_TRUE(r.summary().contains(line));
    // Only the first named ones, and how many more.
    EXPECT_FALSE(r.summary(1).contains(r.skipped[1]));
    EXPECT_TRUE(r.summary(1).contains(QStringLiteral("2 پرونده دیگر"))) << r.summary(1).toStdString();
}

TEST(PhotoImport, LargePhotosScaledOrSkippedAsChosen)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    const QByteArray old("old photo");
    addPupil(1, old);
    addPupil(2, old);
    QTemporaryDir dir;
    writeTemp(dir, "1.jpg", halves({1400, 1300}, "bmp"));
    writeTemp(dir, "2.jpg", sampleImage("jpeg"), 1100LL * 1024 * 1024);
    for (const students::LargePhoto large : {students::LargePhoto::Skip, students::LargePhoto::Scale}) {
        const bool scale = large == students::LargePhoto::Scale;
        SCOPED_TRACE(scale ? "scale" : "skip");
        mustExec("UPDATE Students SET studentphoto = 'old photo'");
        const students::PhotoImportResult r = students::importPhotoFolder(dir.path(), large);
        ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
        EXPECT_EQ(r.stored, scale ? 1 : 0);
        EXPECT_EQ(r.scaled, scale ? 1 : 0);
        if (scale) {
            EXPECT_EQ(QImage::fromData(photoOf(1)).size(), QSize(280, 260));
        } else {
            EXPECT_EQ(photoOf(1), old);
        }
        EXPECT_EQ(photoOf(2), old);
        EXPECT_EQ(r.skipped.size(), scale ? 1 : 2) << r.skipped.join('\n').toStdString();
        EXPECT_TRUE(r.summary().contains(QStringLiteral("2.jpg"))) << r.summary().toStdString();
    }
}

}  // namespace
