#pragma once
#include "core/common/result.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// Copies of the database file taken before work that replaces or deletes
// stored data in bulk, in a "backups" folder beside the file.
namespace db {

inline constexpr int kBackupsKept = 20;

// What a backup was taken before; the key is part of the file name.
enum class BackupAction {
    ImportStudents,
    UpdateStudents,
    ImportScores,
    Photos,
    CatalogueDelete,
    Init,
    Restore,
    StudentDelete
};
QString backupActionKey(BackupAction a);
QString backupActionTitle(const QString& key);  // Persian; the key itself when unknown

struct BackupInfo {
    QString name;  // file name inside the folder
    QString path;
    QString when;    // solar date and time, "1405/09/24 10:15:30"
    QString action;  // Persian title
    qint64 size = 0;
    QDateTime made;
};

// The folder beside the database file at `dbPath`.
QString backupFolder(const QString& dbPath);

// Writes a consistent copy of the open database (SQLite's online backup)
// under a temporary name in the folder, then gives it its final name, and
// keeps the newest kBackupsKept. Must run outside a transaction. Fails with
// a Persian message when the copy cannot be written; nothing else changes.
Result makeBackup(BackupAction action, QString* name = nullptr);

// Backups of the folder beside `dbPath`, newest first.
QVector<BackupInfo> listBackups(const QString& dbPath);

// Puts the content of backup `name` into the open database, after taking
// a backup of the current state. Nothing changes on failure.
Result restoreBackup(const QString& name);

// The number of pupils a backup holds, read from the backup itself; -1 when
// it cannot be read.
int backupPupilCount(const QString& backupPath);

// Puts backup `name` in place of the database file at `dbPath` without
// opening that file as the program's database first, so it works when the
// file is damaged, empty or not a database. A healthy file gets what
// restoreBackup() does; any other is first kept aside under the name
// damagedName() (never deleted; its name lands in *keptAside) and the
// backup is copied into its place. The program's connection must be closed.
// `knownDamaged`: a check of the caller's own (the full one) found damage
// that the quick one may miss; the file is kept aside without looking again.
Result restoreBackupToFile(const QString& dbPath, const QString& name, QString* keptAside = nullptr,
                           bool knownDamaged = false);

// "Sarvinak.damaged-1405-09-24_10-15-30.abs" beside "Sarvinak.abs".
QString damagedName(const QString& dbPath);

// "۱۲٫۳ مگابایت" and the like.
QString sizeText(qint64 bytes);

}  // namespace db
