// Import of students and scores from workbooks, and the templates written
// from the database, over a temporary database.
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/exchange/spreadsheets.h"
#include "core/exchange/xlsxfixture.h"
#include "core/workbook/workbookreader.h"
#include "hostprograms.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace exchange;

namespace {

// Year code as the import takes it; the command-line tool is given the full year 1402 for the same
// data, and its case with "--year 402" expects the usage error.
constexpr int kYear = 402;  // 1402
// School code for every import; SetUp stores its earlier-year evaluation row under the same number
// 94949494, so a full import replaces that row, and a scores import under another school matches
// nothing.
const QString kSchool = QStringLiteral("94949494");

// One students-template row: code, first, last, national code, father, sex,
// issue place, birth date, birth place, class code, class name, grade, status.
QVariantList pupil(qlonglong code, const QString& first, int classCode, const QVariant& grade,
                   const QString& className = QStringLiteral("ششم الف"))
{
    // Thirteen values in the students-template column order. The national code is 1234567890123
    // plus the pupil code, so each pupil's differs: pupil 1007 gets 1234567890123 + 1007, which
    // the first test reads back. The grade is a QVariant so a case can put text in its place.
    return {code,
            first,
            QStringLiteral("احمدی"),
            qlonglong(1234567890123LL) + code,
            QStringLiteral("رضا"),
            1,
            QStringLiteral("تهران"),
            980717,
            QStringLiteral("قم"),
            classCode,
            className,
            grade,
            1};
}

// Headings come from templateHeadings(mode), so the sheet has the layout the import of that mode
// checks for; rows are written as given, so a case can shift, empty or corrupt cells.
QString writeSheet(const QTemporaryDir& dir, const QString& name, SanaadMode mode,
                   const std::vector<QVariantList>& rows)
{
    XlsSheet s;
    s.headings = templateHeadings(mode);
    s.rows = rows;
    const QString path = dir.filePath(name);
    // An empty message text means the save worked. EXPECT rather than ASSERT, since a fatal
    // assertion cannot return a value; the path is returned even on failure and the import then
    // reports the file.
    EXPECT_EQ(saveXls(path, s).text(), QString());
    return path;
}

// Builds the request from the fixture's year and school unless a case overrides them. update
// selects the updating import, and confirm, when set, receives the preview and decides whether the
// import goes ahead.
ImportResult runImport(SanaadMode mode, const QString& path, int year = kYear, const QString& school = kSchool,
                       bool update = false, std::function<bool(const ImportPreview&)> confirm = nullptr)
{
    ImportRequest r;
    r.mode = mode;
    r.yearCode = year;
    r.schoolCode = school;
    r.path = path;
    r.update = update;
    r.confirm = std::move(confirm);
    return importWorkbook(r);
}

// Two pupils, the first name of the second pointing past the shared strings.
QString brokenSheet(const QTemporaryDir& dir)
{
    // Second pupil sits on sheet row 3, under the heading row and the first pupil, and its first
    // name is in column B; the failure cases expect exactly "ستون B از سطر 3".
    QFile f(writeSheet(dir, "b.xls", SanaadMode::Students, {pupil(1, "اول", 101, 6), pupil(2, "دوم", 101, 6)}));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // Rewrites that one string cell's bytes in the saved workbook so its shared-string reference
    // no longer fits; a false result fails the test, since the file would then read as valid.
    EXPECT_TRUE(patchXlsStringCell(bytes, 2, 1, 10, QByteArray::fromHex("ffff0000")));
    f.close();
    // WriteOnly truncates, so the file afterwards holds only the patched bytes. The QFile is
    // destroyed on return, closing and flushing the file before the caller opens the path.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// Runs one SQL query through the testutil helper and returns its first value as an int.
int count(const QString& sql) { return scalar(sql).toInt(); }

// Every row of the tables an import touches, as text, for "nothing changed".
QStringList snapshot()
{
    // Each row becomes its table name and column values joined by '|', with NULL shown as ∅ so a
    // NULL and an empty text differ. The list is sorted, so two snapshots compare equal when the
    // same rows exist, whatever order SQLite returns them in.
    QStringList all;
    for (const char* table : {"ClassGroups", "Students", "TosifiScore"}) {
        QSqlQuery q(db::database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1").arg(table)));
        while (q.next()) {
            // The table name leads the row, so rows of different tables with equal values stay
            // apart.
            QStringList row{table};
            for (int c = 0; c < q.record().count(); ++c)
                row << (q.isNull(c) ? QStringLiteral("∅") : q.value(c).toString());
            all << row.join('|');
        }
    }
    all.sort();
    return all;
}

// The indexes of the tables an import fills, as declared.
QStringList indexSql()
{
    // Compares index declarations before and after an import, so an import that drops and rebuilds
    // indexes must restore the same ones.
    QStringList all;
    QSqlQuery q(db::database());
    // SQLite stores NULL sql for indexes it creates itself, so only declared indexes are listed;
    // ORDER BY name gives a stable order for comparing two lists.
    EXPECT_TRUE(q.exec("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name IN "
                       "('ClassGroups', 'Students', 'TosifiScore') ORDER BY name"));
    while (q.next())
        all << q.value(0).toString();
    return all;
}

// Every test gets a new temporary database and directory, with one pupil and one evaluation row of
// an earlier year already stored.
class Import : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops before touching anything when the temporary database could not be opened, printing
        // its error.
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        // Data of an earlier year, with a photo, that a student import replaces.
        mustExec("INSERT INTO Students (StudentCode, FirstName, studentphoto) VALUES (77, 'قدیمی', x'FFD8FF')");
        // Year 98 evaluation row for pupil 77; a full students import must remove it, since every
        // row afterwards is checked to be year 402.
        mustExec("INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, "
                 "StudentCode, Val1) "
                 "VALUES (98, 1, 94949494, 1, 5, 101, 77, 2)");
    }
    // Temporary database; tests use db.path() and db.dir() to reach the file, its backups folder
    // and the command-line tool.
    TempDb db;
    QTemporaryDir dir;
};

}  // namespace

