#include "core/db/database.h"

#include "core/common/perthread.h"

#include "core/db/schema.h"
#include "core/db/seed.h"
#include "core/db/studentsearch.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <sqlite3.h>

namespace db {

namespace {

int persianCompare(void* arg, int len1, const void* s1, int len2, const void* s2)
{
    auto* collator = static_cast<QCollator*>(arg);
    const QStringView a(static_cast<const char16_t*>(s1), len1 / 2);
    const QStringView b(static_cast<const char16_t*>(s2), len2 / 2);
    const int r = collator->compare(a, b);
    if (r != 0)
        return r;
    return a.compare(b);  // equal under the collator: keep a total order
}

void deleteCollator(void* arg) { delete static_cast<QCollator*>(arg); }

sqlite3* handleOf(const QSqlDatabase& d)
{
    const QVariant v = d.driver() ? d.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

bool registerCollation(QSqlDatabase& d)
{
    sqlite3* h = handleOf(d);
    if (!h)
        return false;
    auto* collator = new QCollator(QLocale(QLocale::Persian, QLocale::Iran));
    collator->setNumericMode(true);
    return sqlite3_create_collation_v2(h, kPersianCollation, SQLITE_UTF16_ALIGNED, collator, persianCompare,
                                       deleteCollator) == SQLITE_OK;
}

// Writes held for the full check (holdWrites()).
std::mutex g_gateMutex;
std::shared_ptr<const WriteGate> g_gate;
std::atomic<bool> g_held{false};
// Why the gate refused this thread's last statement, until the next one is
// prepared: a caller that goes on with a refused prepare meets Qt's own
// error ("Parameter count mismatch"), which then tells the refusal too.
// Behind a pointer, as perthread.h says why: a refused worker faulted at its
// end in the Windows build.
Result& refusal()
{
    static thread_local Result* slot = nullptr;
    return perThread(slot);
}
thread_local bool t_refusalFresh = false;

Result askGate(bool mayWait)
{
    std::shared_ptr<const WriteGate> gate;
    {
        const std::lock_guard<std::mutex> lock(g_gateMutex);
        gate = g_gate;
    }
    if (!gate)
        return Result();
    const Result r = (*gate)(mayWait);
    if (r.ok()) {
        const std::lock_guard<std::mutex> lock(g_gateMutex);
        if (g_gate == gate) {
            g_gate.reset();
            g_held = false;
        }
    }
    return r;
}

// What changes the file itself (not its temporary tables).
bool writesFile(int action, const char* a1, const char* a2, const char* dbName)
{
    if (dbName && qstrcmp(dbName, "temp") == 0)
        return false;
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
        return true;
    case SQLITE_PRAGMA:
        // Those that set something kept in the file when given a value
        // (others take arguments to read: table_info(T), quick_check(N)).
        if (!a1)
            return false;
        if (qstricmp(a1, "incremental_vacuum") == 0)
            return true;
        for (const char* name : {"auto_vacuum", "user_version", "application_id", "page_size", "schema_version",
                                 "writable_schema", "journal_mode"})
            if (qstricmp(a1, name) == 0)
                return a2 != nullptr;
        return false;
    default:
        return false;
    }
}

int authorize(void*, int action, const char* a1, const char* a2, const char* dbName, const char*)
{
    t_refusalFresh = false;
    if (!g_held.load() || !writesFile(action, a1, a2, dbName))
        return SQLITE_OK;
    const Result allowed = askGate(false);
    if (allowed.ok())
        return SQLITE_OK;
    refusal() = allowed;
    t_refusalFresh = true;
    return SQLITE_DENY;
}

bool installWriteGate(QSqlDatabase& d)
{
    sqlite3* h = handleOf(d);
    return h && sqlite3_set_authorizer(h, authorize, nullptr) == SQLITE_OK;
}

// A statement the engine refused for the gate.
bool refusedByGate(const QSqlError& e)
{
    if (!t_refusalFresh || e.type() == QSqlError::NoError)
        return false;
    return (e.nativeErrorCode().toInt() & 0xFF) == SQLITE_AUTH || e.nativeErrorCode().isEmpty();
}

bool writingSql(const QString& sql);

// exec()'s and execBound()'s statements that may change the file: the gate
// is asked before they are prepared, where it may show its progress. The
// engine asks again for each (a temporary table's write passes there), all
// but VACUUM, which it never asks about: that one is refused here.
Result waitBeforeWriting(const QString& sql)
{
    static const QRegularExpression vacuum(QStringLiteral("^\\s*VACUUM\\b"), QRegularExpression::CaseInsensitiveOption);
    if (!g_held.load() || !writingSql(sql))
        return Result();
    const Result allowed = askGate(true);
    return vacuum.match(sql).hasMatch() ? allowed : Result();
}

bool writingSql(const QString& sql)
{
    static const QRegularExpression write(
        QStringLiteral(
            "^\\s*(INSERT|UPDATE|DELETE|REPLACE|CREATE|DROP|ALTER|VACUUM|REINDEX|PRAGMA\\s+\\w+\\s*=|PRAGMA\\s+incremental_vacuum)"),
        QRegularExpression::CaseInsensitiveOption);
    return write.match(sql).hasMatch();
}

QString persianValueProblem(const QString& table, const QString& column)
{
    const TableDef* t = findTable(table);
    const Column* c = t ? findColumn(*t, column) : nullptr;
    if (!c)
        return QStringLiteral("مقدار داده‌شده در ستون «%1» جا نمی‌گیرد.").arg(column);
    switch (c->type) {
    case ColType::Integer:
    case ColType::LargeInt:
        return QStringLiteral("ستون «%1» از جدول «%2» فقط عدد صحیح می‌پذیرد.")
            .arg(c->name, t->name);
    case ColType::WideChar:
        return QStringLiteral("متن ستون «%1» از جدول «%2» نباید بیش از %3 نویسه باشد.")
            .arg(c->name, t->name)
            .arg(c->width);
    default:
        return QStringLiteral(
                   "مقدار داده‌شده در ستون «%1» از جدول «%2» جا نمی‌گیرد.")
            .arg(c->name, t->name);
    }
}

struct StepRunner {
    InitResult& init;
    Result failed;
    // Called before the step writes; false stops it with init.result.
    std::function<bool()> beforeWriting;

