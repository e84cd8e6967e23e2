#include "core/evaluation/scoreentry.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/evaluation/evaltestdata.h"
#include "core/evaluation/scoresheet.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace evaluation;

namespace {

QStringList column(QAbstractItemModel* m, int c)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, c).data().toString();
    return out;
}

QStringList rows(const QString& sql)
{
    QSqlQuery q(db::database());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.isNull(i) ? QStringLiteral("-") : q.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The statements the engine runs while alive, their values written in.
class StatementLog {
public:
    StatementLog()
    {
        const QVariant v = db::database().driver()->handle();
        m_handle = *static_cast<sqlite3* const*>(v.data());
        sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &StatementLog::traced, this);
    }
    ~StatementLog() { sqlite3_trace_v2(m_handle, 0, nullptr, nullptr); }
    QStringList statements;

private:
    static int traced(unsigned, void* self, void* stmt, void*)
    {
        if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt))) {
            static_cast<StatementLog*>(self)->statements << QString::fromUtf8(sql);
            sqlite3_free(sql);
        }
        return 0;
    }
    sqlite3* m_handle = nullptr;
};

class ScoreEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(t.ok()) << t.error().toStdString();
        seedEvaluationClass();
    }
    TempDb t;
};

}  // namespace

TEST_F(ScoreEntry, ChooserListsTheClassesCoursesAndPupils)
{
    QSqlQueryModel m;
    ASSERT_EQ(loadClassCourses(&m, 401, "2", "7").text(), QString());
    EXPECT_EQ(column(&m, 0), QStringList({"201", "203"}));
    EXPECT_EQ(column(&m, 1), QStringList({"فارسي", "رياضي"}));

    ASSERT_EQ(loadClassStudents(&m, 401, "2", "7").text(), QString());
    EXPECT_EQ(column(&m, 0), QStringList({"1002", "1003", "1001"}));  // by last name
    EXPECT_EQ(column(&m, 2), QStringList({"احمدی", "بهرامی", "کریمی"}));

    // Year code of 1399 and 1400, and a class without evaluation rows.
    mustExec("UPDATE TosifiScore SET TimeYear = 99 WHERE TimeYear = 400");
    mustExec("UPDATE TosifiScore SET TimeYear = 400 WHERE TimeYear = 401 AND ClassCode = 8");
    ASSERT_EQ(loadClassCourses(&m, db::yearCode(1399), "2", "7").text(), QString());
    EXPECT_EQ(column(&m, 0), QStringList({"201"}));
    ASSERT_EQ(loadClassStudents(&m, db::yearCode(1400), "2", "8").text(), QString());
    EXPECT_EQ(column(&m, 0), QStringList({"1001"}));
    ASSERT_EQ(loadClassStudents(&m, 401, "2", "9").text(), QString());
    EXPECT_EQ(m.rowCount(), 0);
    ASSERT_EQ(loadClassCourses(&m, 401, "", "").text(), QString());
    EXPECT_EQ(m.rowCount(), 0);
}

TEST_F(ScoreEntry, ChooserListsACourseCodeOfTwoGradesOnceUnlessNamesDiffer)
{
    QSqlQueryModel m;
    mustExec("INSERT INTO Courses VALUES (3, 203, 'رياضي')");
    ASSERT_EQ(loadClassCourses(&m, 401, "2", "7").text(), QString());
    EXPECT_EQ(column(&m, 0), QStringList({"201", "203"}));
    mustExec("UPDATE Courses SET CourseName = 'حساب' WHERE GradeId = 3 AND CourseCode = 203");
    ASSERT_EQ(loadClassCourses(&m, 401, "2", "7").text(), QString());
    EXPECT_EQ(column(&m, 0), QStringList({"201", "203", "203"}));
}

TEST_F(ScoreEntry, WorkingCopyHoldsTheRowsOfTheSelectionAndTurn)
{
    const struct {
        bool group;
        QString pick;
        int turn;
        QStringList expected;  // StudentCode|LastName|CourseCode|CourseName|Val|Tosifi
    } cases[] = {
        {true,
         "201",
         1,
         {"1002|احمدی|201|فارسي|-|-", "1003|بهرامی|201|فارسي|3|الف", "1001|کریمی|201|فارسي|1|خواندن خوب"}},
        {true, "201", 2, {"1002|احمدی|201|فارسي|-|-", "1003|بهرامی|201|فارسي|-|-", "1001|کریمی|201|فارسي|2|دوم"}},
        {true, "201", 3, {"1002|احمدی|201|فارسي|-|-", "1003|بهرامی|201|فارسي|4|تابستان", "1001|کریمی|201|فارسي|-|-"}},
        {false, "1001", 1, {"1001|کریمی|201|فارسي|1|خواندن خوب", "1001|کریمی|203|رياضي|2|ریاضی"}},
        {false, "5555", 1, {}},
        {true, "299", 1, {}},
        {true, "", 1, {}},
    };
    for (const auto& c : cases) {
        WorkingCopyRequest r;
        r.yearCode = 401;
        r.gradeId = "2";
        r.classCode = "7";
        r.pick = c.pick;
        r.groupMode = c.group;
        r.turn = c.turn;
        EXPECT_EQ(countOf(buildWorkingCopy(r)), c.expected.size());
        EXPECT_EQ(rows("SELECT StudentCode, LastName, CourseCode, CourseName, Val, Tosifi FROM TosifiScore2"
                       " ORDER BY rowid"),
                  c.expected)
            << c.pick.toStdString() << " turn " << c.turn;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiScore2 WHERE TimeYear <> 401 OR TimeDore <> 1"
                     " OR SchoolCode <> 94949494 OR GradeId <> 2 OR ClassCode <> 7")
                  .toInt(),
              0);
}

