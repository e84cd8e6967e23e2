#include "core/db/backup.h"

#include "core/common/savefile.h"
#include "core/db/database.h"
#include "core/db/schema.h"

#include <QCalendar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>
#include <sqlite3.h>

namespace db {

namespace {

const char* const kFolder = "backups";

struct ActionName {
    BackupAction action;
    const char* key;
    const char* title;
};

const ActionName kActions[] = {
    {BackupAction::ImportStudents, "import-students", "پیش از ورود مشخصات دانش آموزان (جایگزینی)"},
    {BackupAction::UpdateStudents, "update-students",
     "پیش از ورود مشخصات دانش آموزان (به‌روزرسانی)"},
    {BackupAction::ImportScores, "import-scores", "پیش از ورود نمرات از اکسل"},
    {BackupAction::Photos, "photos", "پیش از ورود عکس دانش آموزان"},
    {BackupAction::CatalogueDelete, "catalogue-delete", "پیش از حذف جمله توصیفی"},
    {BackupAction::Init, "init", "پیش از ساخت دوباره جدول‌ها"},
    {BackupAction::Restore, "restore", "پیش از بازگرداندن نسخه پشتیبان"},
    {BackupAction::StudentDelete, "student-delete", "پیش از حذف دانش آموز"},
};

// 1405-09-24_10-15-30_import-students.abs, "_2" before the dot when two
// fall in one second.
const QRegularExpression& namePattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{2})_([a-z-]+?)(?:_(\d+))?\.abs$)"));
    return re;
}

sqlite3* liveHandle()
{
    const QVariant v = database().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

QString stampNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QCalendar jalali(QCalendar::System::Jalali);
    const QCalendar::YearMonthDay d = jalali.partsFromDate(now.date());
    return QStringLiteral("%1-%2-%3_%4")
        .arg(d.year, 4, 10, QLatin1Char('0'))
        .arg(d.month, 2, 10, QLatin1Char('0'))
        .arg(d.day, 2, 10, QLatin1Char('0'))
        .arg(now.time().toString(QStringLiteral("HH-mm-ss")));
}

// Copies the whole of `from` into `to` in one step.
bool copyDatabase(sqlite3* to, sqlite3* from, QString* engine)
{
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        *engine = QString::fromUtf8(sqlite3_errmsg(to));
        return false;
    }
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        *engine = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

// Writes a compacted copy of `from` to the new file `path`: only the pages in
// use, so free pages left by earlier work are not copied again and again.
// The copy is on the disk when this returns true.
bool vacuumInto(sqlite3* from, const QString& path, QString* engine)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(from, "VACUUM INTO ?", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        // The engine takes UTF-8 names on every system (on Windows the local code page would lose Persian folders).
        const QByteArray name = path.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        *engine = QString::fromUtf8(sqlite3_errmsg(from));
        return false;
    }
    // A committed write makes the engine flush the whole file to the disk,
    // whatever the copy's own flushing did.
    sqlite3* copy = nullptr;
    rc = sqlite3_open_v2(path.toUtf8().constData(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        // The value the file already holds, written again.
        int version = 0;
        sqlite3_stmt* read = nullptr;
        rc = sqlite3_prepare_v2(copy, "PRAGMA user_version", -1, &read, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(read) == SQLITE_ROW)
            version = sqlite3_column_int(read, 0);
        sqlite3_finalize(read);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(copy,
                              QByteArray("PRAGMA synchronous = FULL; BEGIN IMMEDIATE; PRAGMA user_version = " +
                                         QByteArray::number(version) + "; COMMIT")
                                  .constData(),
                              nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK)
        *engine = copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (sqlite3_close(copy) != SQLITE_OK && rc == SQLITE_OK) {
        *engine = QStringLiteral("پرونده بسته نشد.");
        return false;
    }
    return rc == SQLITE_OK;
}

void prune(const QString& dbPath, const QString& keep)
{
    const QVector<BackupInfo> all = listBackups(dbPath);
    int kept = 0;
    for (const BackupInfo& b : all) {
        if (b.name == keep || ++kept <= kBackupsKept)
            continue;
        QFile::remove(b.path);
    }
}

Result writeBackup(BackupAction action, const QString& keep, QString* name)
{
    sqlite3* src = isOpen() ? liveHandle() : nullptr;
    if (!src)
        return Result::failure(QStringLiteral("نسخه پشتیبان ساخته نشد: پایگاه داده باز نیست؛ کاری انجام نشد."));
    const QString dbPath = database().databaseName();
    const QString folder = backupFolder(dbPath);
    const QString refused = QStringLiteral("نسخه پشتیبان نوشته نشد، پس کار انجام نشد و چیزی تغییر نکرد.\n");
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return Result::failure(refused + QStringLiteral("پوشه «%1» ساخته نشد.").arg(QDir::toNativeSeparators(folder)));

    // A backup needs at least the file's live pages; a disk without them is
    // named before anything is written.
    QSqlQuery pages(database());
    if (pages.exec(QStringLiteral("SELECT (SELECT page_count FROM pragma_page_count) - (SELECT freelist_count FROM "
                                  "pragma_freelist_count), (SELECT page_size FROM pragma_page_size)")) &&
        pages.next()) {
        const qint64 need = pages.value(0).toLongLong() * pages.value(1).toLongLong() + 1024 * 1024;
        if (const qint64 missing = savefile::missingSpace(folder, need); missing > 0)
            return Result::failure(refused + savefile::diskFullText(missing));
    }
    pages.finish();

    const QString base = stampNow() + QLatin1Char('_') + backupActionKey(action);
    QString finalName = base + QStringLiteral(".abs");
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(finalName)); ++n)
        finalName = base + QStringLiteral("_%1.abs").arg(n);
    const QString finalPath = QDir(folder).filePath(finalName);
    // The engine writes the copy itself, so it goes through its own file
    // under a temporary name and is renamed once closed, as other files are.
    const QString tempPath = QDir(folder).filePath(QLatin1Char('.') + finalName + QStringLiteral(".part"));
    QFile::remove(tempPath);

    QString engine;
    const bool copied = vacuumInto(src, tempPath, &engine);
    if (!copied || !QFile::rename(tempPath, finalPath)) {
        QFile::remove(tempPath);
        return savefile::problem(finalPath, engine).prefixed(refused);
    }
    if (name)
        *name = finalName;
    prune(dbPath, keep);
    return Result();
}

