/*
 * Tests database startup and upkeep against real SQLite files. initDatabase builds a missing file
 * and adds missing tables, columns, indexes and built-in catalogue sentences, while damaged files
 * are refused unchanged. removeLeftovers clears what an interrupted start or backup left behind.
 * Integrity checks, error descriptions, value conversion, transactions, collation, the data-folder
 * choice and the write gate are each checked too. Most tests go through TempDb, whose database is
 * the shared connection that scalar, mustExec and db::exec use. Tests that need a file in a given
 * state build it with initDatabase or raw bytes, then close the connection before touching the
 * file directly.
 */
#include "core/common/perthread.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/db/seed.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <vector>

namespace {

// Converts the single value that sql returns to an int, as the count(*) checks need.
int count(const QString& sql) { return scalar(sql).toInt(); }

}  // namespace

TEST(Database, FirstStartCreatesEveryTableWithDefaults)
{
    TempDb t;
    ASSERT_TRUE(t.ok()) << t.error().toStdString();
    // Each schema table must exist with exactly its declared columns. QStringList equality also
    // compares their order.
    for (const db::TableDef& def : db::schemaTables()) {
        EXPECT_TRUE(db::tableExists(def.name)) << def.name.toStdString();
        QStringList expected;
        for (const db::Column& c : def.columns)
            expected << c.name;
        EXPECT_EQ(db::tableColumns(def.name), expected) << def.name.toStdString();
    }
    EXPECT_EQ(db::schemaTables().size(), 16u);  // the fifteen of the first version and the duplicate register
    // A first start seeds each setup table with one row of the fixed values checked here.
    EXPECT_EQ(scalar("SELECT id FROM Tmp1").toInt(), 1);
    EXPECT_EQ(scalar("SELECT modirname FROM schoolmanager").toString(), QString("نام مدیر"));
    EXPECT_EQ(scalar("SELECT SchoolCode FROM Schools").toLongLong(), 94949494);
    EXPECT_EQ(scalar("SELECT OstanCode FROM Ostans").toInt(), 94);
    EXPECT_EQ(scalar("SELECT RegionCode FROM Regions").toInt(), 9494);
    EXPECT_EQ(scalar("SELECT TeacherCode FROM Teachers").toInt(), 94);
    EXPECT_EQ(scalar("SELECT TimeYear || ',' || TimeDore || ',' || SchoolCode || ',' || ClassCode FROM ClassGroups")
                  .toString(),
              QString("94,1,1,1"));
    EXPECT_EQ(scalar("SELECT StudentCode FROM Students").toInt(), 94);
    EXPECT_EQ(count("SELECT count(*) FROM Courses"), 53);
    EXPECT_EQ(count("SELECT count(*) FROM Times"), 34);
    // All course topics carry one year code, so the filtered count and the total count are equal.
    EXPECT_EQ(count("SELECT count(*) FROM CourseTopics WHERE timeyear = 98"),
              count("SELECT count(*) FROM CourseTopics"));
    EXPECT_EQ(count("SELECT count(*) FROM TosifiTbl"), db::seedSentences().size());
}

TEST(Database, ReferenceDataKeepsItsExactTexts)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    // Trailing spaces and differing letter forms in names are kept exactly. The same subject is
    // spelled with different letters under codes 103 and 203.
    EXPECT_EQ(scalar("SELECT CourseName FROM Courses WHERE CourseCode = 104").toString(), QString("علوم "));
    EXPECT_EQ(scalar("SELECT CourseName FROM Courses WHERE CourseCode = 605").toString(), QString("علوم تجربي "));
    EXPECT_EQ(scalar("SELECT CourseName FROM Courses WHERE CourseCode = 103").toString(), QString("ریاضی"));
    EXPECT_EQ(scalar("SELECT CourseName FROM Courses WHERE CourseCode = 203").toString(), QString("رياضي"));
    // Exactly one course has the name with the trailing space, so no other name was trimmed into
    // it.
    EXPECT_EQ(count("SELECT count(*) FROM Courses WHERE CourseName = 'علوم '"), 1);
    EXPECT_EQ(scalar("SELECT Description FROM Times WHERE TimeYear = 99").toString(), QString("سال تحصيلي 400-99"));
    EXPECT_EQ(scalar("SELECT Description FROM Times WHERE TimeYear = 90 AND TimeDore = 2").toString(),
              QString("سال تحصيلي 91-90 - جهشي"));
    // No Times row exists for year 411, so scalar gives an invalid QVariant.
    EXPECT_FALSE(scalar("SELECT Description FROM Times WHERE TimeYear = 411").isValid());
    // The topic text keeps its embedded newlines, including the final one.
    EXPECT_EQ(scalar("SELECT sharh FROM CourseTopics WHERE CourseCode = 106").toString(),
              QString("حرکات پايه\nآمادگي جسماني\n"));
    EXPECT_EQ(scalar("SELECT Tosifi FROM TosifiTbl WHERE radif = 10012").toString(),
              QString("در جمع خوانی با اشتیاق شرکت می کند."));
}

