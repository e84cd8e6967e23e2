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

// Why writing `path` failed, in the user's words, with the system's own as detail.
inline Result problem(const QString& path, const QString& systemWords)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo folder(QFileInfo(path).absolutePath());
    QString why;
    if (!folder.exists())
        why = QStringLiteral("پوشه «%1» وجود ندارد.").arg(QDir::toNativeSeparators(folder.filePath()));
    else if (!folder.isWritable())
        why = QStringLiteral("اجازه نوشتن در پوشه «%1» نیست؛ پوشه دیگری را انتخاب کنید.")
                  .arg(QDir::toNativeSeparators(folder.filePath()));
    else if (QStorageInfo(folder.filePath()).bytesAvailable() < 1024 * 1024)
        why = QStringLiteral("دیسک پر است؛ جایی روی دیسک باز کنید و دوباره تلاش کنید.");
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
        f.cancelWriting();
        return problem(path, words);
    }
    if (!f.commit())
        return problem(path, f.errorString());
    return Result();
}

inline Result write(const QString& path, const QByteArray& bytes)
{
    return write(path, [&](QIODevice* d, QString*) { return d->write(bytes) == bytes.size(); });
}

}  // namespace savefile