// Empty when the file at `path` is a sound database of this program; else what is wrong.
QString backupProblem(const QString& path)
{
    sqlite3* src = nullptr;
    QString check;
    if (sqlite3_open_v2(path.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        check = src ? QString::fromUtf8(sqlite3_errmsg(src)) : QStringLiteral("cannot open");
        sqlite3_close(src);
        return check;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(src,
                           "SELECT (SELECT group_concat(quick_check) FROM pragma_quick_check), "
                           "(SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                           "AND lower(name) IN ('students', 'tosifiscore', 'classgroups'))",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        check = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        if (sqlite3_column_int(st, 1) != 3)
            check = QStringLiteral("جدول‌های برنامه در آن نیست.");
    } else {
        check = QString::fromUtf8(sqlite3_errmsg(src));
    }
    sqlite3_finalize(st);
    sqlite3_close(src);
    return check == QLatin1String("ok") ? QString() : check;
}

// A restore that did not happen; a full disk is named with what to free.
Result notRestored(const QString& name, const QString& engine, const QString& dbPath, qint64 needBytes)
{
    QString why = QStringLiteral("نسخه پشتیبان «%1» بازگردانده نشد؛ پایگاه داده همان است که بود.").arg(name);
    const QString folder = QFileInfo(dbPath).absolutePath();
    if (savefile::saysDiskFull(engine) || savefile::missingSpace(folder, needBytes) > 0)
        why += QLatin1Char(' ') + savefile::diskFullText(savefile::missingSpace(folder, needBytes + 1024 * 1024));
    return Result::failure(why, engine);
}

}  // namespace

QString backupActionKey(BackupAction a)
{
    for (const ActionName& n : kActions)
        if (n.action == a)
            return QString::fromLatin1(n.key);
    return QStringLiteral("backup");
}

QString backupActionTitle(const QString& key)
{
    for (const ActionName& n : kActions)
        if (key == QLatin1String(n.key))
            return QString::fromUtf8(n.title);
    return key;
}

QString backupFolder(const QString& dbPath)
{
    return QFileInfo(dbPath).absoluteDir().filePath(QString::fromLatin1(kFolder));
}

Result makeBackup(BackupAction action, QString* name) { return writeBackup(action, QString(), name); }

QVector<BackupInfo> listBackups(const QString& dbPath)
{
    QVector<BackupInfo> out;
    const QDir dir(backupFolder(dbPath));
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.abs")}, QDir::Files);
    QVector<QPair<QString, int>> keys;
    for (const QFileInfo& f : files) {
        const QRegularExpressionMatch m = namePattern().match(f.fileName());
        if (!m.hasMatch())
            continue;
        BackupInfo b;
        b.name = f.fileName();
        b.path = f.absoluteFilePath();
        b.when = QStringLiteral("%1/%2/%3 %4:%5:%6")
                     .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5), m.captured(6));
        b.action = backupActionTitle(m.captured(7));
        b.size = f.size();
        b.made = f.lastModified();
        out.push_back(b);
        keys.push_back({b.when, m.captured(8).toInt()});
    }
    // Newest first: by the time in the name, then the file's own time.
    QVector<int> order(out.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (keys[a].first != keys[b].first)
            return keys[a].first > keys[b].first;
        if (out[a].made != out[b].made)
            return out[a].made > out[b].made;
        return keys[a].second > keys[b].second;
    });
    QVector<BackupInfo> sorted;
    sorted.reserve(out.size());
    for (int i : order)
        sorted.push_back(out[i]);
    return sorted;
}

