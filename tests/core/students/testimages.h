#pragma once
#include <QByteArray>
#include <QColor>

// Small pictures of every kind a photo may be, made on the spot: 2 x 1
// pixels, the left one red, the right one blue.
inline const QColor kTopLeft = Qt::red;
QByteArray sampleImage(const char* format);  // "bmp", "jpeg", "png", "gif", "ico", "tiff"
// Whether this Qt has the plug-in that sampleImage needs for `format` (the
// Windows build has no TIFF); when not, says on stderr that its cases are skipped.
bool canMakeSample(const char* format);
// A placeable metafile header, enough to be recognised.
QByteArray sampleMetafile();
