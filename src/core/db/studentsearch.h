#pragma once
#include "core/common/result.h"

#include <QString>

namespace db {

// Text as the pupil search compares it: Persian (۰–۹) and Arabic-Indic (٠–٩)
// digits as Latin ones, Arabic yeh and kaf as the Persian letters, without
// zero-width joiners, direction marks, tatweel or vowel signs, Latin letters
// A–Z in lower case.
QString foldForSearch(const QString& text);

// The same folding, and spaces dropped, as an SQL expression over `expr`:
// built from the same rules, with no function of the program's own, so any
// program that writes the file keeps the search table right.
QString foldSql(const QString& expr);

// StudentSearch (full-text, trigrams) holds one row per Students row, under
// its rowid: the columns a search result shows and `Folded`, the student
// code, the national code padded to ten digits and the three names folded,
// each apart from the next by U+001F, so that a word found in it lies inside
// one of them. Triggers on Students keep it, whatever program writes the
// pupils. `StudentSearch MATCH '"word"'` finds a word of three letters or
// more as a part of `Folded` from the trigram index.

// The table and its triggers are as this version makes them and hold as
// many rows as Students.
bool studentSearchCurrent();
// Makes the table and its triggers again and fills it from Students, in one
// transaction.
Result rebuildStudentSearch();

}  // namespace db