TEST(Database, LaterStartsMergeOnlyMissingSentences)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    const int builtin = db::seedSentences().size();
    ASSERT_GT(builtin, 0);

    // A second init on an intact file merges nothing and lists nothing in done.
    db::InitResult again = db::initDatabase(t.path());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.mergedSentences, 0);
    EXPECT_TRUE(again.done.isEmpty()) << again.done.join('|').toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM TosifiTbl"), builtin);

    // A deleted built-in sentence comes back; a changed one stays beside it.
    const QString original = scalar("SELECT Tosifi FROM TosifiTbl WHERE radif = 10000").toString();
    // Deleting 10000 and changing the text of 10003 each leave a built-in sentence missing. The
    // user's row at radif 1 is not built-in and must survive.
    mustExec("DELETE FROM TosifiTbl WHERE radif = 10000");
    mustExec("UPDATE TosifiTbl SET Tosifi = 'متن تغییر یافته' WHERE radif = 10003");
    mustExec("INSERT INTO TosifiTbl (radif, Gradeid, CourseCode, val, Tosifi) VALUES (1, 1, 101, 2, 'جمله کاربر')");
    again = db::initDatabase(t.path());
    // Two sentences are merged: 10000 returns, and a fresh 10003 is added beside the edited one.
    // So a row counts as present only when more than its radif matches.
    EXPECT_EQ(again.mergedSentences, 2);
    EXPECT_EQ(scalar("SELECT Tosifi FROM TosifiTbl WHERE radif = 10000").toString(), original);
    EXPECT_EQ(count("SELECT count(*) FROM TosifiTbl WHERE radif = 10003"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM TosifiTbl WHERE Tosifi = 'متن تغییر یافته'"), 1);
    // The total is builtin + 2, the extra 10003 and the user's row, because 10000 only replaced
    // the row that was deleted.
    EXPECT_EQ(count("SELECT count(*) FROM TosifiTbl"), builtin + 2);
}

TEST(Database, DeletedTableIsRecreatedAlone)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    // Only the dropped table is rebuilt and seeded. The edited school name and the deleted course
    // stay as they are.
    mustExec("DROP TABLE Times");
    mustExec("UPDATE Schools SET SchoolName = 'دبستان نمونه'");
    mustExec("DELETE FROM Courses WHERE CourseCode = 101");
    db::InitResult r = db::initDatabase(t.path());
    ASSERT_TRUE(r.ok());
    // done lists exactly the one table that was made.
    EXPECT_EQ(r.done, QStringList{"جدول Times ساخته شد"});
    EXPECT_EQ(count("SELECT count(*) FROM Times"), 34);
    EXPECT_EQ(scalar("SELECT SchoolName FROM Schools").toString(), QString("دبستان نمونه"));
    EXPECT_EQ(count("SELECT count(*) FROM Courses"), 52);
}

TEST(Database, IndexesAndVacuumReachOldFiles)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(scalar("PRAGMA auto_vacuum").toInt(), 2);  // incremental on new files
    for (const db::IndexDef& ix : db::schemaIndexes()) {
        EXPECT_TRUE(db::indexExists(ix.name)) << ix.name.toStdString();
        // Every schema index is dropped, so the file looks like one from before they existed.
        mustExec("DROP INDEX " + ix.name);
    }
    // An index of an earlier release that a wider one now covers.
    mustExec("CREATE INDEX ix_TosifiScore_year_grade ON TosifiScore (TimeYear, GradeId)");
    // VACUUM applies auto_vacuum NONE, giving an old-style file.
    mustExec("PRAGMA auto_vacuum = NONE");
    mustExec("VACUUM");
    ASSERT_EQ(scalar("PRAGMA auto_vacuum").toInt(), 0);

    const db::InitResult r = db::initDatabase(t.path());
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    // Adding indexes and removing the old one are not listed in done.
    EXPECT_TRUE(r.done.isEmpty()) << r.done.join('|').toStdString();
    for (const db::IndexDef& ix : db::schemaIndexes())
        EXPECT_TRUE(db::indexExists(ix.name)) << ix.name.toStdString();
    // init removes the narrower index.
    EXPECT_FALSE(db::indexExists("ix_TosifiScore_year_grade"));

    // compactDatabase returns the file to incremental auto_vacuum, value 2.
    ASSERT_EQ(db::compactDatabase().text(), QString());
    EXPECT_EQ(scalar("PRAGMA auto_vacuum").toInt(), 2);
}

