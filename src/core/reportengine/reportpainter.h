#pragma once
#include "core/reportengine/preparedreport.h"

class QPainter;

namespace report {

// The painter works in millimetres: set its transform so that one unit is
// one millimetre of the page before calling these.
void paintItem(QPainter* p, const ReportObject& item);
void paintPage(QPainter* p, const PreparedPage& page);

}  // namespace report
