#pragma once
// Every file the program writes goes through here: the bytes go to a
// temporary file in the same folder, which replaces the target only once all
// of them are on the disk. A full disk, a folder that cannot be written or a
// kill part-way leaves the old file as it was.
#include "core/common/result.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <functional>

namespace savefile {

// "دیسک پر است؛ … مگابایت آزاد کنید …" for a disk that lacks `missingBytes`
// (0: an amount not known).
inline QString diskFullText(qint64 missingBytes)
{
    if (missingBytes <= 0)
        return QStringLiteral(
            "دیسک پر است؛ جایی روی دیسک آزاد کنید (پرونده‌های زائد را پاک کنید) و دوباره تلاش کنید.");
    const qint64 mb = qMax<qint64>(1, (missingBytes + 1024 * 1024 - 1) / (1024 * 1024));
    return QStringLiteral(
               "دیسک پر است؛ دست‌کم %1 مگابایت آزاد کنید (پرونده‌های زائد را پاک کنید) و دوباره تلاش کنید.")
        .arg(mb);
}

// The system's words for a full disk, on Linux and on Windows.
inline bool saysDiskFull(const QString& systemWords)
{
    return systemWords.contains(QLatin1String("No space left"), Qt::CaseInsensitive) ||
           systemWords.contains(QLatin1String("not enough space"), Qt::CaseInsensitive) ||
           systemWords.contains(QLatin1String("disk is full"), Qt::CaseInsensitive) ||
           systemWords.contains(QLatin1String("disk full"), Qt::CaseInsensitive);
}

// Bytes that `folder` lacks for `needBytes` more; 0 when they fit or the
// free space is not known.
inline qint64 missingSpace(const QString& folder, qint64 needBytes)
{
    const QStorageInfo disk(folder);
    if (!disk.isValid() || disk.bytesAvailable() < 0)
        return 0;
    return qMax<qint64>(0, needBytes - disk.bytesAvailable());
}

// Why writing `path` failed, in the user's words, with the system's own as
// detail; `needBytes`, when known, is what the write needed.
inline Result problem(const QString& path, const QString& systemWords, qint64 needBytes = 0)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo folder(QFileInfo(path).absolutePath());
    QString why;
    if (!folder.exists())
        why = QStringLiteral("پوشه «%1» وجود ندارد.").arg(QDir::toNativeSeparators(folder.filePath()));
    else if (!folder.isWritable())
        why = QStringLiteral("اجازه نوشتن در پوشه «%1» نیست؛ پوشه دیگری را انتخاب کنید.")
                  .arg(QDir::toNativeSeparators(folder.filePath()));
    else if (saysDiskFull(systemWords) || missingSpace(folder.filePath(), qMax<qint64>(needBytes, 1024 * 1024)) > 0)
        why = diskFullText(missingSpace(folder.filePath(), needBytes + 1024 * 1024));
    else
        why = QStringLiteral("اگر پرونده در برنامه دیگری باز است آن را ببندید و دوباره تلاش کنید.");
    return Result::failure(QStringLiteral("پرونده «%1» نوشته نشد و پرونده قبلی دست نخورده ماند. %2").arg(shown, why),
                           systemWords);
}

// Runs `write` on the temporary file and puts it in place of `path` when it
// returned true and every write reached the file. `write` may set `*detail`
// to add its own words to a failure.
inline Result write(const QString& path, const std::function<bool(QIODevice*, QString* detail)>& write)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return problem(path, f.errorString());
    QString detail;
    const bool wrote = write(&f, &detail);
    // Bytes still in the buffer go out here; a failure then would otherwise
    // pass commit() unnoticed and put a short file in place of the old one.
    const bool flushed = wrote && f.flush();
    if (!flushed || f.error() != QFileDevice::NoError) {
        const QString words = f.error() != QFileDevice::NoError ? f.errorString() : detail;
        const qint64 written = f.size();
        f.cancelWriting();
        return problem(path, words, written);
    }
    if (!f.commit())
        return problem(path, f.errorString(), f.size());
    return Result();
}

inline Result write(const QString& path, const QByteArray& bytes)
{
    return write(path, [&](QIODevice* d, QString*) { return d->write(bytes) == bytes.size(); });
}

}  // namespace savefile