// Looking up or grouping evaluation rows by pupil reads one pupil's rows,
// not every row of the school (a 39,999-pupil school took 100 s to list each
// pupil's class without it).
TEST(Database, EvaluationRowsReachedByPupil)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    for (const char* sql : {"DELETE FROM TosifiScore WHERE StudentCode = 7",
                            "SELECT StudentCode, min(ClassCode) FROM TosifiScore GROUP BY StudentCode"}) {
        QSqlQuery q(db::database());
        // Column 3 of each EXPLAIN QUERY PLAN row holds the step's text.
        ASSERT_TRUE(q.exec(QString("EXPLAIN QUERY PLAN ") + sql)) << q.lastError().text().toStdString();
        QString plan;
        while (q.next())
            plan += q.value(3).toString() + '\n';
        // The trailing newline makes the check reject only a bare table scan. A scan through an
        // index, whose text goes on past the table name, passes, while a temporary B-tree for the
        // grouping fails.
        EXPECT_FALSE(plan.contains("SCAN TosifiScore\n") || plan.contains("TEMP B-TREE")) << sql << '\n'
                                                                                          << plan.toStdString();
    }
}

TEST(Database, OldCatalogueGainsLevelAndNumber)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sarvinak.abs");
    {
        // A catalogue table with only three columns and one row, as an old file has, is made
        // directly before init.
        ASSERT_TRUE(db::openDatabase(path));
        mustExec("CREATE TABLE TosifiTbl (Gradeid INTEGER, CourseCode INTEGER, Tosifi WIDECHAR(500))");
        mustExec("INSERT INTO TosifiTbl VALUES (1, 101, 'جمله قدیمی')");
        db::closeDatabase();
    }
    db::InitResult r = db::initDatabase(path);
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    // val and radif are appended after the existing columns.
    EXPECT_EQ(db::tableColumns("TosifiTbl"), (QStringList{"Gradeid", "CourseCode", "Tosifi", "val", "radif"}));
    // The old row is kept and every seed sentence is added beside it. The added sentences carry
    // their level, e.g. 4 for radif 10012.
    EXPECT_EQ(count("SELECT count(*) FROM TosifiTbl"), db::seedSentences().size() + 1);
    EXPECT_EQ(scalar("SELECT val FROM TosifiTbl WHERE radif = 10012").toInt(), 4);
    db::closeDatabase();
}

TEST(Database, TableNamesInAnyCase)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    // Lookups by name ignore case, both through tableExists and in the engine's own queries.
    EXPECT_TRUE(db::tableExists("students"));
    EXPECT_TRUE(db::tableExists("TOSIFITBL"));
    EXPECT_EQ(count("SELECT count(*) FROM students"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM tosifitbl WHERE GRADEID = 1"),
              count("SELECT count(*) FROM TosifiTbl WHERE Gradeid = 1"));
}

TEST(Database, EmptyForeignOrShortFileIsDamageNotANewSchoolAndIsLeftAlone)
{
    QTemporaryDir good;
    const QString model = good.filePath("Sarvinak.abs");
    ASSERT_TRUE(db::initDatabase(model).ok());
    // 2,000 rows of 200-digit text make the file long enough that its first half is seen as
    // malformed rather than as too short.
    mustExec("CREATE TABLE Filler (t TEXT)");
    mustExec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
             "INSERT INTO Filler SELECT printf('%0200d', i) FROM n");
    db::closeDatabase();
    QFile m(model);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    const QByteArray whole = m.readAll();
    m.close();
    const struct {
        const char* what;
        QByteArray bytes;
        const char* found;
    } cases[] = {
        {"0 bytes", QByteArray(), "خالی"},
        {"not a database", QByteArray(4096, 'x'), "not a database"},
        {"cut short", whole.left(whole.size() / 2), "malformed"},
        {"header only", whole.left(60), "سرآیند"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("Sarvinak.abs");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        // Even with BeforeWriting, a file that exists but is not a valid database is reported
        // damaged, not taken as a new school. The message must also name what was found.
        const db::InitResult r = db::initDatabase(path, db::StartCheck::BeforeWriting);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.damaged());
        EXPECT_TRUE(r.result.text().contains("آسیب دیده") && r.result.text().contains(QString::fromUtf8(c.found)))
            << r.result.text().toStdString();
        // The connection is left closed after the refusal.
        EXPECT_FALSE(db::isOpen());
        EXPECT_EQ(db::checkDatabaseFile(path, false).state, db::FileState::Damaged);
        // The bytes are unchanged, and no other file, not even a journal or a building file,
        // appears in the folder.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes);
        f.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Sarvinak.abs"});
    }
    EXPECT_EQ(db::checkDatabaseFile(model, true).state, db::FileState::Healthy);
    // A path with no file is Missing, which is kept apart from Damaged.
    EXPECT_EQ(db::checkDatabaseFile(good.filePath("none.abs"), true).state, db::FileState::Missing);
}

