/*
 * Runs the command-line report program against a temporary database and checks its exit status,
 * its stdout, its stderr and the files it writes. seedGrade fills one class of a grade with two
 * pupils; each test then calls runCli with a report command and reads the CliRun it returns. The
 * tests cover three things: output for three forms, refusal of bad arguments, and the effect of a
 * saved template and the fit options on the page count.
 */
#include "core/db/database.h"
#include "core/reportengine/reportapi.h"
#include "testutil.h"

#include "hostprograms.h"
#include <QDir>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Two sixth-grade pupils of 1402 with three courses each.
void seedGrade()
{
    // The schema is expected to hold rows already, so these statements update them rather than
    // insert. The codes set here chain Ostans to Regions to Schools.
    mustExec("UPDATE Ostans SET OstanName = 'فارس'");
    mustExec("UPDATE Regions SET RegionName = 'ناحیه یک', OstanCode = 94");
    mustExec("UPDATE Schools SET SchoolName = 'دبستان نمونه', RegionCode = 9494");
    // The class row and every score row below share school 94949494, class 61 and grade 6, so the
    // report can join them into one class.
    execBound(
        "INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) VALUES (402, 1, 94949494, 61, 'الف', 6)",
        {});
    // Each of the two pupils gets three score rows, six in all, and the first name is chosen from
    // the pupil's code.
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
        const CliRun r = runCli(t.path(), args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        // For every form stdout is expected to be "2", the page count for the two seeded pupils.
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
        const CliRun r = runCli(t.path(), c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        // Each refusal must explain itself on stderr.
        EXPECT_FALSE(r.err.isEmpty());
    }
    // None of the runs may leave a PDF behind.
    EXPECT_FALSE(QFile::exists(pdf));
}

// A saved template and the fit option reach the printed pages.
TEST(ReportCli, SavedTemplateAndFitToOnePage)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    seedGrade();
    // One pupil with every grade-6 course and long descriptions.
    QString longText;
    for (int i = 0; i < 7; ++i)
        longText += QStringLiteral(
            "در خواندن متن‌های کتاب و نوشتن جمله‌های کوتاه توانایی خوبی دارد و به تمرین بیشتری نیاز دارد. ");
    // Seven repeats of the sentence are cut to 330 characters, long enough to push this pupil's
    // card past one page when fitting is off.
    longText = longText.left(330);
    execBound(
        "INSERT INTO Students (StudentCode, FirstName, LastName, sex, status) VALUES (700, 'مریم', 'احمدی', 2, 1)", {});
    // INSERT … SELECT gives pupil 700 one score row for each course of grade 6 in Courses.
    execBound(
        "INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode, Val1, "
        "Val2, Tosifi1, Tosifi2) SELECT 402, 1, 94949494, 6, 61, CourseCode, 700, 1, 1, ?, ? FROM Courses WHERE "
        "GradeId = 6",
        {longText, longText});
    QTemporaryDir out;
    // Every run writes the same r.pdf, so the pdfinfo check further down reads the output of the
    // last run before it, which is the --fit run.
    auto print = [&](const QStringList& extra) {
        const CliRun r = runCli(t.path(), QStringList{"report", "sarvinak", "--year", "1402", "--grade", "6", "--out",
                                                      out.filePath("r.pdf")} +
                                              extra);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return r;
    };
    auto pages = [&](const QStringList& extra) { return print(extra).out.trimmed().toInt(); };
    const int plain = pages({"--no-fit"});
    // With fitting off the seeded pupils take one page each and pupil 700 takes two: 1 + 1 + 2 =
    // 4. With fitting, the long card shrinks to one page, giving 3.
    EXPECT_EQ(plain, 4);  // two short cards and a long one of two pages
    // Fitted without being asked; --fit is still understood.
    const CliRun fitted = print({});
    EXPECT_EQ(fitted.out.trimmed().toInt(), 3);
    EXPECT_FALSE(fitted.err.contains("جا نشد")) << fitted.err.toStdString();
    EXPECT_EQ(pages({"--fit"}), 3);
    const QString info = runHostProgram("pdfinfo", {out.filePath("r.pdf")});
    EXPECT_TRUE(info.contains("کارنامه – Sarvinak – پایه ششم – سال ۱۴۰۲")) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Author:\\s+\\S"))) << info.toStdString();

    // A template saved with a smaller page is used as saved; the cards that
    // still take more than a page are named on stderr.
    report::ReportTemplate small = report::builtinTemplate("Reportsh");
    small.page.height = 150;
    // An empty error text from saveTemplateFile means the file was written.
    ASSERT_EQ(report::saveTemplateFile(small, out.filePath("small.json")).text(), QString());
    const CliRun smaller = print({"--template", out.filePath("small.json")});
    EXPECT_GT(smaller.out.trimmed().toInt(), plain);
    EXPECT_TRUE(smaller.err.contains("در یک صفحه جا نشد")) << smaller.err.toStdString();
    EXPECT_TRUE(smaller.err.contains("مریم احمدی (کد ۷۰۰،")) << smaller.err.toStdString();
    // Only pupil 700's card still overflows on the 150-high page, so exactly one stderr line
    // carries the not-fitted message.
    EXPECT_EQ(smaller.err.split('\n').filter("جا نشد").size(), 1);

    QFile junk(out.filePath("junk.json"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{ not a template");
    junk.close();
    // A template file that is not valid JSON is a failure (status 1), not a usage error, and no
    // PDF is written.
    const CliRun bad = runCli(t.path(), {"report", "sarvinak", "--year", "1402", "--grade", "6", "--out",
                                         out.filePath("bad.pdf"), "--template", out.filePath("junk.json")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains("الگوی کارنامه")) << bad.err.toStdString();
    EXPECT_FALSE(QFile::exists(out.filePath("bad.pdf")));
}
