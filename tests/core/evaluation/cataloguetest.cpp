#include "core/evaluation/catalogue.h"
#include "core/db/backup.h"
#include "core/db/database.h"
#include "core/db/seed.h"
#include "core/evaluation/evaltestdata.h"

#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <functional>
#include <gtest/gtest.h>

using namespace evaluation;

namespace {

QStringList catalogueRows(const QString& where)
{
    QSqlQuery q(db::database());
    EXPECT_TRUE(q.exec("SELECT radif, Gradeid, CourseCode, val, Tosifi FROM TosifiTbl " + where + " ORDER BY rowid"));
    QStringList out;
    while (q.next())
        out << QStringList({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                            q.value(4).toString()})
                   .join('|');
    return out;
}

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.ok()) << t.error().toStdString(); }
    TempDb t;
};

}  // namespace

TEST_F(Catalogue, NewSentencesAreNumberedAboveTheHighestAndKeptExactly)
{
    const int top = scalar("SELECT max(radif) FROM TosifiTbl").toInt();
    const QString text = "خط اول; با 'نقل'\nخط دوم";
    EXPECT_EQ(countOf(addSentence(3, 303, 2, text)), top + 1);
    EXPECT_EQ(countOf(addSentence(3, 303, 2, text)), top + 2);  // the same sentence twice, two numbers
    EXPECT_EQ(countOf(addSentence(3, 303, 1, "")), top + 3);
    EXPECT_EQ(catalogueRows(QString("WHERE radif > %1").arg(top)),
              QStringList({QString("%1|3|303|2|%2").arg(top + 1).arg(text),
                           QString("%1|3|303|2|%2").arg(top + 2).arg(text), QString("%1|3|303|1|").arg(top + 3)}));
    EXPECT_TRUE(scalar(QString("SELECT Tosifi IS NOT NULL FROM TosifiTbl WHERE radif = %1").arg(top + 3)).toBool());

    mustExec("DELETE FROM TosifiTbl");
    EXPECT_EQ(countOf(addSentence(1, 101, 4, "اولین")), 1);
    const Counted tooLong = addSentence(1, 101, 4, QString(501, QChar(0x0628)));
    EXPECT_FALSE(tooLong.ok());
    EXPECT_FALSE(tooLong.result.message().isEmpty());
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiTbl").toInt(), 1);
}

