/*
 * Tests reportrows, which fills the outq table with one row per pupil and course of a grade and
 * serves those rows to the report templates as datasets. Each test opens a temporary database
 * through Fixture and seeds pupils, classes and scores. It then calls buildReportRows through
 * build, or the class list, teacher and dataset functions. outq is read back in rowid order to
 * check wordings, copied columns, ordering, photo storage, file size, query plans, all-or-nothing
 * rebuilds, pupil-at-a-time reading and the command line tool.
 */
#include "core/reportrows/reportrows.h"
#include "core/db/database.h"
#include "core/reportengine/dataset.h"
#include "core/reportengine/reportapi.h"
#include "core/reportrows/emptyrows.h"
#include "testutil.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

// The school year used by every helper and build unless a test passes another one.
constexpr int kYear = 402;

// A null QVariant, bound where a test needs SQL NULL in a level or status column.
QVariant nul() { return QVariant(); }

// A school profile that joins (the seeded defaults leave region and
// province codes empty) and helpers to add pupils, classes and scores.
struct Fixture {
    TempDb t;
    Fixture()
    {
        // The constructor only reports a failed TempDb; later statements will fail too, and each
        // failure points at the cause.
        EXPECT_TRUE(t.ok()) << t.error().toStdString();
        mustExec("UPDATE Ostans SET OstanName = 'تهران'");
        mustExec("UPDATE Regions SET RegionName = 'منطقه ۵', OstanCode = 94");
        mustExec(
            "UPDATE Schools SET SchoolName = 'شهید بهشتی', RegionCode = 9494, schoolmodel = 'عادی', placetype = 'شهری', schooltype = 'دولتی'");
    }
    // NationalCode is derived as code * 1000; for code 10 that gives 10000, which the
    // copied-columns test expects. Father name and sex are fixed, and photo defaults to NULL.
    void pupil(qint64 code, const QString& first, const QString& last, const QVariant& status = 1,
               const QVariant& photo = QVariant())
    {
        execBound(
            "INSERT INTO Students (StudentCode, FirstName, LastName, NationalCode, FatherName, sex, status, studentphoto) VALUES (?, ?, ?, ?, 'علی', 1, ?, ?)",
            {code, first, last, code * 1000, status, photo});
    }
    // TimeDore 1 and the school code are fixed; only year, class code, name and grade vary, so a
    // class code may appear in several years.
    void kelas(int classCode, const QString& name, int grade, int year = kYear)
    {
        execBound("INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) "
                  "VALUES (?, 1, 94949494, ?, ?, ?)",
                  {year, classCode, name, grade});
    }
    // The columns are bound by position into TosifiScore. v1 to v3 are the three turns' levels and
    // default to 1, 1 and NULL; the two description texts are constant, and the copied-columns
    // test checks them.
    void score(qint64 student, int grade, int classCode, int course, const QVariant& v1 = 1, const QVariant& v2 = 1,
               const QVariant& v3 = nul(), int year = kYear)
    {
        execBound("INSERT INTO TosifiScore VALUES (?, 1, 94949494, ?, ?, ?, ?, ?, ?, ?, 'توصیف ۱', 'توصیف ۲', NULL)",
                  {year, grade, classCode, course, student, v1, v2, v3});
    }
};

int outqCount() { return scalar("SELECT count(*) FROM outq").toInt(); }

// Rows come back in rowid order, which is insertion order into outq, so callers can check the
// order the build wrote in.
QVector<QVariantList> outqRows(const QString& columns)
{
    QVector<QVariantList> rows;
    QSqlQuery q(db::database());
    EXPECT_TRUE(q.exec("SELECT " + columns + " FROM outq ORDER BY rowid")) << q.lastError().text().toStdString();
    while (q.next()) {
        QVariantList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << q.value(i);
        rows << r;
    }
    return rows;
}

// Builds kYear's rows for one grade. It also checks the Result rule that ok() holds exactly when
// text() is empty. The error text is copied out only when a pointer is given.
bool build(int grade, QString* error = nullptr)
{
    const Result r = reportrows::buildReportRows(kYear, grade);
    if (error)
        *error = r.text();
    EXPECT_EQ(r.ok(), r.text().isEmpty()) << r.text().toStdString();
    return r.ok();
}

}  // namespace

