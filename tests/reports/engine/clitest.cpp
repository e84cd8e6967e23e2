#include "db/database.h"
#include "testutil.h"

#include <QDir>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void execBound(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db::database());
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : values)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

struct Cli {
    int status = -1;
    QString out, err;
};

Cli runCli(const QString& db, const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(SARVINAK_BINARY_DIR "/sarvinak-cli"));
    p.setArguments(QStringList{"--db", db} + args);
    p.start();
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Two sixth-grade pupils of 1402 with three courses each.
void seedGrade()
{
    mustExec("UPDATE Ostans SET OstanName = 'فارس'");
    mustExec("UPDATE Regions SET RegionName = 'ناحیه یک', OstanCode = 94");
    mustExec("UPDATE Schools SET SchoolName = 'دبستان نمونه', RegionCode = 9494");
    execBound("INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) "
              "VALUES (402, 1, 94949494, 61, 'الف', 6)",
              {});
    for (qint64 code : {601, 602}) {
        execBound("INSERT INTO Students (StudentCode, FirstName, LastName, sex, status) VALUES (?, ?, 'کریمی', 1, 1)",
                  {code, code == 601 ? "علی" : "رضا"});
        for (int course : {601, 603, 604})
            execBound("INSERT INTO TosifiScore VALUES (402, 1, 94949494, 6, 61, ?, ?, 1, 2, NULL, 'خوب', 'بهتر', NULL)",
                      {course, code});
    }
}

}  // namespace

TEST(ReportCli, WritesThePdfAndPngPagesOfAGrade)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    seedGrade();
    QTemporaryDir out;
    const struct {
        const char* form;
        const char* png;
        int pngFiles;
    } cases[] = {{"formb", "png", 2}, {"sarvinak", "", 0}, {"summer", "", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const QString pdf = out.filePath(QString(c.form) + ".pdf");
        QStringList args{"report", c.form, "--year", "1402", "--grade", "6", "--out", pdf};
        if (*c.png)
            args << "--png" << out.filePath(c.png);
        const Cli r = runCli(t.path(), args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), QString("2"));
        EXPECT_TRUE(QFile::exists(pdf));
        if (*c.png) {
            EXPECT_EQ(QDir(out.filePath(c.png)).entryList({"*.png"}).size(), c.pngFiles);
        }
    }
}

TEST(ReportCli, WrongUseIsRefused)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    QTemporaryDir out;
    const QString pdf = out.filePath("r.pdf");
    const struct {
        QStringList args;
        int status;
    } cases[] = {
        {{"report", "formc", "--year", "1402", "--grade", "6", "--out", pdf}, 2},
        {{"report", "formb", "--year", "1402", "--grade", "6"}, 2},
        {{"report", "formb", "--year", "x", "--grade", "6", "--out", pdf}, 2},
        {{"report", "formb", "--grade", "6", "--out", pdf}, 2},
        {{"report", "formb", "--year", "1402", "--grade", "6", "--out", out.filePath("none/r.pdf")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Cli r = runCli(t.path(), c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(pdf));
}