TEST_F(Catalogue, EditAndDeleteTouchOnlyRowsEqualInAllFiveValues)
{
    mustExec("DELETE FROM TosifiTbl");
    mustExec(
        "INSERT INTO TosifiTbl (radif, Gradeid, CourseCode, val, Tosifi) VALUES (1, 2, 201, 1, 'الف'), (1, 2, 201, 1, 'الف'), (2, 2, 201, 1, 'الف'), (3, 2, 201, NULL, 'ب'), (4, 9, 201, 2, 'پ')");
    const CatalogueRow first{1, 2, 201, 1, "الف"};
    const CatalogueRow edited{1, 3, 301, 4, "ت; 'ث'"};
    EXPECT_EQ(countOf(updateSentence(first, edited)), 2);
    EXPECT_EQ(countOf(updateSentence(edited, edited)), 2);  // "تایید" pressed again
    EXPECT_EQ(catalogueRows(""),
              QStringList({"1|3|301|4|ت; 'ث'", "1|3|301|4|ت; 'ث'", "2|2|201|1|الف", "3|2|201||ب", "4|9|201|2|پ"}));

    const struct {
        CatalogueRow row;
        int deleted;
    } cases[] = {
        {{1, 3, 301, 4, "ت; 'ث'"}, 2},
        {{3, 2, 201, QVariant(), "ب"}, 1},
        {{2, 2, 201, 1, "الف "}, 0},
        {{4, 9, 201, 2, "پ"}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countOf(deleteSentence(c.row)), c.deleted) << c.row.tosifi.toString().toStdString();
    EXPECT_EQ(catalogueRows(""), QStringList({"2|2|201|1|الف"}));
}

// While writes wait for the file's check, an edit or delete asks first
// where the window may show progress (mayWait), not from inside the engine
// where it could only block; a refusal changes nothing and keeps no backup.
TEST_F(Catalogue, HeldEditsAskBeforeTheirStatementAndARefusalChangesNothing)
{
    mustExec("DELETE FROM TosifiTbl");
    mustExec("INSERT INTO TosifiTbl (radif, Gradeid, CourseCode, val, Tosifi) VALUES (1, 2, 201, 1, 'الف')");
    const CatalogueRow row{1, 2, 201, 1, "الف"};
    const CatalogueRow edited{1, 2, 201, 2, "ب"};
    const auto backups = [&] { return db::listBackups(t.path()).size(); };
    const int backupsBefore = backups();
    struct Case {
        const char* what;
        std::function<Counted()> run;
        QStringList after;  // the rows once allowed
    } cases[] = {
        {"edit", [&] { return updateSentence(row, edited); }, {"1|2|201|2|ب"}},
        {"delete", [&] { return deleteSentence(edited); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = catalogueRows("");
        for (const bool allow : {false, true}) {
            QList<bool> asked;
            db::holdWrites([&](bool mayWait) {
                asked << mayWait;
                return allow ? Result() : Result::failure("تا پایان بررسی نوشته نمی‌شود");
            });
            const Counted done = c.run();
            ASSERT_FALSE(asked.isEmpty());
            EXPECT_TRUE(asked.first());
            if (!allow) {
                EXPECT_EQ(done.result.message(), QString("تا پایان بررسی نوشته نمی‌شود"));
                EXPECT_EQ(catalogueRows(""), before);
                EXPECT_EQ(backups(), backupsBefore);
                db::releaseWrites();
            } else {
                EXPECT_EQ(countOf(done), 1);
                EXPECT_EQ(catalogueRows(""), c.after);
                EXPECT_FALSE(db::writesHeld());
            }
        }
    }
}

TEST_F(Catalogue, ListShowsGradeCourseAndLevelWordsAndFilters)
{
    mustExec("DELETE FROM TosifiTbl");
    mustExec("INSERT INTO TosifiTbl (radif, Gradeid, CourseCode, val, Tosifi) VALUES"
             " (1, 1, 101, 1, 'a'), (2, 2, 201, 2, 'b'), (3, 3, 301, 3, 'c'), (4, 6, 601, 4, 'd'),"
             " (5, 9, 999, 7, 'e'), (6, NULL, NULL, NULL, 'f')");
    QSqlQueryModel m;
    ASSERT_EQ(loadCatalogue(&m, false, QVariant(), QVariant()).text(), QString());
    QStringList names;
    for (int i = 0; i < m.record().count(); ++i)
        names << m.record().fieldName(i);
    EXPECT_EQ(names, QStringList({"radif", "Gradeid", "Grade", "CourseCode", "coursename", "val", "vaziat", "Tosifi"}));
    const QStringList expected[] = {
        {"اول", "قرآن", "ن.تلاش"},
        {"دوم", "فارسي", "ق.قبول"},
        {"سوم", "فارسي", "خوب"},
        {"ششم", "قرآن", "خ.خوب"},
        {"", "", " "},
        {"", "", " "},
    };
    ASSERT_EQ(m.rowCount(), 6);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(QStringList({m.index(r, 2).data().toString(), m.index(r, 4).data().toString(),
                               m.index(r, 6).data().toString()}),
                  expected[r])
            << r;

    ASSERT_EQ(loadCatalogue(&m, true, 2, 201).text(), QString());
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.index(0, 7).data().toString(), QString("b"));
    ASSERT_EQ(loadCatalogue(&m, true, 2, QVariant()).text(), QString());
    EXPECT_EQ(m.rowCount(), 0);
}

TEST_F(Catalogue, CoursesOfAGradeAndNamesByCode)
{
    QSqlQueryModel m;
    ASSERT_EQ(loadGradeCourses(&m, 2).text(), QString());
    EXPECT_EQ(m.rowCount(), scalar("SELECT count(*) FROM Courses WHERE GradeId = 2").toInt());
    EXPECT_EQ(m.index(0, 0).data().toInt(), 201);
    ASSERT_EQ(loadGradeCourses(&m, QVariant()).text(), QString());
    EXPECT_EQ(m.rowCount(), 0);

    mustExec("INSERT INTO Courses VALUES (4, 201, 'دیگر')");
    EXPECT_EQ(courseName(201, 2), QString("فارسي"));
    EXPECT_EQ(courseName(201, 4), QString("دیگر"));
    EXPECT_EQ(courseName(12345), QString());
}

TEST_F(Catalogue, BuiltInSentencesComeBackAtTheNextStart)
{
    const db::SentenceSeed s = db::seedSentences().first();
    const CatalogueRow builtin{s.radif, s.gradeId, s.courseCode, s.val, s.text};
    const int total = scalar("SELECT count(*) FROM TosifiTbl").toInt();

    ASSERT_EQ(countOf(deleteSentence(builtin)), 1);
    EXPECT_EQ(countOf(db::mergeBuiltinSentences()), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM TosifiTbl").toInt(), total);

    CatalogueRow edited = builtin;
    edited.tosifi = s.text + " (ویرایش)";
    ASSERT_EQ(countOf(updateSentence(builtin, edited)), 1);
    EXPECT_EQ(countOf(db::mergeBuiltinSentences()), 1);
    EXPECT_EQ(scalar(QString("SELECT count(*) FROM TosifiTbl WHERE radif = %1").arg(s.radif)).toInt(), 2);
}