// Each case goes into its own course, numbered 101 upward, so row i of outq in rowid order maps
// back to case i.
TEST(ReportRows, LevelAndResultWordings)
{
    struct Case {
        QVariant level;  // the same level in all three turns
        QVariant tval;
        QVariant nval;  // from the second turn
    };
    const QString empty("");
    // tval is never NULL: levels 1 to 4 get a wording, and NULL, 0 and 5 get an empty string. nval
    // tells the two apart: NULL gives its own wording, 5 gives NULL and 4 gives a wording of its
    // own.
    const Case cases[] = {
        {nul(), empty, QString("ناتمام")},
        {0, empty, empty},
        {1, QString("خیلی خوب"), empty},
        {2, QString("خوب"), empty},
        {3, QString("قابل قبول"), empty},
        {4, QString("نیاز به تلاش بیشتر"), QString("نیاز به آموزش بیشتر")},
        {5, empty, nul()},
    };
    Fixture f;
    f.pupil(10, "رضا", "احمدی");
    f.kelas(21, "الف", 1);
    int course = 101;
    for (const Case& c : cases)
        f.score(10, 1, 21, course++, c.level, c.level, c.level);
    ASSERT_TRUE(build(1));
    const auto rows = outqRows("CourseCode, tval1, tval2, tval3, nval");
    ASSERT_EQ(rows.size(), int(std::size(cases)));
    for (int i = 0; i < rows.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("level " + c.level.toString().toStdString());
        EXPECT_EQ(rows[i][0].toInt(), 101 + i);
        for (int turn = 1; turn <= 3; ++turn) {
            EXPECT_FALSE(rows[i][turn].isNull());
            EXPECT_EQ(rows[i][turn].toString(), c.tval.toString());
        }
        // Both checks are needed, because toString() returns "" for NULL and for an empty string
        // alike.
        EXPECT_EQ(rows[i][4].isNull(), c.nval.isNull());
        EXPECT_EQ(rows[i][4].toString(), c.nval.toString());
    }
}

TEST(ReportRows, StatusWordingsAndCopiedColumns)
{
    const struct {
        QVariant status;
        QVariant tstatus;
    } cases[] = {
        {1, QString("در پایه در خرداد قبول شناخته شده است و حق ارتقاء به پایه بالاتر را دارد")},
        {2, QString("در پایه در شهریور قبول شناخته شده است و حق ارتقاء به پایه بالاتر را دارد")},
        {3, QString("دانش آموز در این پایه نیاز به آموزش بیشتر دارد")},
        {4, nul()},
        {nul(), nul()},
    };
    Fixture f;
    f.kelas(21, "الف", 2);
    qint64 code = 10;
    for (const auto& c : cases) {
        f.pupil(code, "رضا", "احمدی", c.status);
        f.score(code, 2, 21, 201);
        ++code;
    }
    ASSERT_TRUE(build(2));
    const auto rows = outqRows("StudentCode, status, tstatus");
    ASSERT_EQ(rows.size(), int(std::size(cases)));
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0].toLongLong(), 10 + i);
        EXPECT_EQ(rows[i][2].isNull(), cases[i].tstatus.isNull()) << i;
        EXPECT_EQ(rows[i][2].toString(), cases[i].tstatus.toString()) << i;
    }

    // The columns copied from the joined tables land in the right places.
    const auto first = outqRows("TimeYear, TimeDore, Description, RegionCode, RegionName, OstanName, SchoolCode, "
                                "SchoolName, schoolmodel, placetype, schooltype, ClassCode, ClassName, GradeId, Grade, "
                                "FirstName, LastName, NationalCode, FatherName, sex, CourseName, Tosifi1, Tosifi2")
                           .first();
    // Description is built from the year, so 402 gives "403-402". NationalCode 10000 is 10 * 1000
    // from pupil. CourseName is read from Courses rather than written out, and Grade is the name
    // of GradeId 2.
    const QVariantList expected = {402,
                                   1,
                                   "سال تحصيلي 403-402",
                                   9494,
                                   "منطقه ۵",
                                   "تهران",
                                   94949494,
                                   "شهید بهشتی",
                                   "عادی",
                                   "شهری",
                                   "دولتی",
                                   21,
                                   "الف",
                                   2,
                                   "دوم",
                                   "رضا",
                                   "احمدی",
                                   10000,
                                   "علی",
                                   1,
                                   scalar("SELECT CourseName FROM Courses WHERE CourseCode = 201"),
                                   "توصیف ۱",
                                   "توصیف ۲"};
    ASSERT_EQ(first.size(), expected.size());
    for (int i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].toString(), expected[i].toString()) << "column " << i;
}

TEST(ReportRows, GradeNamesIncludingUnknownGrade)
{
    Fixture f;
    // Grades 1 to 6 use the course g * 100 + 1 (301 for grade 3). Grade 7 needs course 701
    // inserted here.
    mustExec("INSERT INTO Courses VALUES (7, 701, 'درس آزمایشی')");
    f.pupil(10, "رضا", "احمدی");
    for (int g = 1; g <= 7; ++g) {
        f.kelas(20 + g, "الف", g);
        f.score(10, g, 20 + g, g == 7 ? 701 : g * 100 + 1);
    }
    QVector<reportrows::KelasRow> list;
    const Result listed = reportrows::loadClassList(kYear, &list);
    ASSERT_TRUE(listed) << listed.text().toStdString();
    ASSERT_EQ(list.size(), 7);
    const QStringList names = {"اول", "دوم", "سوم", "چهارم", "پنجم", "ششم", ""};
    for (int g = 1; g <= 7; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(list[g - 1].gradeId, g);
        EXPECT_EQ(list[g - 1].grade, names[g - 1]);
        ASSERT_TRUE(build(g));
        const auto rows = outqRows("GradeId, Grade");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][1].toString(), names[g - 1]);
        // An unknown grade gets "" in the class list but NULL in outq's Grade column.
        EXPECT_EQ(rows[0][1].isNull(), g == 7);
    }
}