    // Runs statements of one step in one transaction; false on failure.
    bool run(const QString& line, const std::function<Result()>& body)
    {
        if (beforeWriting && !beforeWriting()) {
            failed = init.result;
            return false;
        }
        QSqlDatabase d = database();
        d.transaction();
        if (const Result done = body(); !done) {
            d.rollback();
            failed = done;
            return false;
        }
        if (!d.commit()) {
            failed = failureOf(d.lastError());
            d.rollback();
            return false;
        }
        init.done << line;
        return true;
    }
};

Result insertRow(const QString& table, const QVariantList& values)
{
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(database());
    return execBound(q, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(','))), values);
}

Result createTable(const QString& name)
{
    const TableDef* t = findTable(name);
    if (!t)
        return Result::failure(QStringLiteral("جدول %1 در طرح پایگاه داده نیست.").arg(name));
    return exec(createTableSql(*t));
}

QString createdLine(const QString& table) { return QStringLiteral("جدول %1 ساخته شد").arg(table); }

}  // namespace

QString defaultDatabasePath() { return QDir(dataFolder()).filePath(QString::fromLatin1(kFileName)); }

namespace {
// Permissions and access lists do not tell reliably (administrators, Windows
// ACLs), so the folder is asked to take a file.
bool takesFiles(const QString& folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("write-check-XXXXXX")));
    return probe.open();
}
}  // namespace

QString chooseDataFolder(const QString& programFolder, const QString& userFolder)
{
    // An installed copy keeps its data with the user even where it could write
    // beside itself: started once with the installer's administrator rights
    // (its last page) it could write in Program Files, afterwards it could not,
    // and the school's data would seem gone.
    const bool installed = QFileInfo::exists(QDir(programFolder).filePath(QStringLiteral("uninstall.exe")));
    if (installed && takesFiles(userFolder))
        return userFolder;
    if (takesFiles(programFolder))
        return programFolder;
    if (takesFiles(userFolder))
        return userFolder;
    return programFolder;
}

namespace {
QString g_dataFolder;  // set by tests; empty: chosen as below
}  // namespace

void setDataFolder(const QString& folder) { g_dataFolder = folder; }

QString dataFolder()
{
    if (!g_dataFolder.isEmpty())
        return g_dataFolder;
    static const QString folder = chooseDataFolder(QCoreApplication::applicationDirPath(),
                                                   QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return folder;
}

Result openDatabase(const QString& path)
{
    closeDatabase();
    const QString notOpened = QStringLiteral("پرونده پایگاه داده «%1» باز نشد.").arg(path);
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(kConnectionName));
    d.setDatabaseName(path);
    if (!d.open())
        return Result::failure(notOpened, describeError(d.lastError()));
    // Opening is lazy: a damaged or foreign file only shows on the first read.
    QSqlQuery probe(d);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const Result failed = Result::failure(notOpened, describeError(probe.lastError()));
        probe = QSqlQuery();
        d.close();
        return failed;
    }
    probe.finish();
    // Without it every query that sorts Persian names would fail later, far from the cause.
    if (!registerCollation(d)) {
        probe = QSqlQuery();
        d.close();
        return Result::failure(
            QStringLiteral("پرونده پایگاه داده «%1» باز شد، ولی ترتیب الفبای فارسی برای آن ساخته نشد.").arg(path));
    }
    installWriteGate(d);
    QSqlQuery(d).exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    return Result();
}

