#pragma once
// The report engine as the rest of the program uses it.
#include "core/reportengine/preparedreport.h"
#include "core/reportengine/reporttemplate.h"

#include <QImage>
#include <QStringList>
#include <functional>
#include <memory>

class QTemporaryDir;

namespace report {

// "Reportsh" (descriptive form, first and second turns), "Reportsh2"
// (descriptive form, summer turn) and "m1" (Form B).
QStringList builtinTemplateNames();
// The layout as delivered with the program; an empty template for an unknown name.
const ReportTemplate& builtinTemplate(const QString& name);
// The template of this run: a copy of the delivered one until the designer
// edits it; edits last until the program ends.
ReportTemplate& reportTemplate(const QString& name);
void setReportTemplate(const QString& name, const ReportTemplate& t);
void resetReportTemplate(const QString& name);

// "yyyy/mm/dd" from the main window's year, month and day.
QString shamsiDateText(const QString& year, const QString& month, const QString& day);

// Reports work done out of a total and answers whether to go on (false
// stops the work early). Called on the thread that does the work.
using ReportProgress = std::function<bool(int done, int total)>;

// Lays the template out over the rows: `dataset` is "Dataset" (outq in
// stored order), `dataset1` is "Dataset1" (the schoolmanager row).
// `progress` counts rows of "Dataset"; when it stops the work the pages made
// so far come back.
PreparedReport prepareReport(const ReportTemplate& report, const ReportDataset& dataset, const ReportDataset& dataset1,
                             const ReportContext& ctx, const ReportProgress& progress = {});

// Receives each page as soon as it is laid out, in order; false stops the
// layout.
using PageSink = std::function<bool(const PreparedPage& page)>;

// As prepareReport, but every finished page goes to `sink` and none is kept,
// so a whole grade prints in the memory of one page. False when `sink` or
// `progress` stopped the work.
bool streamReport(const ReportTemplate& report, const ReportDataset& dataset, const ReportDataset& dataset1,
                  const ReportContext& ctx, const PageSink& sink, QVector<OutlineEntry>* outline = nullptr,
                  const ReportProgress& progress = {});

// The title a grade's PDF carries, «کارنامه – FORM – پایه N – سال YYYY»:
// the printed form, then the grade and school year of the first row, as
// far as the rows tell them.
QString documentTitle(const QString& templateName, const ReportDataset& rows);
// The same from the rows a report was prepared from; a report opened from a
// file has none and gets its template's name.
QString documentTitle(const PreparedReport& r);
// The school of the first row, the PDF's author.
QString documentAuthor(const ReportDataset& rows);
// The same from the rows a report was prepared from; empty without them.
QString documentAuthor(const PreparedReport& r);

// One page drawn on an image of the page's size at `dpi`.
QImage renderPage(const PreparedReport& r, int page, double dpi);
QImage renderPage(const PreparedPage& page, double dpi);
// `progress` counts pages. A PDF appears only when every page is written:
// a failed or stopped export leaves no file behind (and an older file at
// `path` as it was).
// `title` and `author` default to documentTitle(r) and documentAuthor(r).
Result exportPdf(const PreparedReport& r, const QString& path, const ReportProgress& progress = {},
                 const QString& title = QString(), const QString& author = QString());
// One PNG per page: <directory>/<baseName>-001.png …; the names written go to
// *files. The pages appear only when all of them are written (PngPageWriter).
Result exportPng(const PreparedReport& r, const QString& directory, const QString& baseName, double dpi,
                 QStringList* files = nullptr, const ReportProgress& progress = {});

// The pages `produce` hands to its sink, written to a PDF as they come; the
// file appears only when `produce` returns true after every page was
// written. `stoppedMessage` is the failure when `produce` returns false.
// The file's text gives the letters as stored (see pdftext.h); `author`,
// when not empty, is the document's author. `keepGoing`, asked once the
// text is set, can still stop the work before the file is written.
Result writePdf(const QString& path, const QString& title, const std::function<bool(const PageSink&)>& produce,
                const QString& stoppedMessage, const QString& author = QString(),
                const std::function<bool()>& keepGoing = {});

// PNG pages written one by one as exportPng names them. They go to a folder
// of their own beside the pages, "<baseName>.partial-XXXXXX", and into place
// only at finish(), so a stopped or failed export leaves the directory as it
// was (a crash leaves only that folder, named as unfinished). The numbers
// are widened past 999 pages at finish().
class PngPageWriter {
public:
    PngPageWriter(const QString& directory, const QString& baseName, double dpi, int digits = 3);
    ~PngPageWriter();  // pages not finished are removed
    Result add(const PreparedPage& page);
    // Moves every page into the directory; every page of an earlier export
    // with the same base name goes (those past the new last page too), other
    // files stay. On failure the directory is as it was.
    Result finish();
    // The pages written: in the unfinished folder until finish() succeeds.
    const QStringList& files() const { return m_files; }

private:
    QString fileName(const QString& directory, int page, int digits) const;
    QString m_directory, m_baseName;
    double m_dpi;
    int m_digits;
    std::unique_ptr<QTemporaryDir> m_partial;
    QStringList m_files;
};

}  // namespace report