// A school of 40,000 pupils has some 440,000 evaluation rows: each query of
// score entry must go straight to one class's rows through an index, never
// read the whole table or the whole grade.
TEST_F(ScoreEntry, EveryQueryReachesTheClassThroughAnIndex)
{
    StatementLog log;
    QSqlQueryModel m;
    ASSERT_EQ(loadClassCourses(&m, 401, "2", "7").text(), QString());
    ASSERT_EQ(loadClassStudents(&m, 401, "2", "7").text(), QString());
    ASSERT_TRUE(buildWorkingCopy({401, "2", "7", "201", true, 1}).ok());
    ASSERT_TRUE(buildWorkingCopy({401, "2", "7", "1001", false, 2}).ok());
    ASSERT_TRUE(saveWorkingCopy(2).ok());
    const QStringList statements = log.statements;
    int planned = 0;
    for (const QString& sql : statements) {
        if (!sql.contains(QRegularExpression("\\bTosifiScore\\b")))
            continue;
        ++planned;
        QSqlQuery q(db::database());
        ASSERT_TRUE(q.exec("EXPLAIN QUERY PLAN " + sql)) << q.lastError().text().toStdString();
        QString plan;
        while (q.next())
            plan += q.value(3).toString() + '\n';
        SCOPED_TRACE(sql.left(200).toStdString() + "\n" + plan.toStdString());
        // Only the working copy (one class's rows at most) may be read whole.
        for (const QString& line : plan.split('\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(!line.startsWith("SCAN ") || line.startsWith("SCAN w")) << line.toStdString();
        EXPECT_TRUE(plan.contains(QRegularExpression("SEARCH (s|TosifiScore) USING (COVERING )?INDEX "
                                                     "ix_TosifiScore_class_course \\(TimeYear=\\? AND GradeId=\\? "
                                                     "AND ClassCode=\\?")));
    }
    EXPECT_EQ(planned, 5) << statements.join('\n').toStdString();
}

TEST_F(ScoreEntry, LoadsWriteNothingToTheFileWhileSavingDoes)
{
    // SQLite counts every committed change to the file in its header.
    auto changes = [this] {
        QFile f(t.path());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        f.seek(24);
        return f.read(4);
    };
    const QByteArray before = changes();
    ASSERT_EQ(countOf(buildWorkingCopy({401, "2", "7", "201", true, 1})), 3);
    ASSERT_EQ(countOf(buildWorkingCopy({401, "2", "7", "1001", false, 1})), 2);
    EXPECT_EQ(changes(), before);
    EXPECT_EQ(scalar("SELECT count(*) FROM main.TosifiScore2").toInt(), 0);
    mustExec("UPDATE TosifiScore2 SET Val = 4");
    EXPECT_EQ(countOf(saveWorkingCopy(1)), 2);
    EXPECT_NE(changes(), before);
    EXPECT_EQ(scalar("SELECT group_concat(Val1) FROM TosifiScore WHERE TimeYear = 401 AND ClassCode = 7 AND "
                     "StudentCode = 1001")
                  .toString(),
              QString("4,4"));

    // A connection opened since (after a restore, say) has no working copy:
    // saving says so rather than saving nothing.
    db::closeDatabase();
    ASSERT_TRUE(db::openDatabase(t.path()).ok());
    EXPECT_FALSE(saveWorkingCopy(1).ok());
}

TEST_F(ScoreEntry, ACourseCodeUnderTwoGradesStillGivesOneWorkingRowPerPupil)
{
    mustExec("INSERT INTO Courses VALUES (5, 201, 'نام دیگر')");
    mustExec("INSERT INTO Students (StudentCode, FirstName, LastName) VALUES (1003, 'رضا', 'تکراری')");
    WorkingCopyRequest r{401, "2", "7", "201", true, 1};
    EXPECT_EQ(countOf(buildWorkingCopy(r)), 3);
    EXPECT_EQ(scalar("SELECT count(DISTINCT CourseName) FROM TosifiScore2").toString(), QString("1"));
    EXPECT_EQ(scalar("SELECT CourseName FROM TosifiScore2").toString(), QString("فارسي"));
}

TEST_F(ScoreEntry, SavingWritesOnlyTheTurnsColumnsOfTheCopiedRows)
{
    const struct {
        int turn;
        QStringList expected;  // Val1|Val2|Val3|Tosifi1|Tosifi2|Tosifi3 of pupils 1001, 1002, 1003 in 201
    } cases[] = {
        {1, {"3|2|-|نو;شته 'ها'|دوم|-", "-|-|-|-|-|-", "-|-|4|-|-|تابستان"}},
        {2, {"1|3|-|خواندن خوب|نو;شته 'ها'|-", "-|-|-|-|-|-", "3|-|4|الف|-|تابستان"}},
        {3, {"1|2|3|خواندن خوب|دوم|نو;شته 'ها'", "-|-|-|-|-|-", "3|-|-|الف|-|-"}},
    };
    for (const auto& c : cases) {
        seedEvaluationClass();
        WorkingCopyRequest r{401, "2", "7", "201", true, c.turn};
        ASSERT_EQ(countOf(buildWorkingCopy(r)), 3);
        mustExec("UPDATE TosifiScore2 SET Val = 3, Tosifi = 'نو;شته ''ها''' WHERE StudentCode = 1001");
        mustExec("UPDATE TosifiScore2 SET Val = NULL, Tosifi = NULL WHERE StudentCode = 1003");
        EXPECT_EQ(countOf(saveWorkingCopy(c.turn)), 3);
        EXPECT_EQ(rows("SELECT Val1, Val2, Val3, Tosifi1, Tosifi2, Tosifi3 FROM TosifiScore"
                       " WHERE TimeYear = 401 AND ClassCode = 7 AND CourseCode = 201 AND StudentCode < 2000"
                       " ORDER BY StudentCode"),
                  c.expected)
            << "turn " << c.turn;
        // The pupil's row of the year before and of another class stay as they were.
        EXPECT_EQ(rows("SELECT Val1, Tosifi1 FROM TosifiScore WHERE StudentCode = 1001 AND CourseCode = 201"
                       " AND (TimeYear = 400 OR ClassCode = 8) ORDER BY TimeYear"),
                  QStringList({"4|سال پیش", "4|کلاس دیگر"}));
    }
}

TEST_F(ScoreEntry, SavingFindsRowsWithEmptyKeysAndChangesNothingWhenEmpty)
{
    mustExec("UPDATE TosifiScore SET SchoolCode = NULL, TimeDore = NULL WHERE StudentCode = 1002");
    WorkingCopyRequest r{401, "2", "7", "1002", false, 2};
    ASSERT_EQ(countOf(buildWorkingCopy(r)), 2);
    mustExec("UPDATE TosifiScore2 SET Val = 2");
    EXPECT_EQ(countOf(saveWorkingCopy(2)), 2);
    EXPECT_EQ(scalar("SELECT group_concat(Val2) FROM TosifiScore WHERE StudentCode = 1002").toString(), QString("2,2"));

    const QString before = rows("SELECT * FROM TosifiScore").join('\n');
    mustExec("DELETE FROM TosifiScore2");
    EXPECT_EQ(countOf(saveWorkingCopy(1)), 0);
    EXPECT_EQ(rows("SELECT * FROM TosifiScore").join('\n'), before);
    const Counted noTurn = saveWorkingCopy(4);
    EXPECT_FALSE(noTurn.ok());
    EXPECT_FALSE(noTurn.result.message().isEmpty());

    // A level outside 1 to 4 (stored before such values were refused) is
    // named and nothing is written until it is put right.
    ASSERT_EQ(countOf(buildWorkingCopy(r)), 2);
    mustExec("UPDATE TosifiScore2 SET Val = 3");
    mustExec("UPDATE TosifiScore2 SET Val = 7 WHERE rowid = (SELECT min(rowid) FROM TosifiScore2)");
    const QString kept = rows("SELECT * FROM TosifiScore").join('\n');
    const Counted stray = saveWorkingCopy(2);
    EXPECT_FALSE(stray.ok());
    EXPECT_TRUE(stray.result.text().contains(QString("«۷»"))) << stray.result.text().toStdString();
    EXPECT_EQ(rows("SELECT * FROM TosifiScore").join('\n'), kept);
}

TEST_F(ScoreEntry, SentencesFollowTheLevelWithTheSameMeaning)
{
    mustExec("DELETE FROM TosifiTbl WHERE Gradeid = 2 AND CourseCode = 201");
    mustExec(
        "INSERT INTO TosifiTbl (radif, Gradeid, CourseCode, val, Tosifi) VALUES (1, 2, 201, 1, 'تلاش'), (2, 2, 201, 2, 'قابل; قبول'), (3, 2, 201, 3, 'خوب'), (4, 2, 201, 4, 'خیلی ''خوب'''), (5, 2, 201, 4, 'خیلی ''خوب'''), (6, 3, 201, 4, 'پایه دیگر')");
    const struct {
        QVariant scoreLevel;
        QStringList expected;
    } cases[] = {
        {1, {"خیلی 'خوب'", "خیلی 'خوب'"}},  // two numbers: offered twice
        {2, {"خوب"}},
        {3, {"قابل; قبول"}},
        {4, {"تلاش"}},
        {QVariant(), {"تلاش", "قابل; قبول", "خوب", "خیلی 'خوب'", "خیلی 'خوب'"}},
        {0, {"تلاش", "قابل; قبول", "خوب", "خیلی 'خوب'", "خیلی 'خوب'"}},
        {7, {"تلاش", "قابل; قبول", "خوب", "خیلی 'خوب'", "خیلی 'خوب'"}},
    };
    for (const auto& c : cases) {
        QVector<Sentence> offered;
        ASSERT_EQ(sentencesFor(2, 201, c.scoreLevel, &offered).text(), QString());
        QStringList got;
        for (const Sentence& s : offered)
            got << s.text;
        EXPECT_EQ(got, c.expected) << c.scoreLevel.toString().toStdString();
    }
}

TEST(ScoreEntryText, ChosenSentenceBecomesTheLastLine)
{
    const struct {
        QString before, line, after;
    } cases[] = {
        {"", "الف", "الف"},   {"الف", "ب", "الف\nب"},     {"الف", "الف", "الف\nالف"},
        {"الف", "", "الف\n"}, {"الف\n", "ب", "الف\n\nب"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appendLine(c.before, c.line), c.after);
}

TEST_F(ScoreEntry, SheetTakesLevelsAndDescriptionsChecksThemAndWritesTheWorkingRow)
{
    WorkingCopyRequest r{401, "2", "7", "201", true, 1};
    ASSERT_EQ(countOf(buildWorkingCopy(r)), 3);
    evaluation::ScoreSheetModel m;
    ASSERT_EQ(m.reload().text(), QString());
    ASSERT_EQ(m.rowCount(), 3);
    const int val = m.fieldIndex("Val");
    for (int c = 0; c < m.columnCount(); ++c)
        EXPECT_EQ(bool(m.flags(m.index(0, c)) & Qt::ItemIsEditable), c == val) << c;

    const struct {
        QString typed;
        bool accepted;
        QString stored;  // in TosifiScore2, "-" for NULL
    } cases[] = {
        {"2", true, "2"},   {"۳", true, "3"}, {"7", false, "3"},   {"0", false, "3"},
        {"-1", false, "3"}, {"", true, "-"},  {"خوب", false, "-"}, {"2.5", false, "-"},
    };
    EXPECT_FALSE(m.isModified());
    for (const auto& c : cases) {
        const Result r = m.setText(2, "Val", c.typed);
        EXPECT_EQ(r.ok(), c.accepted) << c.typed.toStdString();
        if (!c.accepted) {
            EXPECT_TRUE(r.text().startsWith(QString("سطح باید عددی از ۱ تا ۴ باشد"))) << r.text().toStdString();
        }
        EXPECT_EQ(rows("SELECT Val FROM TosifiScore2 WHERE StudentCode = 1001"), QStringList(c.stored))
            << c.typed.toStdString();
    }
    EXPECT_TRUE(m.isModified());

    const QString sentence = "جمله‌ای با ' و ; در آن";
    EXPECT_TRUE(m.setText(0, "Tosifi", sentence).ok());
    EXPECT_EQ(m.value(0, "Tosifi").toString(), sentence);
    EXPECT_EQ(scalar("SELECT Tosifi FROM TosifiScore2 WHERE StudentCode = 1002").toString(), sentence);
    const Result tooLong = m.setText(0, "Tosifi", QString(501, QChar(0x0628)));
    EXPECT_FALSE(tooLong.ok());
    EXPECT_TRUE(tooLong.message().startsWith("«توصیف» نباید بیش از 500 نویسه باشد")) << tooLong.text().toStdString();
    // A cell that takes no typing says so; a failure without words would pass for a cancel.
    EXPECT_FALSE(m.setText(0, "StudentCode", "9").message().isEmpty());

    m.markSaved();
    EXPECT_TRUE(m.setText(1, "Tosifi", "الف").ok());  // unchanged
    EXPECT_FALSE(m.isModified());
}