void closeDatabase()
{
    const QString name = QString::fromLatin1(kConnectionName);
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase d = QSqlDatabase::database(name, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
}

namespace {

#ifdef Q_OS_WIN
// Qt keeps a stack per thread for running its compiled regular expressions,
// in a thread_local with a destructor (see perthread.h for what those do in
// the Windows build): a worker that had matched one faulted at its end inside
// the runtime's per-thread cleanup, which then never let go of a lock, and
// the program hung at its exit. Expressions not compiled to machine code
// never make that stack. Set before any is compiled: Qt reads it once.
const bool g_regexpJitOff = [] {
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
    return true;
}();
#endif

// A worker thread gets its own connection to the same file: Qt's
// connections belong to the thread that made them. The worker closes it
// with releasePerThread().
QSqlDatabase workerDatabase()
{
    static thread_local QString* slot = nullptr;
    if (slot)
        return QSqlDatabase::database(*slot, false);
    const QString main = QString::fromLatin1(kConnectionName);
    if (!QSqlDatabase::contains(main))
        return QSqlDatabase();
    const QString name = QStringLiteral("%1-%2").arg(main).arg(reinterpret_cast<quintptr>(QThread::currentThread()));
    perThread(slot, name);
    perthread::atRelease([name] {
        {
            QSqlDatabase d = QSqlDatabase::database(name, false);
            d.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    QSqlDatabase d = QSqlDatabase::cloneDatabase(main, name);
    if (d.open()) {
        // As on the main connection: a worker without the collation would
        // fail later on its first Persian sort; a closed one fails at once.
        if (!registerCollation(d)) {
            d.close();
            return d;
        }
        installWriteGate(d);
        QSqlQuery q(d);
        q.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        // The window's thread may still be reading while the worker writes.
        q.exec(QStringLiteral("PRAGMA busy_timeout = 10000"));
    }
    return d;
}

}  // namespace

QSqlDatabase database()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return workerDatabase();
    return QSqlDatabase::database(QString::fromLatin1(kConnectionName), false);
}

bool isOpen() { return QSqlDatabase::contains(QString::fromLatin1(kConnectionName)) && database().isOpen(); }

bool tableExists(const QString& name)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    q.addBindValue(name);
    return q.exec() && q.next();
}

bool indexExists(const QString& name)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"));
    q.addBindValue(name);
    return q.exec() && q.next();
}

QStringList tableColumns(const QString& name)
{
    QStringList cols;
    const QSqlRecord r = database().record(name);
    for (int i = 0; i < r.count(); ++i)
        cols << r.fieldName(i);
    return cols;
}

QString engineText(const QSqlError& e)
{
    QString t = e.databaseText();
    if (t.isEmpty())
        t = e.text();
    if (!e.driverText().isEmpty() && !t.contains(e.driverText()))
        t = e.driverText() + QStringLiteral(": ") + t;
    return t.trimmed();
}

Fault faultOf(const QSqlError& e)
{
    // SQLite's result code, its low byte the primary code.
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xFF;
    if (ok) {
        switch (code) {
        case 13:
            return Fault::DiskFull;  // SQLITE_FULL
        case 11:                     // SQLITE_CORRUPT
        case 26:
            return Fault::Damaged;  // SQLITE_NOTADB
        case 5:                     // SQLITE_BUSY
        case 6:
            return Fault::Locked;  // SQLITE_LOCKED
        case 8:
            return Fault::ReadOnly;  // SQLITE_READONLY
        case 3:                      // SQLITE_PERM
        case 14:
            return Fault::CannotOpen;  // SQLITE_CANTOPEN
        case 10:
            return Fault::Io;  // SQLITE_IOERR
        default:
            break;
        }
        return Fault::None;
    }
    // Qt gives a failed commit or begin without the engine's code, only its
    // words: those of the codes above are known.
    const QString words = e.databaseText();
    if (words.isEmpty())
        return Fault::None;
    const std::pair<int, Fault> known[] = {{SQLITE_FULL, Fault::DiskFull},  {SQLITE_CORRUPT, Fault::Damaged},
                                           {SQLITE_NOTADB, Fault::Damaged}, {SQLITE_BUSY, Fault::Locked},
                                           {SQLITE_LOCKED, Fault::Locked},  {SQLITE_READONLY, Fault::ReadOnly},
                                           {SQLITE_IOERR, Fault::Io}};
    for (const auto& [rc, fault] : known)
        if (words.contains(QString::fromUtf8(sqlite3_errstr(rc))))
            return fault;
    return Fault::None;
}

QString faultAdvice(Fault f)
{
    switch (f) {
    case Fault::None:
        break;
    case Fault::DiskFull:
        return QStringLiteral(
            "دیسک پر است و اطلاعات نوشته نشد. جایی روی دیسک باز کنید (پرونده‌های زائد را پاک کنید) و دوباره تلاش کنید.");
    case Fault::Damaged:
        return QStringLiteral(
            "پرونده پایگاه داده آسیب دیده است. آخرین پشتیبان را بازگردانید؛ پشتیبان‌ها در پوشه backups کنار پرونده پایگاه داده ساخته می‌شوند.");
    case Fault::Locked:
        return QStringLiteral(
            "پایگاه داده در دست برنامه دیگری است؛ آن برنامه (یا نسخه دیگری از همین برنامه) را ببندید و دوباره تلاش کنید.");
    case Fault::ReadOnly:
        return QStringLiteral(
            "پرونده پایگاه داده فقط‌خواندنی است و نمی‌توان در آن نوشت. ویژگی فقط‌خواندنی پرونده را بردارید یا برنامه را در پوشه‌ای بگذارید که اجازه نوشتن دارد.");
    case Fault::CannotOpen:
        return QStringLiteral("پرونده پایگاه داده باز نشد. مطمئن شوید پوشه برنامه وجود دارد و اجازه نوشتن در آن هست.");
    case Fault::Io:
        return QStringLiteral(
            "خواندن یا نوشتن دیسک با خطا روبرو شد. دیسک یا حافظه جانبی را بررسی کنید، از پرونده پایگاه داده رونوشت بگیرید و دوباره تلاش کنید.");
    }
    return QString();
}

namespace {

// describeError()'s plain sentence, without the engine's words.
QString sentenceFor(const QSqlError& e, const QString& engine)
{
    static const QRegularExpression check(QStringLiteral("CHECK constraint failed: ([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch m = check.match(engine);
    if (m.hasMatch())
        return persianValueProblem(m.captured(1), m.captured(2));
    if (faultOf(e) != Fault::None)
        return faultAdvice(faultOf(e));
    return QStringLiteral("پایگاه داده این کار را نپذیرفت:");
}

}  // namespace

QString describeError(const QSqlError& e)
{
    if (refusedByGate(e))
        return refusal().text();
    const QString engine = engineText(e);
    return sentenceFor(e, engine) + QLatin1Char('\n') + engine;
}

Result failureOf(const QSqlError& e)
{
    if (refusedByGate(e))
        return refusal();
    const QString engine = engineText(e);
    return Result::failure(sentenceFor(e, engine), engine);
}

void holdWrites(WriteGate gate)
{
    const std::lock_guard<std::mutex> lock(g_gateMutex);
    g_gate = std::make_shared<const WriteGate>(std::move(gate));
    g_held = true;
}

void releaseWrites()
{
    const std::lock_guard<std::mutex> lock(g_gateMutex);
    g_gate.reset();
    g_held = false;
}

bool writesHeld() { return g_held.load(); }

Result mayWrite() { return g_held.load() ? askGate(true) : Result(); }

Result quickCheck()
{
    QSqlQuery q(database());
    QStringList lines;
    if (!q.exec(QStringLiteral("PRAGMA quick_check(5)")))
        return Result::failure(faultAdvice(Fault::Damaged), engineText(q.lastError()));
    while (q.next())
        lines << q.value(0).toString();
    if (lines == QStringList{QStringLiteral("ok")})
        return Result();
    return Result::failure(faultAdvice(Fault::Damaged), lines.join(QLatin1Char('\n')));
}

namespace {

Fault faultOfCode(int rc)
{
    return faultOf(QSqlError(QString(), QString(), QSqlError::StatementError, QString::number(rc)));
}

QString shownPath(const QString& path) { return QDir::toNativeSeparators(path); }

// Damage with what was found as the detail.
Result damageFound(const QString& found) { return Result::failure(faultAdvice(Fault::Damaged), found); }

// A problem met while checking: damage when the engine says so, else the
// file could not be read now.
FileCheck problemOf(int rc, const QString& words)
{
    const Fault f = faultOfCode(rc);
    if (f == Fault::Damaged)
        return {FileState::Damaged, damageFound(words)};
    const QString advice = f != Fault::None ? faultAdvice(f) : QStringLiteral("پرونده پایگاه داده خوانده نشد.");
    return {FileState::Unusable, Result::failure(advice, words)};
}

// Before opening: an existing file must start as a database of a sane page size.
FileCheck headerCheck(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {FileState::Missing, Result()};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {FileState::Unusable,
                Result::failure(QStringLiteral("پرونده پایگاه داده «%1» خوانده نشد.").arg(shownPath(path)),
                                f.errorString())};
    const QByteArray head = f.read(100);
    if (f.size() == 0)
        return {FileState::Damaged, damageFound(QStringLiteral("پرونده خالی است (۰ بایت)."))};
    if (!head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return {FileState::Damaged,
                damageFound(QStringLiteral("پرونده یک پایگاه داده SQLite نیست (file is not a database)."))};
    const uint pageSize = (uchar(head.at(16)) << 8 | uchar(head.at(17))) == 1
                              ? 65536u
                              : uint(uchar(head.at(16)) << 8 | uchar(head.at(17)));
    if (head.size() < 100 || pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || f.size() < pageSize)
        return {FileState::Damaged, damageFound(QStringLiteral("سرآیند پرونده ناقص است (database header)."))};
    return {FileState::Healthy, Result()};
}

int stepOne(sqlite3* h, const char* sql, qint64* value, QString* words)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            if (value)
                *value = sqlite3_column_int64(st, 0);
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK)
        *words = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_finalize(st);
    return rc;
}

// After opening: the file is as long as its header says, the schema reads,
// and the last page of every table can be reached. A few pages, whatever the
// file's size.
FileCheck openedCheck(sqlite3* h, const QString& path)
{
    QString words;
    qint64 pageSize = 0, pageCount = 0;
    int rc = stepOne(h, "PRAGMA page_size", &pageSize, &words);
    if (rc == SQLITE_OK)
        rc = stepOne(h, "PRAGMA page_count", &pageCount, &words);
    if (rc != SQLITE_OK)
        return problemOf(rc, words);
    const qint64 size = QFileInfo(path).size();
    if (pageSize * pageCount > size)
        return {FileState::Damaged,
                damageFound(
                    QStringLiteral(
                        "پرونده کوتاه‌تر از آن است که باید باشد (%1 از %2 بایت).")
                        .arg(size)
                        .arg(pageSize * pageCount))};
    QStringList tables;
    QSet<QString> withoutRowid;  // the search index's own tables
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(h,
                            "SELECT name, sql LIKE '%WITHOUT ROWID' FROM sqlite_master WHERE type = 'table' AND "
                            "rootpage > 0",
                            -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        if (sqlite3_column_int(st, 1))
            withoutRowid << tables.last();
        rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE)
        words = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return problemOf(rc, words);
    for (const QString& t : tables) {
        QString name = t;
        name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QByteArray sql = (withoutRowid.contains(t) ? QStringLiteral("SELECT 1 FROM \"%1\" LIMIT 1")
                                                         : QStringLiteral("SELECT max(rowid) FROM \"%1\""))
                                   .arg(name)
                                   .toUtf8();
        if (const int r = stepOne(h, sql.constData(), nullptr, &words); r != SQLITE_OK)
            return problemOf(r, QStringLiteral("%1: %2").arg(t, words));
    }
    return {FileState::Healthy, Result()};
}

}  // namespace

FileCheck checkDatabaseFile(const QString& path, bool full)
{
    const FileCheck head = headerCheck(path);
    if (head.state != FileState::Healthy)
        return head;
    sqlite3* h = nullptr;
    // Read-write only so that a journal left by an interrupted change is
    // rolled back, as any open would; nothing else is written.
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    FileCheck found;
    if (rc != SQLITE_OK) {
        found = problemOf(rc, h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString());
    } else {
        sqlite3_busy_timeout(h, 5000);
        found = openedCheck(h, path);
        if (found.state == FileState::Healthy && full) {
            QStringList lines;
            sqlite3_stmt* st = nullptr;
            rc = sqlite3_prepare_v2(h, "PRAGMA quick_check(5)", -1, &st, nullptr);
            while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
                lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                rc = SQLITE_OK;
            }
            const QString words = QString::fromUtf8(sqlite3_errmsg(h));
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE)
                found = problemOf(rc, words);
            else if (lines != QStringList{QStringLiteral("ok")})
                found = {FileState::Damaged, damageFound(lines.join(QLatin1Char('\n')))};
        }
    }
    sqlite3_close(h);
    return found;
}

