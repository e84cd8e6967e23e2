#pragma once
#include <QString>

namespace appcore {

// How numbers, names and messages read in the windows. The command-line tool
// keeps Latin digits (scripts read its output); everything shown in a window
// goes through these.

// Persian digits for 0-9, the Persian percent sign after a digit and the
// Persian decimal separator between digits. Runs inside Unicode isolates
// (paths, file names, the engine's own words) keep their digits.
QString persianNumerals(const QString& text);
// A whole number as the windows show it.
QString shownNumber(qint64 n);
// A byte count in Persian units (بایت, کیلوبایت, مگابایت, گیگابایت).
QString shownSize(qint64 bytes);
// Arabic yeh and kaf as their Persian forms: reference data keep the forms
// they were stored with, the windows show Persian letters.
QString persianLetters(const QString& text);
// A message as a window shows it: paths and Latin runs isolated, then
// Persian numerals outside them.
QString shownText(const QString& text);

}  // namespace appcore
