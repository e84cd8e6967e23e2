#pragma once
#include <QDate>
#include <QString>

namespace appcore {

// A date of the Gregorian calendar as "yyyy/mm/dd" of the solar (Jalali) calendar.
QString solarDateText(const QDate& gregorianDate);

}  // namespace appcore
