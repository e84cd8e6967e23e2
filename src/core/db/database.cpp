#include "core/db/database.h"

#include "core/common/perthread.h"

#include "core/db/schema.h"
#include "core/db/seed.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <functional>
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
    InitResult& result;
    Result failed;
    // Called before the step writes; false stops it with result.error.
    std::function<bool()> beforeWriting;

    // Runs statements of one step in one transaction; false on failure.
    bool run(const QString& line, const std::function<Result()>& body)
    {
        if (beforeWriting && !beforeWriting()) {
            failed = result.error;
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
        result.done << line;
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
    }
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
    const QString engine = engineText(e);
    return sentenceFor(e, engine) + QLatin1Char('\n') + engine;
}

Result failureOf(const QSqlError& e)
{
    const QString engine = engineText(e);
    return Result::failure(sentenceFor(e, engine), engine);
}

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

Result exec(const QString& sql)
{
    QSqlQuery q(database());
    return q.exec(sql) ? Result() : failureOf(q.lastError());
}

Result execBound(QSqlQuery& q, const QString& sql, const QVariantList& values)
{
    if (!q.prepare(sql))
        return failureOf(q.lastError());
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() ? Result() : failureOf(q.lastError());
}

Transaction::Transaction() { m_active = database().transaction(); }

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

InitResult initDatabase(const QString& path, StartCheck check)
{
    InitResult result;
    const bool existed = QFileInfo::exists(path);
    if (const Result opened = openDatabase(path); !opened) {
        result.error = opened;
        return result;
    }
    if (!existed) {
        // Pages freed by emptying the report rows go back to the system.
        // Without it the file only keeps its free pages; it works the same.
        (void)exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
        result.done << QStringLiteral("پرونده پایگاه داده ساخته شد: %1").arg(path);
    }
    // Damage is looked for before anything is written to the file: writing
    // into a damaged file can spread the damage.
    bool checked = !existed;
    auto checkFirst = [&]() {
        if (checked)
            return true;
        checked = true;
        const Result found = quickCheck();
        result.damage = found.text();
        if (found.ok())
            return true;
        result.ok = false;
        result.error = found;
        return false;
    };
    if (check == StartCheck::Quick && !checkFirst())
        return result;

    StepRunner s{result, {}, checkFirst};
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
        result.error = s.failed;
        return result;
    }
    result.ok = true;

    // From here on a failure ends the group silently.
    const TableDef* tosifi = findTable(QStringLiteral("TosifiTbl"));
    const QStringList cols = tableColumns(QStringLiteral("TosifiTbl"));
    for (const char* name : {"val", "radif"}) {
        const QString n = QString::fromLatin1(name);
        if (cols.contains(n, Qt::CaseInsensitive))
            continue;
        if (!checkFirst() ||
            !exec(
                QStringLiteral("ALTER TABLE TosifiTbl ADD COLUMN %1").arg(columnSql(*tosifi, *findColumn(*tosifi, n)))))
            return result;
        result.done << QStringLiteral("ستون %1 به جدول TosifiTbl افزوده شد").arg(n);
    }
    if (!checked) {
        const Counted missing =
            runOverSeedSentences(QStringLiteral("SELECT count(*) FROM (%1)").arg(missingSentencesSql()), true);
        // A count that fails may be damage too.
        if ((!missing.ok() || missing.count != 0) && !checkFirst())
            return result;
    }
    const Counted mergedRows = checked ? mergeBuiltinSentences() : Counted{};
    if (!mergedRows.ok())
        return result;
    const int merged = mergedRows.count;
    result.mergedSentences = merged;
    if (merged > 0)
        result.done << QStringLiteral("%1 جمله توصیفی آماده به فهرست افزوده شد").arg(merged);
    if (!simple(QStringLiteral("ClassGroups"), {94, 1, 1, 1, null, null, null}))
        return result;
    if (!simple(QStringLiteral("Students"), {94, null, null, null, null, null, null, null, null, null, null}))
        return result;
    // A file made before the indexes existed gains them here, silently:
    // they change no data.
    for (const IndexDef& ix : schemaIndexes())
        if (!indexExists(ix.name) && (!checkFirst() || !exec(createIndexSql(ix))))
            return result;
    for (const QString& name : retiredIndexes())
        if (indexExists(name) && (!checkFirst() || !exec(QStringLiteral("DROP INDEX %1").arg(name))))
            return result;
    return result;
}

}  // namespace db
