#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Photos of pupils: studentphoto of Students holds the unchanged bytes of an
// image file.

// The photo of the first pupil whose code, as text, is `studentCode`; empty
// when there is none.
QByteArray loadPhoto(const QString& studentCode);

// Outcome of storing one photo.
struct PhotoStoreResult {
    int rows = 0;   // pupils given the photo; 0 when no saved pupil has the code
    QString error;  // Persian message with the engine's words; empty on success
};
// Stores `bytes` as the photo of every pupil whose code, as text, equals
// `studentCode` (Persian digits and surrounding blanks allowed).
PhotoStoreResult storePhoto(const QString& studentCode, const QByteArray& bytes);

// Appends the names (no path) of the files of `folder` that end in ".jpg",
// without regard to case, skipping sub-folders, sorted by name without
// regard to case so every run sees the same order.
void listjpgfiles(const QString& folder, QStringList& names);

// The pupil code a photo file name stands for: the part before its first
// dot; empty when that part is blank.
QString photoCodeOfFile(const QString& name);

struct PhotoImportResult {
    bool ok = false;
    bool cancelled = false;
    QString error;        // Persian message; the database is as before
    int listed = 0;       // ".jpg" files in the folder
    int stored = 0;       // pupils given a photo
    int unmatched = 0;    // listed files that belong to no pupil
    int unreadable = 0;   // matching files that could not be read
    QStringList skipped;  // matching files left out, each "name: why"
    QString summary() const;
};

// Called with (done, total) while the pupils are walked; returning false
// cancels the import and leaves the database as it was.
using PhotoProgress = std::function<bool(int done, int total)>;

// Larger photo files are left out, so the database stays small.
inline constexpr qint64 kMaxPhotoBytes = 5 * 1024 * 1024;

// Gives every pupil whose code, as text, equals the name of a ".jpg" file of
// `folder` (the part before the first dot) that file's bytes as its photo,
// when those bytes are a picture of a kind the program knows and the file is
// no larger than kMaxPhotoBytes (others are listed in `skipped`);
// when several files match, the last listed readable one wins. Unreadable
// files are passed over. All in one transaction.
PhotoImportResult importPhotoFolder(const QString& folder, const PhotoProgress& progress = PhotoProgress());
