#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace exchange {

// One sheet row as read: 1-based row number and one text per column, trimmed;
// a null string for an empty cell or one that says "Null".
struct SheetRow {
    int sheetRow = 0;
    QStringList cells;
};

struct SheetData {
    QStringList headings;        // row 1, same rules
    std::vector<SheetRow> rows;  // rows 2 … lastRow with at least one cell given
};

// Reads columns A… (`columns` of them) of the first worksheet of an .xls
// (BIFF) or .xlsx workbook, chosen by the file's content, not its name.
// Whole numbers come back as their digits. Returns an empty string, or a
// Persian message saying why the file could not be read.
QString readFirstSheet(const QString& path, int columns, int lastRow, SheetData* out);

// Text of a number cell: the digits of a whole number (never an exponent),
// otherwise up to 15 significant digits.
QString numberText(double x);

}  // namespace exchange
