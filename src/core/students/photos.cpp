#include "core/students/photos.h"

#include "core/db/backup.h"
#include "core/db/database.h"
#include "core/db/schema.h"

#include "core/students/imagekind.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace students {

namespace {

QString codeText(const QString& typed) { return db::latinDigits(typed.trimmed()); }

// Decodes `bytes` (of `kind`, which a decoder here reads) at card size into
// *image, turned upright and on white. The header's picture size is checked
// before any pixel is decoded; the outcome is set on failure.
bool decodeForCard(const QByteArray& bytes, ImageKind kind, QImage* image, PhotoFile* p)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, readerFormat(kind));
    reader.setAutoDetectImageFormat(false);
    // Bytes as they are carry the camera's orientation mark; a scaled JPEG has none.
    reader.setAutoTransform(true);
    const auto tooMany = [](const QSize& s) { return qint64(s.width()) * s.height() > kMaxPhotoPixels; };
    // From the header bytes first, so no decoder sees a bomb's header.
    p->declared = declaredImageSize(kind, bytes);
    if (p->declared.isValid() && tooMany(p->declared)) {
        p->outcome = PhotoFile::TooManyPixels;
        return false;
    }
    const QSize size = reader.size();
    if (size.isValid()) {
        p->declared = size;
        if (tooMany(size)) {
            p->outcome = PhotoFile::TooManyPixels;
            return false;
        }
    }
    p->detail = imageDamage(kind, bytes);
    if (!p->detail.isEmpty()) {
        p->outcome = PhotoFile::Broken;
        return false;
    }
    if (size.isValid()) {
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // The scaled size applies before turning; the box is upright.
        const QSize upright = turned ? size.transposed() : size;
        QSize target = cardPhotoSize(upright);
        if (turned)
            target.transpose();
        // JPEG decodes straight at a fraction of the size: a 12-megapixel
        // photo never takes its full size in memory.
        reader.setScaledSize(target);
    }
    *image = reader.read();
    if (image->isNull()) {
        p->detail = QStringLiteral("خراب است و باز نشد (%1)").arg(reader.errorString());
        p->outcome = PhotoFile::Broken;
        return false;
    }
    if (!size.isValid()) {
        // No size in the header: the decoder's own memory limit held.
        p->declared = image->size();
        if (tooMany(image->size())) {
            *image = QImage();
            p->outcome = PhotoFile::TooManyPixels;
            return false;
        }
        const QSize target = cardPhotoSize(image->size());
        if (target != image->size())
            *image = image->scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image->hasAlphaChannel()) {
        // JPEG has no transparency: white paper shows through, as on the card.
        QImage flat(image->size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, *image);
        *image = flat;
    }
    return true;
}

}  // namespace

QSize cardPhotoSize(const QSize& original)
{
    const qint64 w = original.width(), h = original.height();
    if (w <= kCardPhotoWidth || h <= kCardPhotoHeight)
        return original;
    // In whole numbers, rounded up: the side that needs the larger scale
    // gets the box's size exactly.
    if (kCardPhotoWidth * h > kCardPhotoHeight * w)
        return QSize(kCardPhotoWidth, int((h * kCardPhotoWidth + w - 1) / w));
    return QSize(int((w * kCardPhotoHeight + h - 1) / h), kCardPhotoHeight);
}

QString PhotoFile::why() const
{
    switch (outcome) {
    case Kept:
    case Scaled:
        break;
    case TooLarge:
        return QStringLiteral("بزرگ‌تر از %1 مگابایت").arg(kMaxPhotoBytes / (1024 * 1024));
    case TooManyPixels:
        return QStringLiteral(
                   "تصویر %1 × %2 نقطه است؛ بیش از %3 مگاپیکسل پذیرفته نمی‌شود")
            .arg(declared.width())
            .arg(declared.height())
            .arg(kMaxPhotoPixels / (1000 * 1000));
    case NotPicture:
        return QStringLiteral("تصویر نیست یا نوع آن شناخته نشد");
    case Broken:
        return detail;
    case NotScaled:
        return QStringLiteral("بزرگ‌تر از %1 مگابایت است و کوچک نشد (%2)")
            .arg(kMaxPhotoBytes / (1024 * 1024))
            .arg(detail);
    case Unreadable:
        return QStringLiteral("خوانده نشد (%1)").arg(detail);
    }
    return QString();
}