TEST(Database, NewFileIsBuiltBesideAndLeftoversOfAnInterruptedStartGo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sarvinak.abs");
    QDir(dir.path()).mkdir("backups");
    // What a kill leaves: a half-built file, a half-written backup and their journals.
    const QStringList leftovers = {
        "Sarvinak.abs.building", "Sarvinak.abs.building-journal", "backups/.1405-01-01_10-00-00_photos.abs.part",
        "backups/.1405-01-01_10-00-00_photos.abs.part-journal", "backups/.1405-01-02_10-00-00_init.abs.part-journal"};
    for (const QString& name : leftovers) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'p'));
    }
    // A finished backup, with no leading dot and no .part suffix, must survive the cleanup.
    QFile keep(dir.filePath("backups/1405-01-01_09-00-00_photos.abs"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();

    const db::InitResult r = db::initDatabase(path);
    ASSERT_TRUE(r.ok()) << r.result.text().toStdString();
    EXPECT_TRUE(r.done.first().contains(path)) << r.done.first().toStdString();
    // The connection ends up on the final path, and only that file remains. Every leftover,
    // including the journals of part files, is gone.
    EXPECT_EQ(db::database().databaseName(), path);
    db::closeDatabase();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Sarvinak.abs"});
    EXPECT_EQ(QDir(dir.filePath("backups")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"1405-01-01_09-00-00_photos.abs"});

    // A backup still being written by another program stays.
    const QString busy = dir.filePath("backups/.1405-01-03_10-00-00_init.abs.part");
    // An open write transaction on a part file holds its lock, so removeLeftovers must skip it and
    // report nothing.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(busy).constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; CREATE TABLE t (x);", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(db::removeLeftovers(path).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(busy));
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    // After the rollback and close, the same file is no longer held. It is removed, and the
    // returned list is non-empty.
    EXPECT_FALSE(db::removeLeftovers(path).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(busy));
}

// A kill before a write's journal was first synced leaves the journal
// (up to the file's size) with a blank header: the engine never plays it back
// and the file was not touched, so the next start takes it away, unless
// another program is writing through it right now. One the engine would
// play back stays for it.
TEST(Database, AJournalThatWillNeverBePlayedBackGoesUnlessAWriterHoldsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sarvinak.abs");
    const QString journal = path + "-journal";
    ASSERT_TRUE(db::initDatabase(path).ok());
    db::closeDatabase();
    // Writes bytes as the data file's rollback journal while the database is closed.
    const auto writeJournal = [&](const QByteArray& bytes) {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
    const struct {
        const char* what;
        QByteArray bytes;
        bool goes;
    } cases[] = {
        {"blank header", QByteArray(8, '\0') + QByteArray(440000, 'j'), true},
        {"empty", QByteArray(), true},
        {"to be played back", magic + QByteArray(5000, 'j'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeJournal(c.bytes);
        // removeLeftovers returns the names of what it removed, relative to the data folder.
        EXPECT_EQ(db::removeLeftovers(path), c.goes ? QStringList{"Sarvinak.abs-journal"} : QStringList());
        EXPECT_EQ(QFileInfo::exists(journal), !c.goes);
        QFile::remove(journal);
    }

    // Another program's write in progress: its journal is not yet synced
    // (blank header) and stays; its commit then goes through.
    sqlite3* writer = nullptr;
    // The other connection's uncommitted write keeps its journal present. removeLeftovers must
    // leave it, and the commit then finishes and removes it.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; UPDATE schoolmanager SET modirname = 'دیگری';", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    ASSERT_TRUE(QFileInfo::exists(journal));
    EXPECT_TRUE(db::removeLeftovers(path).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(journal));
    EXPECT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    EXPECT_FALSE(QFileInfo::exists(journal));
    // The committed change and an ok integrity check show the journal was left whole.
    ASSERT_TRUE(db::openDatabase(path).ok());
    EXPECT_EQ(scalar("SELECT modirname FROM schoolmanager").toString(), QString("دیگری"));
    EXPECT_EQ(scalar("PRAGMA integrity_check").toString(), QString("ok"));
    db::closeDatabase();
}

TEST(Database, NewFileThatCannotBeCompletedLeavesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sarvinak.abs");
    // The file to build is taken by a folder of its name: the build fails at once.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Sarvinak.abs.building"));
    const db::InitResult r = db::initDatabase(path);
    EXPECT_FALSE(r.ok());
    // The failure text names the build. Neither the data file nor an open connection remains.
    EXPECT_TRUE(r.result.text().contains("ساخته نشد")) << r.result.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(db::isOpen());
}

TEST(Database, FullCheckFindsIndexDamageTheQuickCheckPassesAndTellsProgress)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sarvinak.abs");
    ASSERT_TRUE(db::initDatabase(path).ok());
    // 3,000 filler rows with an index on them give the full check pages to walk and a target to
    // damage later.
    mustExec("CREATE TABLE Filler (t TEXT)");
    mustExec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
             "INSERT INTO Filler SELECT printf('%0200d', i) FROM n");
    mustExec("CREATE INDEX FillerT ON Filler (t)");
    db::closeDatabase();
    std::vector<int> seen;
    // Progress arrives in steps that must not decrease and must end at exactly 1000. The callback
    // returns true to go on.
    EXPECT_EQ(db::fullIntegrityCheck(path,
                                     [&](int p) {
                                         seen.push_back(p);
                                         return true;
                                     })
                  .text(),
              QString());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1000);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Returning false stops the check, and the result reports it as stopped.
    EXPECT_TRUE(db::fullIntegrityCheck(path, [](int) { return false; }).wasStopped());

    // One record's text changed in place, as a flipped byte does: the table
    // reads, only its index disagrees.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray bytes = f.readAll();
    // Finds the first place the zero-padded 200-digit text of row 1500 appears in the file.
    const qint64 at = bytes.indexOf(QByteArray("0000000000000000000000000000001500"));
    ASSERT_GT(at, 0);
    // Replacing the 21st character, a padding zero, with 7 changes the value but keeps the
    // record's length and type.
    f.seek(at + 20);
    f.write("7");
    f.close();
    // The quick check still reports the file Healthy, while the full check fails and its detail
    // names the FillerT index.
    EXPECT_EQ(db::checkDatabaseFile(path, true).state, db::FileState::Healthy);
    const Result full = db::fullIntegrityCheck(path);
    EXPECT_FALSE(full.ok());
    EXPECT_TRUE(full.message().contains("آسیب دیده") && full.detail().contains("FillerT")) << full.text().toStdString();
}

TEST(Database, AnUncleanEndIsToldByTheMarkOfTheRun)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sarvinak.abs");
    // No mark means no unclean end. A start mark with no end mark after it reports an unclean end.
    EXPECT_FALSE(db::lastRunEndedUncleanly(path));
    db::markRunStarted(path);
    EXPECT_TRUE(db::lastRunEndedUncleanly(path));
    db::markRunEnded(path);
    EXPECT_FALSE(db::lastRunEndedUncleanly(path));
}