namespace {

// Register rows issued after the backup was taken live on in the restored
// file: read from the copy of the state before the restore (`prior`), the
// ones whose serial the restored file lacks keep it; one whose serial the
// file gives to another card takes the next free serial.
Result carryRegisterRows(const QString& prior)
{
    const TableDef* reg = findTable(QStringLiteral("DuplicateRegister"));
    QStringList cols, picked;
    for (const Column& c : reg->columns) {
        cols << c.name;
        picked << (c.name == QLatin1String("Serial")
                       ? QStringLiteral("(SELECT coalesce(max(Serial), 0) FROM main.DuplicateRegister) + "
                                        "row_number() OVER (ORDER BY p.Serial)")
                       : QStringLiteral("p.") + c.name);
    }
    QSqlQuery q(database());
    if (!q.prepare(QStringLiteral("ATTACH ? AS prior")))
        return failureOf(q.lastError());
    q.addBindValue(prior);
    if (!q.exec())
        return failureOf(q.lastError());
    Result carried = [&]() -> Result {
        if (!QSqlQuery(database()).exec(QStringLiteral("SELECT 1 FROM prior.DuplicateRegister LIMIT 1")))
            return Result();  // the state before had no register
        Transaction t(true);
        if (!t.ok())
            return Result::failure(QStringLiteral("پایگاه داده کار را آغاز نکرد."));
        QStringList steps;
        if (!tableExists(reg->name))
            steps << createTableSql(*reg) << registerGuardSql();
        const QString list = cols.join(QStringLiteral(", "));
        steps << QStringLiteral("INSERT INTO main.DuplicateRegister (%1) SELECT %1 FROM prior.DuplicateRegister p "
                                "WHERE NOT EXISTS (SELECT 1 FROM main.DuplicateRegister m WHERE m.Serial = p.Serial) "
                                "ORDER BY p.Serial")
                     .arg(list)
              << QStringLiteral("INSERT INTO main.DuplicateRegister (%1) SELECT %2 FROM prior.DuplicateRegister p "
                                "WHERE NOT EXISTS (SELECT 1 FROM main.DuplicateRegister m WHERE m.Serial = p.Serial "
                                "AND m.IssuedAt IS p.IssuedAt AND m.StudentCode IS p.StudentCode) ORDER BY p.Serial")
                     .arg(list, picked.join(QStringLiteral(", ")));
        for (const QString& sql : steps)
            if (const Result done = exec(sql); !done)
                return done;
        return t.commit();
    }();
    if (const Result detached = exec(QStringLiteral("DETACH prior")); carried && !detached)
        carried = detached;
    return carried;
}

}  // namespace

