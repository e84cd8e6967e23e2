/*
 * Tests the backup module against real database files. makeBackup writes a dated copy into a
 * backups folder beside the data file. listBackups reads the copies back with the newest first,
 * each with an action label and a size. restoreBackup swaps a copy back in after first backing up
 * the state it replaces. TempDb gives each test a fresh database in its own directory, and the
 * local helper reads single values straight from a copy through its own read-only SQLite handle.
 * The command-line tests close the shared connection before runCli and reopen it before reading
 * results.
 */
#include "core/db/backup.h"
#include "core/db/database.h"
#include "core/evaluation/catalogue.h"
#include "core/students/photos.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Returns the first column of the first row that sql yields from file, opened read-only, or "-"
// when the statement does not prepare or yields no row. The statement is finalized and the handle
// closed on every path.
QString one(const QString& file, const char* sql)
{
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // "-" matches no value the tests expect, so a missing row or an unreadable copy fails the
    // comparison instead of passing as an empty string.
    QString out = QStringLiteral("-");
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

}  // namespace

TEST(Backups, ConsistentCopyWhileAnotherWriterWaitsAndOnlyTheNewestTwentyKept)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    mustExec("INSERT INTO Students (StudentCode, FirstName) VALUES (5001, 'ثبت‌شده')");
    // A second connection holds an uncommitted change while the copy is written.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(t.path()).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, so the insert of 5002 stays pending in that
    // connection for the whole of makeBackup, and the copy has to be made around it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO Students (StudentCode) VALUES (5002);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    QString first;
    // An empty text() means success. The out-parameter receives the backup's file name, not its
    // path, so it is joined with the backups folder below.
    ASSERT_EQ(db::makeBackup(db::BackupAction::ImportStudents, &first).text(), QString());
    // The rollback comes only after the copy, so the check below that finds 5001 alone shows the
    // pending row never reached the backup.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    const QString folder = QDir(t.dir()).filePath("backups");
    const QString copy = QDir(folder).filePath(first);
    // The name must be a year starting 13 or 14, the date and time joined with dashes and
    // underscores, then the action key import-students and the .abs suffix.
    EXPECT_TRUE(
        QRegularExpression(R"(^1[34]\d\d-\d\d-\d\d_\d\d-\d\d-\d\d_import-students\.abs$)").match(first).hasMatch())
        << first.toStdString();
    EXPECT_EQ(one(copy, "PRAGMA integrity_check"), QString("ok"));
    EXPECT_EQ(one(copy, "SELECT group_concat(StudentCode) FROM Students WHERE StudentCode > 5000"), QString("5001"));
    // QDir::Hidden is included so a dot-named partial file left by the copy would raise the count
    // above one.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left

    // kBackupsKept + 2 more backups make kBackupsKept + 3 in all, e.g. 23 when twenty are kept.
    // Pruning must leave exactly kBackupsKept, and the first, oldest copy must be among those
    // removed.
    for (int i = 0; i < db::kBackupsKept + 2; ++i)
        ASSERT_EQ(db::makeBackup(db::BackupAction::Photos).text(), QString());
    const QVector<db::BackupInfo> list = db::listBackups(t.path());
    ASSERT_EQ(list.size(), db::kBackupsKept);
    EXPECT_FALSE(QFileInfo::exists(copy));
    // list.first() is the newest backup, so its action is the display label of the photos action
    // rather than the key in its file name.
    EXPECT_EQ(list.first().action, QString("پیش از ورود عکس دانش آموزان"));
    EXPECT_GT(list.first().size, 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), db::kBackupsKept);
}

// Free pages (rows deleted in a file that keeps its pages) are not copied:
// a backup holds what the file holds, no more.
TEST(Backups, CopyOnlyThePagesInUse)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    // Changing auto_vacuum on an existing file takes effect only after VACUUM, so both run before
    // the rows are written.
    mustExec("PRAGMA auto_vacuum = NONE");
    mustExec("VACUUM");
    // A 3,000,000-byte zeroblob grows the file by about that much. Deleting its row leaves those
    // pages free inside the file, which is why the file must still be over 3,000,000 bytes below.
    mustExec("INSERT INTO Students (StudentCode, studentphoto) VALUES (5001, zeroblob(3000000))");
    mustExec("DELETE FROM Students WHERE StudentCode = 5001");
    mustExec("INSERT INTO Students (StudentCode, FirstName) VALUES (5002, 'مانده')");
    const qint64 fileBytes = QFileInfo(t.path()).size();
    ASSERT_GT(fileBytes, 3000000);
    QString name;
    ASSERT_EQ(db::makeBackup(db::BackupAction::ImportStudents, &name).text(), QString());
    const QString copy = QDir(QDir(t.dir()).filePath("backups")).filePath(name);
    // The copy must be at least 2,500,000 bytes smaller than the source. For example, a
    // 3,100,000-byte file must give a copy under 600,000 bytes, which holds only if the freed blob
    // pages were left out.
    EXPECT_LT(QFileInfo(copy).size(), fileBytes - 2500000);
    EXPECT_EQ(one(copy, "PRAGMA integrity_check"), QString("ok"));
    EXPECT_EQ(one(copy, "SELECT FirstName FROM Students WHERE StudentCode = 5002"), QString("مانده"));
    // A freelist_count of 0 shows that no free page came across into the copy.
    EXPECT_EQ(one(copy, "PRAGMA freelist_count"), QString("0"));
}