TEST(Database, ValuesAColumnCannotHoldAreRefused)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    struct Case {
        const char* sql;
        const char* column;
    } cases[] = {
        {"INSERT INTO Students (StudentCode) VALUES ('12a')", "StudentCode"},
        {"INSERT INTO Students (sex) VALUES (1.5)", "sex"},
        {"INSERT INTO ClassGroups (ClassCode) VALUES (4294967296)", "ClassCode"},
        {"INSERT INTO Students (FirstName) VALUES ('1234567890123456789012345678901')", "FirstName"},
    };
    for (const Case& c : cases) {
        // The plain sentence names the column; the engine's words come apart.
        const Result r = db::exec(c.sql);
        EXPECT_FALSE(r.ok()) << c.sql;
        EXPECT_TRUE(r.message().contains(QString::fromLatin1(c.column))) << r.text().toStdString();
        EXPECT_TRUE(r.detail().contains("CHECK constraint failed")) << r.text().toStdString();
    }
    // Only the seed row remains, so no refused insert wrote anything.
    EXPECT_EQ(count("SELECT count(*) FROM Students"), 1);
    // Text holding digits is taken as the number, as the engine converts it.
    mustExec("INSERT INTO Students (StudentCode, FirstName) VALUES ('1234567890123', 'علی')");
    EXPECT_EQ(scalar("SELECT typeof(StudentCode) FROM Students WHERE FirstName = 'علی'").toString(),
              QString("integer"));

    QVariant v;
    // Persian digits convert to the number 1234, and blank text gives NULL. A slash is refused,
    // and so is a value too large for SchoolCode, although the same digits fit StudentCode.
    EXPECT_TRUE(db::convertText("Schools", "SchoolCode", "۱۲۳۴", &v).ok());
    EXPECT_EQ(v.toLongLong(), 1234);
    EXPECT_TRUE(db::convertText("Schools", "SchoolCode", "  ", &v).ok());
    EXPECT_TRUE(v.isNull());
    EXPECT_FALSE(db::convertText("Schools", "SchoolCode", "12/3", &v).ok());
    EXPECT_FALSE(db::convertText("Schools", "SchoolCode", "9999999999", &v).ok());
    EXPECT_TRUE(db::convertText("Students", "StudentCode", "9999999999", &v).ok());

    // A box the user knows by its label is refused in its own words, never
    // by the table and column behind it.
    const struct {
        const char* table;
        const char* column;
        QString typed;
        const char* says;  // empty: taken
    } typed[] = {
        {"Students", "NationalCode", "۰۰۷۱۲۳۴۵۶۷", ""},
        {"Students", "NationalCode", "0071-234567",
         "«کد» فقط رقم می‌پذیرد؛ «0071-234567» نویسه‌ای جز رقم دارد."},
        {"Schools", "SchoolCode", "99999999999", "عدد «99999999999» برای «کد» بیش از اندازه بزرگ است."},
        {"Students", "FirstName", QString(31, QChar(0x0628)),
         "«کد» نباید بیش از 30 نویسه باشد؛ 31 نویسه نوشته شده است."},
    };
    for (const auto& c : typed) {
        // The label passed in, not the column name, appears in every message, whichever column is
        // checked.
        const Result r = db::convertTyped(c.table, c.column, "کد", c.typed, &v);
        EXPECT_EQ(r.text(), QString::fromUtf8(c.says)) << c.column;
        if (r) {
            EXPECT_EQ(v.toLongLong(), 71234567);
        }
    }
}

