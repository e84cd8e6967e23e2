/*
 * Tests the student editor's load, save, list, search and delete functions against a temporary
 * database. Each test takes the shown pupil from loadStudent, changes the database or the form,
 * calls saveStudent or deleteStudent, and compares text dumps of the Students, ClassGroups,
 * TosifiScore and CourseTopics tables. StudentSave starts from the database TempDb gives, where
 * the shown pupil's code is 94. PupilPicker adds a year-401 class holding pupils 501 to 503, with
 * a row for each grade-5 course. Refused or failing calls must leave every dumped table as it was.
 */
#include "core/students/student.h"
#include "core/db/backup.h"
#include "core/db/database.h"
#include "core/students/photos.h"
#include "testutil.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Year and school passed to every save; 402 keeps saved rows apart from the year-401 rows some
// tests insert. The school must be digits, as the case that passes a Persian word shows.
const int kYear = 402;
const QString kSchool = QStringLiteral("94949494");

// Every row of a table as text, in table order; blobs in hex.
QStringList dump(const QString& table, const QString& where = QStringLiteral("1"))
{
    // The where text is pasted into the SQL unquoted, and the default "1" keeps every row. Rows
    // come in rowid order, so two dumps compare equal only if the row order is unchanged. Null
    // prints as ∅ so it differs from empty text, and blobs print as hex. Cells are joined with '|'
    // in column order, which the expected strings in the tests follow.
    QStringList rows;
    QSqlQuery q(db::database());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY rowid").arg(table, where)));
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            cells << (v.isNull()                            ? QStringLiteral("∅")
                      : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                            : v.toString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList dumpAll()
{
    // Snapshot of the four tables a save can touch; tests compare it before and after to prove
    // nothing changed.
    QStringList all;
    for (const char* t : {"Students", "ClassGroups", "TosifiScore", "CourseTopics"})
        all << dump(QString::fromLatin1(t));
    return all;
}

students::StudentForm pupilForm(const QString& code, int grade)
{
    // A complete form that passes every check, so each refusal case can break exactly one field.
    // Sex and status are nonzero because zero is refused. The national code's leading zeros are
    // dropped on storage: the Students dump shows 12345678.
    students::StudentForm f;
    f.StudentCode = code;
    f.FirstName = QStringLiteral("سارا");
    f.LastName = QStringLiteral("احمدی");
    f.NationalCode = QStringLiteral("0012345678");
    f.FatherName = QStringLiteral("علی");
    f.IssuePlace = QStringLiteral("تهران");
    f.BirthDate = QStringLiteral("13900501");
    f.BirthPlace = QStringLiteral("کرج");
    f.sex = 2;
    f.status = 1;
    f.ClassName = QStringLiteral("سوم الف");
    f.GradeId = grade;
    return f;
}

QStringList coursesOfGrade(int grade)
{
    // Sorted by course code so the list compares equal to evaluatedCourses for the same courses.
    // The grade is pasted into the SQL unquoted.
    QStringList codes;
    QSqlQuery q(db::database());
    q.exec(QStringLiteral("SELECT CourseCode FROM Courses WHERE GradeId = %1 ORDER BY CourseCode").arg(grade));
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

QStringList evaluatedCourses(const QString& code)
{
    QStringList codes;
    QSqlQuery q(db::database());
    q.exec(QStringLiteral("SELECT CourseCode FROM TosifiScore WHERE StudentCode = %1 ORDER BY CourseCode").arg(code));
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

// The fixture asserts in SetUp that the temporary database opened.
class StudentSave : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.ok()) << t.error().toStdString(); }
    // Returns the message text; an empty text means the save succeeded, which is why tests assert
    // QString().
    QString save(const students::StudentForm& f) { return students::saveStudent(shown, f, kYear, kSchool).text(); }
    TempDb t;
    // Initialised after t because members follow declaration order, so loadStudent runs once t is
    // constructed; swapping the two members would break that.
    students::StudentShown shown = students::loadStudent();
};

TEST_F(StudentSave, WritesClassTopicsPupilAndOneEmptyRowPerCourse)
{
    EXPECT_EQ(shown.form.StudentCode, QStringLiteral("94"));
    ASSERT_EQ(save(pupilForm("1001", 3)), QString());
    // Columns are year, 1, school, class code, class name, null and grade, the order ClassGroups
    // rows are inserted with elsewhere in this file.
    EXPECT_EQ(dump("ClassGroups"), QStringList{"402|1|94949494|1|سوم الف|∅|3"});
    EXPECT_EQ(scalar("SELECT count(*) FROM CourseTopics WHERE timeyear <> 402").toInt(), 0);
    EXPECT_EQ(dump("Students"), QStringList{"1001|سارا|احمدی|12345678|علی|تهران|2|1|13900501|∅|کرج"});
    const QStringList courses = coursesOfGrade(3);
    ASSERT_FALSE(courses.isEmpty());
    EXPECT_EQ(evaluatedCourses("1001"), courses);
    // Every row is a blank for one course: each score and text column is null, and all carry the
    // saved year, school, grade and class.
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiScore WHERE TimeYear = 402 AND TimeDore = 1 AND SchoolCode = 94949494 "
                     "AND GradeId = 3 AND ClassCode = 1 AND Val1 IS NULL AND Val2 IS NULL AND Val3 IS NULL "
                     "AND Tosifi1 IS NULL AND Tosifi2 IS NULL AND Tosifi3 IS NULL")
                  .toInt(),
              courses.size());
}

