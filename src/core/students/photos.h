#pragma once
#include "core/common/result.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace students {

// Photos of pupils: studentphoto of Students holds the unchanged bytes of an
// image file.

// The photo of the first pupil whose code, as text, is `studentCode`; empty
// when there is none.
QByteArray loadPhoto(const QString& studentCode);

// Outcome of storing one photo.
struct PhotoStoreResult {
    int rows = 0;  // pupils given the photo; 0 when no saved pupil has the code
    Result result;
};
// Stores `bytes` as the photo of every pupil whose code, as text, equals
// `studentCode` (Persian digits and surrounding blanks allowed).
PhotoStoreResult storePhoto(const QString& studentCode, const QByteArray& bytes);

// Appends the names (no path) of the files of `folder` that end in ".jpg",
// without regard to case, skipping sub-folders, sorted by name without
// regard to case so every run sees the same order.
void listjpgfiles(const QString& folder, QStringList& names);

// The pupil code a photo file name stands for: the part before its first
// dot, Persian and Arabic-Indic digits as Latin ones; empty when that part
// is blank.
QString photoCodeOfFile(const QString& name);

// Larger photo files are not stored as they are, so the database stays small.
inline constexpr qint64 kMaxPhotoBytes = 5 * 1024 * 1024;
// Larger files are not even scaled: no camera photo comes near it.
inline constexpr qint64 kMaxScaledPhotoBytes = 64 * 1024 * 1024;
// Pictures that say they are larger are refused from their header alone: a
// few bytes can declare a picture that would fill the memory.
inline constexpr qint64 kMaxPhotoPixels = 40 * 1000 * 1000;
// The photo box of the printed card (19 x 22 mm) at 300 dpi, and a JPEG
// quality that keeps a face clear at that size.
inline constexpr int kCardPhotoWidth = 225;
inline constexpr int kCardPhotoHeight = 260;
inline constexpr int kCardPhotoQuality = 85;

// What becomes of a photo over kMaxPhotoBytes.
enum class LargePhoto { Skip, Scale };

// One picture file read for storing as a photo.
struct PhotoFile {
    enum Outcome { Kept, Scaled, TooLarge, TooManyPixels, NotPicture, Broken, NotScaled, Unreadable };
    Outcome outcome = Unreadable;
    QByteArray bytes;  // what to store: the file's bytes, or the card-size JPEG
    QString detail;    // what went wrong: the reader's own words, or (Broken) why the picture is damaged, in Persian
    QSize declared;    // the picture's size as its header says, when known
    bool stored() const { return outcome == Kept || outcome == Scaled; }
    // Why the file is left out, in Persian; empty when it is stored.
    QString why() const;
};

// Reads `path` as a photo. The file size is looked at before anything is
// read and the kind from the first bytes; a file of no known picture kind is
// left out. Then the picture size from its header (over kMaxPhotoPixels: left
// out before any pixel is decoded), the structure (a cut-off or garbled JPEG
// or PNG is left out) and a full decode at card size. Files up to
// kMaxPhotoBytes are kept unchanged; larger ones are left out or, with
// LargePhoto::Scale and up to kMaxScaledPhotoBytes, stored as the decoded
// picture turned upright at cardPhotoSize(). Kinds no decoder here reads
// (metafiles) are kept unchanged when small and left out when large.
PhotoFile readPhotoFile(const QString& path, LargePhoto large);

// The smallest picture that still covers the card's photo box at print
// resolution in both directions, as a JPEG; never enlarged.
QSize cardPhotoSize(const QSize& original);

struct PhotoImportResult {
    Result result;  // on failure the database is as before; stopped when the user cancelled
    bool ok() const { return result.ok(); }
    int listed = 0;       // ".jpg" files in the folder
    int stored = 0;       // pupils given a photo
    int scaled = 0;       // stored files that were scaled to the card size
    int unmatched = 0;    // listed files that belong to no pupil
    int unreadable = 0;   // matching files that could not be read
    QStringList skipped;  // matching files left out (unreadable ones too), each "name: why"
    // In Persian: what was stored, and the files left out with their
    // reasons, the first `named` of them (all when negative).
    QString summary(int named = 20) const;
};

// Called with (done, total) while the pupils are walked; returning false
// cancels the import and leaves the database as it was.
using PhotoProgress = std::function<bool(int done, int total)>;

// Gives every pupil whose code, as text, equals the name of a ".jpg" file of
// `folder` (the part before the first dot) that file's photo as read by
// readPhotoFile() (files left out are listed in `skipped`); when several
// files match, the last listed one that is stored wins. All in one
// transaction.
PhotoImportResult importPhotoFolder(const QString& folder, LargePhoto large = LargePhoto::Scale,
                                    const PhotoProgress& progress = PhotoProgress());

}  // namespace students
