#pragma once
#include "core/exchange/xlswriter.h"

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

// Runs the template query and fills `sheet`; a failure carries the
// engine's words.
Result buildTemplate(SanaadMode mode, XlsSheet* sheet);
// Builds and writes the template (replacing `path` only once complete).
// *rows receives the number of data rows written.
Result writeTemplate(SanaadMode mode, const QString& path, int* rows = nullptr);

// The sheet rows the import reads: 2 … 40000.
inline constexpr int kImportLastRow = 40000;

// What an import will take away and bring, known once the file is read and
// checked and before anything changes.
struct ImportPreview {
    SanaadMode mode = SanaadMode::Students;
    bool update = false;
    int sheetRows = 0;   // rows taken from the sheet
    int filePupils = 0;  // distinct pupils of the file (update mode)
    // Stored now.
    int pupils = 0;
    int classes = 0;
    int evaluations = 0;
    int described = 0;  // evaluation rows with a description
    int photos = 0;
    int levelled = 0;  // score mode: evaluation rows of the year with a level
    // Update mode: the file's pupils by what happens to them.
    int toAdd = 0;
    int toUpdate = 0;
    int unchanged = 0;
    // The Persian sentence (without a final stop) for the question or the command line.
    QString text() const;
};

struct ImportRequest {
    SanaadMode mode = SanaadMode::Students;
    int yearCode = 0;    // of the main window's school year
    QString schoolCode;  // as shown in the profile
    QString path;
    // Called while writing with rows done so far and the rows to write;
    // returning false cancels the import (nothing is changed then).
    std::function<bool(int done, int total)> progress;
    // Students mode: pupils are matched by code and updated or added; other
    // pupils, photos, levels and descriptions stay.
    bool update = false;
    // Asked once the file is read and checked; false stops the import with
    // nothing changed.
    std::function<bool(const ImportPreview&)> confirm;
};

struct ImportResult {
    Result result;  // a failure: Persian, with the engine's or reader's words; stopped when the user cancelled
    bool ok() const { return result.ok(); }
    int sheetRows = 0;    // rows taken from the sheet
    int pupils = 0;       // student mode: rows added to Students
    int classes = 0;      // student mode: distinct classes added
    int evaluations = 0;  // student mode: evaluation rows added; score mode: rows changed
    int added = 0;        // update mode: pupils added, updated, left as they were
    int updated = 0;
    int unchanged = 0;
    QString backup;  // the copy taken before writing
};

// Reads the workbook, checks every row, asks `confirm`, takes a backup, then
// writes all of it in one transaction; on any failure nothing is changed.
ImportResult importWorkbook(const ImportRequest& request);

// The short Persian summary shown after an import.
QString importSummary(SanaadMode mode, const ImportResult& r);

}  // namespace exchange