TEST_F(StudentSave, GradeChangeReplacesTheCourses)
{
    ASSERT_EQ(save(pupilForm("1001", 3)), QString());
    ASSERT_EQ(save(pupilForm("1001", 4)), QString());
    EXPECT_EQ(evaluatedCourses("1001"), coursesOfGrade(4));
    // No row of the old grade 3 may survive the change to grade 4.
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiScore WHERE GradeId <> 4").toInt(), 0);
}

TEST_F(StudentSave, SavingTwiceKeepsLevelsAndTexts)
{
    ASSERT_EQ(save(pupilForm("1001", 3)), QString());
    // Fills levels and texts so that a save resetting them, or rewriting rows in another order,
    // would change the dump.
    mustExec("UPDATE TosifiScore SET Val1 = 1, Val2 = 2, Tosifi1 = 'خوب می‌خواند' || CourseCode");
    const QStringList before = dumpAll();
    ASSERT_EQ(save(pupilForm("1001", 3)), QString());
    EXPECT_EQ(dumpAll(), before);
}

TEST_F(StudentSave, NewCodeCarriesEvaluationRowsAndPhoto)
{
    ASSERT_EQ(save(pupilForm("1001", 3)), QString());
    mustExec("UPDATE TosifiScore SET Val1 = 2, Tosifi1 = 'متن'");
    // The photo is stored under the old code so the test can check it follows the code change.
    ASSERT_EQ(students::storePhoto(QStringLiteral("1001"), "photo").rows, 1);
    const int n = coursesOfGrade(3).size();

    ASSERT_EQ(save(pupilForm("2002", 3)), QString());
    EXPECT_EQ(
        scalar("SELECT count(*) FROM TosifiScore WHERE StudentCode = 2002 AND Val1 = 2 AND Tosifi1 = 'متن'").toInt(),
        n);
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiScore WHERE StudentCode <> 2002").toInt(), 0);
    EXPECT_EQ(students::loadPhoto(QStringLiteral("2002")), QByteArray("photo"));

    // Saved again without showing the window anew: the rows are found under the new code.
    ASSERT_EQ(save(pupilForm("2002", 3)), QString());
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiScore").toInt(), n);
}