// A transaction that never began must not pass for saved, nor fail without
// a word (a failure with no message is taken for the user's own cancel).
TEST(Database, CommitOfATransactionThatNeverBeganFailsWithAMessage)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    db::Transaction outer;
    ASSERT_TRUE(outer.ok());
    db::Transaction inner;  // the engine refuses a second BEGIN
    ASSERT_FALSE(inner.ok());
    // Committing the inner transaction that never began must fail with a message, and the outer
    // one must still commit.
    const Result r = inner.commit();
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.message().isEmpty());
    EXPECT_TRUE(outer.commit().ok());
}

TEST(Database, PersianCollationOrdersNamesAsAReaderExpects)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    mustExec("DELETE FROM Students");
    // By code point, پ, چ, ژ, ک, گ and ی would all sort after ق. The collation must put each in
    // its place in the alphabet.
    const QStringList names = {"یگانه", "کاظمی", "احمدی", "گودرزی", "پارسا",
                               "چمران", "ژاله",  "زارعی", "بهرامی", "قاسمی"};
    for (const QString& n : names) {
        QSqlQuery q(db::database());
        q.prepare("INSERT INTO Students (LastName) VALUES (?)");
        q.addBindValue(n);
        ASSERT_TRUE(q.exec());
    }
    QSqlQuery q(db::database());
    ASSERT_TRUE(q.exec("SELECT LastName FROM Students ORDER BY LastName COLLATE PERSIAN"));
    QStringList got;
    while (q.next())
        got << q.value(0).toString();
    EXPECT_EQ(got,
              (QStringList{"احمدی", "بهرامی", "پارسا", "چمران", "زارعی", "ژاله", "قاسمی", "کاظمی", "گودرزی", "یگانه"}));
}

TEST(Database, DataStaysBesideTheProgramUnlessItsFolderRefusesFiles)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString blocker = tmp.filePath("a-file");  // nothing can be made under a plain file
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString program = tmp.filePath("برنامه");
    const QString user = tmp.filePath("کاربر/Sarvinak");  // parent missing too
    // An uninstall.exe in the folder marks it as an installed copy. Such a copy prefers the user
    // folder even where it could write itself.
    const QString installed = tmp.filePath("Program Files/Sarvinak");
    ASSERT_TRUE(QDir().mkpath(installed));
    QFile uninstaller(installed + "/uninstall.exe");
    ASSERT_TRUE(uninstaller.open(QIODevice::WriteOnly));
    uninstaller.close();
    const struct {
        const char* name;
        QString program, user, expected;
        bool userMade;
    } cases[] = {
        {"writable program folder", program, user, program, false},
        {"installed copy, even where it may write", installed, user, user, true},
        {"installed copy, user folder refuses files", installed, blocker + "/data", installed, false},
        {"program folder refuses files", blocker + "/bin", user, user, true},
        {"neither takes files", blocker + "/bin", blocker + "/data", blocker + "/bin", false},
    };
    for (const auto& c : cases) {
        // The user folder is removed before each case, so userMade shows whether chooseDataFolder
        // created it.
        QDir(user).removeRecursively();
        EXPECT_EQ(db::chooseDataFolder(c.program, c.user), c.expected) << c.name;
        EXPECT_EQ(QFileInfo(user).isDir(), c.userMade) << c.name;
        // No file with write-check in its name may be left in the chosen folder.
        EXPECT_EQ(QDir(c.expected).entryList(QDir::Files).filter("write-check").size(), 0) << c.name;
    }
}

TEST(Codes, YearCodeAndNames)
{
    const struct {
        int year, code;
    } years[] = {{1402, 402}, {1400, 400}, {1399, 99}, {1398, 98}, {1387, 87}, {1410, 410}};
    for (const auto& y : years)
        EXPECT_EQ(db::yearCode(y.year), y.code) << y.year;
    EXPECT_EQ(db::gradeName(4), QString("چهارم"));
    EXPECT_TRUE(db::gradeName(7).isEmpty());
    EXPECT_EQ(db::scoreLevelName(1), QString("خیلی خوب"));
    EXPECT_EQ(db::catalogueLevelName(1), QString("نیاز به تلاش بیشتر"));
    EXPECT_EQ(db::catalogueLevelForScore(2), 3);
    EXPECT_EQ(db::catalogueLevelForScore(5), 0);
}