Result fullIntegrityCheck(const QString& path, const std::function<bool(int permille)>& progress, FileState* state)
{
    FileState ignored;
    FileState& found = state ? *state : ignored;
    found = FileState::Unusable;
    const FileCheck head = headerCheck(path);
    if (head.state == FileState::Missing)
        return Result::failure(QStringLiteral("پرونده پایگاه داده «%1» پیدا نشد.").arg(shownPath(path)));
    if (head.state != FileState::Healthy) {
        found = head.state;
        return head.why;
    }
    sqlite3* h = nullptr;
    if (const int rc = sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr); rc != SQLITE_OK) {
        const FileCheck p = problemOf(rc, h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString());
        sqlite3_close(h);
        found = p.state;
        return p.why;
    }
    sqlite3_busy_timeout(h, 10000);
    QString words;
    qint64 pages = 0;
    // A small page cache, so its misses count the pages read.
    stepOne(h, "PRAGMA cache_size = -2048", nullptr, &words);
    stepOne(h, "PRAGMA page_count", &pages, &words);
    struct Watch {
        sqlite3* h;
        qint64 pages;
        const std::function<bool(int)>* progress;
        bool stopped = false;
    } watch{h, qMax<qint64>(1, pages), &progress};
    if (progress)
        sqlite3_progress_handler(
            h, 20000,
            [](void* arg) -> int {
                auto* w = static_cast<Watch*>(arg);
                int misses = 0, highest = 0;
                sqlite3_db_status(w->h, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 0);
                const int permille = int(qMin<qint64>(999, qint64(misses) * 1000 / w->pages));
                if (!(*w->progress)(permille))
                    w->stopped = true;
                return w->stopped ? 1 : 0;
            },
            &watch);
    QStringList lines;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(h, "PRAGMA integrity_check(100)", -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        rc = SQLITE_OK;
    }
    words = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_finalize(st);
    sqlite3_close(h);
    if (watch.stopped)
        return Result::stopped();
    if (rc != SQLITE_DONE) {
        const FileCheck p = problemOf(rc, words);
        found = p.state;
        return p.why;
    }
    if (lines == QStringList{QStringLiteral("ok")}) {
        found = FileState::Healthy;
        if (progress)
            progress(1000);
        return Result();
    }
    found = FileState::Damaged;
    return Result::failure(QStringLiteral("بررسی کامل %1 مشکل در پرونده پایگاه داده پیدا کرد. ").arg(lines.size()) +
                               faultAdvice(Fault::Damaged),
                           lines.join(QLatin1Char('\n')));
}

