#pragma once
#include "core/common/result.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace workbook {

// One sheet row as read: 1-based row number and one text per column, trimmed;
// a null string for an empty cell or one that says "Null".
struct SheetRow {
    int sheetRow = 0;
    QStringList cells;
};

// Takes each row as it is read, row 1 (the headings) included when the
// sheet has it.
using SheetRowSink = std::function<void(SheetRow&&)>;

struct SheetData {
    QStringList headings;        // row 1, same rules
    std::vector<SheetRow> rows;  // rows 2 … lastRow with at least one cell given
    // When set, the rows go here as they are read instead of into `headings`
    // and `rows`.
    SheetRowSink sink;
};

// Reads columns A… (`columns` of them) of the first worksheet of an .xls
// (BIFF8) or .xlsx workbook, chosen by the file's content, not its name.
// Whole numbers come back as their digits; a cell's text is cut at Excel's
// 32,767 characters. A failure says in Persian why the file could not be
// read.
//
// The file is read by the reader program (sarvinak-reader, beside this
// program) in a process of its own under a memory and time limit, so a file
// that breaks the reader cannot take the program with it. Where that
// program is missing or cannot be started the file is not read (a Persian
// failure says so); it is never read in this process instead.
Result readFirstSheet(const QString& path, int columns, int lastRow, SheetData* out);

// The same, with the reader program and time limit given (an empty program
// reads here: tests and measurements only).
Result readFirstSheetWith(const QString& program, int timeoutMs, const QString& path, int columns, int lastRow,
                          SheetData* out);

// The same, handing each row to `sink` as it arrives, so that the caller
// need not hold the whole sheet. On a failure the rows handed over so far
// are to be thrown away.
Result readFirstSheetRows(const QString& path, int columns, int lastRow, const SheetRowSink& sink);
Result readFirstSheetRowsWith(const QString& program, int timeoutMs, const QString& path, int columns, int lastRow,
                              const SheetRowSink& sink);

// The same, always in this process (the reader program itself, fuzzing).
Result readFirstSheetHere(const QString& path, int columns, int lastRow, SheetData* out);

// The reader program beside this one, or an empty string.
QString readerProgram();

// The reader program's half: reads and writes the rows as they are read,
// then the outcome (a failure's words or none), to `to`.
void writeSheetForParent(const QString& path, int columns, int lastRow, QIODevice* to);

// Text of a number cell: the digits of a whole number (never an exponent),
// otherwise up to 15 significant digits.
QString numberText(double x);

}  // namespace workbook
