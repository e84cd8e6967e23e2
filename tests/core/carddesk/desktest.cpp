#include "core/carddesk/cardcheck.h"
#include "core/carddesk/cardprint.h"
#include "core/carddesk/duplicates.h"
#include "core/carddesk/pupilsearch.h"
#include "core/db/backup.h"
#include "core/db/database.h"
#include "core/db/studentsearch.h"
#include "core/reportengine/fitpage.h"
#include "core/reportengine/fixture.h"
#include "core/reportengine/reportapi.h"
#include "core/reportrows/reportrows.h"
#include "hostprograms.h"
#include "testutil.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

namespace {

constexpr int kYear = 402;

// Grade 3 of 1402 in two classes (301, 302), one pupil also in grade 4 of
// 1403; names stored with Arabic letter forms and joiners, a national code
// whose leading zeros the number column drops.
struct School {
    TempDb t;
    School()
    {
        EXPECT_TRUE(t.ok()) << t.error().toStdString();
        mustExec("UPDATE Ostans SET OstanName = 'فارس'");
        mustExec("UPDATE Regions SET RegionName = 'ناحیه یک', OstanCode = 94");
        mustExec("UPDATE Schools SET SchoolName = 'دبستان نمونه', RegionCode = 9494");
        mustExec("UPDATE schoolmanager SET modirname = 'مدیر', mejraee = 'معاون'");
        klass(402, 301, "سوم الف", 3);
        klass(402, 302, "سوم ب", 3);
        klass(403, 401, "چهارم الف", 4);
        // code, first, last, father, national, class
        pupil(3001, "علي", "كريمي", "حسين", 12345678, 301, samplePhoto(60, 80));
        pupil(3002, "محمد\u200cرضا", "احمدی", "کاظم", 2280011223, 302);
        pupil(3003, "سارا", "زارعی", "یوسف", 1112223334, 301);
        pupil(3004, "نیما", "بهرامی", "کريم", 5556667778, 302, samplePhoto(40, 50));
        for (qint64 code : {3001, 3002, 3003, 3004})
            for (int course : {301, 302, 303})
                score(402, 3, code == 3002 || code == 3004 ? 302 : 301, course, code, 1 + code % 4, 2,
                      "خوب کار می‌کند", "بهتر شده است");
        for (int course : {401, 402})
            score(403, 4, 401, course, 3001, 1, QVariant(), "خوب", QString());
    }
    static void klass(int year, int code, const QString& name, int grade)
    {
        execBound("INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) VALUES "
                  "(?, 1, 94949494, ?, ?, ?)",
                  {year, code, name, grade});
    }
    static void pupil(qint64 code, const QString& first, const QString& last, const QString& father, qint64 national,
                      int, const QByteArray& photo = QByteArray())
    {
        execBound("INSERT INTO Students (StudentCode, FirstName, LastName, FatherName, NationalCode, sex, status, "
                  "studentphoto) VALUES (?, ?, ?, ?, ?, 1, 1, ?)",
                  {code, first, last, father, national, photo.isEmpty() ? QVariant() : QVariant(photo)});
    }
    static void score(int year, int grade, int klass, int course, qint64 code, const QVariant& v1, const QVariant& v2,
                      const QString& t1, const QString& t2)
    {
        execBound("INSERT INTO TosifiScore VALUES (?, 1, 94949494, ?, ?, ?, ?, ?, ?, NULL, ?, ?, NULL)",
                  {year, grade, klass, course, code, v1, v2, t1, t2.isEmpty() ? QVariant() : QVariant(t2)});
    }
};

QVector<qint64> codesFound(const QString& text)
{
    const carddesk::PupilSearch s = carddesk::findPupils(text);
    EXPECT_TRUE(s.result.ok()) << s.result.text().toStdString();
    QVector<qint64> codes;
    for (const carddesk::FoundPupil& p : s.pupils)
        codes << p.studentCode;
    return codes;
}

}  // namespace

