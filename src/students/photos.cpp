/*
 * Reads and writes pupils' photos as raw bytes in Students.studentphoto and imports a folder of
 * .jpg files in bulk. Codes are compared as text on both sides of each query; the single-photo
 * calls first pass typed codes through codeText. importPhotoFolder lists files with listjpgfiles,
 * maps each to a code with photoCodeOfFile, reads every pupil, makes a backup, then updates pupils
 * by rowid inside one transaction. The counts summary() reports are filled only after that
 * transaction commits.
 */
#include "students/photos.h"

#include "db/backup.h"
#include "db/database.h"
#include "db/schema.h"

#include "students/imagekind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <vector>

namespace {

// Trims the typed code and turns its digits Latin, so it can equal the text form of the stored
// code.
QString codeText(const QString& typed) { return db::latinDigits(typed.trimmed()); }

// Whole content of a file; false when it cannot be opened or read to the end.
bool readWholeFile(const QString& path, QByteArray* bytes)
{
    // The file is read in one piece; photos above kMaxPhotoBytes never reach this call from the
    // import.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *bytes = f.readAll();
    // readAll alone does not tell a short read from a whole one; checking error() afterwards makes
    // a failed read return false rather than partial bytes.
    return f.error() == QFileDevice::NoError;
}

}  // namespace

// CAST lets a numeric StudentCode match its decimal text, and ORDER BY rowid picks the earliest of
// pupils sharing a code. A failed query and a missing pupil both give an empty array, the same as
// a pupil without a photo.
QByteArray loadPhoto(const QString& studentCode)
{
    QSqlQuery q(db::database());
    q.prepare(
        QStringLiteral("SELECT studentphoto FROM Students WHERE CAST(StudentCode AS TEXT) = ? ORDER BY rowid LIMIT 1"));
    q.addBindValue(codeText(studentCode));
    if (!q.exec() || !q.next())
        return QByteArray();
    return q.value(0).toByteArray();
}

// Every row with the code is updated; rows is what the engine reports as affected, so 0 means no
// pupil had the code, and error is set only when the statement failed.
PhotoStoreResult storePhoto(const QString& studentCode, const QByteArray& bytes)
{
    PhotoStoreResult r;
    QSqlQuery q(db::database());
    q.prepare(QStringLiteral("UPDATE Students SET studentphoto = ? WHERE CAST(StudentCode AS TEXT) = ?"));
    q.addBindValue(bytes);
    q.addBindValue(codeText(studentCode));
    if (!q.exec()) {
        r.error = QStringLiteral("عکس ذخیره نشد.\n") + db::describeError(q.lastError());
        return r;
    }
    r.rows = q.numRowsAffected();
    return r;
}