TEST(ReportRows, ClassListOfYear)
{
    Fixture f;
    f.pupil(10, "رضا", "احمدی");
    f.pupil(11, "مینا", "بهرامی");
    f.kelas(22, "ب", 3);
    f.kelas(21, "الف", 3);
    f.kelas(31, "پنجم یک", 5);
    f.kelas(21, "الف قدیم", 3, 401);    // same code, other year: not listed for 402
    // The class list shows only classes that have scores in the year asked for. Class 40 has none,
    // and the 401 score on class 21 adds nothing to 402.
    f.kelas(40, "بی‌نمره", 3);  // no evaluation rows
    f.score(10, 3, 21, 301);
    f.score(10, 3, 21, 302);
    f.score(11, 3, 22, 301);
    f.score(11, 5, 31, 501);
    f.score(11, 3, 21, 301, 1, 1, nul(), 401);

    QVector<reportrows::KelasRow> list;
    const Result listed = reportrows::loadClassList(kYear, &list);
    ASSERT_TRUE(listed) << listed.text().toStdString();
    QStringList got;
    for (const reportrows::KelasRow& r : list)
        got << QString("%1|%2|%3|%4").arg(r.gradeId).arg(r.grade).arg(r.classCode).arg(r.className);
    // One entry per class even though class 21 has two scores, sorted by grade and then class
    // code; 22 was added before 21 but follows it.
    EXPECT_EQ(got, QStringList({"3|سوم|21|الف", "3|سوم|22|ب", "5|پنجم|31|پنجم یک"}));

    ASSERT_TRUE(reportrows::loadClassList(403, &list));
    // A year without classes succeeds and clears the list the test passes in, which still held
    // 402's classes.
    EXPECT_TRUE(list.isEmpty());
}

TEST(ReportRows, WholeGradePrintedInPersianOrder)
{
    Fixture f;
    f.kelas(21, "الف", 4);
    f.kelas(22, "ب", 4);
    // Binary order of these letters differs from the alphabet (پ ژ گ ی sort
    // after the Arabic letters by code point).
    f.pupil(30, "رضا", "احمدی");
    f.pupil(20, "رضا", "احمدی");
    f.pupil(40, "بهار", "احمدی");
    f.pupil(50, "سارا", "تهرانی");
    f.pupil(60, "علی", "پاکزاد");
    f.pupil(70, "نیما", "ژیان");
    f.pupil(80, "کاوه", "سعیدی");
    f.pupil(90, "مهسا", "گودرزی");
    f.pupil(91, "امید", "کیانی");
    for (qint64 s : {30, 20, 40, 50, 60, 70, 80, 90, 91}) {
        // Codes divisible by 20 (20, 40, 60, 80) go to class 21 and the rest to 22, so both
        // classes are mixed through the order below.
        const int kelas = s % 20 == 0 ? 21 : 22;
        f.score(s, 4, kelas, 403);
        f.score(s, 4, kelas, 401);
    }
    f.pupil(99, "آرش", "آزاد");
    f.kelas(31, "پنجم", 5);
    f.score(99, 5, 31, 501);  // other grade: not printed

    ASSERT_TRUE(build(4));
    QStringList got;
    for (const QVariantList& r : outqRows("StudentCode, CourseCode, ClassCode"))
        got << QString("%1/%2/%3").arg(r[0].toString(), r[1].toString(), r[2].toString());
    // Rows follow last name in Persian alphabet order, then first name, then code (20 before 30
    // for the same name). Within a pupil, courses are ascending even though 403 was inserted
    // first. Class is not a sort key.
    EXPECT_EQ(got, QStringList({"40/401/21", "40/403/21", "20/401/21", "20/403/21", "30/401/22", "30/403/22",
                                "60/401/21", "60/403/21", "50/401/22", "50/403/22", "70/401/22", "70/403/22",
                                "80/401/21", "80/403/21", "91/401/22", "91/403/22", "90/401/22", "90/403/22"}));
}