TEST(PupilSearch, FoldsDigitsLetterFormsJoinersAndLeadingZeros)
{
    School s;
    const struct {
        const char* typed;
        QVector<qint64> found;
    } cases[] = {
        {"3001", {3001}},
        {"۳۰۰۱", {3001}},                   // Persian digits
        {"٣٠٠١", {3001}},                   // Arabic-Indic digits
        {"0012345678", {3001}},             // national code with its leading zeros
        {"12345678", {3001}},               // and without
        {"۰۰۱۲۳۴۵۶۷۸", {3001}},             // typed in Persian digits
        {"علی", {3001}},                    // stored with Arabic yeh
        {"کریمی", {3001}},                  // stored with Arabic kaf and yeh
        {"على كريمى", {3001}},              // typed with Arabic forms, first and last name
        {"محمدرضا", {3002}},                // stored with a joiner, typed without
        {"محمد\u200cرضا احمدی", {3002}},    // typed with it
        {"محمد رضا", {3002}},               // two words
        {"کریم", {3004, 3001}},             // father's name (Arabic yeh stored), and part of a last name
        {"حسین", {3001}},                   // father's name
        {"300", {3002, 3004, 3003, 3001}},  // part of a code: every match, by last name
        {"ناشناس", {}},
        {"3001 سارا", {}},  // every word must match the same pupil
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(codesFound(QString::fromUtf8(c.typed)), c.found);
    }
    EXPECT_EQ(carddesk::foldForSearch(QStringLiteral("ي ك ۱٢\u200c3 AbÉ")), QStringLiteral("ی ک 123 abÉ"));
}