namespace {
QString runMark(const QString& dbPath) { return dbPath + QStringLiteral(".running"); }
}  // namespace

bool lastRunEndedUncleanly(const QString& dbPath) { return QFileInfo::exists(runMark(dbPath)); }

void markRunStarted(const QString& dbPath)
{
    QFile f(runMark(dbPath));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::number(QCoreApplication::applicationPid()));
}

void markRunEnded(const QString& dbPath) { QFile::remove(runMark(dbPath)); }

namespace {

// True when another connection is writing the database file at `path`.
bool beingWritten(const QString& path)
{
    sqlite3* h = nullptr;
    bool busy = false;
    if (sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        busy = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(h);
    return busy;
}

// A rollback journal that SQLite will not play back (its header still
// blank: the work was stopped before the journal was first synced, so the
// database was never touched) stays beside the file, up to its size, until
// the next write. Taken away under the write lock, so that no other program
// is writing it at that moment.
bool removeUnplayedJournal(const QString& dbPath)
{
    const QString journal = dbPath + QStringLiteral("-journal");
    const auto blankHeader = [&] {
        QFile f(journal);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray head = f.read(8);
        return f.size() == 0 || (head.size() == 8 && head.count('\0') == 8);
    };
    if (!QFileInfo::exists(journal) || !QFileInfo::exists(dbPath) || !blankHeader())
        return false;
    sqlite3* h = nullptr;
    bool removed = false;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        // Looked at again under the lock: a journal that has since become one
        // to play back is the engine's to deal with.
        removed = blankHeader() && QFile::remove(journal);
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(h);
    return removed;
}

}  // namespace

QStringList removeLeftovers(const QString& dbPath)
{
    QStringList removed;
    const QFileInfo db(dbPath);
    if (removeUnplayedJournal(db.absoluteFilePath()))
        removed << db.fileName() + QStringLiteral("-journal");
    struct Place {
        QString folder;
        QStringList patterns;
    };
    const Place places[] = {
        {db.absolutePath(), {db.fileName() + QStringLiteral(".building")}},
        {db.absoluteDir().filePath(QStringLiteral("backups")), {QStringLiteral(".*.abs.part")}},
    };
    for (const Place& p : places) {
        const QDir dir(p.folder);
        if (!dir.exists())
            continue;
        for (const QFileInfo& f : dir.entryInfoList(p.patterns, QDir::Files | QDir::Hidden)) {
            if (beingWritten(f.absoluteFilePath()))
                continue;
            if (QFile::remove(f.absoluteFilePath()))
                removed << f.fileName();
            if (QFile::remove(f.absoluteFilePath() + QStringLiteral("-journal")))
                removed << f.fileName() + QStringLiteral("-journal");
        }
        // A journal whose file is gone belongs to nothing.
        QStringList journals;
        for (const QString& pattern : p.patterns)
            journals << pattern + QStringLiteral("-journal");
        for (const QFileInfo& j : dir.entryInfoList(journals, QDir::Files | QDir::Hidden)) {
            const QString owner = j.absoluteFilePath().chopped(int(qstrlen("-journal")));
            if (!QFileInfo::exists(owner) && QFile::remove(j.absoluteFilePath()))
                removed << j.fileName();
        }
    }
    return removed;
}

Result exec(const QString& sql)
{
    if (const Result allowed = waitBeforeWriting(sql); !allowed)
        return allowed;
    QSqlQuery q(database());
    return q.exec(sql) ? Result() : failureOf(q.lastError());
}

Result execBound(QSqlQuery& q, const QString& sql, const QVariantList& values)
{
    if (const Result allowed = waitBeforeWriting(sql); !allowed)
        return allowed;
    if (!q.prepare(sql))
        return failureOf(q.lastError());
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() ? Result() : failureOf(q.lastError());
}

FastDelete::FastDelete()
{
    QSqlQuery q(database());
    if (q.exec(QStringLiteral("PRAGMA secure_delete")) && q.next())
        m_old = q.value(0).toInt();
    q.finish();
    if (m_old > 0)
        q.exec(QStringLiteral("PRAGMA secure_delete = FAST"));
}

FastDelete::~FastDelete()
{
    if (m_old > 0)
        QSqlQuery(database()).exec(QStringLiteral("PRAGMA secure_delete = %1").arg(m_old));
}

Transaction::Transaction(bool immediate)
{
    // Waited for here, where progress may be shown; a refusal comes with the
    // first statement that writes.
    if (writesHeld())
        (void)mayWrite();
    if (!immediate) {
        m_active = database().transaction();
        return;
    }
    // Qt's own begin is a deferred one; commit and rollback are the same.
    QSqlQuery q(database());
    m_active = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (m_active)
        database().rollback();
}

Result Transaction::commit()
{
    QSqlDatabase d = database();
    if (!m_active)
        return Result::failure(QStringLiteral("پایگاه داده کار را آغاز نکرد و چیزی ذخیره نشد."),
                               engineText(d.lastError()));
    m_active = false;
    if (!d.commit()) {
        const Result failed = failureOf(d.lastError());
        d.rollback();
        return failed;
    }
    return Result();
}

void releaseFreePages(qint64 keepPages)
{
    sqlite3* h = handleOf(database());
    if (!h)
        return;
    // Stepped to the end by sqlite3_exec: one step of this pragma frees one
    // page, and a Qt query steps only once.
    if (keepPages <= 0) {
        sqlite3_exec(h, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
        return;
    }
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA freelist_count")) || !q.next())
        return;
    const qint64 excess = q.value(0).toLongLong() - keepPages;
    q.finish();
    if (excess > 0)
        sqlite3_exec(h, QByteArray("PRAGMA incremental_vacuum(" + QByteArray::number(excess) + ")").constData(),
                     nullptr, nullptr, nullptr);
}

Result compactDatabase()
{
    // An older file turns to incremental vacuum on the way, so later report
    // builds give their freed pages back by themselves.
    Result done = exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    if (done)
        done = exec(QStringLiteral("VACUUM"));
    return done.under(QStringLiteral("پایگاه داده فشرده نشد."));
}

namespace {

// The built-in sentences that are not in TosifiTbl, as a SELECT over one
// bound JSON array: thousands of single parameters cost the driver time that
// grows with their square. A row counts as present only when all five values
// are equal.
QString missingSentencesSql()
{
    return QStringLiteral(
        "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]'), "
        "json_extract(value, '$[3]'), json_extract(value, '$[4]') FROM json_each(?) "
        "EXCEPT SELECT radif, Gradeid, CourseCode, val, Tosifi FROM TosifiTbl");
}

QString seedSentencesJson()
{
    QJsonArray rows;
    for (const SentenceSeed& s : seedSentences())
        rows.append(QJsonArray{s.radif, s.gradeId, s.courseCode, s.val, s.text});
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// Runs `sql` with the seed sentences bound; the number of rows it inserted,
// or its single value when `counting`.
Counted runOverSeedSentences(const QString& sql, bool counting)
{
    QSqlQuery q(database());
    if (!q.prepare(sql))
        return {failureOf(q.lastError())};
    q.addBindValue(seedSentencesJson());
    if (!q.exec() || (counting && !q.next()))
        return {failureOf(q.lastError())};
    return {Result(), counting ? q.value(0).toInt() : q.numRowsAffected()};
}

}  // namespace

Counted mergeBuiltinSentences()
{
    if (seedSentences().isEmpty())
        return {};
    return runOverSeedSentences(
        QStringLiteral("INSERT INTO TosifiTbl (radif, Gradeid, CourseCode, val, Tosifi) SELECT * FROM (%1)")
            .arg(missingSentencesSql()),
        false);
}

namespace {

// The start-up steps on the open database; `existed` false for a file
// being built. A failure of the last group, which the start passes over
// silently, lands in *quiet.
void runSteps(InitResult& init, const QString& shownPath, bool existed, StartCheck check, Result* quiet)
{
    if (!existed) {
        // Pages freed by emptying the report rows go back to the system.
        // Without it the file only keeps its free pages; it works the same.
        (void)exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
        init.done << QStringLiteral("پرونده پایگاه داده ساخته شد: %1").arg(shownPath);
    }
    // Damage is looked for before anything is written to the file: writing
    // into a damaged file can spread the damage.
    bool checked = !existed || check == StartCheck::Full;
    auto checkFirst = [&]() {
        if (checked)
            return true;
        checked = true;
        const Result found = quickCheck();
        init.damage = found.text();
        if (found.ok())
            return true;
        init.result = found;
        return false;
    };
    if (check == StartCheck::Quick && !checkFirst())
        return;

    StepRunner s{init, {}, checkFirst};
    auto simple = [&](const QString& table, const QVariantList& defaultRow) {
        if (tableExists(table))
            return true;
        return s.run(createdLine(table), [&]() -> Result {
            if (const Result made = createTable(table); !made || defaultRow.isEmpty())
                return made;
            return insertRow(table, defaultRow);
        });
    };
    // A table made with its seed rows; `dropFirst` clears a half-made one first.
    auto seeded = [&](const QString& table, bool dropFirst, const auto& seeds, const auto& rowOf) {
        if (tableExists(table))
            return true;
        return s.run(createdLine(table), [&]() -> Result {
            if (dropFirst)
                if (const Result dropped = exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table)); !dropped)
                    return dropped;
            if (const Result made = createTable(table); !made)
                return made;
            for (const auto& seed : seeds)
                if (const Result added = insertRow(table, rowOf(seed)); !added)
                    return added;
            return Result();
        });
    };
    const QVariant null;
    auto steps = [&]() -> bool {
        if (!simple(QStringLiteral("TosifiScore2"), {}))
            return false;
        if (!simple(QStringLiteral("TosifiScore"), {}))
            return false;
        if (!simple(QStringLiteral("Tmp1"), {1}))
            return false;
        if (!simple(QStringLiteral("schoolmanager"), {QStringLiteral("نام مدیر"), null, null}))
            return false;
        if (!simple(QStringLiteral("Schools"), {94949494, null, null, null, null, null}))
            return false;
        if (!simple(QStringLiteral("Ostans"), {94, null}))
            return false;
        if (!simple(QStringLiteral("Regions"), {9494, null, null}))
            return false;
        if (!seeded(QStringLiteral("Courses"), true, seedCourses(), [](const CourseSeed& c) {
                return QVariantList{c.gradeId, c.courseCode, c.name};
            }))
            return false;
        if (!seeded(QStringLiteral("Times"), true, seedTimes(), [](const TimeSeed& t) {
                return QVariantList{t.timeYear, t.timeDore, t.description};
            }))
            return false;
        if (!seeded(QStringLiteral("CourseTopics"), false, seedGoals(), [](const GoalSeed& g) {
                return QVariantList{98, g.gradeId, g.courseCode, g.sharh};
            }))
            return false;
        if (!simple(QStringLiteral("outq"), {}))
            return false;
        if (!simple(QStringLiteral("TosifiTbl"), {}))
            return false;
        if (!simple(QStringLiteral("Teachers"), {94, null, null}))
            return false;
        // The register is made together with the guards that keep its rows.
        const QString reg = QStringLiteral("DuplicateRegister");
        if (!tableExists(reg) && !s.run(createdLine(reg), [&]() -> Result {
                if (const Result made = createTable(reg); !made)
                    return made;
                for (const QString& guard : registerGuardSql())
                    if (const Result made = exec(guard); !made)
                        return made;
                return Result();
            }))
            return false;
        return true;
    };
    if (!steps()) {
        init.result = s.failed;
        return;
    }
    auto quietly = [&](const Result& failed) {
        *quiet = !failed.ok() ? failed : s.failed.ok() ? init.result : s.failed;
        if (quiet->ok())
            *quiet = Result::failure(
                QStringLiteral("یکی از گام‌های ساخت پایگاه داده انجام نشد."));
    };

    // From here on a failure ends the group silently.
    const TableDef* tosifi = findTable(QStringLiteral("TosifiTbl"));
    const QStringList cols = tableColumns(QStringLiteral("TosifiTbl"));
    for (const char* name : {"val", "radif"}) {
        const QString n = QString::fromLatin1(name);
        if (cols.contains(n, Qt::CaseInsensitive))
            continue;
        const Result added = checkFirst() ? exec(QStringLiteral("ALTER TABLE TosifiTbl ADD COLUMN %1")
                                                     .arg(columnSql(*tosifi, *findColumn(*tosifi, n))))
                                          : init.result;
        if (!added)
            return quietly(added);
        init.done << QStringLiteral("ستون %1 به جدول TosifiTbl افزوده شد").arg(n);
    }
    if (!checked) {
        const Counted missing =
            runOverSeedSentences(QStringLiteral("SELECT count(*) FROM (%1)").arg(missingSentencesSql()), true);
        // A count that fails may be damage too.
        if ((!missing.ok() || missing.count != 0) && !checkFirst())
            return quietly(init.result);
    }
    const Counted mergedRows = checked ? mergeBuiltinSentences() : Counted{};
    if (!mergedRows.ok())
        return quietly(mergedRows.result);
    const int merged = mergedRows.count;
    init.mergedSentences = merged;
    if (merged > 0)
        init.done << QStringLiteral("%1 جمله توصیفی آماده به فهرست افزوده شد").arg(merged);
    if (!simple(QStringLiteral("ClassGroups"), {94, 1, 1, 1, null, null, null}))
        return quietly(s.failed);
    if (!simple(QStringLiteral("Students"), {94, null, null, null, null, null, null, null, null, null, null}))
        return quietly(s.failed);
    // A file made before the indexes existed gains them here, silently:
    // they change no data.
    for (const IndexDef& ix : schemaIndexes())
        if (!indexExists(ix.name)) {
            const Result made = checkFirst() ? exec(createIndexSql(ix)) : init.result;
            if (!made)
                return quietly(made);
        }
    for (const QString& name : retiredIndexes())
        if (indexExists(name)) {
            const Result dropped = checkFirst() ? exec(QStringLiteral("DROP INDEX %1").arg(name)) : init.result;
            if (!dropped)
                return quietly(dropped);
        }
    // The pupil search's table is made, or made again when a file lacks it
    // or an older version's folding, from the pupils it holds.
    if (!studentSearchCurrent()) {
        const Result made = checkFirst() ? rebuildStudentSearch() : init.result;
        if (!made)
            return quietly(made);
    }
}

}  // namespace

namespace {

// Damage found by the cheap checks, told the way the full check tells it.
void refuse(InitResult& init, const FileCheck& found)
{
    init.result = found.why;
    if (found.state == FileState::Damaged)
        init.damage = found.why.text();
}

}  // namespace

InitResult initDatabase(const QString& path, StartCheck check, const std::function<bool(int permille)>& progress)
{
    InitResult init;
    removeLeftovers(path);
    const FileCheck head = headerCheck(path);
    if (head.state == FileState::Damaged || head.state == FileState::Unusable) {
        refuse(init, head);
        return init;
    }
    Result quiet;
    if (head.state == FileState::Healthy) {
        if (const Result opened = openDatabase(path); !opened) {
            // The schema itself may be what is damaged.
            if (const FileCheck found = checkDatabaseFile(path, false); found.state == FileState::Damaged)
                refuse(init, found);
            else
                init.result = opened;
            return init;
        }
        if (const FileCheck found = openedCheck(handleOf(database()), path); found.state != FileState::Healthy) {
            closeDatabase();
            refuse(init, found);
            return init;
        }
        // On a connection of its own, after this one's open has rolled back
        // what an interrupted change left in the journal.
        if (check == StartCheck::Full) {
            FileState state = FileState::Healthy;
            if (const Result full = fullIntegrityCheck(path, progress, &state); !full) {
                closeDatabase();
                refuse(init, {state, full});
                return init;
            }
        }
        runSteps(init, path, true, check, &quiet);
        return init;
    }
    // A new file is built under another name and takes its own only when
    // complete: an interrupted first start (a full disk, a kill) leaves no
    // half-made database to be taken for a school's.
    const QString building = path + QStringLiteral(".building");
    QFile::remove(building);
    QFile::remove(building + QStringLiteral("-journal"));
    if (const Result opened = openDatabase(building); !opened) {
        init.result = opened.under(QStringLiteral("پرونده پایگاه داده «%1» ساخته نشد.").arg(shownPath(path)));
        QFile::remove(building);
        return init;
    }
    runSteps(init, path, false, check, &quiet);
    bool complete = init.ok() && quiet.ok();
    for (const TableDef& t : schemaTables())
        complete = complete && tableExists(t.name);
    if (complete && !seedSentences().isEmpty()) {
        const Counted missing =
            runOverSeedSentences(QStringLiteral("SELECT count(*) FROM (%1)").arg(missingSentencesSql()), true);
        complete = missing.ok() && missing.count == 0;
    }
    closeDatabase();
    if (complete && !QFile::rename(building, path)) {
        complete = false;
        quiet = QFileInfo::exists(path)
                    ? Result::failure(QStringLiteral("در همین زمان برنامه دیگری پرونده را ساخت."))
                    : Result::failure(QStringLiteral(
                          "پرونده ساخته‌شده به نام خود برگردانده نشد."));
    }
    if (!complete) {
        QFile::remove(building);
        QFile::remove(building + QStringLiteral("-journal"));
        // A table or a built-in sentence missing after every step said it
        // was done has no failure of its own to tell.
        const Result why =
            !init.result.ok() ? init.result
            : !quiet.ok()
                ? quiet
                : Result::failure(QStringLiteral(
                      "پس از گام‌های ساخت، جدولی یا جمله‌ای آماده در پرونده نبود."));
        init = InitResult();
        init.result = why.under(
            QStringLiteral(
                "پرونده پایگاه داده «%1» ساخته نشد و چیزی نیمه‌کاره برجا نماند.")
                .arg(shownPath(path)));
        return init;
    }
    if (const Result opened = openDatabase(path); !opened)
        init.result = opened;
    return init;
}

}  // namespace db