TEST(ReportRows, MissingJoinedRowsGiveNoRows)
{
    // `unsaved`: the school's region or province is missing, which the
    // printing windows explain instead of printing empty forms.
    const struct {
        const char* sql;
        bool unsaved;
    } cases[] = {
        {"DELETE FROM Schools", true},
        {"UPDATE Schools SET RegionCode = 1111", true},
        {"UPDATE Schools SET RegionCode = NULL", true},
        {"DELETE FROM Regions", true},
        {"UPDATE Regions SET OstanCode = 11", true},
        {"DELETE FROM Ostans", true},
        {"DELETE FROM Times WHERE TimeYear = 402", false},
        {"DELETE FROM Students WHERE StudentCode = 10", false},
        {"DELETE FROM ClassGroups WHERE ClassCode = 21", false},
        {"DELETE FROM Courses WHERE CourseCode = 101", false},
        {"UPDATE TosifiScore SET SchoolCode = 5", true},
    };
    Fixture f;
    f.pupil(10, "رضا", "احمدی");
    f.kelas(21, "الف", 1);
    f.score(10, 1, 21, 101);
    ASSERT_TRUE(build(1));
    ASSERT_EQ(outqCount(), 1);
    EXPECT_TRUE(reportrows::explainEmptyRows(402, 1).ok());
    // The database is closed so the file is complete before it is copied. Each case opens its own
    // copy, so one case's damage never reaches the next.
    db::closeDatabase();
    // Each case works on its own copy of the database.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString copy = f.t.dir() + "/case.abs";
        // QFile::copy will not overwrite an existing file, so the copy left by the previous case
        // is removed first.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(f.t.path(), copy));
        const Result opened = db::openDatabase(copy);
        ASSERT_TRUE(opened.ok()) << opened.text().toStdString();
        mustExec(c.sql);
        ASSERT_TRUE(build(1));
        EXPECT_EQ(outqCount(), 0);
        const Result why = reportrows::explainEmptyRows(402, 1);
        // Only a broken school, region or province link, or scores under another school code,
        // counts as unsaved. A missing year, pupil, class or course also empties outq, but
        // explainEmptyRows still succeeds.
        EXPECT_EQ(!why.ok(), c.unsaved);
        if (c.unsaved) {
            EXPECT_TRUE(why.message().contains("استان و منطقه مدرسه")) << why.text().toStdString();
        }
        EXPECT_TRUE(reportrows::explainEmptyRows(402, 2).ok());  // a grade without scores has nothing to explain
        db::closeDatabase();
    }
}

TEST(ReportRows, ClassCodeUnderSeveralNamesRepeatsRows)
{
    Fixture f;
    f.pupil(10, "رضا", "احمدی");
    // Class 21 is defined twice, under another name in 401, and both definitions join to the 402
    // scores. Two courses times two names give four rows, and each course must show both names.
    f.kelas(21, "الف", 1);
    f.kelas(21, "اول الف", 1, 401);
    f.score(10, 1, 21, 101);
    f.score(10, 1, 21, 102);
    ASSERT_TRUE(build(1));
    QMultiMap<int, QString> names;
    for (const QVariantList& r : outqRows("CourseCode, ClassName"))
        names.insert(r[0].toInt(), r[1].toString());
    EXPECT_EQ(names.size(), 4);
    for (int course : {101, 102})
        EXPECT_EQ(QStringList(names.values(course)).size(), 2) << course;
    EXPECT_TRUE(names.values(101).contains("الف"));
    EXPECT_TRUE(names.values(101).contains("اول الف"));
}

TEST(ReportRows, PhotosAndGoalsCopied)
{
    Fixture f;
    const QByteArray photo = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(40000, 'p');
    const QByteArray older("old photo");
    f.pupil(10, "رضا", "احمدی", 1, older);
    // Pupil 10 is inserted twice with the same code; the later row's photo must be the one copied.
    f.pupil(10, "رضا", "احمدی", 1, photo);  // same code again: the later row counts
    f.pupil(11, "مینا", "بهرامی", 1);       // no photo
    f.kelas(21, "الف", 1);
    for (qint64 s : {10, 11}) {
        f.score(s, 1, 21, 101);
        f.score(s, 1, 21, 102);
        f.score(s, 1, 21, 103);
    }
    mustExec("DELETE FROM CourseTopics WHERE GradeId = 1");
    // Goal rows of any year count; the last matching row wins.
    execBound("INSERT INTO CourseTopics VALUES (402, 1, 101, ?)", {QString("هدف اول\n")});
    execBound("INSERT INTO CourseTopics VALUES (402, 2, 101, ?)", {QString("پایه دیگر\n")});
    execBound("INSERT INTO CourseTopics VALUES (90, 1, 101, ?)", {QString("هدف آخر\n")});
    const QString longGoal = QString("خواندن و نوشتن\n").repeated(60);
    execBound("INSERT INTO CourseTopics VALUES (402, 1, 103, ?)", {longGoal});
    mustExec("DELETE FROM outq");

    ASSERT_TRUE(build(1));
    const auto rows = outqRows("StudentCode, CourseCode, studentphoto, sharh");
    ASSERT_EQ(rows.size(), 6);
    // The photo is stored once, on the pupil's first row.
    for (const QVariantList& r : rows) {
        SCOPED_TRACE(r[0].toString().toStdString() + "/" + r[1].toString().toStdString());
        if (r[0].toInt() == 10 && r[1].toInt() == 101)
            EXPECT_EQ(r[2].toByteArray(), photo);
        else
            EXPECT_TRUE(r[2].isNull());
        switch (r[1].toInt()) {
        case 101:
            EXPECT_EQ(r[3].toString(), QString("هدف آخر\n"));
            break;
        case 102:
            EXPECT_TRUE(r[3].isNull());
            break;
        case 103:
            // A goal longer than 500 characters is cut to its first 500.
            EXPECT_EQ(r[3].toString(), longGoal.left(500));
            break;
        }
    }
}