// The search reads a table that triggers keep: written as the search folds,
// after every write to the pupils by any program, and made again at the
// start where a file lacks it or holds another count of rows.
TEST(PupilSearch, ItsTableFollowsEveryWriteAndFoldsAsTheSearchDoes)
{
    School s;
    QString every;
    for (char16_t c = 0x0600; c < 0x0700; ++c)
        every += QChar(c);
    for (const QString& text : {every, QStringLiteral("ABC xyz ÉÀ ۱۲ \u200cم\u200dن\u200e\u200f ـ"),
                                QStringLiteral("رضا احمدی"), QString()}) {
        QSqlQuery q(db::database());
        ASSERT_TRUE(q.prepare(QStringLiteral("SELECT %1").arg(db::foldSql("?"))));
        q.addBindValue(text);
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(q.value(0).toString(), carddesk::foldForSearch(text).remove(' ')) << text.toStdString();
    }

    mustExec("UPDATE Students SET FirstName = 'رضا' WHERE StudentCode = 3003");
    mustExec("UPDATE Students SET studentphoto = x'00' WHERE StudentCode = 3003");
    mustExec("DELETE FROM Students WHERE StudentCode = 3004");
    School::pupil(3005, "ژاله", "يزدانی", "علی", 10, 302);
    const struct {
        const char* typed;
        QVector<qint64> found;
    } cases[] = {
        {"سارا", {}}, {"رضا", {3002, 3003}}, {"نیما", {}}, {"کریم", {3001}}, {"یزدانی", {3005}}, {"0000000010", {3005}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(codesFound(QString::fromUtf8(c.typed)), c.found);
    }
    const QString path = s.t.path();
    for (const char* spoil : {"DELETE FROM StudentSearch WHERE rowid = (SELECT max(rowid) FROM StudentSearch)",
                              "DROP TRIGGER StudentSearch_insert", "DROP TABLE StudentSearch"}) {
        SCOPED_TRACE(spoil);
        mustExec(spoil);
        db::closeDatabase();
        ASSERT_TRUE(db::initDatabase(path).ok());
        EXPECT_EQ(codesFound("یزدانی"), QVector<qint64>{3005});
        School::pupil(3006, "آرش", "یزدانی", "", 20, 302);
        EXPECT_EQ(codesFound("یزدانی"), (QVector<qint64>{3006, 3005}));
        mustExec("DELETE FROM Students WHERE StudentCode = 3006");
    }
}

TEST(PupilSearch, ListsEveryYearWithItsCompleteness)
{
    School s;
    const carddesk::PupilSearch found = carddesk::findPupils(QStringLiteral("3001"));
    ASSERT_EQ(found.pupils.size(), 1);
    const carddesk::FoundPupil& p = found.pupils.first();
    EXPECT_EQ(p.nationalCodeText(), QStringLiteral("0012345678"));
    ASSERT_EQ(p.years.size(), 2);
    EXPECT_EQ(p.years[0].solarYear, 1403);
    EXPECT_EQ(p.years[0].gradeId, 4);
    EXPECT_EQ(p.years[0].className, QStringLiteral("چهارم الف"));
    EXPECT_EQ(p.years[0].courses, 2);
    // 1403: no second-turn level or description.
    EXPECT_FALSE(p.years[0].complete(carddesk::CardForm::Sarvinak));
    EXPECT_FALSE(p.years[0].complete(carddesk::CardForm::FormB));
    EXPECT_EQ(p.years[1].solarYear, 1402);
    EXPECT_EQ(p.years[1].classCode, 301);
    EXPECT_TRUE(p.years[1].complete(carddesk::CardForm::Sarvinak));
    EXPECT_TRUE(p.years[1].complete(carddesk::CardForm::FormB));
    EXPECT_FALSE(p.years[1].complete(carddesk::CardForm::Summer));
}

TEST(CardCheck, ListsPupilsAndCoursesMissingWhatTheFormPrints)
{
    School s;
    mustExec("UPDATE TosifiScore SET Val1 = 7 WHERE StudentCode = 3003 AND CourseCode = 302");
    mustExec("UPDATE TosifiScore SET Tosifi2 = '  ' WHERE StudentCode = 3004 AND CourseCode = 303");
    mustExec("UPDATE TosifiScore SET Val2 = NULL WHERE StudentCode = 3002 AND CourseCode = 301");
    mustExec("UPDATE Students SET status = 2 WHERE StudentCode = 3001");
    // Pupil code, course code, what is missing.
    using Gap = std::tuple<qint64, int, QString>;
    const struct {
        carddesk::CardForm form;
        int classCode;
        QVector<Gap> gaps;
    } cases[] = {
        {carddesk::CardForm::Sarvinak,
         0,
         {{3002, 301, "سطح نوبت دوم"},
          {3004, 303, "توصیف نوبت دوم"},
          {3003, 302, "سطح نوبت اول («۷» بیرون از ۱ تا ۴)"}}},
        {carddesk::CardForm::Sarvinak, 301, {{3003, 302, "سطح نوبت اول («۷» بیرون از ۱ تا ۴)"}}},
        // Form B prints no description, and the summer level only for a
        // pupil who passed in Shahrivar.
        {carddesk::CardForm::FormB,
         301,
         {{3003, 302, "سطح نوبت اول («۷» بیرون از ۱ تا ۴)"},
          {3001, 301, "سطح نوبت تابستان"},
          {3001, 302, "سطح نوبت تابستان"},
          {3001, 303, "سطح نوبت تابستان"}}},
        {carddesk::CardForm::Summer,
         302,
         {{3002, 301, "سطح نوبت تابستان، توصیف نوبت تابستان"},
          {3002, 302, "سطح نوبت تابستان، توصیف نوبت تابستان"},
          {3002, 303, "سطح نوبت تابستان، توصیف نوبت تابستان"},
          {3004, 301, "سطح نوبت تابستان، توصیف نوبت تابستان"},
          {3004, 302, "سطح نوبت تابستان، توصیف نوبت تابستان"},
          {3004, 303, "سطح نوبت تابستان، توصیف نوبت تابستان"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.form) * 1000 + c.classCode);
        QVector<carddesk::CardGap> gaps;
        ASSERT_TRUE(carddesk::checkCards({kYear, 3, c.classCode, 0}, c.form, &gaps).ok());
        QVector<Gap> got;
        for (const carddesk::CardGap& g : gaps)
            got << Gap{g.studentCode, g.courseCode, g.missing.join(QStringLiteral("، "))};
        EXPECT_EQ(got, c.gaps);
    }
    QVector<carddesk::CardGap> one;
    ASSERT_TRUE(carddesk::checkCards({kYear, 3, 0, 3003}, carddesk::CardForm::Sarvinak, &one).ok());
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].line(),
              QStringLiteral("سارا زارعی (۳۰۰۳)، %1: سطح نوبت اول («۷» بیرون از ۱ تا ۴) ندارد").arg(one[0].courseName));
    EXPECT_FALSE(one[0].courseName.isEmpty());
    QVector<carddesk::StrayLevel> stray;
    ASSERT_TRUE(carddesk::strayLevels(&stray).ok());
    ASSERT_EQ(stray.size(), 1);
    EXPECT_EQ(stray[0].studentCode, 3003);
    EXPECT_EQ(stray[0].turn, 1);
    EXPECT_EQ(stray[0].value, 7);
}

