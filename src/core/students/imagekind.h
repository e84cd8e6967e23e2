#pragma once
#include "core/common/result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace students {

// Kinds of picture a photo blob may hold, told apart by their first bytes.
enum class ImageKind { None, Tiff, Bitmap, Jpeg, Png, Metafile, Gif, Icon };

// Recognises the kind from the start of a buffer; buffers shorter than 44
// bytes are never recognised.
ImageKind findimageformat(const void* buffer, qint64 length);
inline ImageKind findimageformat(const QByteArray& data) { return findimageformat(data.constData(), data.size()); }

// Qt image plug-in key of a kind; empty for metafiles, which Qt cannot read.
QByteArray readerFormat(ImageKind kind);

// One lower-case word per kind: tiff, bmp, jpeg, png, metafile, gif, icon, none.
QString imageKindWord(ImageKind kind);

// Whether a JPEG or PNG holds its whole picture: its segments or chunks,
// walked by their lengths, follow one another up to the end mark (bytes
// after it are allowed, as cameras append their own). Empty when whole or
// for other kinds (their decoders fail on missing data); otherwise why not,
// in Persian. Decoders fill a cut-off picture with grey and only warn, so
// this is what tells a truncated or garbled file.
QString imageDamage(ImageKind kind, const QByteArray& data);

// The picture size a JPEG, PNG, GIF (its screen) or BMP header declares,
// read from the header bytes alone; invalid when not found or for other kinds.
// Decoders allocate what the header says, so this is checked before them.
QSize declaredImageSize(ImageKind kind, const QByteArray& data);

// Message for a blob whose kind is not recognised.
inline constexpr const char* kInvalidImage = "Invalid image";

// Decodes a photo blob as the kind its first bytes name. An empty blob gives
// a null picture and success. A failure says "Invalid image" for an
// unrecognised blob, a Persian sentence when the kind is known but cannot be
// decoded here (with the decoder's words as detail).
Result loadimagefromblob(const QByteArray& blob, QImage* picture);

}  // namespace students