TEST(ReportRows, PhotoHeldOnceAndFileShrinksWhenEmptied)
{
    Fixture f;
    f.kelas(21, "الف", 1);
    qint64 photoBytes = 0;
    // Eight pupils with photos of 60000 + p bytes and seven courses each give 56 rows. The sum
    // checked below equals one copy per pupil, not seven.
    for (int p = 0; p < 8; ++p) {
        const QByteArray photo(60000 + p, char('a' + p));
        photoBytes += photo.size();
        f.pupil(100 + p, "نام", QString("خانوادگی %1").arg(p), 1, photo);
        for (int c = 101; c <= 107; ++c)
            f.score(100 + p, 1, 21, c);
    }
    auto pages = [] { return scalar("PRAGMA page_count").toLongLong(); };
    const qint64 before = pages();
    ASSERT_TRUE(build(1));
    EXPECT_EQ(scalar("SELECT sum(length(studentphoto)) FROM outq").toLongLong(), photoBytes);
    const qint64 full = pages();
    const qint64 pageSize = scalar("PRAGMA page_size").toLongLong();
    // The file may grow by less than twice the photo bytes, which rules out storing each photo
    // once per row.
    EXPECT_LT((full - before) * pageSize, 2 * photoBytes);

    report::ReportDataset d, d1;
    const Result loaded = reportrows::loadReportDatasets(&d, &d1);
    ASSERT_TRUE(loaded) << loaded.text().toStdString();
    ASSERT_EQ(d.rowCount(), 56);
    for (int r = 0; r < d.rowCount(); ++r)
        EXPECT_EQ(d.value(r, "studentphoto").toByteArray().size(), 60000 + r / 7) << r;

    // A rebuild gives the old rows' pages back: no free pages stay behind
    // and the file does not grow from one rebuild to the next.
    ASSERT_TRUE(build(1));
    const qint64 rebuilt = pages();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(build(1));
        EXPECT_EQ(pages(), rebuilt);
        EXPECT_EQ(scalar("PRAGMA freelist_count").toLongLong(), 0);
    }
    EXPECT_LT((rebuilt - before) * pageSize, 2 * photoBytes);

    // Grade 5 has no scores, so outq ends empty and the file returns to within two pages of its
    // size before the first build.
    ASSERT_TRUE(build(5));  // no rows: outq emptied
    EXPECT_EQ(outqCount(), 0);
    EXPECT_LE(pages(), before + 2);
}

// A full scan of a school-sized table, or of outq inside a step that runs
// once per row, makes the build grow with the school instead of the grade.
TEST(ReportRows, EveryBuildStatementUsesIndexes)
{
    Fixture f;
    struct Node {
        int parent;
        QString detail;
    };
    // Each statement is planned after the ones before it have run (a later
    // one may work on a table an earlier one made).
    db::Transaction tr;
    for (const auto& st : reportrows::reportRowsStatements(kYear, 1)) {
        SCOPED_TRACE(st.first.left(60).toStdString());
        QSqlQuery q(db::database());
        ASSERT_TRUE(q.prepare("EXPLAIN QUERY PLAN " + st.first)) << q.lastError().text().toStdString();
        for (const QVariant& v : st.second)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        QMap<int, Node> plan;
        QString whole;
        while (q.next()) {
            // Each plan row gives id, parent id and the detail text. Columns 0, 1 and 3 are read.
            plan.insert(q.value(0).toInt(), {q.value(1).toInt(), q.value(3).toString()});
            whole += q.value(3).toString() + '\n';
        }
        SCOPED_TRACE(whole.toStdString());
        // A loop runs per row when it is nested in an earlier loop of the
        // same level or sits in a correlated subquery.
        auto isLoop = [](const QString& d) { return d.startsWith("SCAN ") || d.startsWith("SEARCH "); };
        // Walks up from a plan node through its parents. A node counts as per-row when any
        // ancestor is a correlated subquery, or when a loop on the path has an earlier loop with
        // the same parent, which makes it the inner loop of a nested join.
        auto perRow = [&](int id) {
            for (int n = id; n != 0 && plan.contains(n); n = plan[n].parent) {
                if (plan[n].detail.startsWith("CORRELATED"))
                    return true;
                if (isLoop(plan[n].detail))
                    for (auto it = plan.cbegin(); it != plan.cend() && it.key() < n; ++it)
                        if (it->parent == plan[n].parent && isLoop(it->detail))
                            return true;
            }
            return false;
        };
        for (auto it = plan.cbegin(); it != plan.cend(); ++it) {
            const QString d = it->detail;
            // Scans through an index are skipped; only plain table scans are judged.
            if (!d.startsWith("SCAN ") || d.contains("INDEX"))
                continue;
            const QString table = d.section(' ', 1, 1);
            // The short names are the aliases the statements give the pupil and score tables.
            for (const char* school : {"TosifiScore", "ts", "Students", "st", "s"}) {
                EXPECT_NE(table, QString(school)) << "full scan of a school-sized table: " << d.toStdString();
            }
            if (table.startsWith("outq")) {
                EXPECT_FALSE(perRow(it.key())) << "report rows scanned per row: " << d.toStdString();
            }
        }
        // The planning query is released before the statement runs for real on a new query.
        q.finish();
        QSqlQuery run(db::database());
        ASSERT_TRUE(db::execBound(run, st.first, st.second));
    }
}