PhotoFile readPhotoFile(const QString& path, LargePhoto large)
{
    PhotoFile p;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        p.detail = f.errorString();
        return p;
    }
    // Size first: a huge file is never read into memory.
    const qint64 limit = large == LargePhoto::Skip ? kMaxPhotoBytes : kMaxScaledPhotoBytes;
    if (f.size() > limit) {
        p.outcome = PhotoFile::TooLarge;
        return p;
    }
    // Every kind's mark sits in the first 44 bytes.
    const QByteArray head = f.peek(64);
    if (f.error() != QFileDevice::NoError) {
        p.detail = f.errorString();
        return p;
    }
    const ImageKind kind = findimageformat(head);
    if (kind == ImageKind::None) {
        p.outcome = PhotoFile::NotPicture;
        return p;
    }
    // One byte more than allowed tells a file that grew since.
    const QByteArray bytes = f.read(limit + 1);
    if (f.error() != QFileDevice::NoError) {
        p.detail = f.errorString();
        return p;
    }
    if (bytes.size() > limit) {
        p.outcome = PhotoFile::TooLarge;
        return p;
    }
    const bool asItIs = bytes.size() <= kMaxPhotoBytes;
    const QByteArray format = readerFormat(kind);
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format)) {
        // Nothing here decodes it (metafiles): kept as the file has it, for
        // whatever shows it; it cannot be scaled.
        if (asItIs) {
            p.bytes = bytes;
            p.outcome = PhotoFile::Kept;
        } else {
            p.detail = imageKindWord(kind);
            p.outcome = PhotoFile::NotScaled;
        }
        return p;
    }
    QImage card;
    if (!decodeForCard(bytes, kind, &card, &p))
        return p;
    if (asItIs) {
        p.bytes = bytes;
        p.outcome = PhotoFile::Kept;
        return p;
    }
    QBuffer buffer(&p.bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kCardPhotoQuality);
    if (!writer.write(card)) {
        p.bytes.clear();
        p.detail = writer.errorString();
        p.outcome = PhotoFile::NotScaled;
        return p;
    }
    p.outcome = PhotoFile::Scaled;
    return p;
}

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

PhotoStoreResult storePhoto(const QString& studentCode, const QByteArray& bytes)
{
    PhotoStoreResult r;
    // Asked before the statement is prepared: a write held for the file's
    // check waits here, where progress may be shown, not inside the engine.
    if (const Result allowed = db::mayWrite(); !allowed) {
        r.result = allowed;
        return r;
    }
    QSqlQuery q(db::database());
    q.prepare(QStringLiteral("UPDATE Students SET studentphoto = ? WHERE CAST(StudentCode AS TEXT) = ?"));
    q.addBindValue(bytes);
    q.addBindValue(codeText(studentCode));
    if (!q.exec()) {
        r.result = Result::failure(QStringLiteral("عکس ذخیره نشد."), db::describeError(q.lastError()));
        return r;
    }
    r.rows = q.numRowsAffected();
    return r;
}