TEST(Seed, LineSplittingUnescapes)
{
    EXPECT_EQ(db::splitSeedLine("1\t101\tالف\\nب \\n"), (QStringList{"1", "101", "الف\nب \n"}));
    EXPECT_EQ(db::splitSeedLine(" آغاز با فاصله\ta\\\\b"), (QStringList{" آغاز با فاصله", "a\\b"}));
}

TEST(Database, FaultsOfTheFileAreNamedWithWhatToDo)
{
    // SQLite's result codes, extended ones by their low byte.
    const struct {
        const char* code;
        const char* words;
    } codes[] = {
        {"13", "دیسک پر است"},
        {"11", "آسیب دیده"},
        {"26", "آسیب دیده"},
        {"5", "برنامه دیگری"},
        {"517", "برنامه دیگری"},
        {"6", "برنامه دیگری"},
        {"8", "فقط‌خواندنی"},
        {"14", "باز نشد"},
        {"10", "خواندن یا نوشتن دیسک"},
        {"522", "خواندن یا نوشتن دیسک"},
    };
    for (const auto& c : codes) {
        // Each code must give its sentence, and the engine's own words must be kept in the
        // message.
        const QString msg = db::describeError(QSqlError("driver", "engine words", QSqlError::StatementError, c.code));
        EXPECT_TRUE(msg.contains(QString::fromUtf8(c.words)) && msg.contains("engine words"))
            << c.code << ": " << msg.toStdString();
    }
    // A constraint failure, code 19, is no fault of the file.
    EXPECT_EQ(db::faultOf(QSqlError("d", "UNIQUE constraint failed", QSqlError::StatementError, "19")),
              db::Fault::None);
    // A failed commit comes from Qt with the engine's words and no code.
    const std::pair<const char*, db::Fault> uncoded[] = {
        {"database or disk is full", db::Fault::DiskFull},
        {"database disk image is malformed", db::Fault::Damaged},
        {"database is locked", db::Fault::Locked},
        {"disk I/O error", db::Fault::Io},
        {"cannot commit - no transaction is active", db::Fault::None},
    };
    for (const auto& [words, fault] : uncoded)
        EXPECT_EQ(db::faultOf(QSqlError("Unable to commit transaction", words, QSqlError::TransactionError)), fault)
            << words;

    // The same faults from the engine itself.
    TempDb t;
    ASSERT_TRUE(t.ok());
    mustExec("CREATE TABLE Big (b BLOB)");
    auto failure = [](const QString& sql) {
        QSqlQuery q(db::database());
        return q.exec(sql) ? QString() : db::describeError(q.lastError());
    };
    // Capping max_page_count at the current page count makes the next insert fail as a full disk.
    mustExec("PRAGMA max_page_count = " + scalar("PRAGMA page_count").toString());
    EXPECT_TRUE(failure("INSERT INTO Big VALUES (zeroblob(1000000))").contains("دیسک پر است"));
    mustExec("PRAGMA max_page_count = 1000000");
    // query_only makes the write fail as read-only.
    mustExec("PRAGMA query_only = 1");
    EXPECT_TRUE(failure("INSERT INTO Big VALUES (1)").contains("فقط‌خواندنی"));
    mustExec("PRAGMA query_only = 0");
    {
        // A second named connection holds an exclusive lock. The 50 ms busy timeout makes the
        // insert give up quickly and report another program.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(t.path());
        ASSERT_TRUE(other.open());
        QSqlQuery(other).exec("BEGIN EXCLUSIVE");
        mustExec("PRAGMA busy_timeout = 50");
        EXPECT_TRUE(failure("INSERT INTO Big VALUES (1)").contains("برنامه دیگری"));
        QSqlQuery(other).exec("ROLLBACK");
        other.close();
    }
    // The name is removed only after the block has destroyed its QSqlDatabase, so no handle to
    // that connection is still alive.
    QSqlDatabase::removeDatabase("other");
}