TEST(ReportRows, RebuildIsRepeatableAndFailureKeepsPreviousRows)
{
    Fixture f;
    f.pupil(10, "رضا", "احمدی", 1, QByteArray("photo"));
    f.pupil(11, "مینا", "بهرامی", 2);
    f.kelas(21, "الف", 1);
    f.kelas(61, "ششم", 6);
    for (int c = 101; c <= 107; ++c) {
        f.score(10, 1, 21, c, 1, 2, 3);
        f.score(11, 1, 21, c, 4, nul(), nul());
    }
    f.score(11, 6, 61, 601);
    const QString all = "*";
    // The build empties outq without zeroing its pages; the user's own
    // deletes must keep the connection's setting whatever way the build ends.
    const QVariant secureDelete = scalar("PRAGMA secure_delete");

    ASSERT_TRUE(build(1));
    const auto first = outqRows(all);
    // Two pupils with seven grade-1 courses each give 14 rows. A second build must reproduce them
    // exactly.
    ASSERT_EQ(first.size(), 14);
    ASSERT_TRUE(build(1));
    EXPECT_EQ(outqRows(all), first);

    // Grade 6 has a single score, so a count of 1 shows the grade-1 rows were replaced rather than
    // kept.
    ASSERT_TRUE(build(6));  // another grade replaces, never appends
    EXPECT_EQ(outqCount(), 1);
    ASSERT_TRUE(build(1));

    // Cancelled before the first statement or between two: nothing changes.
    for (const int answersBeforeStop : {0, 2}) {
        int asked = 0;
        // The callback is asked before each statement and cancels once it has been asked more than
        // answersBeforeStop times. With 0 the build stops before anything runs; with 2 it stops
        // after two statements. outq must be unchanged in both cases.
        const Result r = reportrows::buildReportRows(kYear, 6, [&] { return asked++ >= answersBeforeStop; });
        EXPECT_FALSE(r);
        EXPECT_TRUE(r.text().contains("لغو شد")) << r.text().toStdString();
        EXPECT_EQ(outqRows(all), first);
    }

    // Dropping Times makes a statement fail with a driver error. The message must carry both the
    // report-rows context and the driver text, outq must keep the previous rows, and secure_delete
    // must be restored.
    mustExec("DROP TABLE Times");
    QString error;
    EXPECT_FALSE(build(1, &error));
    EXPECT_TRUE(error.contains("ردیف‌های کارنامه")) << error.toStdString();
    EXPECT_TRUE(error.contains("no such table")) << error.toStdString();
    EXPECT_EQ(outqRows(all), first);
    EXPECT_EQ(scalar("PRAGMA secure_delete"), secureDelete);
}

// Printing reads the rows a pupil at a time: the same rows (photos on every
// row of their pupil, also for a code that two pupils share and whose rows
// are apart) and the same pages as the whole grade laid out at once.
TEST(ReportRows, PupilAtATimeGivesTheGradesRowsAndPages)
{
    Fixture f;
    f.kelas(21, "الف", 1);
    f.pupil(12, "سارا", "یزدانی", 1, QByteArray(9000, 'y'));
    f.pupil(10, "رضا", "احمدی", 2);
    // The same code under another name: its rows come later; the last
    // pupil row of a code gives the code's photo.
    f.pupil(10, "نیما", "کیانی", 1, QByteArray(7000, 'a'));
    f.pupil(11, "مینا", "بهرامی", 3);
    for (qint64 s : {10, 11, 12})
        for (int c : {101, 102, 103})
            f.score(s, 1, 21, c);
    // In name order the rows are احمدی (code 10), بهرامی (11), کیانی (code 10 again) and یزدانی
    // (12), three courses each. Code 10's two runs are therefore apart.
    ASSERT_TRUE(build(1));

    report::ReportDataset all, d1;
    ASSERT_TRUE(reportrows::loadReportDatasets(&all, &d1));
    report::ReportDataset joined, d1b;
    joined.name = all.name;
    QVector<int> runs;
    ASSERT_TRUE(reportrows::forEachPupilRows(
        [&](const report::ReportDataset& rows) {
            joined.fields = rows.fields;
            joined.rows += rows.rows;
            runs << rows.rowCount();
            return true;
        },
        &d1b));
    EXPECT_EQ(joined.fields, all.fields);
    EXPECT_EQ(joined.rows, all.rows);
    EXPECT_EQ(d1b.rows, d1.rows);
    // The dataset rows run from 0 to 11, so row 8 is the last row of کیانی. The photo of code 10's
    // last pupil row appears on both of its runs.
    ASSERT_EQ(runs.size(), 4);  // 10 (احمدی), 11, 10 (کیانی), 12
    EXPECT_EQ(all.value(8, "studentphoto").toByteArray(), QByteArray(7000, 'a'));  // کیانی's rows too

    report::ReportContext ctx;
    for (const QString& name : report::builtinTemplateNames()) {
        SCOPED_TRACE(name.toStdString());
        const report::ReportTemplate& t = report::builtinTemplate(name);
        const report::PreparedReport whole = report::prepareReport(t, all, d1, ctx);
        QVector<report::PreparedPage> pages;
        bool stopped = true;
        ASSERT_TRUE(reportrows::forEachPupilRows(
            [&](const report::ReportDataset& rows) {
                return report::streamReport(t, rows, d1b, ctx, [&](const report::PreparedPage& p) {
                    pages << p;
                    return true;
                });
            },
            &d1b, &stopped));
        // stopped stays false because neither callback ever returned false.
        EXPECT_FALSE(stopped);
        // For every template, streaming one pupil at a time must give the same page count and the
        // same rendered pages as preparing the whole grade at once.
        ASSERT_EQ(pages.size(), whole.pages.size());
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_EQ(report::renderPage(pages.at(i), 40), report::renderPage(whole, i, 40)) << "page " << i;
    }
}