TEST(ScopedCards, EachPageIsThatPupilsPageOfTheGradePrint)
{
    School s;
    report::ReportContext ctx;
    ctx.shamsiDate = QStringLiteral("1404/09/25");
    // The grade in print order: احمدی 3002, بهرامی 3004, زارعی 3003, کریمی 3001.
    const QVector<qint64> order = {3002, 3004, 3003, 3001};
    for (const QString& name : report::builtinTemplateNames()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(reportrows::buildReportRows(kYear, 3).ok());
        report::ReportDataset grade, grade1;
        ASSERT_TRUE(reportrows::loadReportDatasets(&grade, &grade1).ok());
        const report::PreparedReport whole = report::prepareReport(report::builtinTemplate(name), grade, grade1, ctx);
        // Fitting a card to one page works pupil by pupil: the same holds fitted.
        const report::PreparedReport wholeFitted =
            report::prepareReportFitted(report::builtinTemplate(name), grade, grade1, ctx);
        ASSERT_EQ(whole.pageCount(), order.size());  // one page a pupil here
        auto pagesOf = [&](const reportrows::RowScope& scope) {
            report::ReportDataset d, d1;
            EXPECT_TRUE(reportrows::loadScopedDatasets(scope, &d, &d1).ok());
            return report::prepareReport(report::builtinTemplate(name), d, d1, ctx);
        };
        for (int i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(order[i]);
            const report::PreparedReport one = pagesOf({kYear, 3, 0, order[i]});
            ASSERT_EQ(one.pageCount(), 1);
            EXPECT_EQ(report::renderPage(one, 0, 60), report::renderPage(whole, i, 60));
            report::ReportDataset d, d1;
            ASSERT_TRUE(reportrows::loadScopedDatasets({kYear, 3, 0, order[i]}, &d, &d1).ok());
            EXPECT_EQ(report::renderPage(report::prepareReportFitted(report::builtinTemplate(name), d, d1, ctx), 0, 60),
                      report::renderPage(wholeFitted, i, 60));
        }
        // Class 302 alone: its pupils' pages, in the same order.
        const report::PreparedReport klass = pagesOf({kYear, 3, 302, 0});
        ASSERT_EQ(klass.pageCount(), 2);
        EXPECT_EQ(report::renderPage(klass, 0, 60), report::renderPage(whole, 0, 60));
        EXPECT_EQ(report::renderPage(klass, 1, 60), report::renderPage(whole, 1, 60));
    }
}

TEST(DuplicateRegister, OneRowPerIssuedCardNeverChangedAndExported)
{
    School s;
    const reportrows::RowScope scope{kYear, 3, 0, 3001};
    report::ReportDataset d, d1;
    ASSERT_TRUE(reportrows::loadScopedDatasets(scope, &d, &d1).ok());
    const report::ReportTemplate& t = report::builtinTemplate(QStringLiteral("m1"));
    const QDateTime when(QDate(2025, 12, 16), QTime(9, 30));
    carddesk::Requester who{QStringLiteral("حسین کریمی"), QStringLiteral("پدر"), QString()};

    // A card that was not written leaves no row.
    carddesk::RegisterRow row;
    const Result failed = carddesk::issueDuplicate(
        scope, carddesk::CardForm::FormB, t, d, who, when,
        [](const report::ReportTemplate&) { return Result::failure(QStringLiteral("چاپگر در دسترس نیست.")); }, &row);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(scalar("SELECT count(*) FROM DuplicateRegister").toInt(), 0);

    // Two cards, two rows with serials 1 and 2; the card carries its own.
    QStringList marks;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(carddesk::issueDuplicate(
                        scope, carddesk::CardForm::FormB, t, d, who, when,
                        [&](const report::ReportTemplate& marked) {
                            const report::PreparedReport r =
                                report::prepareReport(marked, d, d1, report::ReportContext());
                            for (const report::ReportObject& o : r.pages.value(0).items)
                                if (o.name == QLatin1String("DuplicateMark"))
                                    marks << o.text;
                            return Result();
                        },
                        &row)
                        .ok());
        EXPECT_EQ(row.serial, i + 1);
    }
    ASSERT_EQ(marks.size(), 2);
    EXPECT_TRUE(marks[0].contains(QStringLiteral("المثنی")));
    // Digits print as Persian digits.
    EXPECT_TRUE(marks[0].contains(QStringLiteral("۱۴۰۴/۰۹/۲۵"))) << marks[0].toStdString();
    EXPECT_TRUE(marks[1].contains(QStringLiteral("شماره: ۲"))) << marks[1].toStdString();
    QVector<carddesk::RegisterRow> rows;
    ASSERT_TRUE(carddesk::loadRegister(&rows).ok());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].serial, 2);
    EXPECT_EQ(rows[0].issuedAt, QStringLiteral("1404/09/25 09:30"));
    EXPECT_EQ(rows[0].studentName, QStringLiteral("علي كريمي"));
    EXPECT_EQ(rows[0].solarYear, 1402);
    EXPECT_EQ(rows[0].form, QStringLiteral("فرم ب"));
    EXPECT_EQ(rows[0].requesterRelation, QStringLiteral("پدر"));
    ASSERT_TRUE(carddesk::loadRegister(&rows, QStringLiteral("کریمی")).ok());  // folded like a search
    EXPECT_EQ(rows.size(), 2);

    // The rows refuse change and removal.
    QSqlQuery q(db::database());
    EXPECT_FALSE(q.exec("UPDATE DuplicateRegister SET RequesterName = 'x'"));
    EXPECT_FALSE(q.exec("DELETE FROM DuplicateRegister"));
    EXPECT_EQ(scalar("SELECT count(*) FROM DuplicateRegister WHERE RequesterName = 'حسین کریمی'").toInt(), 2);

    // The export, read by an independent reader.
    QTemporaryDir dir;
    const QString xls = dir.filePath("دفتر.xls");
    ASSERT_TRUE(carddesk::loadRegister(&rows).ok());
    ASSERT_TRUE(carddesk::exportRegister(xls, rows).ok());
    QString error;
    const QJsonDocument cells =
        pythonJson("import xlrd, json, sys\n"
                   "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                   "print(json.dumps([[str(c.value) for c in s.row(r)] for r in range(s.nrows)]))\n",
                   {hostPath(xls)}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QJsonArray table = cells.array();
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(table[0].toArray()[0].toString(), QStringLiteral("شماره"));
    EXPECT_EQ(table[1].toArray()[0].toString(), QStringLiteral("2"));
    EXPECT_EQ(table[1].toArray()[2].toString(), QStringLiteral("3001"));
    EXPECT_EQ(table[2].toArray()[7].toString(), QStringLiteral("حسین کریمی"));
}

