/*
 * Converts a Gregorian date to the Jalali calendar with QCalendar and formats the parts as
 * zero-padded text.
 */
#include "core/appcore/solardate.h"

#include <QCalendar>

namespace appcore {

QString solarDateText(const QDate& gregorianDate)
{
    const QCalendar jalali(QCalendar::System::Jalali);
    const QCalendar::YearMonthDay p = jalali.partsFromDate(gregorianDate);
    // With padding, year 1402, month 1, day 5 gives "1402/01/05".
    return QStringLiteral("%1/%2/%3")
        .arg(p.year, 4, 10, QLatin1Char('0'))
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.day, 2, 10, QLatin1Char('0'));
}

}  // namespace appcore