TEST(ReportRows, DatasetsForTheTemplates)
{
    Fixture f;
    const QByteArray photo(20000, 'x');
    f.pupil(11, "مینا", "بهرامی", 1, photo);
    f.pupil(10, "رضا", "احمدی", 1);
    f.kelas(21, "الف", 1);
    for (qint64 s : {10, 11})
        for (int c : {101, 102})
            f.score(s, 1, 21, c);
    mustExec("UPDATE schoolmanager SET mejraee = 'معاون', moalem = 'معلم'");
    ASSERT_TRUE(build(1));

    report::ReportDataset d, d1;
    const Result loaded = reportrows::loadReportDatasets(&d, &d1);
    ASSERT_TRUE(loaded) << loaded.text().toStdString();
    EXPECT_EQ(d.name, QString("Dataset"));
    // The pupil dataset has outq's columns plus moalem. Field lookups ignore case, as the mixed
    // spellings below show.
    EXPECT_EQ(d.fields, db::tableColumns("outq") << "moalem");
    ASSERT_EQ(d.rowCount(), 4);
    EXPECT_EQ(d.value(0, "studentcode").toInt(), 10);
    EXPECT_EQ(d.value(3, "StudentCode").toInt(), 11);
    EXPECT_TRUE(d.value(0, "studentphoto").isNull());
    // احمدی (10) sorts before بهرامی (11), so rows 2 and 3 are code 11's, and each carries the
    // photo.
    EXPECT_EQ(d.value(2, "studentphoto").toByteArray(), photo);
    EXPECT_EQ(d.value(3, "studentphoto").toByteArray(), photo);

    EXPECT_EQ(d1.name, QString("Dataset1"));
    // Dataset1 holds the single schoolmanager row, with the seeded manager name and the values set
    // above.
    ASSERT_EQ(d1.rowCount(), 1);
    EXPECT_EQ(d1.value(0, "modirname").toString(), QString("نام مدیر"));
    EXPECT_EQ(d1.value(0, "MEJRAEE").toString(), QString("معاون"));
    EXPECT_EQ(d1.value(0, "moalem").toString(), QString("معلم"));
}