// Rows: pupils 1000 to 1029 in class 101 of grade 6, pupil 1000 again, an empty row, pupil 2000 of
// grade 9 with no courses, and pupil 2001 of grade 5 whose class name is 60 letters long.
TEST_F(Import, StudentsReplaceClassesPupilsAndEvaluationsOfEveryYear)
{
    std::vector<QVariantList> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back(pupil(1000 + i, QStringLiteral("دانش‌آموز %1").arg(i), 101, 6));
    rows.push_back(pupil(1000, QStringLiteral("دانش‌آموز 0"), 101, 6));  // listed twice
    // Thirteen invalid QVariants give a row with every cell empty; sheetRows of 33 out of 34
    // written rows shows it is skipped, not refused.
    rows.push_back(QVariantList(13));                                              // empty middle row
    rows.push_back(
        pupil(2000, QStringLiteral("بی‌درس"), 901, 9, QStringLiteral("نامعلوم")));  // grade without courses
    rows.push_back(pupil(2001, QStringLiteral("نام کلاس بلند"), 102, 5, QStringLiteral("ک").repeated(60)));
    const QString path = writeSheet(dir, "students.xls", SanaadMode::Students, rows);
    const QStringList indexes = indexSql();
    // At least four declared indexes exist, so the later equality check compares real declarations
    // and not two empty lists.
    ASSERT_GE(indexes.size(), 4);

    const ImportResult r = runImport(SanaadMode::Students, path);
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    EXPECT_EQ(indexSql(), indexes);
    // The duplicate is counted as its own row and its own pupil (33), and Students holds code 1000
    // twice.
    EXPECT_EQ(r.sheetRows, 33);
    EXPECT_EQ(r.pupils, 33);
    // Classes 101, 901 and 102, each counted once, though ClassGroups gets one row per pupil row:
    // 31 for class 101 and 33 in all.
    EXPECT_EQ(r.classes, 3);
    // 31 grade-6 rows times 11 courses, plus 9 for the grade-5 pupil and none for grade 9, gives
    // 350, the figure in the summary; pupil 1000 therefore has 2 × 11 = 22 rows.
    EXPECT_EQ(r.evaluations, 31 * 11 + 9);

    EXPECT_EQ(count("SELECT count(*) FROM ClassGroups"), 33);
    EXPECT_EQ(count("SELECT count(*) FROM ClassGroups WHERE ClassCode = 101"), 31);
    EXPECT_EQ(count("SELECT count(*) FROM (SELECT DISTINCT ClassCode, ClassName, GradeId FROM ClassGroups)"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM Students"), 33);
    EXPECT_EQ(count("SELECT count(*) FROM Students WHERE StudentCode = 1000"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM TosifiScore WHERE StudentCode = 1000"), 22);
    EXPECT_EQ(count("SELECT count(*) FROM TosifiScore WHERE StudentCode = 2000"), 0);
    // Pupil 77 of the earlier year and every stored photo are gone after a full import.
    EXPECT_EQ(count("SELECT count(*) FROM Students WHERE StudentCode IN (77, 94) OR studentphoto IS NOT NULL"), 0);
    // All new evaluation rows carry the selected year, term 1 and the school, with no level and no
    // description yet.
    EXPECT_EQ(count("SELECT count(*) FROM TosifiScore WHERE TimeYear <> 402 OR TimeDore <> 1 OR SchoolCode <> 94949494 "
                    "OR Val1 IS NOT NULL OR Tosifi1 IS NOT NULL"),
              0);
    EXPECT_EQ(count("SELECT count(*) FROM ClassGroups WHERE TimeYear <> 402 OR TimeDore <> 1 OR SchoolCode <> 94949494 "
                    "OR TeacherCode IS NOT NULL"),
              0);
    // The 60-letter class name is kept only up to its first 50 letters.
    EXPECT_EQ(scalar("SELECT ClassName FROM ClassGroups WHERE ClassCode = 102").toString(), QString("ک").repeated(50));
    EXPECT_EQ(scalar("SELECT NationalCode FROM Students WHERE StudentCode = 1007").toLongLong(),
              1234567890123LL + 1007);
    EXPECT_EQ(
        scalar("SELECT FirstName || '/' || BirthDate || '/' || sex || '/' || status || '/' || IssuePlace || '/' || "
               "BirthPlace || '/' || FatherName FROM Students WHERE StudentCode = 1003")
            .toString(),
        QString("دانش‌آموز 3/980717/1/1/تهران/قم/رضا"));
    // The summary repeats the counts above: 33 rows, 33 pupils, 3 classes and 350 evaluations.
    EXPECT_EQ(importSummary(SanaadMode::Students, r),
              QString("اطلاعات 33 ردیف از فایل وارد شد: 33 دانش آموز، 3 کلاس و 350 ردیف ارزشیابی."));
}

// Ten grade-6 pupils; the trigger refuses only the last course of pupil 1005, so pupils 1000 to
// 1004 and most of 1005 are already written when the write fails.
TEST_F(Import, AWriteTheEngineRefusesPartWayChangesNothingAndNamesTheRow)
{
    std::vector<QVariantList> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(pupil(1000 + i, QStringLiteral("دانش‌آموز %1").arg(i), 101, 6));
    const QString path = writeSheet(dir, "students.xls", SanaadMode::Students, rows);
    // Refused only once the pupils before it are written.
    mustExec("CREATE TRIGGER refuse BEFORE INSERT ON TosifiScore WHEN NEW.StudentCode = 1005 AND NEW.CourseCode = "
             "(SELECT max(CourseCode) FROM Courses WHERE GradeId = 6) BEGIN SELECT RAISE(ABORT, 'refused here'); END");
    // Taken after the trigger is created, so the comparison covers what the import does.
    const QStringList before = snapshot(), indexes = indexSql();

    const ImportResult r = runImport(SanaadMode::Students, path);
    EXPECT_FALSE(r.ok());
    // Pupil 1005 is the sixth data row, below the heading, so the message names sheet row 7 and
    // carries the engine's own text.
    EXPECT_TRUE(r.result.text().contains(QStringLiteral("ردیف 7 برگه")) && r.result.text().contains("refused here"))
        << r.result.text().toStdString();
    // Nothing written for the first pupils survives, so the whole import is undone together.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(indexSql(), indexes);
}

// Each case puts one value into the second data row (sheet row 3) of a sheet that is otherwise
// valid.
TEST_F(Import, ValuesTheirColumnCannotHoldStopTheImportBeforeAnythingChanges)
{
    // Column index into the row, the value put there, and the heading the message must quote.
    struct Case {
        SanaadMode mode;
        int column;
        QVariant value;
        const char* heading;
    } cases[] = {
        {SanaadMode::Students, 11, QStringLiteral("ششم"), "کد_پایه_حتما_عدد_وارد_شود"},
        {SanaadMode::Students, 7, QStringLiteral("1398/07/17"), "تاریخ_تولد"},
        {SanaadMode::Students, 0, QStringLiteral("12a"), "کد_دانش آموز"},
        {SanaadMode::Students, 1, QStringLiteral("ن").repeated(31), "نام دانش آموز"},
        {SanaadMode::Students, 0, QStringLiteral("کد").repeated(2700), "کد_دانش آموز"},  // quoted in part
        {SanaadMode::Students, 9, 3000000000.0, "کد_کلاس"},
        {SanaadMode::Scores, 9, QStringLiteral("A"), "نوبت اول باعدد وارد شود"},
        {SanaadMode::Scores, 11, 1.5, "نوبت تابستان با عدد وارد شود"},
        // Levels outside 1 to 4 would print as empty cells.
        {SanaadMode::Scores, 9, 7, "نوبت اول باعدد وارد شود"},
        {SanaadMode::Scores, 10, 0, "نوبت دوم با عدد وارد شود"},
        {SanaadMode::Scores, 11, QStringLiteral("۵"), "نوبت تابستان با عدد وارد شود"},
    };
    // One snapshot serves every case, since each failing import must leave the database as it was.
    const QStringList before = snapshot();
    for (const Case& c : cases) {
        std::vector<QVariantList> rows;
        if (c.mode == SanaadMode::Students) {
            rows = {pupil(1, "اول", 101, 6), pupil(2, "دوم", 101, 6)};
        } else {
            // Valid scores row: grade code and name, class code and name, pupil code and names,
            // course code and name, then the three levels, here 1, 2 and empty.
            const QVariantList ok{6, "ششم", 101, "ششم الف", 77, "نام", "خانواده", 601, "قرآن", 1, 2, QVariant()};
            rows = {ok, ok};
        }
        // Only the second row changes, so the message must point at sheet row 3 and not row 2.
        rows[1][c.column] = c.value;
        const QString path = writeSheet(dir, "bad.xls", c.mode, rows);
        const ImportResult r = runImport(c.mode, path);
        EXPECT_FALSE(r.ok()) << c.heading;
        EXPECT_TRUE(r.result.text().contains(QStringLiteral("ردیف 3"))) << r.result.text().toStdString();
        EXPECT_TRUE(r.result.text().contains(QString::fromUtf8(c.heading))) << r.result.text().toStdString();
        // Text values are expected as given; numbers are formatted with workbook::numberText, so
        // 3000000000.0 is matched as the import spells it and not as QVariant prints it.
        const QString typed =
            c.value.typeId() == QMetaType::QString ? c.value.toString() : workbook::numberText(c.value.toDouble());
        EXPECT_TRUE(r.result.text().contains(db::shownValue(typed))) << r.result.text().toStdString();
        // Even the 5400-letter pupil code must give a message under 400 characters, so the value
        // is quoted only in part.
        EXPECT_LT(r.result.text().size(), 400) << c.heading;
        EXPECT_EQ(snapshot(), before) << c.heading;
    }
}

// Characters that steer the terminal or the text direction, line breaks and tabs are refused;
// zero-width joiners and non-joiners and doubled spaces, common in Persian names, are taken.
TEST_F(Import, ControlCharactersAreRefusedNamingRowAndColumnButJoinersAndSpacesPass)
{
    const struct {
        int column;
        const char* text;
        const char* named;  // column letter and the character; "" when the text is taken
    } cases[] = {
        {1, "علی\x1b[31m", "ستون B"}, {4, "رضا\nمحمد", "ستون E"},   {10, "\u202Egpj.exe", "ستون K"},
        {8, "قم\tتهران", "ستون I"},   {2, "احمدی\u2067", "ستون C"}, {1, "نرگس\u200Cسادات", ""},
        {2, "لا\u200Dم  احمدی", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<QVariantList> rows = {pupil(1, "اول", 101, 6), pupil(2, "دوم", 101, 6)};
        rows[1][c.column] = QString::fromUtf8(c.text);
        const QStringList before = snapshot();
        const ImportResult r =
            runImport(SanaadMode::Students, writeSheet(dir, "controls.xls", SanaadMode::Students, rows));
        // An empty named text marks a value that must import; these cases check only success.
        if (!*c.named) {
            EXPECT_TRUE(r.ok()) << r.result.text().toStdString();
            continue;
        }
        EXPECT_FALSE(r.ok());
        // Refusals name sheet row 3, the column letter and the code point in U+ form, so an
        // invisible character can be found.
        EXPECT_TRUE(r.result.text().contains("ردیف 3") && r.result.text().contains(QString::fromUtf8(c.named)) &&
                    r.result.text().contains("U+"))
            << r.result.text().toStdString();
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Import, FilesThatAreNotTheRightSheetChangeNothing)
{
    const QStringList before = snapshot();
    // A shifted sheet: the class code lands in the class-name column and the
    // grade name in the grade column.
    std::vector<QVariantList> shifted;
    // Dropping the first value moves every later one left a column, while the headings stay
    // correct, so only the data rows are wrong.
    QVariantList row = pupil(5, "اول", 101, 6);
    row.removeAt(0);
    shifted.push_back(row);
    // Zero-byte file: opened for writing and closed with nothing written.
    QFile empty(dir.filePath("empty.xls"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    struct Case {
        const char* name;
        SanaadMode mode;
        QString path;
        const char* words;
    };
    // Each case names words its message must hold: the other template, a row number, no data, an
    // empty file, or that the file is not an Excel workbook.
    std::vector<Case> cases{
        {"scores template as students", SanaadMode::Students,
         writeSheet(dir, "n.xls", SanaadMode::Scores, {{6, "ششم", 101, "الف", 5, "a", "b", 601, "c", 1, 1, 1}}),
         "قالب نمرات"},
        {"students template as scores", SanaadMode::Scores,
         writeSheet(dir, "m.xls", SanaadMode::Students, {pupil(5, "اول", 101, 6)}), "قالب مشخصات"},
        {"shifted columns", SanaadMode::Students, writeSheet(dir, "s.xls", SanaadMode::Students, shifted), "ردیف 2"},
        {"headings only", SanaadMode::Students, writeSheet(dir, "h.xls", SanaadMode::Students, {}), "هیچ اطلاعاتی"},
        {"empty file", SanaadMode::Students, empty.fileName(), "خالی"},
        {"not a workbook", SanaadMode::Scores, QString(SARVINAK_SOURCE_DIR "/README.md"), "کارپوشه اکسل"},
    };
    cases.push_back({"shared string past the end", SanaadMode::Students, brokenSheet(dir), "ستون B از سطر 3"});
    // Every case must fail, give its own message and leave all three tables untouched.
    for (const Case& c : cases) {
        const ImportResult r = runImport(c.mode, c.path);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_TRUE(r.result.text().contains(QString::fromUtf8(c.words)))
            << c.name << ": " << r.result.text().toStdString();
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(Import, ScoresChangeOnlyMatchingRowsOfTheSelectedYearAndSchool)
{
    // Stores pupils 1 and 2 in class 101 of grade 6, then gives every evaluation row levels 4, 4,
    // 4 and a description, so changes are visible.
    ASSERT_TRUE(runImport(SanaadMode::Students, writeSheet(dir, "s.xls", SanaadMode::Students,
                                                           {pupil(1, "اول", 101, 6), pupil(2, "دوم", 101, 6)}))
                    .ok());
    mustExec("UPDATE TosifiScore SET Val1 = 4, Val2 = 4, Val3 = 4, Tosifi1 = 'متن'");
    auto score = [](int student, int course, const QVariant& v1, const QVariant& v2, const QVariant& v3,
                    int klass = 101) {
        return QVariantList{6, "ششم", klass, "ششم الف", student, "نام", "خانواده", course, "درس", v1, v2, v3};
    };
    // Seven rows: three match stored evaluation rows, and the rest name an unknown pupil, an
    // unknown course, or pupil 1 in class 102, where he is not stored.
    const QString path = writeSheet(dir, "n.xls", SanaadMode::Scores,
                                    {
                                        score(1, 601, 1, 2, QVariant()),                 // empty level: not entered
                                        score(1, 602, 4, 3, 2),                          // every turn
                                        score(2, 601, 3, 3, 3), score(2, 601, 2, 2, 2),  // the later row wins
                                        score(3, 601, 1, 1, 1),                          // no such pupil
                                        score(1, 699, 1, 1, 1),                          // no such course
                                        score(1, 603, 1, 1, 1, 102),                     // another class
                                    });
    const QStringList before = snapshot();
    struct Case {
        const char* name;
        int year;
        QString school;
    } nothing[] = {{"another year", 401, kSchool}, {"another school", kYear, "123"}};
    // Under another year or school the same file is read without error but matches no row and
    // changes nothing.
    for (const Case& c : nothing) {
        const ImportResult r = runImport(SanaadMode::Scores, path, c.year, c.school);
        ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
        EXPECT_EQ(r.evaluations, 0) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    const ImportResult r = runImport(SanaadMode::Scores, path);
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    // Pairs (1, 601), (1, 602) and (2, 601) are updated; pupil 2's course 601 appears twice but
    // counts once.
    EXPECT_EQ(r.evaluations, 3);
    EXPECT_EQ(
        importSummary(SanaadMode::Scores, r),
        QString(
            "نمرات 7 ردیف از فایل خوانده شد و 3 ردیف ارزشیابی به‌روز شد."));
    auto vals = [](int student, int course) {
        return scalar(QString("SELECT coalesce(Val1, '-') || coalesce(Val2, '-') || coalesce(Val3, '-') || Tosifi1 "
                              "FROM TosifiScore WHERE StudentCode = %1 AND CourseCode = %2")
                          .arg(student)
                          .arg(course))
            .toString();
    };
    // The empty third level leaves Val3 NULL, shown as '-', where 4 was stored; the description is
    // kept.
    EXPECT_EQ(vals(1, 601), QString("12-متن"));
    EXPECT_EQ(vals(1, 602), QString("432متن"));
    // Pupil 2's second row, with levels 2, 2, 2, replaces the first.
    EXPECT_EQ(vals(2, 601), QString("222متن"));
    // Course 603 of pupil 1 keeps its stored 4s, since the file gives it under class 102.
    EXPECT_EQ(vals(1, 603), QString("444متن"));
    // Two pupils with 11 courses make 22 rows with Val1 4; (1, 601) and (2, 601) now hold other
    // levels, while (1, 602) gets 4 again, so 20 remain.
    EXPECT_EQ(count("SELECT count(*) FROM TosifiScore WHERE Val1 = 4"), 22 - 2);  // 602 of pupil 1 is given 4 again
}

TEST_F(Import, TemplatesListEveryYearAndReadBackAfterFilling)
{
    // Empty database: both templates hold the headings only.
    mustExec("DELETE FROM TosifiScore");
    // With no evaluation rows, both templates give headings only, even though pupil 77 is still in
    // Students.
    for (SanaadMode mode : {SanaadMode::Students, SanaadMode::Scores}) {
        XlsSheet s;
        ASSERT_EQ(buildTemplate(mode, &s).text(), QString());
        EXPECT_TRUE(s.rows.empty());
        EXPECT_EQ(s.headings, templateHeadings(mode));
    }

    // Pupils 1 and 2 in class 101 of grade 6 and pupil 3 in class 201 of grade 2.
    const QString first =
        writeSheet(dir, "s.xls", SanaadMode::Students,
                   {pupil(1, "علی‌رضا", 101, 6), pupil(2, "مریم", 101, 6), pupil(3, "سارا", 201, 2, "دوم ب")});
    ASSERT_TRUE(runImport(SanaadMode::Students, first).ok());
    // Another year's evaluation row and a second name for class 101.
    mustExec(
        "INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode, Val2) "
        "VALUES (401, 1, 94949494, 6, 101, 601, 3, 1)");
    mustExec(
        "INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) VALUES (401, 1, 94949494, 101, 'ششم ب', 6)");

    XlsSheet students;
    ASSERT_EQ(buildTemplate(SanaadMode::Students, &students).text(), QString());
    // Pupils 1 and 2 under both names of class 101; pupil 3 in class 201 and,
    // through the other year's row, in class 101 under both names.
    EXPECT_EQ(students.rows.size(), 2u * 2 + 1 + 2);
    const QVariantList& r0 = *std::find_if(students.rows.begin(), students.rows.end(),
                                           [](const QVariantList& r) { return r[0].toLongLong() == 1; });
    EXPECT_EQ(r0.size(), 13);
    // Pupil 1's national code is 1234567890123 + 1.
    EXPECT_EQ(r0[3].toLongLong(), 1234567890124LL);

    XlsSheet scores;
    ASSERT_EQ(buildTemplate(SanaadMode::Scores, &scores).text(), QString());
    // Pupils 1 and 2 with 11 courses under both class names give 44 rows, pupil 3 gets 8 grade-2
    // courses, and his year-401 row under both names adds 2: 54.
    EXPECT_EQ(scores.rows.size(), (2u * 11) * 2 + 8 + 2);
    for (const QVariantList& r : scores.rows)
        EXPECT_EQ(r[1].toString(), r[0].toInt() == 6 ? QString("ششم") : QString("دوم"));

    // The students template we write reads back to the same rows.
    const QString m = dir.filePath("Moshakhasat.xls");
    int written = 0;
    ASSERT_EQ(writeTemplate(SanaadMode::Students, m, &written).text(), QString());
    // The file has the 7 rows counted above, and importing it again stores 7 pupils.
    EXPECT_EQ(written, 7);
    const ImportResult again = runImport(SanaadMode::Students, m);
    ASSERT_TRUE(again.ok()) << again.result.text().toStdString();
    EXPECT_EQ(again.pupils, 7);
    // The name with a zero-width non-joiner survives the write and read back.
    EXPECT_EQ(scalar("SELECT FirstName FROM Students WHERE StudentCode = 1").toString(), QString("علی‌رضا"));

    // The scores template, filled in by an independent writer, sets the levels.
    const QString n = dir.filePath("Nomarat.xls");
    ASSERT_EQ(writeTemplate(SanaadMode::Scores, n).text(), QString());
    const QString filled = dir.filePath("filled.xls");
    QString err;
    // Copies the scores template with xlrd and xlwt, writes levels (r + c) % 4 + 1 in columns 9 to
    // 11, always 1 to 4 (row 1, column 9 gives 10 % 4 + 1 = 3), and skips empty cells.
    runPython("import sys, xlrd, xlwt\n"
              "sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
              "wb = xlwt.Workbook(encoding='utf-8'); ws = wb.add_sheet('Sheet 1')\n"
              "for r in range(sh.nrows):\n"
              "    for c in range(sh.ncols):\n"
              "        v = sh.cell_value(r, c)\n"
              "        if r > 0 and c in (9, 10, 11): v = (r + c) % 4 + 1\n"
              "        if v != '': ws.write(r, c, v)\n"
              "wb.save(sys.argv[2])\n",
              {n, filled}, &err);
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    const ImportResult s = runImport(SanaadMode::Scores, filled);
    ASSERT_TRUE(s.ok()) << s.result.text().toStdString();
    // Every year-402 evaluation row is in the template, so each is updated, and afterwards none is
    // left with an empty or out-of-range level.
    EXPECT_EQ(s.evaluations, count("SELECT count(*) FROM TosifiScore WHERE TimeYear = 402"));
    EXPECT_EQ(
        count("SELECT count(*) FROM TosifiScore WHERE TimeYear = 402 AND (Val1 IS NULL OR Val3 NOT BETWEEN 1 AND 4)"),
        0);
}

TEST_F(Import, StudentsSavedAsXlsxImport)
{
    // Cells use shared strings, an inline string, and numbers in the general format; the national
    // code is written as 1.234567890123E+12 and must come back as the whole number.
    XlsxFixture x;
    x.sharedStrings = {"کد", "زهرا", "ششم الف"};
    x.sheets = {{"Sheet1",
                 {{"A1", "s", "0"},
                  {"A2", "", "2001"},
                  {"B2", "s", "1"},
                  {"C2", "inlineStr", "کریمی"},
                  {"D2", "", "1.234567890123E+12"},
                  {"F2", "", "2"},
                  {"H2", "", "990101"},
                  {"J2", "", "101"},
                  {"K2", "s", "2"},
                  {"L2", "", "6"},
                  {"M2", "", "1"}}}};
    const QString path = dir.filePath("students.xlsx");
    ASSERT_TRUE(x.write(path));
    const ImportResult r = runImport(SanaadMode::Students, path);
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    // One grade-6 pupil gives 11 evaluation rows.
    EXPECT_EQ(r.evaluations, 11);
    // Reads back code 2001, the shared-string and inline names, the national code in full, sex 2,
    // birth date 990101 and status 1.
    EXPECT_EQ(scalar("SELECT StudentCode || FirstName || LastName || NationalCode || sex || BirthDate || status "
                     "FROM Students")
                  .toString(),
              QString("2001زهراکریمی123456789012329901011"));
}

TEST_F(Import, CommandLineWritesTemplatesAndImports)
{
    const QString cli = QStringLiteral(SARVINAK_BINARY_DIR "/sarvinak-cli");
    const QString sheet =
        writeSheet(dir, "s.xls", SanaadMode::Students, {pupil(1, "اول", 101, 6), pupil(2, "دوم", 101, 1)});
    // The tool opens the same database file, so the test's connection is closed first; tests after
    // this use only the tool.
    db::closeDatabase();  // the tool works on the same file
    struct Case {
        QStringList args;
        int exit;
        const char* out;  // expected in stdout (exit 0) or stderr
    } cases[] = {
        {{"import", "students", sheet, "--year", "1402"},
         0,
         "اطلاعات 2 ردیف از فایل وارد شد: 2 دانش آموز، 2 کلاس و 18 ردیف ارزشیابی."},
        {{"template", "scores", "--out", dir.filePath("n.xls")}, 0, "قالب با 18 ردیف نوشته شد"},
        {{"import", "scores", dir.filePath("n.xls"), "--year", "1402"},
         0,
         "18 ردیف ارزشیابی به‌روز شد."},
        {{"import", "students", dir.filePath("missing.xls"), "--year", "1402"}, 1, "پیدا نشد"},
        {{"import", "students", brokenSheet(dir), "--year", "1402"}, 1, "ستون B از سطر 3 در برگه «Sheet 1»"},
        // The question keeps Latin digits here: scripts read the tool's output.
        {{"import", "students", sheet, "--year", "1402", "--update"},
         0,
         "از 2 دانش‌آموز پرونده، 0 دانش‌آموز افزوده و 0 دانش‌آموز به‌روز می‌شوند و 2 دانش‌آموز بی‌تغییر می‌مانند"},
        {{"import", "scores", dir.filePath("n.xls"), "--year", "1402", "--update"}, 2, "usage"},
        {{"import", "students", sheet}, 2, "usage"},
        {{"import", "students", sheet, "--year", "402"}, 2, "usage"},
        {{"template", "teachers"}, 2, "usage"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.start(cli, QStringList{"--db", db.path()} + c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        // On success the expected words are looked for in standard output, and on failure in
        // standard error.
        const QString out = QString::fromUtf8(c.exit == 0 ? p.readAllStandardOutput() : p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.exit) << c.args.join(' ').toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.out)))
            << c.args.join(' ').toStdString() << ": " << out.toStdString();
    }
    // The template written with --out must not also leave a file named by default beside the
    // binary.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(SARVINAK_BINARY_DIR "/Moshakhasat.xls")));
}

TEST_F(Import, WithoutTheReaderProgramNothingIsRead)
{
#ifdef Q_OS_WIN
    // The copied tool needs the Qt libraries beside it on Windows.
    GTEST_SKIP() << "the command-line tool alone in a folder needs the Qt libraries beside it on Windows";
#endif
    // The tool alone in a folder: no reader program beside it.
    const QString cli = dir.filePath("alone/sarvinak-cli");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("alone")));
    // Only the tool is copied, so the reader program it looks for beside itself is missing.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SARVINAK_BINARY_DIR "/sarvinak-cli"), cli));
    const QString sheet = writeSheet(dir, "s.xls", SanaadMode::Students, {pupil(1, "اول", 101, 6)});
    const QStringList before = snapshot();
    db::closeDatabase();
    QProcess p;
    p.start(cli, {"--db", db.path(), "import", "students", sheet, "--year", "1402"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Exit code 1 and a message naming sarvinak-reader as not found beside the program.
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("sarvinak-reader) کنار این برنامه پیدا نشد"))) << err.toStdString();
    // The database is reopened only to compare; nothing must have been written.
    ASSERT_TRUE(db::openDatabase(db.path()).ok());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Import, WorkbooksSavedByASpreadsheetProgramImport)
{
    // Made by LibreOffice Calc (xls and xlsx) from a sheet with three pupils,
    // an empty row, padded and "Null" cells.
    for (const char* file : {"students-libreoffice.xlsx", "students-libreoffice.xls"}) {
        // Each file holds three pupils, two in one grade-6 class and one in a grade-2 class,
        // giving 2 × 11 + 8 evaluation rows.
        const ImportResult r =
            runImport(SanaadMode::Students, QStringLiteral(SARVINAK_SOURCE_DIR "/tests/core/exchange/data/") + file);
        ASSERT_TRUE(r.ok()) << file << ": " << r.result.text().toStdString();
        EXPECT_EQ(r.pupils, 3) << file;
        EXPECT_EQ(r.classes, 2) << file;
        EXPECT_EQ(r.evaluations, 2 * 11 + 8) << file;
        QSqlQuery q(db::database());
        // Joins each pupil to the name of the class his evaluation rows point to, so the class
        // column checks the class import too.
        ASSERT_TRUE(q.exec("SELECT StudentCode, FirstName, NationalCode, BirthDate, status, ClassName FROM Students "
                           "JOIN (SELECT DISTINCT StudentCode AS c, ClassName FROM TosifiScore t JOIN ClassGroups g "
                           "ON g.ClassCode = t.ClassCode) ON c = StudentCode ORDER BY StudentCode"));
        QStringList got;
        while (q.next())
            got << QStringList{q.value(0).toString(),
                               q.value(1).toString(),
                               q.value(2).toString(),
                               q.value(3).toString(),
                               q.isNull(4) ? "-" : q.value(4).toString(),
                               q.value(5).toString()}
                       .join(',');
        // Pupil 3003 has a NULL status, shown as '-', and names keep their zero-width non-joiner.
        EXPECT_EQ(got,
                  (QStringList{"3001,علی‌رضا,1234567890123,980717,1,ششم الف",
                               "3002,مریم,9876543210987,990101,2,ششم الف", "3003,سارا,1111111111111,970505,-,دوم ب"}))
            << file;
    }
}

TEST_F(Import, TemplateLongerThanTheImportReadsIsNotWritten)
{
    // Forty thousand pupils, 100001 to 140000, each with one year-402 evaluation row in class 5,
    // so the students template would have 40000 rows.
    mustExec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
             "INSERT INTO Students (StudentCode, FirstName) SELECT 100000 + i, 'x' FROM n");
    mustExec("INSERT INTO TosifiScore (TimeYear, GradeId, ClassCode, CourseCode, StudentCode) "
             "SELECT 402, 1, 5, 101, StudentCode FROM Students WHERE StudentCode > 100000");
    mustExec("INSERT INTO ClassGroups (TimeYear, ClassCode, ClassName) VALUES (402, 5, 'الف')");
    const QString path = dir.filePath("Moshakhasat.xls");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("filled in by the user");
    old.close();
    // The message must mention 39999 and the template must not be written.
    const QString msg = writeTemplate(SanaadMode::Students, path).text();
    EXPECT_TRUE(msg.contains("39999")) << msg.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The file the user had filled keeps its bytes, so a refused template never truncates it.
    EXPECT_EQ(old.readAll(), QByteArray("filled in by the user"));
}

TEST_F(Import, AsksWithTheFiguresOfWhatGoesAndBacksUpFirst)
{
    // Adds a second description to pupil 77's row and another row whose Tosifi1 holds only spaces;
    // the preview counts just 1 description, so the blank one does not count.
    mustExec("UPDATE TosifiScore SET Tosifi2 = 'توصیف' WHERE StudentCode = 77");
    mustExec("INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode, "
             "Tosifi1) "
             "VALUES (98, 1, 94949494, 1, 5, 102, 77, '  ')");
    const QString path = writeSheet(dir, "students.xls", SanaadMode::Students,
                                    {pupil(1, "یک", 101, 6), pupil(2, "دو", 101, 6), pupil(3, "سه", 102, 6)});
    const QStringList before = snapshot();
    QString asked;
    // Confirm returns false, so the import stops after the preview is built.
    ImportResult r = runImport(SanaadMode::Students, path, kYear, kSchool, false, [&](const ImportPreview& p) {
        asked = p.text();
        return false;
    });
    EXPECT_FALSE(r.ok());
    // A refused preview is reported as stopped, not as an error, and the summary says nothing
    // changed.
    EXPECT_TRUE(r.result.wasStopped());
    EXPECT_EQ(importSummary(SanaadMode::Students, r), QString("ورود اطلاعات لغو شد؛ چیزی تغییر نکرد."));
    EXPECT_EQ(
        asked,
        QString(
            "2 دانش‌آموز، 1 کلاس، 2 ردیف نمره با 1 توصیف و 1 عکس حذف و با 3 دانش‌آموز پرونده جایگزین می‌شوند"));
    EXPECT_EQ(snapshot(), before);
    // No backup is made when the user says no.
    EXPECT_FALSE(QFileInfo::exists(QDir(db.dir()).filePath("backups")));

    // The copy cannot be written: refused, nothing changed.
    QFile blocker(QDir(db.dir()).filePath("backups"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No confirm callback here, yet the import reaches the backup step, fails there, and changes
    // nothing.
    r = runImport(SanaadMode::Students, path);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.result.text().contains("نسخه پشتیبان")) << r.result.text().toStdString();
    EXPECT_EQ(snapshot(), before);
    ASSERT_TRUE(QFile::remove(blocker.fileName()));

    // The rows of the last print describe the pupils being replaced and
    // are built again by the next print: neither the file nor its backup
    // keeps them.
    ASSERT_TRUE(db::exec("INSERT INTO outq (StudentCode, FirstName) VALUES (1, 'یک')"));
    // A row left in outq by a print; once confirmed, the import empties it, and the backup copy
    // holds no outq rows either.
    r = runImport(SanaadMode::Students, path, kYear, kSchool, false, [](const ImportPreview&) { return true; });
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    // Backup file names end in the kind of import: _import-students here, _import-scores below and
    // _update-students for updating imports.
    EXPECT_TRUE(r.backup.endsWith("_import-students.abs")) << r.backup.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM outq"), 0);
    const QString copy = QDir(db.dir()).filePath("backups/" + r.backup);
    // Opens the backup as the database to check that it holds the rows as they were before the
    // import; the working file is opened again after.
    ASSERT_TRUE(db::openDatabase(copy));
    EXPECT_EQ(snapshot(), before);  // the copy holds what was replaced
    EXPECT_EQ(count("SELECT count(*) FROM outq"), 0);
    ASSERT_TRUE(db::openDatabase(db.path()));

    const QString scores =
        writeSheet(dir, "n.xls", SanaadMode::Scores, {{6, "ششم", 101, "ک", 1, "ن", "خ", 601, "د", 1, 2, 3}});
    // The scores preview reports how many evaluation rows of this year hold levels now: 0, since
    // the students import just replaced them.
    r = runImport(SanaadMode::Scores, scores, kYear, kSchool, false, [&](const ImportPreview& p) {
        asked = p.text();
        return true;
    });
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    EXPECT_EQ(
        asked,
        QString(
            "نمره‌های سه نوبت در ردیف‌های ارزشیابی که در پرونده آمده‌اند با 1 ردیف پرونده جایگزین می‌شوند؛ اکنون 0 ردیف ارزشیابی این سال نمره دارند. توصیف‌ها و عکس‌ها می‌مانند"));
    EXPECT_TRUE(r.backup.endsWith("_import-scores.abs"));
}

TEST_F(Import, UpdatingImportAddsUpdatesAndKeepsWhatIsStored)
{
    const QString chahar = QStringLiteral("چهارم الف");
    // Five pupils in class 401 of grade 4; pupil 77 and his rows go with this full import.
    ASSERT_TRUE(runImport(SanaadMode::Students,
                          writeSheet(dir, "a.xls", SanaadMode::Students,
                                     {pupil(1001, "علی", 401, 4, chahar), pupil(1002, "رضا", 401, 4, chahar),
                                      pupil(1003, "مریم", 401, 4, chahar), pupil(1004, "سارا", 401, 4, chahar),
                                      pupil(1006, "حسن", 401, 4, chahar)}))
                    .ok());
    // Course counts are read from the schema and not fixed, since the expected row counts depend
    // on them.
    const int grade4 = count("SELECT count(*) FROM Courses WHERE GradeId = 4");
    const int grade5 = count("SELECT count(*) FROM Courses WHERE GradeId = 5");
    mustExec("UPDATE Students SET studentphoto = x'FFD8FF01' WHERE StudentCode = 1001");
    // Pupil 1001 gets a photo, and every evaluation row gets a level and a description the update
    // must keep.
    mustExec("UPDATE TosifiScore SET Val1 = 2, Tosifi1 = 'خوب می‌خواند'");
    mustExec("DELETE FROM TosifiScore WHERE StudentCode = 1006 AND CourseCode = 402");
    mustExec(
        "INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode, Val1) "
        "VALUES (401, 1, 94949494, 3, 301, 301, 1003, 4)");  // an earlier year stays as it is

    // Outcomes: 1001 unchanged, 1002 updated by a new name, 1003 updated by a new grade, 1005
    // added, and 1006 updated because a course row is restored.
    std::vector<QVariantList> rows = {
        pupil(1001, "علی", 401, 4, chahar),                       // as stored
        pupil(1002, "رضا", 401, 4, chahar),                       // name mended below
        pupil(1003, "مریم", 501, 5, QStringLiteral("پنجم الف")),  // another grade
        pupil(1005, "تازه", 402, 4, QStringLiteral("چهارم ب")),   // new pupil, new class
        pupil(1006, "حسن", 401, 4, chahar),                       // one course row missing
    };
    rows[1][1] = QStringLiteral("رضا جان");
    const QString path = writeSheet(dir, "b.xls", SanaadMode::Students, rows);
    QString asked;
    const ImportResult r = runImport(SanaadMode::Students, path, kYear, kSchool, true, [&](const ImportPreview& p) {
        asked = p.text();
        return true;
    });
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    EXPECT_EQ(
        asked,
        QString(
            "از 5 دانش‌آموز پرونده، 1 دانش‌آموز افزوده و 3 دانش‌آموز به‌روز می‌شوند و 1 دانش‌آموز بی‌تغییر می‌مانند؛ دانش‌آموزان دیگر و عکس‌ها، نمره‌ها و توصیف‌ها نگه داشته می‌شوند"));
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.updated, 3);
    EXPECT_EQ(r.unchanged, 1);
    // Classes 402 and 501 are new; 401 already exists.
    EXPECT_EQ(r.classes, 2);
    // Pupil 1003's grade-5 rows, pupil 1005's grade-4 rows and 1006's one restored row.
    EXPECT_EQ(r.evaluations, grade5 + grade4 + 1);
    EXPECT_TRUE(r.backup.endsWith("_update-students.abs"));
    EXPECT_EQ(
        importSummary(SanaadMode::Students, r),
        QString(
            "از 5 ردیف پرونده 1 دانش آموز افزوده شد، 3 دانش آموز به‌روز شد و 1 دانش آموز بی‌تغییر ماند؛ 2 کلاس و %1 ردیف ارزشیابی تازه.")
            .arg(grade5 + grade4 + 1));

    // Five stored pupils plus 1005; 1004, left out of the file, is kept.
    EXPECT_EQ(count("SELECT count(*) FROM Students"), 6);  // 1004 is kept
    EXPECT_EQ(scalar("SELECT hex(studentphoto) FROM Students WHERE StudentCode = 1001").toString(),
              QString("FFD8FF01"));
    EXPECT_EQ(scalar("SELECT FirstName FROM Students WHERE StudentCode = 1002").toString(), QString("رضا جان"));
    // Rows of the pupils whose grade did not change keep their class, levels and description.
    const char* kept =
        "SELECT count(*) FROM TosifiScore WHERE TimeYear = 402 AND StudentCode = %1 AND Val1 = 2 AND Tosifi1 = 'خوب می‌خواند' AND GradeId = 4 AND ClassCode = 401";
    for (int code : {1001, 1002, 1004})
        EXPECT_EQ(count(QString(kept).arg(code)), grade4) << code;
    // Pupil 1006 keeps his other rows as they were; the restored course 402 comes back with no
    // level.
    EXPECT_EQ(count(QString(kept).arg(1006)), grade4 - 1);
    EXPECT_EQ(count("SELECT count(*) FROM TosifiScore WHERE StudentCode = 1006 AND CourseCode = 402 AND Val1 IS NULL"),
              1);
    // The changed grade: the old grade's rows go, the new grade's come, in the new class.
    EXPECT_EQ(count("SELECT count(*) FROM TosifiScore WHERE TimeYear = 402 AND StudentCode = 1003"), grade5);
    EXPECT_EQ(count("SELECT count(*) FROM TosifiScore WHERE TimeYear = 402 AND StudentCode = 1003 AND GradeId = 5 "
                    "AND ClassCode = 501 AND Val1 IS NULL"),
              grade5);
    // The year-401 row for pupil 1003 is untouched.
    EXPECT_EQ(count("SELECT count(*) FROM TosifiScore WHERE TimeYear = 401 AND StudentCode = 1003 AND Val1 = 4"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM TosifiScore WHERE StudentCode = 1005 AND GradeId = 4 AND ClassCode = 402"),
              grade4);
    EXPECT_EQ(
        count(
            "SELECT count(*) FROM (SELECT DISTINCT ClassCode, GradeId, ClassName FROM ClassGroups WHERE (ClassCode = 402 AND ClassName = 'چهارم ب') OR (ClassCode = 501 AND ClassName = 'پنجم الف'))"),
        2);

    // The same file again changes nothing.
    const QStringList after = snapshot();
    // Same file again: all five rows match what is stored, and the tables stay as they are.
    const ImportResult again = runImport(SanaadMode::Students, path, kYear, kSchool, true);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.unchanged, 5);
    EXPECT_EQ(snapshot(), after);

    // A row without a code cannot be matched: refused with its place, nothing changed.
    rows.push_back(pupil(0, "بی‌کد", 401, 4, chahar));
    // The code cell is emptied; a pupil cannot be matched without it.
    rows.back()[0] = QVariant();
    const ImportResult bad =
        runImport(SanaadMode::Students, writeSheet(dir, "c.xls", SanaadMode::Students, rows), kYear, kSchool, true);
    EXPECT_FALSE(bad.ok());
    // Five data rows below the heading put the codeless row on sheet row 7, column A.
    EXPECT_TRUE(bad.result.text().startsWith("ردیف 7 برگه، ستون A")) << bad.result.text().toStdString();
    EXPECT_EQ(snapshot(), after);
}

// Pupils moved, renamed or repeated in the file, and rows stored before the
// pupil: each written once, and the same file again changes nothing.
TEST_F(Import, UpdatingImportMovesRenamesAndTakesTheLastRowOfACode)
{
    const QString alef = QStringLiteral("چهارم الف"), be = QStringLiteral("چهارم ب");
    const int grade4 = count("SELECT count(*) FROM Courses WHERE GradeId = 4");
    // Copies the row, so only the returned pupil gets the new first name.
    auto renamed = [](QVariantList row, const QString& first) {
        row[1] = first;
        return row;
    };
    struct Case {
        const char* name;
        // setup and check are SQL; check takes the grade-4 course count as %1 and must give 1.
        const char* setup;  // after the two pupils of class 401 are stored with levels
        std::vector<QVariantList> rows;
        int added, updated, unchanged;
        const char* check;  // 1 when the rows are right
    };
    // Cases: 1001 moves to class 402 with his levels; rows split over two classes go back to 401;
    // the later of two rows for 1001 wins without doubling his rows; a renamed class is renamed in
    // every ClassGroups row; a row stored before pupil 1009 keeps its level 3 and moves to 401.
    const std::vector<Case> cases = {
        {"another class of the grade",
         "",
         {pupil(1001, "علی", 402, 4, be), pupil(1002, "رضا", 401, 4, alef)},
         0,
         1,
         1,
         "SELECT count(*) = %1 AND sum(ClassCode = 402 AND GradeId = 4 AND Val1 = 2) = %1 FROM TosifiScore "
         "WHERE TimeYear = 402 AND StudentCode = 1001"},
        {"rows split over two classes",
         "UPDATE TosifiScore SET ClassCode = 402 WHERE StudentCode = 1001 AND rowid = "
         "(SELECT max(rowid) FROM TosifiScore WHERE StudentCode = 1001)",
         {pupil(1001, "علی", 401, 4, alef), pupil(1002, "رضا", 401, 4, alef)},
         0,
         1,
         1,
         "SELECT count(*) = %1 AND sum(ClassCode = 401 AND Val1 = 2) = %1 FROM TosifiScore WHERE StudentCode = 1001"},
        {"the same code twice",
         "",
         {renamed(pupil(1001, "علی", 401, 4, alef), "اول"), pupil(1002, "رضا", 401, 4, alef),
          renamed(pupil(1001, "علی", 401, 4, alef), "دوم")},
         0,
         1,
         1,
         "SELECT count(*) = 2 AND sum(FirstName = 'دوم') = 1 AND (SELECT count(*) FROM TosifiScore WHERE StudentCode = 1001) = %1 FROM Students"},
        {"a class renamed",
         "",
         {pupil(1001, "علی", 401, 4, "چهارم یک"), pupil(1002, "رضا", 401, 4, "چهارم یک")},
         0,
         2,
         0,
         "SELECT count(*) > 0 AND min(ClassName) = 'چهارم یک' AND max(ClassName) = 'چهارم یک' FROM ClassGroups WHERE TimeYear = 402 AND ClassCode = 401"},
        {"rows stored before the pupil",
         "INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode, Val1) "
         "SELECT 402, 1, 94949494, 4, 499, CourseCode, 1009, 3 FROM Courses WHERE GradeId = 4 LIMIT 1",
         {pupil(1009, "نو", 401, 4, alef)},
         1,
         0,
         0,
         "SELECT count(*) = %1 AND sum(Val1 = 3) = 1 AND sum(ClassCode = 401) = %1 FROM TosifiScore "
         "WHERE StudentCode = 1009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a full import, which replaces everything the previous case left.
        ASSERT_TRUE(runImport(SanaadMode::Students,
                              writeSheet(dir, "a.xls", SanaadMode::Students,
                                         {pupil(1001, "علی", 401, 4, alef), pupil(1002, "رضا", 401, 4, alef)}))
                        .ok());
        // Every stored row gets level 2, so the checks see whether levels survive a move.
        mustExec("UPDATE TosifiScore SET Val1 = 2");
        if (*c.setup)
            mustExec(c.setup);
        const QString path = writeSheet(dir, "b.xls", SanaadMode::Students, c.rows);
        const ImportResult r = runImport(SanaadMode::Students, path, kYear, kSchool, true);
        ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
        EXPECT_EQ(r.added, c.added);
        EXPECT_EQ(r.updated, c.updated);
        EXPECT_EQ(r.unchanged, c.unchanged);
        EXPECT_EQ(count(QString(c.check).arg(grade4)), 1);
        const QStringList after = snapshot();
        const ImportResult again = runImport(SanaadMode::Students, path, kYear, kSchool, true);
        ASSERT_TRUE(again.ok()) << again.result.text().toStdString();
        // Importing the same file again finds every pupil unchanged, so repeated or reordered rows
        // never cause a second round of writes.
        EXPECT_EQ(again.unchanged, c.added + c.updated + c.unchanged);
        EXPECT_EQ(snapshot(), after);
    }
}
