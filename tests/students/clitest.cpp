#include "db/database.h"
#include "testimages.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int code = -1;
    QString out, err;
};

CliRun cli(const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(SARVINAK_BINARY_DIR "/sarvinak-cli"));
    p.setArguments(args);
    p.start();
    CliRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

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
        {sampleImage("tiff"), "tiff"},    {sampleImage("bmp"), "bmp"},  {sampleImage("jpeg"), "jpeg"},
        {sampleImage("png"), "png"},      {sampleMetafile(), "metafile"}, {sampleImage("gif"), "gif"},
        {sampleImage("ico"), "icon"},     {QByteArray("GIF89a"), "none"}, {QByteArray(100, 'x'), "none"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::number(i++) + QStringLiteral(".jpg"));
        writeFile(path, c.first);
        const CliRun r = cli({QStringLiteral("imagekind"), path});
        EXPECT_EQ(r.code, 0) << c.second << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromLatin1(c.second) + QLatin1Char('\n')) << c.second;
    }
    EXPECT_EQ(cli({QStringLiteral("imagekind"), dir.filePath("missing")}).code, 1);
    EXPECT_EQ(cli({QStringLiteral("imagekind")}).code, 2);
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

    CliRun r = cli({QStringLiteral("--db"), dbPath, QStringLiteral("photos"), photos});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("عکس 1 دانش آموز ذخیره شد"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 پرونده با کد هیچ دانش آموزی جور نبود"))) << r.out.toStdString();
    {
        QString err;
        ASSERT_TRUE(db::openDatabase(dbPath, &err)) << err.toStdString();
        EXPECT_EQ(scalar("SELECT studentphoto FROM Students WHERE StudentCode = 94").toByteArray(), png);
        db::closeDatabase();
    }

    r = cli({QStringLiteral("--db"), dbPath, QStringLiteral("photos"), dir.filePath("missing")});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_EQ(cli({QStringLiteral("--db"), dbPath, QStringLiteral("photos")}).code, 2);
}

}  // namespace