TEST(ReportRows, TeacherOfEachClassElseTheSchoolWideName)
{
    Fixture f;
    f.pupil(10, "رضا", "احمدی");
    f.pupil(11, "مینا", "بهرامی");
    f.kelas(21, "الف", 3);
    f.kelas(22, "ب", 3);
    f.score(10, 3, 21, 301);
    f.score(11, 3, 22, 301);
    mustExec("UPDATE schoolmanager SET moalem = 'معلم مدرسه'");
    EXPECT_EQ(reportrows::classTeacher(kYear, 21, 3), QString());
    // The name is trimmed and inner runs of spaces are collapsed. Its words are stored as the
    // class teacher's first and last names.
    ASSERT_EQ(reportrows::saveClassTeacher(kYear, 21, 3, "  زهرا   کریمی  ").text(), QString());
    EXPECT_EQ(reportrows::classTeacher(kYear, 21, 3), QString("زهرا کریمی"));
    EXPECT_EQ(scalar("SELECT FirstName || '|' || LastName FROM Teachers t JOIN ClassGroups c ON c.TeacherCode = "
                     "t.TeacherCode WHERE c.ClassCode = 21")
                  .toString(),
              QString("زهرا|کریمی"));
    // Renaming keeps the class's own teacher row; the default row stays.
    ASSERT_EQ(reportrows::saveClassTeacher(kYear, 21, 3, "زهرا کریمی نژاد").text(), QString());
    // A second save renames the class's own teacher row instead of adding one, so only it and the
    // default row 94 exist.
    EXPECT_EQ(scalar("SELECT count(*) FROM Teachers").toInt(), 2);
    EXPECT_EQ(scalar("SELECT count(*) FROM Teachers WHERE TeacherCode = 94").toInt(), 1);
    // A name over 30 characters is refused with a message giving the limit and the length; the
    // message is checked whole. A class with no row in the year fails too.
    EXPECT_EQ(reportrows::saveClassTeacher(kYear, 21, 3, QString(40, QChar(0x0628))).text(),
              QString("نام آموزگار ثبت نشد.\n«نام آموزگار» نباید بیش از 30 نویسه باشد؛ 40 نویسه نوشته شده است."));
    EXPECT_FALSE(reportrows::saveClassTeacher(kYear, 99, 3, "کسی").ok());

    ASSERT_TRUE(build(3));
    report::ReportDataset d, d1;
    const Result loaded = reportrows::loadReportDatasets(&d, &d1);
    ASSERT_TRUE(loaded) << loaded.text().toStdString();
    ASSERT_EQ(d.rowCount(), 2);
    // The class with a saved teacher shows that name; class 22 falls back to schoolmanager's
    // moalem.
    EXPECT_EQ(d.value(0, "moalem").toString(), QString("زهرا کریمی نژاد"));
    EXPECT_EQ(d.value(1, "moalem").toString(), QString("معلم مدرسه"));
    // Form B prints it in the teacher's box of each pupil's page.
    const report::PreparedReport card =
        report::prepareReport(report::reportTemplate("m1"), d, d1, report::ReportContext());
    ASSERT_EQ(card.pageCount(), 2);
    QStringList boxes;
    for (const report::PreparedPage& page : card.pages)
        for (const report::ReportObject& o : page.items)
            if (o.name == "TeacherSign")
                boxes << o.text;
    EXPECT_EQ(boxes, QStringList({"آموزگار مربوطه\n\nزهرا کریمی نژاد\n تاریخ  امضاء",
                                  "آموزگار مربوطه\n\nمعلم مدرسه\n تاریخ  امضاء"}));
    // The descriptive cards carry it in their teacher's box too.
    for (const char* name : {"Reportsh", "Reportsh2"}) {
        SCOPED_TRACE(name);
        const report::PreparedReport sheet =
            report::prepareReport(report::reportTemplate(name), d, d1, report::ReportContext());
        QStringList teachers;
        for (const report::PreparedPage& page : sheet.pages)
            for (const report::ReportObject& o : page.items)
                if (o.name == "TeacherSign")
                    teachers << o.text;
        EXPECT_EQ(teachers,
                  QStringList({" معلم   زهرا کریمی نژاد\n تاریخ\n امضاء", " معلم   معلم مدرسه\n تاریخ\n امضاء"}));
    }

    // Cleared: the school-wide name again.
    ASSERT_EQ(reportrows::saveClassTeacher(kYear, 21, 3, " ").text(), QString());
    ASSERT_TRUE(reportrows::loadReportDatasets(&d, &d1));
    EXPECT_EQ(d.value(0, "moalem").toString(), QString("معلم مدرسه"));
}

TEST(ReportRows, CommandLine)
{
    QString path;
    {
        // The Fixture is scoped so its temporary directory lasts until the tool has run. The
        // database is closed first so the tool opens the file itself.
        Fixture f;
        f.pupil(10, "رضا", "احمدی");
        f.pupil(11, "مینا", "بهرامی");
        f.kelas(21, "الف", 3);
        f.kelas(22, "ب", 3);
        f.score(10, 3, 21, 301);
        f.score(10, 3, 21, 302);
        f.score(11, 3, 22, 301);
        path = f.t.path();
        db::closeDatabase();

        const QString cli = QString(SARVINAK_BINARY_DIR) + "/sarvinak-cli";
        struct Case {
            QStringList args;
            int exitCode;
            QString out;
        } cases[] = {
            {{"classes", "--year", "1402"}, 0, "3\tسوم\t21\tالف\n3\tسوم\t22\tب\n"},
            {{"classes", "--year", "1403"}, 0, ""},
            {{"rows", "--year", "1402", "--grade", "3"}, 0, "3\n"},
            {{"rows", "--year", "1402", "--grade", "4"}, 0, "0\n"},
            {{"classes"}, 2, ""},
            {{"rows", "--year", "1402"}, 2, ""},
            {{"rows", "--year", "x", "--grade", "3"}, 2, ""},
            {{"rows", "--year", "1402", "--grade", "3", "extra"}, 2, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args.join(' ').toStdString());
            QProcess p;
            p.start(cli, QStringList{"--db", path} + c.args);
            ASSERT_TRUE(p.waitForFinished(60000));
            EXPECT_EQ(p.exitCode(), c.exitCode) << p.readAllStandardError().toStdString();
            EXPECT_EQ(cliText(p.readAllStandardOutput()), c.out);
        }
    }
}