TEST(Backups, RestoreRoundTripKeepsTheReplacedStateToo)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    mustExec("INSERT INTO Students (StudentCode, FirstName) VALUES (5001, 'پیشین')");
    QString saved;
    // saved holds only row 5001. The table is then changed so the restore has a different state to
    // replace.
    ASSERT_EQ(db::makeBackup(db::BackupAction::ImportStudents, &saved).text(), QString());
    mustExec("DELETE FROM Students");
    mustExec("INSERT INTO Students (StudentCode, FirstName) VALUES (6001, 'تازه')");

    ASSERT_EQ(db::restoreBackup(saved).text(), QString());
    EXPECT_EQ(scalar("SELECT group_concat(FirstName) FROM Students WHERE StudentCode > 5000").toString(),
              QString("پیشین"));
    // The state just replaced is itself the newest backup.
    const QVector<db::BackupInfo> list = db::listBackups(t.path());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.first().action, QString("پیش از بازگرداندن نسخه پشتیبان"));
    // The restore's own safety copy must hold the replaced row 6001, read straight from its file
    // path.
    EXPECT_EQ(one(list.first().path, "SELECT FirstName FROM Students WHERE StudentCode = 6001"), QString("تازه"));

    // Each name must be refused with a message. The first leads out of the backups folder, the
    // second lacks the dated form, and the third has the form but no such file exists yet.
    for (const QString& bad :
         {QString("../Sarvinak.abs"), QString("nothing.abs"), QString("1405-01-01_10-00-00_init.abs")}) {
        const Result refused = db::restoreBackup(bad);
        EXPECT_FALSE(refused.ok()) << bad.toStdString();
        EXPECT_FALSE(refused.message().isEmpty());
    }
    // A file of the right name that is not a database changes nothing.
    QFile junk(QDir(t.dir()).filePath("backups/1405-01-01_10-00-00_init.abs"));
    // The same name now exists but holds plain text. Its restore must fail, and the row check
    // after it shows the live data is unchanged.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database");
    junk.close();
    EXPECT_FALSE(db::restoreBackup("1405-01-01_10-00-00_init.abs").ok());
    EXPECT_EQ(scalar("SELECT group_concat(FirstName) FROM Students WHERE StudentCode > 5000").toString(),
              QString("پیشین"));
}

TEST(Backups, RefusedWhenTheFolderCannotBeMade)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    // A plain file named backups takes the folder's place, so the folder cannot be created.
    QFile blocker(QDir(t.dir()).filePath("backups"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString error = db::makeBackup(db::BackupAction::CatalogueDelete).text();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains("نسخه پشتیبان")) << error.toStdString();
    // listBackups gives an empty list, not an error, when backups is a file.
    EXPECT_TRUE(db::listBackups(t.path()).isEmpty());
}

