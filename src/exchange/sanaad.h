#pragma once
#include "exchange/xlswriter.h"

#include <QString>
#include <QStringList>
#include <functional>

// Spreadsheet exchange of students and scores: the two templates the user
// fills in, and the import that reads them back.
namespace exchange {

// The main window's formselected: 1 students, 2 scores.
enum class SanaadMode { Students = 1, Scores = 2 };

// "Moshakhasat.xls" or "Nomarat.xls".
QString templateFileName(SanaadMode mode);
// The template's file beside the executable.
QString defaultTemplatePath(SanaadMode mode);
// Column headings of the template, in the order the import reads them.
QStringList templateHeadings(SanaadMode mode);

// Runs the template query and fills `sheet`; an empty string or a Persian
// message with the engine's words.
QString buildTemplate(SanaadMode mode, XlsSheet* sheet);
// Builds and writes the template (replacing `path` only once complete).
// *rows receives the number of data rows written.
QString writeTemplate(SanaadMode mode, const QString& path, int* rows = nullptr);

// The sheet rows the import reads: 2 … 40000.
inline constexpr int kImportLastRow = 40000;

struct ImportRequest {
    SanaadMode mode = SanaadMode::Students;
    int yearCode = 0;    // of the main window's school year
    QString schoolCode;  // as shown in the profile
    QString path;
    // Called while writing with rows done so far and the rows to write;
    // returning false cancels the import (nothing is changed then).
    std::function<bool(int done, int total)> progress;
};

struct ImportResult {
    bool ok = false;
    bool cancelled = false;
    QString error;        // Persian, with the engine's or reader's words
    int sheetRows = 0;    // rows taken from the sheet
    int pupils = 0;       // student mode: rows added to Students
    int classes = 0;      // student mode: distinct classes added
    int evaluations = 0;  // student mode: evaluation rows added; score mode: rows changed
};

// Reads the workbook, checks every row, then writes all of it in one
// transaction; on any failure nothing is changed.
ImportResult importWorkbook(const ImportRequest& request);

// The short Persian summary shown after an import.
QString importSummary(SanaadMode mode, const ImportResult& r);

}  // namespace exchange
