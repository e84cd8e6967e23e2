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
QString sexName(int sex);        // 1 "پسر", 2 "دختر"
QString statusName(int status);  // 1 "قبول خرداد", 2 "قبول شهریور", 3 "مردود"

}  // namespace db