// Names are appended to whatever names already holds.
void listjpgfiles(const QString& folder, QStringList& names)
{
    QDir dir(folder);
    // Without QDir::System: no FIFOs or devices, which could block a read.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    // Only the .jpg ending qualifies, so .jpeg files are not listed.
    for (const QString& n : entries)
        if (n.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            names << n;
}

// For example 123.jpg and 123.old.jpg both give 123, while .jpg gives an empty code. Blanks around
// a non-blank part are kept, so " 123.jpg" gives " 123", which does not equal the text of code
// 123.
QString photoCodeOfFile(const QString& name)
{
    const QString code = name.section(QLatin1Char('.'), 0, 0);
    return code.trimmed().isEmpty() ? QString() : code;
}

// For example 30 skipped files add the count 30, the first 20 entries in skipped's order and a
// closing ellipsis; the unreadable line appears only when that count is above zero.
QString PhotoImportResult::summary() const
{
    QString s = QStringLiteral("عکس %1 دانش آموز ذخیره شد.\n%2 پرونده با کد هیچ دانش آموزی جور نبود.")
                    .arg(stored)
                    .arg(unmatched);
    if (unreadable > 0)
        s += QStringLiteral("\n%1 پرونده خوانده نشد.").arg(unreadable);
    if (!skipped.isEmpty()) {
        constexpr int kNamed = 20;
        s += QStringLiteral("\n%1 پرونده کنار گذاشته شد:\n").arg(skipped.size()) +
             skipped.mid(0, kNamed).join(QLatin1Char('\n'));
        if (skipped.size() > kNamed)
            s += QStringLiteral("\n…");
    }
    return s;
}

PhotoImportResult importPhotoFolder(const QString& folder, const PhotoProgress& progress)
{
    PhotoImportResult r;
    const QDir dir(folder);
    // An empty folder string is refused before QDir, which would take it as the current directory.
    if (folder.isEmpty() || !dir.exists() || !dir.isReadable()) {
        r.error = QStringLiteral("پوشه «%1» پیدا نشد یا خواندنی نیست.").arg(folder);
        return r;
    }
    QStringList names;
    listjpgfiles(folder, names);
    // listed counts every .jpg file, including those whose code is blank.
    r.listed = names.size();
    // Files of each code in listed order; files with a blank code go into no list and later count
    // as unmatched.
    QHash<QString, QStringList> byCode;
    for (const QString& n : names) {
        const QString code = photoCodeOfFile(n);
        if (!code.isEmpty())
            byCode[code] << n;
    }

    const QString failed =
        QStringLiteral("وارد کردن عکس‌ها انجام نشد؛ هیچ عکسی ذخیره نشد.\n");
    // All pupils are read up front as (rowid, code text); the rowid then names each update
    // exactly, even when several pupils share a code.
    std::vector<std::pair<qint64, QString>> pupils;
    {
        QSqlQuery q(db::database());
        if (!q.exec(QStringLiteral("SELECT rowid, CAST(StudentCode AS TEXT) FROM Students ORDER BY rowid"))) {
            r.error = failed + db::describeError(q.lastError());
            return r;
        }
        while (q.next())
            pupils.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
    }

    // Photos are replaced in bulk: a copy first, and no copy means no change.
    if (!byCode.isEmpty() && !db::makeBackup(db::BackupAction::Photos, &r.error))
        return r;
    // The backup, when one is made, is taken before this transaction starts.
    db::Transaction tr;
    if (!tr.ok()) {
        r.error = failed + db::describeError(db::database().lastError());
        return r;
    }
    QSqlQuery up(db::database());
    up.prepare(QStringLiteral("UPDATE Students SET studentphoto = ? WHERE rowid = ?"));
    QSet<QString> usedCodes;
    QSet<QString> unreadable;
    QMap<QString, QString> skipped;          // name -> why
    QHash<QString, QByteArray> photoOfCode;  // read once for pupils sharing a code
    const int total = int(pupils.size());
    // Pupils are walked in rowid order, so pupils sharing a code each get the same photo in turn.
    for (int i = 0; i < total; ++i) {
        // progress is asked before each pupil with the number already walked, and once more after
        // the loop with (total, total); a false answer at any point returns before commit, with
        // stored reset to 0.
        if (progress && !progress(i, total)) {
            r.cancelled = true;
            r.stored = 0;
            return r;
        }
        const QString& code = pupils[i].second;
        const auto files = byCode.constFind(code);
        // Pupils with an empty code text, or with no file of their code, are passed over.
        if (code.isEmpty() || files == byCode.constEnd())
            continue;
        // A code counts as used as soon as files exist for it, even if none of them proves usable,
        // so such files are never counted as unmatched.
        usedCodes.insert(code);
        // The search runs only until some file of the code is accepted, and a later pupil with the
        // same code reuses those bytes. When no file was accepted the search repeats for that
        // pupil; skipped and unreadable keep each file name once.
        if (!photoOfCode.contains(code)) {
            // Each match replaces the one before, so the last readable file wins.
            for (auto n = files->crbegin(); n != files->crend(); ++n) {
                // Size first: a huge file is never read into memory.
                if (QFileInfo(dir.filePath(*n)).size() > kMaxPhotoBytes) {
                    // With the 5 MiB limit the reason names 5 megabytes.
                    skipped.insert(
                        *n,
                        QStringLiteral("بزرگ‌تر از %1 مگابایت").arg(kMaxPhotoBytes / (1024 * 1024)));
                    continue;
                }
                QByteArray bytes;
                if (!readWholeFile(dir.filePath(*n), &bytes)) {
                    unreadable.insert(*n);
                    continue;
                }
                // The .jpg ending alone does not decide: only bytes findimageformat recognises are
                // stored.
                if (findimageformat(bytes) == ImageKind::None) {
                    skipped.insert(*n, QStringLiteral("تصویر نیست یا نوع آن شناخته نشد"));
                    continue;
                }
                photoOfCode.insert(code, bytes);
                break;
            }
            // No acceptable file for this code leaves the pupil's photo unchanged.
            if (!photoOfCode.contains(code))
                continue;
        }
        // The same bytes are bound for every pupil of the code, keyed by that pupil's rowid.
        up.addBindValue(photoOfCode.value(code));
        up.addBindValue(pupils[i].first);
        // Any failed update ends the import before commit, with stored reset to 0.
        if (!up.exec()) {
            r.error = failed + db::describeError(up.lastError());
            r.stored = 0;
            return r;
        }
        ++r.stored;
    }
    if (progress && !progress(total, total)) {
        r.cancelled = true;
        r.stored = 0;
        return r;
    }
    QString err;
    // A failed commit also reports stored as 0, matching the header's promise that the database is
    // as before.
    if (!tr.commit(&err)) {
        r.error = failed + err;
        r.stored = 0;
        return r;
    }
    // For example files 12.jpg, 12.b.jpg, 99.jpg and .jpg with only pupil 12 present give
    // unmatched 2: 99.jpg and the blank-coded .jpg.
    for (const QString& n : names)
        if (!usedCodes.contains(photoCodeOfFile(n)))
            ++r.unmatched;
    r.unreadable = unreadable.size();
    // skipped is a QMap, so its entries come out sorted by file name.
    for (auto it = skipped.cbegin(); it != skipped.cend(); ++it)
        r.skipped << it.key() + QStringLiteral(": ") + it.value();
    r.ok = true;
    return r;
}
