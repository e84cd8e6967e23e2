#pragma once
#include "core/common/result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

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

// Message for a blob whose kind is not recognised.
inline constexpr const char* kInvalidImage = "Invalid image";

// Decodes a photo blob as the kind its first bytes name. An empty blob gives
// a null picture and success. A failure says "Invalid image" for an
// unrecognised blob, a Persian sentence when the kind is known but cannot be
// decoded here (with the decoder's words as detail).
Result loadimagefromblob(const QByteArray& blob, QImage* picture);