TEST(Database, DamageIsFoundAtStartAndNothingIsWritten)
{
    const struct {
        const char* what;
        db::StartCheck check;
        const char* before;  // leaves the start something to write; "" for nothing
        bool refused;
    } cases[] = {
        {"checked at once", db::StartCheck::Quick, "", true},
        {"read only, nothing to write", db::StartCheck::BeforeWriting, "", false},
        {"read only, a sentence to merge", db::StartCheck::BeforeWriting,
         "DELETE FROM TosifiTbl WHERE rowid = (SELECT min(rowid) FROM TosifiTbl)", true},
        {"read only, a table to make", db::StartCheck::BeforeWriting, "DROP TABLE Teachers", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("Sarvinak.abs");
        ASSERT_TRUE(db::initDatabase(path).ok());
        mustExec("CREATE TABLE Filler (t TEXT)");
        mustExec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO Filler SELECT printf('%0200d', i) FROM n");
        mustExec("CREATE INDEX FillerT ON Filler (t)");
        if (*c.before)
            mustExec(QString::fromLatin1(c.before));
        db::closeDatabase();
        // Pages of the index overwritten, as a failing disk leaves them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        // Taking pages as 4096 bytes, each third page among the last 40, stopping before the final
        // page, gets 600 bytes overwritten at offset 100. That is 13 pages in all.
        for (qint64 at = size - 40 * 4096; at < size - 4096; at += 4096 * 3) {
            f.seek(at + 100);
            f.write(QByteArray(600, '\x5A'));
        }
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray damaged = f.readAll();
        f.close();

        const db::InitResult r = db::initDatabase(path, c.check);
        EXPECT_EQ(r.ok(), !c.refused) << r.result.text().toStdString();
        // damage is empty exactly when the start was not refused.
        EXPECT_EQ(r.damage.isEmpty(), !c.refused);
        if (c.refused) {
            // A refusal must say the file is damaged and point to the backups folder.
            EXPECT_TRUE(r.result.text().contains("آسیب دیده") && r.result.text().contains("backups"))
                << r.result.text().toStdString();
        }
        db::closeDatabase();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // In every case, refused or not, the file's bytes are unchanged.
        EXPECT_EQ(f.readAll(), damaged);
    }
}

// Writes held for the full check ask the gate once per statement that would
// change the file, wherever it comes from; reads, temporary tables and a gate
// that said yes ask nothing more.
TEST(Database, HeldWritesAskTheGateAndAreRefusedWithItsSentence)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    mustExec("CREATE TEMP TABLE Scratch (x)");
    QList<bool> asked;  // mayWait of each question
    bool allow = false;
    // The gate records whether each question may wait and says no until allow is set.
    db::holdWrites([&](bool mayWait) {
        asked << mayWait;
        return allow ? Result() : Result::failure("نوشتن نگه داشته شد", "gate");
    });
    const QString before = scalar("SELECT modirname FROM schoolmanager").toString();

    // Reads go on; a pragma that reads is no write.
    EXPECT_TRUE(scalar("SELECT count(*) FROM Students").isValid());
    EXPECT_TRUE(db::tableColumns("Students").size() > 3);
    EXPECT_TRUE(asked.isEmpty());
    // The helpers ask first, where progress may be shown; the engine then
    // lets the temporary table's write go on.
    EXPECT_TRUE(db::exec("INSERT INTO Scratch VALUES (1)").ok());
    EXPECT_EQ(asked, QList<bool>{true});
    asked.clear();

    // Statements through Qt are refused inside the engine, with the gate's words.
    QSqlQuery q(db::database());
    // Through Qt the write is refused inside the engine, and failureOf recovers the gate's own
    // message from the error.
    EXPECT_FALSE(q.exec("UPDATE schoolmanager SET modirname = 'دیگر'"));
    EXPECT_EQ(db::failureOf(q.lastError()).message(), QString("نوشتن نگه داشته شد"));
    EXPECT_TRUE(db::describeError(q.lastError()).startsWith("نوشتن نگه داشته شد"));
    EXPECT_FALSE(q.exec("CREATE TABLE Other (x)"));
    // Both Qt statements asked with mayWait false.
    EXPECT_EQ(asked, (QList<bool>{false, false}));
    for (const char* sql : {"DELETE FROM Students", "PRAGMA auto_vacuum = INCREMENTAL", "VACUUM"})
        EXPECT_EQ(db::exec(sql).message(), QString("نوشتن نگه داشته شد")) << sql;
    EXPECT_EQ(scalar("SELECT modirname FROM schoolmanager").toString(), before);
    EXPECT_FALSE(db::tableExists("Other"));
    EXPECT_TRUE(db::writesHeld());

    // A worker thread's connection is held too.
    bool workerWrote = true;
    // workerWrote starts true, so only a refused write turns it false. releasePerThread runs
    // before the thread ends.
    QThread* worker = QThread::create([&] {
        workerWrote = db::exec("UPDATE schoolmanager SET modirname = 'کارگر'").ok();
        releasePerThread();
    });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_FALSE(workerWrote);

    // Once the gate says yes the hold ends: later writes ask nothing.
    allow = true;
    asked.clear();
    {
        db::Transaction tr;
        EXPECT_TRUE(db::exec("UPDATE schoolmanager SET modirname = 'تازه'").ok());
        EXPECT_TRUE(tr.commit().ok());
    }
    EXPECT_TRUE(q.exec("UPDATE schoolmanager SET modirname = 'تازه‌تر'"));
    EXPECT_EQ(asked, QList<bool>{true});
    EXPECT_FALSE(db::writesHeld());
    EXPECT_EQ(scalar("SELECT modirname FROM schoolmanager").toString(), QString("تازه‌تر"));
}