TEST_F(StudentSave, OtherPupilsClassesAndRowsStayAsTheyWere)
{
    // A second pupil with year-401 rows in class code 2, one of them under grade 3, the same grade
    // the test saves.
    mustExec("INSERT INTO Students (StudentCode, FirstName, sex) VALUES (500, 'دیگری', 1)");
    mustExec("INSERT INTO ClassGroups VALUES (401, 1, 7, 2, 'کلاس دیگر', NULL, 5)");
    mustExec(
        "INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, StudentCode, Val1) "
        "VALUES (401, 1, 7, 5, 2, 501, 500, 3), (401, 1, 7, 3, 2, 301, 500, 4)");
    const QStringList others = dump("Students", "StudentCode = 500") + dump("ClassGroups", "ClassCode = 2") +
                               dump("TosifiScore", "StudentCode = 500");
    // Reloaded after the inserts so the shown state matches what is now stored.
    shown = students::loadStudent();
    ASSERT_EQ(save(pupilForm("1001", 3)), QString());
    EXPECT_EQ(dump("Students", "StudentCode = 500") + dump("ClassGroups", "ClassCode = 2") +
                  dump("TosifiScore", "StudentCode = 500"),
              others);
    EXPECT_EQ(scalar("SELECT count(*) FROM Students").toInt(), 2);
    EXPECT_EQ(scalar("SELECT count(*) FROM ClassGroups").toInt(), 2);
}

TEST_F(StudentSave, RefusedSavesChangeNothing)
{
    mustExec("INSERT INTO Students (StudentCode) VALUES (500)");
    // Each case breaks one input and names the word the refusal message must contain. The texts
    // must match letter for letter, including the Arabic forms of kaf and yeh.
    const struct {
        const char* what;
        std::function<void(students::StudentForm&)> change;
        QString school;
        const char* named;  // what the message names
    } cases[] = {
        {"no status", [](students::StudentForm& f) { f.status = 0; }, kSchool, "وضعیت"},
        {"no sex", [](students::StudentForm& f) { f.sex = 0; }, kSchool, "جنسیت"},
        {"no grade", [](students::StudentForm& f) { f.GradeId = 0; }, kSchool, "کد پایه"},
        {"grade out of range", [](students::StudentForm& f) { f.GradeId = 7; }, kSchool, "کد پایه"},
        {"empty code", [](students::StudentForm& f) { f.StudentCode = QStringLiteral("  "); }, kSchool,
         "كد دانش آموزي"},
        {"code not a number", [](students::StudentForm& f) { f.StudentCode = QStringLiteral("۱۲الف"); }, kSchool,
         "كد دانش آموزي"},
        {"national code not a number", [](students::StudentForm& f) { f.NationalCode = QStringLiteral("۱۲-۳"); },
         kSchool, "كد ملي"},
        {"birth date too large", [](students::StudentForm& f) { f.BirthDate = QStringLiteral("99999999999"); }, kSchool,
         "تاريخ تولد"},
        {"first name too long", [](students::StudentForm& f) { f.FirstName = QString(31, QChar(0x0628)); }, kSchool,
         "نام"},
        {"class name too long", [](students::StudentForm& f) { f.ClassName = QString(51, QChar(0x0628)); }, kSchool,
         "کلاس"},
        {"code of another pupil", [](students::StudentForm& f) { f.StudentCode = QStringLiteral("500"); }, kSchool,
         "500"},
        {"school code not a number", [](students::StudentForm&) {}, QStringLiteral("مدرسه"), "کد آموزشگاه"},
    };
    // One snapshot serves every case, since each refused save must leave the tables as they were.
    const QStringList before = dumpAll();
    for (const auto& c : cases) {
        students::StudentForm f = pupilForm("1001", 3);
        c.change(f);
        // Every case saves against the same shown state, so a refusal must not alter shown either;
        // the check on code 94 below proves it.
        const QString message = students::saveStudent(shown, f, kYear, c.school).text();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.named))) << c.what << ": " << message.toStdString();
        // In the form's words: no table or column named.
        EXPECT_FALSE(message.contains(QRegularExpression("[A-Za-z]"))) << c.what << ": " << message.toStdString();
        EXPECT_EQ(dumpAll(), before) << c.what;
        EXPECT_EQ(shown.shownCode.toInt(), 94) << c.what;
    }
}

