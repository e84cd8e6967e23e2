#pragma once
// Laying a pupil's card out on one page by making the goal and description
// cells' font smaller, for schools whose cards run just past a page.
#include "core/reportengine/reportapi.h"

namespace fitpage {

constexpr double kStepPt = 0.25;  // font made smaller by this much per try
constexpr double kFloorPt = 5.0;  // never below this

// A text cell that shows the course goals (sharh) or a description
// (Tosifi1, Tosifi2, Tosifi3), whatever the cell is called.
bool isShrinkable(const ReportObject& o);

// The template with the font of every shrinkable cell `by` points smaller,
// never below the floor (a cell already below it keeps its size).
ReportTemplate shrunk(const ReportTemplate& t, double by);

}  // namespace fitpage

// As prepareReport, but a pupil whose card takes more than one page is laid
// out again with the goal and description fonts shrunk step by step until the
// card fits on one page; a card that does not fit even at the floor keeps its
// usual continuation pages. Other pupils' pages are those of prepareReport.
// Templates that do not start every pupil (StudentCode) on a new page are
// laid out as usual.
PreparedReport prepareReportFitted(const ReportTemplate& report, const ReportDataset& dataset,
                                   const ReportDataset& dataset1, const ReportContext& ctx);
// As prepareReportFitted, each page handed to `sink` as streamReport does.
bool streamReportFitted(const ReportTemplate& report, const ReportDataset& dataset, const ReportDataset& dataset1,
                        const ReportContext& ctx, const PageSink& sink);
