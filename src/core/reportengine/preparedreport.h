#pragma once
#include "core/reportengine/dataset.h"
#include "core/reportengine/reporttemplate.h"

#include <QSizeF>
#include <functional>
#include <memory>

namespace report {

// What a template needs besides its datasets.
struct ReportContext {
    // Value of ShamsiDate(): the solar date the program was started, yyyy/mm/dd.
    QString shamsiDate;
    // Asked for the picture of an object named exactly "picture" (lower
    // case) before it prints; an empty answer keeps the data field's image.
    std::function<QByteArray(const QString& objectName)> loadPicture;
};

// One printed page: finished items at their places, nothing left to compute.
struct PreparedPage {
    QSizeF size;                  // mm
    QVector<ReportObject> items;  // rect in mm from the page's top-left corner, text resolved
};

struct OutlineEntry {
    QString text;  // e.g. the pupil's name
    int page = 0;  // 0-based
    double y = 0;  // mm from the top of the page
};

// The template and data a report was prepared from, kept so that the
// preview can lay it out again on other paper.
struct PreparedReport;

struct ReportSource {
    ReportTemplate report;
    ReportDataset dataset, dataset1;
    ReportContext context;
    // How the pages were laid out, for a new layout after a page set-up;
    // empty: the plain layout.
    std::function<PreparedReport(const ReportTemplate&, const ReportDataset&, const ReportDataset&,
                                 const ReportContext&, const std::function<bool(int done, int total)>& progress)>
        layout;
};

// What a layout was made from, kept with its pages.
std::shared_ptr<ReportSource> makeReportSource(const ReportTemplate& t, const ReportDataset& dataset,
                                               const ReportDataset& dataset1, const ReportContext& ctx);

struct PreparedReport {
    QString templateName;
    QVector<PreparedPage> pages;
    QVector<OutlineEntry> outline;
    std::shared_ptr<const ReportSource> source;  // absent for a report read from a file

    int pageCount() const { return pages.size(); }

    QJsonObject toJson() const;
    static Result fromJson(const QJsonObject& o, PreparedReport* out);
};

// Prepared reports saved to a file and opened again (pictures included).
Result savePreparedReport(const PreparedReport& r, const QString& path);
Result loadPreparedReport(const QString& path, PreparedReport* out);

}  // namespace report