TEST_F(StudentSave, EngineErrorUndoesTheWholeSave)
{
    // The trigger aborts every insert into TosifiScore. The save fails after it has written the
    // other tables, and the unchanged dump shows those writes were undone. The engine's own
    // message reaches the caller.
    mustExec("CREATE TRIGGER refuse BEFORE INSERT ON TosifiScore BEGIN SELECT RAISE(ABORT, 'row refused'); END");
    const QStringList before = dumpAll();
    const QString message = save(pupilForm("1001", 3));
    EXPECT_TRUE(message.contains(QStringLiteral("row refused"))) << message.toStdString();
    EXPECT_EQ(dumpAll(), before);
}

TEST_F(StudentSave, EmptyTablesGetTheirRow)
{
    // With both tables empty, loadStudent reports row -1 and an empty code, and the save must
    // insert rather than update.
    mustExec("DELETE FROM Students");
    mustExec("DELETE FROM ClassGroups");
    shown = students::loadStudent();
    EXPECT_EQ(shown.studentRow, -1);
    EXPECT_EQ(shown.form.StudentCode, QString());
    ASSERT_EQ(save(pupilForm("1001", 2)), QString());
    EXPECT_EQ(dump("Students", "StudentCode = 1001").size(), 1);
    EXPECT_EQ(dump("ClassGroups").size(), 1);
    EXPECT_EQ(evaluatedCourses("1001"), coursesOfGrade(2));
    // A second save updates the rows it made.
    ASSERT_EQ(save(pupilForm("1001", 2)), QString());
    EXPECT_EQ(scalar("SELECT count(*) FROM Students").toInt(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM ClassGroups").toInt(), 1);
}

TEST_F(StudentSave, LoadsTheStoredCodes)
{
    // Checks that stored sex, status and grade codes load into the form as they are.
    mustExec("UPDATE Students SET sex = 2, status = 3, FirstName = 'مریم'");
    mustExec("UPDATE ClassGroups SET GradeId = 3, ClassName = 'سوم'");
    shown = students::loadStudent();
    EXPECT_EQ(shown.form.sex, 2);
    EXPECT_EQ(shown.form.status, 3);
    EXPECT_EQ(shown.form.GradeId, 3);
    EXPECT_EQ(shown.form.FirstName, QStringLiteral("مریم"));
    EXPECT_EQ(shown.form.ClassName, QStringLiteral("سوم"));
}

// A class of year 401 shared by three pupils, beside the placeholder pupil.
class PupilPicker : public StudentSave {
protected:
    // Base SetUp runs first so the fixture assertion still guards these inserts.
    void SetUp() override
    {
        StudentSave::SetUp();
        mustExec("INSERT INTO ClassGroups VALUES (401, 1, 7, 2, 'پنجم ب', NULL, 5)");
        mustExec(
            "INSERT INTO Students (StudentCode, FirstName, LastName, sex, status) VALUES (501, 'علي', 'تقوی', 1, 1), (502, 'مینا', 'پاکزاد', 2, 2), (503, 'رضا', 'بهرامی', 1, 3)");
        // Cross join of grade-5 courses with pupils above 500: one row with level 2 for each
        // course and pupil.
        mustExec("INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, "
                 "StudentCode, Val1) "
                 "SELECT 401, 1, 7, 5, 2, c.CourseCode, s.StudentCode, 2 FROM Courses c, Students s "
                 "WHERE c.GradeId = 5 AND s.StudentCode > 500");
    }
    // Each entry prints as last name and class joined by '/'. The placeholder pupil prints "/", so
    // its last name and class are empty.
    static QStringList names(const QVector<students::PupilEntry>& pupils)
    {
        QStringList out;
        for (const students::PupilEntry& p : pupils)
            out << p.LastName + QLatin1Char('/') + p.ClassName;
        return out;
    }
    // loadStudent takes a rowid, so tests look up the row of a pupil code first.
    qint64 rowOf(int code)
    {
        return scalar(QStringLiteral("SELECT rowid FROM Students WHERE StudentCode = %1").arg(code)).toLongLong();
    }
};

// The placeholder appears in the full list but in no search result.
TEST_F(PupilPicker, ListsInPersianOrderWithClassAndSearches)
{
    // پ sorts between ب and ت, though its code point is after both.
    EXPECT_EQ(names(students::listPupils()), QStringList({"/", "بهرامی/پنجم ب", "پاکزاد/پنجم ب", "تقوی/پنجم ب"}));
    // Persian digits match the same code as ASCII digits. A search spelled with Persian yeh finds
    // a name stored with Arabic yeh. A two-word search finds the pupil whose first and last names
    // contain those words.
    const struct {
        const char* search;
        QStringList found;
    } cases[] = {
        {"پاک", {"پاکزاد/پنجم ب"}},      {"۵۰۳", {"بهرامی/پنجم ب"}},
        {"503", {"بهرامی/پنجم ب"}},      {"علی", {"تقوی/پنجم ب"}},  // stored with Arabic yeh
        {"مینا پاک", {"پاکزاد/پنجم ب"}}, {"zzz", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(students::listPupils(QString::fromUtf8(c.search))), c.found) << c.search;
}

TEST_F(PupilPicker, LoadsThePickedPupilWithItsClassAndStatus)
{
    // The class, year and class code come from the pupil's evaluation rows, not from the first
    // class.
    shown = students::loadStudent(rowOf(502));
    EXPECT_EQ(shown.form.FirstName, QStringLiteral("مینا"));
    EXPECT_EQ(shown.form.status, 2);
    EXPECT_EQ(shown.form.ClassName, QStringLiteral("پنجم ب"));
    EXPECT_EQ(shown.form.GradeId, 5);
    EXPECT_EQ(shown.classYear, 401);
    EXPECT_EQ(shown.classCode, 2);
    // A pupil without evaluation rows shows the first class, as before.
    EXPECT_EQ(students::loadStudent(rowOf(94)).form.ClassName, students::loadStudent().form.ClassName);
}

TEST_F(PupilPicker, NewPupilJoinsTheSharedClassAndLeavesTheOthers)
{
    const QStringList before = dump("ClassGroups") + dump("TosifiScore", "StudentCode > 500") + dump("Students");
    // newStudentIn keeps the class of pupil 501. A grade-5 save under the same class name joins
    // year 401, class code 2 and leaves ClassGroups and the other pupils' rows untouched.
    shown = students::newStudentIn(students::loadStudent(rowOf(501)));
    students::StudentForm f = pupilForm("504", 5);
    f.ClassName = QStringLiteral("پنجم ب");
    ASSERT_EQ(save(f), QString());
    EXPECT_EQ(dump("ClassGroups") + dump("TosifiScore", "StudentCode > 500 AND StudentCode < 504") +
                  dump("Students", "StudentCode <> 504"),
              before);
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiScore WHERE StudentCode = 504 AND TimeYear = 401 AND ClassCode = 2 "
                     "AND GradeId = 5")
                  .toInt(),
              coursesOfGrade(5).size());

    // Another class name moves this pupil alone into a new class of that year.
    f.ClassName = QStringLiteral("پنجم ج");
    // The test expects code 3, the next after the existing 1 and 2, in year 401 with the saved
    // school. The old class keeps its school 7.
    ASSERT_EQ(save(f), QString());
    EXPECT_EQ(dump("ClassGroups", "ClassCode = 3"), QStringList{"401|1|94949494|3|پنجم ج|∅|5"});
    EXPECT_EQ(scalar("SELECT count(DISTINCT ClassCode) FROM TosifiScore WHERE StudentCode = 504").toInt(), 1);
    EXPECT_EQ(scalar("SELECT ClassCode FROM TosifiScore WHERE StudentCode = 504").toInt(), 3);
    EXPECT_EQ(dump("ClassGroups", "ClassCode = 2"), QStringList{"401|1|7|2|پنجم ب|∅|5"});
}

TEST_F(PupilPicker, DeleteRemovesThePupilAndItsRowsOnly)
{
    const QStringList others =
        dump("TosifiScore", "StudentCode <> 502") + dump("Students", "StudentCode <> 502") + dump("ClassGroups");
    // An empty text means the delete succeeded; only pupil 502 and its rows may go.
    ASSERT_EQ(students::deleteStudent(students::loadStudent(rowOf(502))).text(), QString());
    EXPECT_EQ(scalar("SELECT count(*) FROM Students WHERE StudentCode = 502").toInt(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiScore WHERE StudentCode = 502").toInt(), 0);
    EXPECT_EQ(dump("TosifiScore", "StudentCode <> 502") + dump("Students", "StudentCode <> 502") + dump("ClassGroups"),
              others);
    // A copy from before the deletion still holds the pupil.
    const QVector<db::BackupInfo> backups = db::listBackups(t.path());
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups.first().name.contains("student-delete"));
}

TEST_F(PupilPicker, StaleSaveOrDeleteAfterAChangeElsewhereChangesNothingAndSaysWhatIsStored)
{
    // What another program does while the editor shows pupil 502.
    const struct {
        // elsewhere is split on "; " exactly, so its statements must be separated that way. named
        // is text from the changed data that the message must show, next to the fixed phrase
        // checked below.
        const char* what;
        const char* elsewhere;
        const char* named;  // in the message
        bool deleteRefused;
    } cases[] = {
        {"pupils replaced, same row numbers",
         "DELETE FROM Students WHERE StudentCode > 500; "
         "INSERT INTO Students (rowid, StudentCode, FirstName, LastName, sex) VALUES (2, 5550001, 'علی', 'خانواده1', 1), "
         "(3, 5550002, 'حسن', 'خانواده2', 1), (4, 5550003, 'زهرا', 'خانواده3', 2)",
         "حذف یا جایگزین", true},
        {"a field changed", "UPDATE Students SET FirstName = 'مینو' WHERE StudentCode = 502", "مینو", true},
        // A delete touches no class: it goes ahead.
        {"the class renamed", "UPDATE ClassGroups SET ClassName = 'پنجم الف' WHERE ClassCode = 2", "پنجم الف", false},
    };
    for (const auto& c : cases) {
        for (const bool deleting : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (deleting ? ", delete" : ", save"));
            // Each case and mode gets a new TempDb, with SetUp rerun to insert the fixture rows
            // again, so a delete in one run cannot affect the next.
            TempDb fresh;
            ASSERT_TRUE(fresh.ok());
            SetUp();
            const students::StudentShown loaded = students::loadStudent(rowOf(502));
            ASSERT_EQ(loaded.form.FirstName, QStringLiteral("مینا"));
            for (const QString& sql : QString::fromUtf8(c.elsewhere).split("; "))
                mustExec(sql);
            const QStringList before = dumpAll();
            // s is a copy, so loaded keeps the state read before the change.
            students::StudentShown s = loaded;
            students::StudentForm typed = loaded.form;
            typed.FirstName = QStringLiteral("تازه");
            const Result r = deleting ? students::deleteStudent(s) : students::saveStudent(s, typed, kYear, kSchool);
            // A class rename refuses the save but lets the delete go ahead; the tables are not
            // compared in that case.
            if (deleting && !c.deleteRefused) {
                EXPECT_TRUE(r.ok()) << r.text().toStdString();
                continue;
            }
            EXPECT_FALSE(r.ok());
            EXPECT_TRUE(r.text().contains(QString::fromUtf8(c.named)) && r.text().contains("هیچ تغییری ذخیره نشد"))
                << r.text().toStdString();
            EXPECT_EQ(dumpAll(), before);
        }
    }
}

}  // namespace