Result restoreBackup(const QString& name)
{
    if (!isOpen() || !liveHandle())
        return Result::failure(QStringLiteral("پایگاه داده باز نیست؛ نسخه پشتیبان بازگردانده نشد."));
    // Only a name from the list: no folders, nothing outside it.
    if (!namePattern().match(name).hasMatch())
        return Result::failure(QStringLiteral("«%1» نام یک نسخه پشتیبان نیست.").arg(name));
    const QString path = QDir(backupFolder(database().databaseName())).filePath(name);
    if (!QFileInfo(path).isFile())
        return Result::failure(QStringLiteral("نسخه پشتیبان «%1» پیدا نشد.").arg(name));

    sqlite3* src = nullptr;
    auto closeSrc = [&src] { sqlite3_close(src); };
    if (sqlite3_open_v2(path.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString engine = src ? QString::fromUtf8(sqlite3_errmsg(src)) : QString();
        closeSrc();
        return Result::failure(QStringLiteral("نسخه پشتیبان «%1» باز نشد.").arg(name), engine);
    }
    // A damaged or foreign file is refused before anything changes.
    if (const QString check = backupProblem(path); !check.isEmpty()) {
        closeSrc();
        return Result::failure(QStringLiteral("نسخه پشتیبان «%1» سالم نیست و بازگردانده نشد.").arg(name), check);
    }

    QString before;
    if (const Result kept = writeBackup(BackupAction::Restore, name, &before); !kept) {
        closeSrc();
        return kept;
    }
    QString engine;
    const bool copied = copyDatabase(liveHandle(), src, &engine);
    closeSrc();
    if (!copied)
        return notRestored(name, engine, database().databaseName(), QFileInfo(path).size());
    if (const Result carried = carryRegisterRows(QDir(backupFolder(database().databaseName())).filePath(before));
        !carried)
        return carried.under(
            QStringLiteral(
                "نسخه پشتیبان «%1» بازگردانده شد، ولی ردیف‌های تازه‌تر دفتر المثنی به آن افزوده نشد؛ "
                "آن ردیف‌ها در نسخه پشتیبان «%2» مانده است.")
                .arg(name, before));
    return Result();
}

int backupPupilCount(const QString& backupPath)
{
    sqlite3* h = nullptr;
    int count = -1;
    if (sqlite3_open_v2(backupPath.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // The row the start-up steps seed (code 94, no name) is no pupil.
        if (sqlite3_prepare_v2(h,
                               "SELECT count(*) FROM Students WHERE NOT (StudentCode = 94 AND FirstName IS NULL AND "
                               "LastName IS NULL)",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return count;
}

QString damagedName(const QString& dbPath)
{
    const QFileInfo f(dbPath);
    return QStringLiteral("%1.damaged-%2.%3").arg(f.completeBaseName(), stampNow(), f.suffix());
}

Result restoreBackupToFile(const QString& dbPath, const QString& name, QString* keptAside, bool knownDamaged)
{
    if (!namePattern().match(name).hasMatch())
        return Result::failure(QStringLiteral("«%1» نام یک نسخه پشتیبان نیست.").arg(name));
    const QString path = QDir(backupFolder(dbPath)).filePath(name);
    if (!QFileInfo(path).isFile())
        return Result::failure(QStringLiteral("نسخه پشتیبان «%1» پیدا نشد.").arg(name));
    if (const QString check = backupProblem(path); !check.isEmpty())
        return Result::failure(QStringLiteral("نسخه پشتیبان «%1» سالم نیست و بازگردانده نشد.").arg(name), check);

    const FileCheck current = knownDamaged && QFileInfo::exists(dbPath) ? FileCheck{FileState::Damaged, Result()}
                                                                        : checkDatabaseFile(dbPath, true);
    if (current.state == FileState::Unusable)
        return current.why.under(
            QStringLiteral("نسخه پشتیبان «%1» بازگردانده نشد؛ پایگاه داده همان است که بود.").arg(name));
    if (current.state == FileState::Healthy) {
        if (const Result opened = openDatabase(dbPath); !opened)
            return opened;
        const Result restored = restoreBackup(name);
        closeDatabase();
        return restored;
    }
    // A damaged file is kept as it is, under a name of its own, and the
    // backup is copied beside it and then takes the file's name.
    const QString incoming = dbPath + QStringLiteral(".building");
    QFile::remove(incoming);
    if (!QFile::copy(path, incoming)) {
        QFile::remove(incoming);
        return notRestored(name, QStringLiteral("copy failed"), dbPath, QFileInfo(path).size());
    }
    QString aside;
    if (current.state == FileState::Damaged) {
        aside = QFileInfo(dbPath).absoluteDir().filePath(damagedName(dbPath));
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = QFileInfo(dbPath).absoluteDir().filePath(QFileInfo(damagedName(dbPath)).completeBaseName() +
                                                             QStringLiteral("_%1.abs").arg(n));
        if (!QFile::rename(dbPath, aside)) {
            QFile::remove(incoming);
            return Result::failure(
                QStringLiteral(
                    "پرونده آسیب‌دیده کنار گذاشته نشد، پس نسخه پشتیبان «%1» بازگردانده نشد؛ چیزی تغییر نکرد. اگر برنامه دیگری آن را باز کرده، ببندید.")
                    .arg(name));
        }
        // Its journal belongs to it and goes with it, so nothing rolls it into the restored file.
        QFile::rename(dbPath + QStringLiteral("-journal"), aside + QStringLiteral("-journal"));
    }
    if (!QFile::rename(incoming, dbPath)) {
        if (!aside.isEmpty())
            QFile::rename(aside, dbPath);
        QFile::remove(incoming);
        return notRestored(name, QStringLiteral("rename failed"), dbPath, 0);
    }
    if (keptAside)
        *keptAside = QFileInfo(aside).fileName();
    return Result();
}

QString sizeText(qint64 bytes)
{
    const QLocale fa(QLocale::Persian, QLocale::Iran);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 کیلوبایت").arg(fa.toString(qMax<qint64>(1, (bytes + 1023) / 1024)));
    return QStringLiteral("%1 مگابایت").arg(fa.toString(bytes / (1024.0 * 1024.0), 'f', 1));
}

}  // namespace db
