#pragma once
#include <QByteArray>
#include <QColor>

// Small pictures of every kind a photo may be, made on the spot: 2 x 1
// pixels, the left one red, the right one blue.
inline const QColor kTopLeft = Qt::red;
QByteArray sampleImage(const char* format);  // "bmp", "jpeg", "png", "gif", "ico", "tiff"
// A placeable metafile header, enough to be recognised.
QByteArray sampleMetafile();
