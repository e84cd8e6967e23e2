#pragma once
#include "core/reportengine/preparedreport.h"

#include <QColor>
#include <QLineF>

class QPainter;

namespace report {

// The painter works in millimetres: set its transform so that one unit is
// one millimetre of the page before calling these.
void paintItem(QPainter* p, const ReportObject& item);
void paintPage(QPainter* p, const PreparedPage& page);

// One stroke of the page's frames (mm; width in px).
struct FrameLine {
    QLineF line;
    QRgb color = 0;
    double width = 0;
};
// The frames of every item as paintPage strokes them: each line once, lines
// of neighbouring boxes that lie within 0.15 mm of each other as one,
// grouped by colour and width.
QVector<FrameLine> frameLines(const PreparedPage& page);

}  // namespace report