TEST(Backups, CommandLineListsRestoresAndCopiesBeforeInit)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    mustExec("INSERT INTO Students (StudentCode, FirstName) VALUES (5001, 'پیشین')");
    // The shared connection is closed before runCli so only the command-line run has the file
    // open. It is reopened below before scalar or mustExec are used again.
    db::closeDatabase();
    CliRun r = runCli(t.path(), {"init"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The init run must already have left exactly one backup, named with the _init key.
    r = runCli(t.path(), {"backups"});
    ASSERT_EQ(r.status, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
    // Each backup is one tab-separated line of five columns: the file name first, the action label
    // third and a pupil count fifth.
    const QStringList cols = lines.first().split('\t');
    ASSERT_EQ(cols.size(), 5);
    EXPECT_TRUE(cols.at(0).endsWith("_init.abs"));
    EXPECT_EQ(cols.at(2), QString("پیش از ساخت دوباره جدول‌ها"));
    EXPECT_EQ(cols.at(4), QString("1"));  // pupils, read from the backup (not the seeded row)

    ASSERT_TRUE(db::openDatabase(t.path()));
    mustExec("DELETE FROM Students WHERE StudentCode = 5001");
    db::closeDatabase();
    // Restoring by the listed name brings back row 5001. A path leading out of the folder gives
    // status 1 and a missing argument gives status 2, so a refusal and a usage error are told
    // apart.
    r = runCli(t.path(), {"restore", cols.at(0)});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(runCli(t.path(), {"restore", "../../etc/passwd"}).status, 1);
    EXPECT_EQ(runCli(t.path(), {"restore"}).status, 2);
    ASSERT_TRUE(db::openDatabase(t.path()));
    EXPECT_EQ(scalar("SELECT FirstName FROM Students WHERE StudentCode = 5001").toString(), QString("پیشین"));
}

TEST(Backups, PhotoImportAndCatalogueDeleteBackUpFirstOrChangeNothing)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    mustExec("INSERT INTO Students (StudentCode) VALUES (5001)");
    mustExec("INSERT INTO TosifiTbl (radif, Gradeid, CourseCode, val, Tosifi) VALUES (99001, 1, 101, 4, 'جمله')");
    // A 2×2 red JPEG named after student code 5001 gives the photo import exactly one photo to
    // store.
    QDir(t.dir()).mkdir("photos");
    QImage photo(2, 2, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_TRUE(photo.save(QDir(t.dir()).filePath("photos/5001.jpg"), "JPEG"));
    // The row repeats the values of the TosifiTbl row inserted above, so deleteSentence finds
    // exactly one row to delete.
    const evaluation::CatalogueRow sentence{99001, 1, 101, 4, QString("جمله")};
    const struct {
        const char* key;
        std::function<bool()> run;
        const char* changed;  // counts 1 once the action has run
    } actions[] = {
        {"photos", [&] { return students::importPhotoFolder(QDir(t.dir()).filePath("photos")).ok(); },
         "SELECT count(*) FROM Students WHERE studentphoto IS NOT NULL"},
        {"catalogue-delete", [&] { return countOf(evaluation::deleteSentence(sentence)) == 1; },
         "SELECT count(*) = 0 FROM TosifiTbl WHERE radif = 99001"},
    };
    const QString folder = QDir(t.dir()).filePath("backups");
    for (const auto& a : actions) {
        SCOPED_TRACE(a.key);
        // A plain file at the backups path makes the backup fail. The action must then report
        // failure and leave its count at 0, which shows it backs up before it writes.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        EXPECT_FALSE(a.run());
        EXPECT_EQ(scalar(a.changed).toInt(), 0);
        // With the blocker gone, the same action succeeds, changes the data and leaves one backup
        // whose name ends with the action key.
        ASSERT_TRUE(QFile::remove(folder));
        EXPECT_TRUE(a.run());
        EXPECT_EQ(scalar(a.changed).toInt(), 1);
        const QVector<db::BackupInfo> list = db::listBackups(t.path());
        ASSERT_EQ(list.size(), 1);
        EXPECT_TRUE(list.first().name.endsWith(QString("_%1.abs").arg(a.key)));
        // Removing the folder means the next action's check sees only its own backup.
        QDir(folder).removeRecursively();
    }
}

TEST(Backups, RestoreWorksOnADamagedEmptyOrForeignFileAndKeepsItAside)
{
    TempDb t;
    ASSERT_TRUE(t.ok());
    mustExec("INSERT INTO Students (StudentCode, FirstName) VALUES (5001, 'پیشین')");
    QString saved;
    ASSERT_EQ(db::makeBackup(db::BackupAction::ImportStudents, &saved).text(), QString());
    // The connection is closed so the file's bytes can be read and overwritten directly.
    db::closeDatabase();
    QFile f(t.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    QByteArray broken = good;
    // The first page's schema overwritten: nothing opens it as a database.
    broken.replace(100, 3000, QByteArray(3000, '\x5A'));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"damaged", broken},
        {"empty", QByteArray()},
        {"not a database", QByteArray("MZ\x90\x00 not a database at all")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        // An ordinary command on the broken file must fail with status 1. Listing and restoring
        // must still succeed on that same file.
        EXPECT_EQ(runCli(t.path(), {"profile", "show"}).status, 1);
        const CliRun listed = runCli(t.path(), {"backups"});
        EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
        EXPECT_TRUE(listed.out.contains(saved));
        const CliRun r = runCli(t.path(), {"restore", saved});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        // The replaced file is kept aside beside the data file under a damaged- name. Exactly one
        // such file must exist, and the restore output must name it.
        const QStringList aside = QDir(t.dir()).entryList({"Sarvinak.damaged-*.abs"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains(aside.first())) << r.out.toStdString();
        QFile kept(QDir(t.dir()).filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The kept file holds exactly the bytes written, including zero bytes in the empty case.
        EXPECT_EQ(kept.readAll(), c.bytes);
        kept.close();
        // Removing the kept file lets each case find exactly one of its own.
        ASSERT_TRUE(kept.remove());
        ASSERT_TRUE(db::openDatabase(t.path()));
        EXPECT_EQ(scalar("SELECT FirstName FROM Students WHERE StudentCode = 5001").toString(), QString("پیشین"));
        db::closeDatabase();
    }
    // A file that is not there is simply made from the backup.
    ASSERT_TRUE(QFile::remove(t.path()));
    EXPECT_EQ(runCli(t.path(), {"restore", saved}).status, 0);
    EXPECT_TRUE(QDir(t.dir()).entryList({"Sarvinak.damaged-*"}, QDir::Files).isEmpty());
    EXPECT_EQ(db::checkDatabaseFile(t.path(), true).state, db::FileState::Healthy);
}