TEST(SplitExport, OnePdfPerPupilNamedAndWholeOrNotAtAll)
{
    School s;
    mustExec("UPDATE Students SET LastName = 'زارعی/نیک:پور' WHERE StudentCode = 3003");
    report::ReportDataset d, d1;
    ASSERT_TRUE(reportrows::loadScopedDatasets({kYear, 3, 301, 0}, &d, &d1).ok());
    const report::ReportTemplate& t = report::builtinTemplate(QStringLiteral("Reportsh"));
    QTemporaryDir dir;
    const QString folder = dir.filePath("کارنامه‌ها");
    const carddesk::SplitResult all =
        carddesk::writeSplitPdfs(folder, t, carddesk::CardForm::Sarvinak, d, d1, report::ReportContext());
    ASSERT_TRUE(all.result.ok()) << all.result.text().toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"3001 - علي كريمي - کارنامه توصیفی.pdf", "3003 - سارا زارعی_نیک_پور - کارنامه توصیفی.pdf"}));

    // Stopped after the first pupil: that file whole, nothing of the second.
    const QString stopped = dir.filePath("stopped");
    const carddesk::SplitResult one =
        carddesk::writeSplitPdfs(stopped, t, carddesk::CardForm::Sarvinak, d, d1, report::ReportContext(), true,
                                 [](int done, int) { return done < 1; });
    EXPECT_TRUE(one.result.wasStopped());
    EXPECT_EQ(QDir(stopped).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QFileInfo(one.files.value(0)).fileName()}));
    EXPECT_GT(QFileInfo(one.files.value(0)).size(), 1000);
}

