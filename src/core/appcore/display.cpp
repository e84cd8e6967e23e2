/*
 * Formats text for the windows. Outside Unicode isolates, Latin digits become Persian. Byte counts
 * get Persian units, and Arabic letter forms become Persian ones. shownText isolates paths and
 * Latin runs before converting numerals, so those runs keep their digits.
 */
#include "core/appcore/display.h"

#include "core/appcore/bidi.h"

namespace appcore {

namespace {
bool isOpenIsolate(ushort u) { return u >= 0x2066 && u <= 0x2068; }
constexpr ushort kPdi = 0x2069;
bool isLatinDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isDigitAt(const QString& s, int i) { return i >= 0 && i < s.size() && isLatinDigit(s.at(i)); }
}  // namespace

QString persianNumerals(const QString& text)
{
    QString out = text;
    int depth = 0;
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (isOpenIsolate(u)) {
            ++depth;
            continue;
        }
        if (u == kPdi) {
            // A stray closing isolate never drives the depth below zero.
            depth = qMax(0, depth - 1);
            continue;
        }
        if (depth > 0)
            continue;
        // Each replacement is one character for one, so out keeps text's indexes and neighbours
        // are read from the unchanged text; e.g. "12.5%" gets Persian digits, decimal separator
        // and percent sign.
        if (isLatinDigit(text.at(i)))
            out[i] = QChar(0x06F0 + (u - '0'));
        else if (u == '%' && isDigitAt(text, i - 1))
            out[i] = QChar(0x066A);
        else if (u == '.' && isDigitAt(text, i - 1) && isDigitAt(text, i + 1))
            out[i] = QChar(0x066B);
    }
    return out;
}

QString shownNumber(qint64 n) { return persianNumerals(QString::number(n)); }

QString shownSize(qint64 bytes)
{
    static const char* const units[] = {"کیلوبایت", "مگابایت", "گیگابایت"};
    if (bytes < 1024)
        return QStringLiteral("%1 بایت").arg(shownNumber(bytes));
    double v = bytes / 1024.0;
    int unit = 0;
    // unit stops at 2 (gigabytes). E.g. 1536 gives 1.5, shown with one decimal because it is under
    // 10. 20480 gives 20, shown with none.
    while (v >= 1024 && unit < 2) {
        v /= 1024;
        ++unit;
    }
    return persianNumerals(QString::number(v, 'f', v < 10 ? 1 : 0)) + QLatin1Char(' ') + QString::fromUtf8(units[unit]);
}

QString persianLetters(const QString& text)
{
    QString t = text;
    for (QChar& c : t) {
        const ushort u = c.unicode();
        if (u == 0x064A || u == 0x0649)
            c = QChar(0x06CC);  // Arabic yeh and alef maksura as Persian yeh
        else if (u == 0x0643)
            c = QChar(0x06A9);  // Arabic kaf as Persian kaf
    }
    return t;
}

QString shownText(const QString& text) { return persianNumerals(isolateForDisplay(text)); }

}  // namespace appcore
