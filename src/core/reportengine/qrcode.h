#pragma once
#include "core/reportengine/reporttemplate.h"

#include <QVector>

namespace report {

// The dark and light modules of one QR symbol, row by row.
struct QrSymbol {
    int size = 0;  // modules per side
    QVector<bool> dark;
    bool isDark(int x, int y) const { return dark.at(y * size + x); }
};

// Encodes `text` (byte mode where needed, case kept) at the given level;
// a failure when the text does not fit any symbol.
Result encodeQr(const QString& text, QrLevel level, QrSymbol* out);

}  // namespace report