void listjpgfiles(const QString& folder, QStringList& names)
{
    QDir dir(folder);
    // Without QDir::System: no FIFOs or devices, which could block a read.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& n : entries)
        if (n.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            names << n;
}

QString photoCodeOfFile(const QString& name)
{
    const QString code = name.section(QLatin1Char('.'), 0, 0);
    return code.trimmed().isEmpty() ? QString() : db::latinDigits(code);
}

QString PhotoImportResult::summary(int named) const
{
    QString s = QStringLiteral("عکس %1 دانش آموز ذخیره شد.\n%2 پرونده با کد هیچ دانش آموزی جور نبود.")
                    .arg(stored)
                    .arg(unmatched);
    if (scaled > 0)
        s += QStringLiteral("\n%1 عکس بزرگ به اندازه عکس کارنامه کوچک شد.").arg(scaled);
    if (unreadable > 0)
        s += QStringLiteral("\n%1 پرونده خوانده نشد.").arg(unreadable);
    if (!skipped.isEmpty()) {
        const int shown = named < 0 ? int(skipped.size()) : std::min(named, int(skipped.size()));
        s += QStringLiteral("\n%1 پرونده کنار گذاشته شد:").arg(skipped.size());
        // A right-to-left mark keeps each line right to left although it
        // starts with a file name; a left-to-right mark after it keeps the
        // name's digits before its letters ("2.jpg", not "jpg.2").
        for (int i = 0; i < shown; ++i)
            s += QStringLiteral("\n\u200F\u200E") + skipped.at(i);
        if (skipped.size() > shown)
            s += QStringLiteral("\n… و %1 پرونده دیگر").arg(skipped.size() - shown);
    }
    return s;
}

PhotoImportResult importPhotoFolder(const QString& folder, LargePhoto large, const PhotoProgress& progress)
{
    PhotoImportResult r;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists() || !dir.isReadable()) {
        r.result = Result::failure(QStringLiteral("پوشه «%1» پیدا نشد یا خواندنی نیست.").arg(folder));
        return r;
    }
    QStringList names;
    listjpgfiles(folder, names);
    r.listed = names.size();
    QHash<QString, QStringList> byCode;
    for (const QString& n : names) {
        const QString code = photoCodeOfFile(n);
        if (!code.isEmpty())
            byCode[code] << n;
    }

    const QString failed =
        QStringLiteral("وارد کردن عکس‌ها انجام نشد؛ هیچ عکسی ذخیره نشد.");
    std::vector<std::pair<qint64, QString>> pupils;
    {
        QSqlQuery q(db::database());
        if (!q.exec(QStringLiteral("SELECT rowid, CAST(StudentCode AS TEXT) FROM Students ORDER BY rowid"))) {
            r.result = Result::failure(failed, db::describeError(q.lastError()));
            return r;
        }
        while (q.next())
            pupils.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
    }

    // Photos are replaced in bulk: a copy first, and no copy means no change.
    if (!byCode.isEmpty())
        if (const Result kept = db::makeBackup(db::BackupAction::Photos); !kept) {
            r.result = kept;
            return r;
        }
    db::Transaction tr;
    if (!tr.ok()) {
        r.result = Result::failure(failed, db::describeError(db::database().lastError()));
        return r;
    }
    QSqlQuery up(db::database());
    up.prepare(QStringLiteral("UPDATE Students SET studentphoto = ? WHERE rowid = ?"));
    QSet<QString> usedCodes;
    QSet<QString> unreadable;
    QMap<QString, QString> skipped;          // name -> why
    QHash<QString, QByteArray> photoOfCode;  // read once for pupils sharing a code
    const int total = int(pupils.size());
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i, total)) {
            r.result = Result::stopped();
            r.stored = 0;
            return r;
        }
        const QString& code = pupils[i].second;
        const auto files = byCode.constFind(code);
        if (code.isEmpty() || files == byCode.constEnd())
            continue;
        usedCodes.insert(code);
        if (!photoOfCode.contains(code)) {
            // Each match replaces the one before, so the last stored file wins.
            for (auto n = files->crbegin(); n != files->crend(); ++n) {
                const PhotoFile p = readPhotoFile(dir.filePath(*n), large);
                if (p.outcome == PhotoFile::Unreadable)
                    unreadable.insert(*n);
                if (!p.stored())
                    skipped.insert(*n, p.why());
                if (!p.stored())
                    continue;
                if (p.outcome == PhotoFile::Scaled)
                    ++r.scaled;
                photoOfCode.insert(code, p.bytes);
                break;
            }
            if (!photoOfCode.contains(code))
                continue;
        }
        up.addBindValue(photoOfCode.value(code));
        up.addBindValue(pupils[i].first);
        if (!up.exec()) {
            r.result = Result::failure(failed, db::describeError(up.lastError()));
            r.stored = 0;
            return r;
        }
        ++r.stored;
    }
    if (progress && !progress(total, total)) {
        r.result = Result::stopped();
        r.stored = 0;
        return r;
    }
    if (const Result saved = tr.commit(); !saved) {
        r.result = saved.under(failed);
        r.stored = 0;
        return r;
    }
    for (const QString& n : names)
        if (!usedCodes.contains(photoCodeOfFile(n)))
            ++r.unmatched;
    r.unreadable = unreadable.size();
    for (auto it = skipped.cbegin(); it != skipped.cend(); ++it)
        r.skipped << it.key() + QStringLiteral(": ") + it.value();
    return r;
}

}  // namespace students
