#pragma once
#include "core/common/result.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace db {

inline constexpr const char* kConnectionName = "Sarvinak";
inline constexpr const char* kFileName = "Sarvinak.abs";
// Collation that orders names the way a Persian reader expects.
inline constexpr const char* kPersianCollation = "PERSIAN";

// "Sarvinak.abs" in dataFolder().
QString defaultDatabasePath();

// The folder for the database, its backups and the templates the program
// writes: `programFolder` while files can be made there (as in a portable
// copy), else `userFolder`, created when missing (a program installed where
// users may not write). `userFolder` first for a copy the installer made
// (its uninstall.exe beside it), whatever the rights it runs with.
// `programFolder` when neither takes files, so that the error that follows
// names the usual place.
QString chooseDataFolder(const QString& programFolder, const QString& userFolder);
// chooseDataFolder() for the running program's folder and the user's
// application-data folder; chosen once per run.
QString dataFolder();
// Tests put the data folder into a folder of their own (empty: the usual one).
void setDataFolder(const QString& folder);

// Opens (creating when missing) the database file as the connection
// "Sarvinak", replacing an earlier one, and registers the Persian collation.
// Fails when the file cannot be opened or is not a database.
Result openDatabase(const QString& path);
void closeDatabase();
QSqlDatabase database();
bool isOpen();

bool tableExists(const QString& name);          // any case
bool indexExists(const QString& name);          // any case
QStringList tableColumns(const QString& name);  // in order

// What went wrong with the database file itself, from SQLite's result code.
enum class Fault { None, DiskFull, Damaged, Locked, ReadOnly, CannotOpen, Io };
Fault faultOf(const QSqlError& e);
// What the user should do about it, in Persian (empty for None).
QString faultAdvice(Fault f);

// A plain Persian sentence for an engine error, naming the column when a
// value did not fit it or the fault and what to do about it, followed by the
// engine's own words.
QString describeError(const QSqlError& e);

// SQLite's quick integrity check of the open database: a failure is a
// Persian warning with what the check found.
Result quickCheck();

// What the file at `path` looks like before the program trusts it.
enum class FileState {
    Missing,   // no file: a first start makes one
    Healthy,   // a database whose cheap (or full) check passed
    Damaged,   // empty, not a database, cut short or failing the check
    Unusable,  // could not be read now (locked, no permission, disk error)
};
struct FileCheck {
    FileState state = FileState::Missing;
    Result why;  // a failure for Damaged and Unusable
};
// Looks at the file without the start-up steps and without writing to it:
// the header, the size the header promises, the schema and the last page
// of every table; with `full`, SQLite's quick check of every page as well.
// A file of 0 bytes or one that is not a database is damage, never a new
// school.
FileCheck checkDatabaseFile(const QString& path, bool full);

// SQLite's full integrity check (every page, every index against its table)
// of the file at `path`, on a connection of its own, so it may run on any
// thread. `progress` gets per mille done and returns false to stop (the
// result is then Result::stopped()). A failure says in Persian what was found;
// *state tells damage from a file that could not be read now.
Result fullIntegrityCheck(const QString& path, const std::function<bool(int permille)>& progress = {},
                          FileState* state = nullptr);

// A run of the program keeps a mark beside the file; a mark found at start
// tells of a run that ended without closing (a crash, a kill, power loss).
bool lastRunEndedUncleanly(const QString& dbPath);
void markRunStarted(const QString& dbPath);
void markRunEnded(const QString& dbPath);

// Writes that wait for the file's full check. While writes are held, the
// first statement through the program's connections (the window's and its
// workers') that would change the file asks the gate, on the thread that runs
// it. A success ends the hold: later writes go on without asking. A failure
// refuses that statement before it writes anything (failureOf() and
// describeError() then give the gate's failure) and the next write asks
// again. The gate gets `mayWait` true when it is asked ahead of a statement
// (Transaction, exec(), execBound(), mayWrite()), where it may show progress
// and run the window's events; false from inside the engine, where it may
// only block. Temporary tables are never held; a restore through the backup
// functions is not either (it is the way out of a damaged file).
using WriteGate = std::function<Result(bool mayWait)>;
void holdWrites(WriteGate gate);
void releaseWrites();
bool writesHeld();
// Asks the gate as a write about to run would; success when nothing is held.
Result mayWrite();

// Removes what interrupted work left beside the database and in its backups
// folder (a half-written backup or new database and their journals, and a
// journal of the database that will never be played back) when no other
// program is still writing it; returns the names removed.
QStringList removeLeftovers(const QString& dbPath);
// The engine's words only.
QString engineText(const QSqlError& e);

// describeError() as a failure: the plain sentence as the message, the
// engine's words as the detail.
Result failureOf(const QSqlError& e);

// Runs one statement; a failure is failureOf() the engine's error.
Result exec(const QString& sql);
// Prepares `sql` on `q`, binds `values` in order and runs it; a failure is
// failureOf() the engine's error.
Result execBound(QSqlQuery& q, const QString& sql, const QVariantList& values);

// Groups the statements of one user action: rolls back unless committed.
class Transaction {
public:
    // `immediate`: takes the write lock at once, so what the action reads
    // first cannot be changed by another program before it writes.
    explicit Transaction(bool immediate = false);
    ~Transaction();
    bool ok() const { return m_active; }
    // Fails, having rolled back, when the engine refuses the commit or the
    // transaction never began.
    Result commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    bool m_active = false;
};

// While alive, pages freed by deleting rows are not overwritten with zeros
// (SQLite built with secure delete does that, and journals every page it
// zeroes). Only for rows whose content is kept elsewhere anyway (a backup
// just written, rows built again from other tables): zeroing them hides
// nothing.
class FastDelete {
public:
    FastDelete();
    ~FastDelete();
    FastDelete(const FastDelete&) = delete;
    FastDelete& operator=(const FastDelete&) = delete;

private:
    int m_old = 0;
};

// Gives the file's free pages back to the system on files made with
// incremental vacuum, all but `keepPages` of them; does nothing on others.
void releaseFreePages(qint64 keepPages = 0);
// Rewrites the file without its free pages (VACUUM).
Result compactDatabase();

// Result of the start-up database steps.
struct InitResult {
    Result result;  // success once every step ran; else the failure, with the engine's words
    bool ok() const { return result.ok(); }
    QStringList done;  // one line per step that did something
    QString damage;    // what the damage check found when the file is damaged
    bool damaged() const { return !damage.isEmpty(); }
    int mergedSentences = 0;  // built-in sentences inserted this start
};

// When a start reads the whole file for damage. Either way the cheap checks
// of checkDatabaseFile() run first.
enum class StartCheck {
    Quick,          // quickCheck() before anything else
    BeforeWriting,  // quickCheck() only once the start is about to write to the file
    Full,           // fullIntegrityCheck() before anything else (after an unclean end)
};

// Opens or creates the file and runs every creation, upgrade and seed step;
// a damaged file is refused before anything is written to it. A new file is
// built beside `path` and put in its place only once every step has run.
// `progress` follows a full check (per mille) and may stop it.
InitResult initDatabase(const QString& path, StartCheck check = StartCheck::Quick,
                        const std::function<bool(int permille)>& progress = {});

// Inserts the built-in sentences that are not in TosifiTbl yet; counts them.
Counted mergeBuiltinSentences();

}  // namespace db
