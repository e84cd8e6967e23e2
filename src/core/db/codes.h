#pragma once
#include <QString>

// Codes shared by every subsystem.
namespace db {

// Year code of a four-digit solar school year: last three digits from 1400
// on, last two before (1402 -> 402, 1398 -> 98).
inline int yearCode(int solarYear) { return solarYear >= 1400 ? solarYear % 1000 : solarYear % 100; }

// "اول" … "ششم" for 1 … 6, empty otherwise.
QString gradeName(int gradeId);
// Score scale of the evaluation and report tables: 1 "خیلی خوب" … 4 "نیاز به تلاش بیشتر".
QString scoreLevelName(int level);
// Catalogue scale of TosifiTbl.val: 1 "نیاز به تلاش بیشتر" … 4 "خیلی خوب".
QString catalogueLevelName(int level);
QString catalogueLevelShortName(int level);
// Score-scale level with the same meaning on the catalogue scale (1 <-> 4, 2 <-> 3).
inline int catalogueLevelForScore(int scoreLevel) { return (scoreLevel >= 1 && scoreLevel <= 4) ? 5 - scoreLevel : 0; }
// Characters that are refused in typed and imported text: C0 controls
// (ESC, CR, LF, TAB, NUL …), DEL, and the bidi embeddings, overrides and
// isolates U+202A–U+202E and U+2066–U+2069 that can make a name show as
// another. Zero-width joiners and ordinary spaces are not among them.
bool isRefusedControl(QChar c);
// The first refused character of `text` as "U+001B", empty when none.
QString refusedControlIn(const QString& text);
// "نویسه کنترلی U+001B در متن است …": why such a text is refused.
QString refusedControlText(const QString& code);
// `text` with each refused character written as \x1B or \u202E, for a
// terminal or a tab-separated line; `keepLineBreaks` leaves LF alone in a
// message of several lines.
QString escapeControls(const QString& text, bool keepLineBreaks = false);

QString sexName(int sex);        // 1 "پسر", 2 "دختر"
QString statusName(int status);  // 1 "قبول خرداد", 2 "قبول شهریور", 3 "مردود"

}  // namespace db
