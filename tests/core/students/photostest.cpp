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
    listjpgfiles(dir.path(), names);
    EXPECT_EQ(names, QStringList({"kept", ".x.jpg", "A.JPG", "b.jpg"}));
}

TEST(PhotoCodeOfFile, PartBeforeTheFirstDot)
{
    const std::pair<const char*, const char*> cases[] = {
        {"12345678.jpg", "12345678"},
        {"12345678.1.jpg", "12345678"},
        {"012345678.jpg", "012345678"},
        {".12345678.jpg", ""},
        {"  .jpg", ""},
        {" 1 .jpg", " 1 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(photoCodeOfFile(QString::fromLatin1(c.first)), QString::fromLatin1(c.second)) << c.first;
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
        const PhotoStoreResult r = storePhoto(QString::fromUtf8(code), png);
        EXPECT_EQ(r.result.text(), QString()) << code;
        EXPECT_EQ(r.rows, rows) << code;
        EXPECT_EQ(photoOf(94), rows ? png : QByteArray()) << code;
        EXPECT_EQ(loadPhoto(QString::fromUtf8(code)), rows ? png : QByteArray()) << code;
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
        {"12345678.jpg", true},   {"12345678.1.jpg", true},    {"12345678.JPG", true},
        {"012345678.jpg", false}, {".12345678.jpg", false},    {"12345678.jpeg", false},
        {" 12345678.jpg", false}, {"sub/12345678.jpg", false}, {"12345678.jpg/x", false},
    };
    for (const auto& c : cases) {
        mustExec("UPDATE Students SET studentphoto = NULL");
        QTemporaryDir dir;
        const QByteArray content = sampleImage("jpeg");
        writeFile(dir.filePath(QString::fromLatin1(c.file)), content);
        const PhotoImportResult r = importPhotoFolder(dir.path());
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
    ASSERT_TRUE(huge.resize(kMaxPhotoBytes + 1));
    huge.close();
#ifndef Q_OS_WIN
    // A file that opens but cannot be read, even by root.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), dir.filePath("444.jpg")));
    const int unreadable = 1;
#else
    const int unreadable = 0;  // Windows has no such file to make
#endif

    int calls = 0, lastDone = -1, lastTotal = -1;
    const PhotoImportResult r = importPhotoFolder(dir.path(), LargePhoto::Skip, [&](int done, int total) {
        ++calls;
        lastDone = done;
        lastTotal = total;
        return true;
    });
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    EXPECT_EQ(photoOf(12345678), jpeg);
    EXPECT_EQ(photoOf(555), png);
    EXPECT_EQ(findimageformat(photoOf(555)), ImageKind::Png);
    EXPECT_EQ(photoOf(99), gif);
    EXPECT_EQ(photoOf(444), old);
    EXPECT_EQ(photoOf(777), old);
    EXPECT_EQ(photoOf(888), old);
    EXPECT_EQ(photoOf(94), QByteArray());
    EXPECT_EQ(r.listed, 8 + unreadable);
    EXPECT_EQ(r.stored, 3);
    EXPECT_EQ(r.unmatched, 2);  // leading zero, dot-file
    EXPECT_EQ(r.unreadable, unreadable);
    EXPECT_EQ(r.skipped.size(), 2);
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
    PhotoImportResult r =
        importPhotoFolder(dir.path(), LargePhoto::Scale, [](int done, int total) { return done < total - 1; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(scalar("SELECT count(*) FROM Students WHERE studentphoto IS NOT NULL").toInt(), 0);

    mustExec("CREATE TRIGGER refuse BEFORE UPDATE OF studentphoto ON Students WHEN NEW.StudentCode = 2 "
             "BEGIN SELECT RAISE(ABORT, 'photo refused'); END");
    r = importPhotoFolder(dir.path());
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.result.text().contains(QStringLiteral("photo refused"))) << r.result.text().toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM Students WHERE studentphoto IS NOT NULL").toInt(), 0);

    r = importPhotoFolder(dir.filePath("missing"));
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
        EXPECT_EQ(cardPhotoSize(original), card) << original.width() << "x" << original.height();
}

TEST(ReadPhotoFile, SizeKindAndScaling)
{
    QTemporaryDir dir;
    const QByteArray small = sampleImage("jpeg");
    // Over the limit: an uncompressed bitmap, and a JPEG with trailing bytes
    // (readers stop at its end) that a camera has marked as turned.
    const QByteArray bigBmp = halves({1400, 1300}, "bmp");
    ASSERT_GT(bigBmp.size(), kMaxPhotoBytes);
    const QByteArray turned = turnedJpeg(halves({1200, 900}, "jpeg", 95));
    const struct {
        const char* what;
        QString path;
        LargePhoto large;
        PhotoFile::Outcome outcome;
        QSize scaledTo;  // picture size when scaled
    } cases[] = {
        {"small, skip", writeTemp(dir, "a.jpg", small), LargePhoto::Skip, PhotoFile::Kept, {}},
        {"small, scale", writeTemp(dir, "a.jpg", small), LargePhoto::Scale, PhotoFile::Kept, {}},
        {"text", writeTemp(dir, "b.jpg", QByteArray(5000, 'r')), LargePhoto::Scale, PhotoFile::NotPicture, {}},
        {"big bitmap, skip", writeTemp(dir, "c.jpg", bigBmp), LargePhoto::Skip, PhotoFile::TooLarge, {}},
        {"big bitmap, scale", writeTemp(dir, "c.jpg", bigBmp), LargePhoto::Scale, PhotoFile::Scaled, {280, 260}},
        {"turned JPEG, scale",
         writeTemp(dir, "d.jpg", turned, kMaxPhotoBytes + 1),
         LargePhoto::Scale,
         PhotoFile::Scaled,
         {225, 300}},
        {"big broken JPEG",
         writeTemp(dir, "e.jpg", small.left(300), kMaxPhotoBytes + 1),
         LargePhoto::Scale,
         PhotoFile::NotScaled,
         {}},
        {"big metafile",
         writeTemp(dir, "f.jpg", sampleMetafile(), kMaxPhotoBytes + 1),
         LargePhoto::Scale,
         PhotoFile::NotScaled,
         {}},
        // Sparse: its size alone refuses it, before any byte is read.
        {"1.1 GB", writeTemp(dir, "g.jpg", small, 1100LL * 1024 * 1024), LargePhoto::Scale, PhotoFile::TooLarge, {}},
        {"missing", dir.filePath("none.jpg"), LargePhoto::Scale, PhotoFile::Unreadable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PhotoFile p = readPhotoFile(c.path, c.large);
        EXPECT_EQ(p.outcome, c.outcome) << p.why().toStdString();
        EXPECT_EQ(p.stored(), p.why().isEmpty());
        EXPECT_EQ(p.stored(), !p.bytes.isEmpty());
        if (c.outcome == PhotoFile::Kept) {
            EXPECT_EQ(p.bytes, small);
        }
        if (c.outcome != PhotoFile::Scaled)
            continue;
        EXPECT_EQ(findimageformat(p.bytes), ImageKind::Jpeg);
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
    for (const LargePhoto large : {LargePhoto::Skip, LargePhoto::Scale}) {
        const bool scale = large == LargePhoto::Scale;
        SCOPED_TRACE(scale ? "scale" : "skip");
        mustExec("UPDATE Students SET studentphoto = 'old photo'");
        const PhotoImportResult r = importPhotoFolder(dir.path(), large);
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