TEST(CardDeskCli, FindPrintOnePupilAsADuplicateAndExportTheRegister)
{
    School s;
    QTemporaryDir out;
    const CliRun found = runCli(s.t.path(), {"find", "۰۰۱۲۳۴۵۶۷۸"});
    EXPECT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.startsWith("3001\t")) << found.out.toStdString();
    EXPECT_TRUE(found.out.contains("1403")) << found.out.toStdString();
    EXPECT_EQ(runCli(s.t.path(), {"find", "ناشناس"}).status, 1);

    mustExec("UPDATE TosifiScore SET Val2 = NULL WHERE StudentCode = 3001 AND CourseCode = 301");
    const QString pdf = out.filePath("one.pdf");
    const CliRun printed = runCli(s.t.path(), {"report", "sarvinak", "--year", "1402", "--student", "3001", "--out",
                                               pdf, "--duplicate", "--requester", "حسین کریمی", "--relation", "پدر"});
    EXPECT_EQ(printed.status, 0) << printed.err.toStdString();
    EXPECT_TRUE(printed.out.startsWith("1\n")) << printed.out.toStdString();
    EXPECT_TRUE(printed.err.contains("سطح نوبت دوم")) << printed.err.toStdString();  // the gap, said on stderr
    const QString text = normalised(runHostProgram("pdftotext", {hostPath(pdf), "-"}));
    EXPECT_TRUE(text.contains(normalised("المثنی"))) << text.toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM DuplicateRegister").toInt(), 1);

    const CliRun klass = runCli(s.t.path(), {"report", "formb", "--year", "1402", "--grade", "3", "--class", "302",
                                             "--split", out.filePath("split")});
    EXPECT_EQ(klass.status, 0) << klass.err.toStdString();
    EXPECT_EQ(QDir(out.filePath("split")).entryList(QDir::Files).size(), 2);

    const CliRun reg = runCli(s.t.path(), {"register", "--out", out.filePath("reg.xls")});
    EXPECT_EQ(reg.status, 0) << reg.err.toStdString();
    EXPECT_EQ(reg.out.trimmed(), QString("1"));
    // Without --student there is no duplicate.
    EXPECT_EQ(
        runCli(s.t.path(), {"report", "formb", "--year", "1402", "--grade", "3", "--out", pdf, "--duplicate"}).status,
        2);
}

TEST(ScopedCards, OnePupilsRowsAreFoundByItsCodeAClassByItsIndex)
{
    School s;
    const struct {
        reportrows::RowScope scope;
        const char* index;
    } cases[] = {{{kYear, 3, 0, 3001}, "ix_TosifiScore_student"}, {{kYear, 3, 301, 0}, "ix_TosifiScore_class_course"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const auto statement = reportrows::scopedRowsStatement(c.scope);
        QSqlQuery q(db::database());
        ASSERT_TRUE(q.prepare("EXPLAIN QUERY PLAN " + statement.first));
        for (const QVariant& v : statement.second)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec());
        QStringList plan;
        while (q.next())
            plan << q.value(3).toString();
        EXPECT_TRUE(plan.join('\n').contains(QString("SEARCH ts USING INDEX ") + c.index))
            << plan.join('\n').toStdString();
        // No joined table is read whole.
        EXPECT_FALSE(plan.join('\n').contains(QRegularExpression("SCAN (st|ts|cg|co|sc|rg|os|tm)\\b")))
            << plan.join('\n').toStdString();
    }
}

// Register rows issued after a backup are carried into the file the backup
// restores, in the window's restore and in the command line's; their
// serials stay unique and the rows still refuse changes.
TEST(DuplicateRegister, RowsIssuedAfterABackupSurviveItsRestore)
{
    School s;
    auto issue = [](int serial, qint64 code) {
        execBound("INSERT INTO DuplicateRegister (Serial, IssuedAt, StudentCode, StudentName, SchoolYear, GradeId, "
                  "Form) VALUES (?, '1404/09/25 10:00', ?, 'نام', 1402, 3, 'فرم ب')",
                  {serial, code});
    };
    auto serials = [] {
        QSqlQuery q(db::database());
        q.exec("SELECT Serial, StudentCode FROM DuplicateRegister ORDER BY Serial");
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + ":" + q.value(1).toString();
        return out.join(' ');
    };
    issue(1, 3001);
    QString backup;
    ASSERT_TRUE(db::makeBackup(db::BackupAction::Photos, &backup).ok());
    issue(2, 3002);
    mustExec("DELETE FROM Students WHERE StudentCode = 3003");  // the restore brings this pupil back
    const Result restored = db::restoreBackup(backup);
    ASSERT_TRUE(restored.ok()) << restored.text().toStdString();
    EXPECT_EQ(serials(), "1:3001 2:3002");
    EXPECT_EQ(codesFound("سارا"), QVector<qint64>{3003});
    QSqlQuery q(db::database());
    EXPECT_FALSE(q.exec("UPDATE DuplicateRegister SET Note = 'x'"));
    EXPECT_FALSE(q.exec("DELETE FROM DuplicateRegister"));

    issue(3, 3004);
    const CliRun cli = runCli(s.t.path(), {"restore", backup});
    EXPECT_EQ(cli.status, 0) << cli.err.toStdString();
    EXPECT_EQ(serials(), "1:3001 2:3002 3:3004");
    EXPECT_FALSE(q.exec("DELETE FROM DuplicateRegister"));
}
