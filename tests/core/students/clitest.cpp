#include "core/db/database.h"
#include "core/students/testimages.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(StudentsCli, ImageKindPrintsOneWord)
{
    QTemporaryDir dir;
    const std::pair<QByteArray, const char*> cases[] = {
        {sampleImage("tiff"), "tiff"}, {sampleImage("bmp"), "bmp"},    {sampleImage("jpeg"), "jpeg"},
        {sampleImage("png"), "png"},   {sampleMetafile(), "metafile"}, {sampleImage("gif"), "gif"},
        {sampleImage("ico"), "icon"},  {QByteArray("GIF89a"), "none"}, {QByteArray(100, 'x'), "none"},
    };
    int i = 0;
    for (const auto& c : cases) {
        if (c.first.isEmpty() && !canMakeSample(c.second))
            continue;
        const QString path = dir.filePath(QString::number(i++) + QStringLiteral(".jpg"));
        writeFile(path, c.first);
        const CliRun r = runCli(QString(), {QStringLiteral("imagekind"), path});
        EXPECT_EQ(r.status, 0) << c.second << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromLatin1(c.second) + QLatin1Char('\n')) << c.second;
    }
    EXPECT_EQ(runCli(QString(), {QStringLiteral("imagekind"), dir.filePath("missing")}).status, 1);
    EXPECT_EQ(runCli(QString(), {QStringLiteral("imagekind")}).status, 2);
}

TEST(StudentsCli, PhotosImportsAFolderAndSaysHowItWent)
{
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("Sarvinak.abs"));
    const QString photos = dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(photos);
    const QByteArray png = sampleImage("png");
    writeFile(photos + QStringLiteral("/94.jpg"), png);
    writeFile(photos + QStringLiteral("/95.jpg"), png);

    CliRun r = runCli(QString(), {QStringLiteral("--db"), dbPath, QStringLiteral("photos"), photos});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("عکس 1 دانش آموز ذخیره شد"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 پرونده با کد هیچ دانش آموزی جور نبود"))) << r.out.toStdString();
    {
        const Result opened = db::openDatabase(dbPath);
        ASSERT_TRUE(opened.ok()) << opened.text().toStdString();
        EXPECT_EQ(scalar("SELECT studentphoto FROM Students WHERE StudentCode = 94").toByteArray(), png);
        db::closeDatabase();
    }

    // A refused file is named with its reason; Persian digits match the code.
    const QString broken = dir.filePath(QStringLiteral("broken"));
    QDir().mkpath(broken);
    const QByteArray jpeg = sampleImage("jpeg");
    writeFile(broken + QStringLiteral("/۹۴.jpg"), jpeg.left(jpeg.size() - 2));
    r = runCli(QString(), {QStringLiteral("--db"), dbPath, QStringLiteral("photos"), broken});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("۹۴.jpg: ناقص است"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("عکس 0 دانش آموز ذخیره شد"))) << r.out.toStdString();

    r = runCli(QString(), {QStringLiteral("--db"), dbPath, QStringLiteral("photos"), dir.filePath("missing")});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_EQ(runCli(QString(), {QStringLiteral("--db"), dbPath, QStringLiteral("photos")}).status, 2);
}

}  // namespace
