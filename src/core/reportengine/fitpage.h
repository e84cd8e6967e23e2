#pragma once
// Laying a pupil's card out on one page: first the goal and description
// cells' font is made smaller, then the rows give up padding and the
// descriptions line spacing, for schools whose cards run just past a page.
#include "core/reportengine/reportapi.h"

namespace report {

namespace fitpage {

constexpr double kStepPt = 0.25;  // font made smaller by this much per try
constexpr double kFloorPt = 6.0;  // never below this
// Letters keep at least this much room from their cell's frame when the
// rows give up padding.
constexpr double kInkRoomMm = 0.7;

// A text cell that shows the course goals (sharh) or a description
// (Tosifi1, Tosifi2, Tosifi3), whatever the cell is called.
bool isShrinkable(const ReportObject& o);

// The template with the font of every shrinkable cell `by` points smaller,
// never below the floor (a cell already below it keeps its size).
ReportTemplate shrunk(const ReportTemplate& t, double by);

// How much empty space a card gives up, in this order.
enum class Room { AsDesigned, RowPadding, LineSpacing };

// The template with the data rows' padding taken down to what keeps their
// letters kInkRoomMm from the frame (Room::RowPadding), and besides the
// goal and description lines set without extra spacing (Room::LineSpacing).
ReportTemplate tightened(const ReportTemplate& t, Room room);

// How one pupil's card was laid out.
struct CardFit {
    QString pupil;  // first and last name
    QString code;   // student code
    int pages = 1;
    double fontPt = 0;  // goal and description cells (the largest); 0 when the form has none
    Room room = Room::AsDesigned;
};

// Persian: the pupils whose card takes more than one page, named; empty
// when every card took one page.
QString overflowMessage(const QVector<CardFit>& cards);

}  // namespace fitpage

// As prepareReport, but a pupil whose card takes more than one page is laid
// out again, smaller and tighter step by step (see fitpage), until the card
// fits on one page; a card that does not fit even then keeps its usual
// continuation pages. Other pupils' pages are those of prepareReport.
// Templates that do not start every pupil (StudentCode) on a new page are
// laid out as usual. `cards` gets one entry per pupil; `progress` counts
// rows of "Dataset" as prepareReport's does.
PreparedReport prepareReportFitted(const ReportTemplate& report, const ReportDataset& dataset,
                                   const ReportDataset& dataset1, const ReportContext& ctx,
                                   QVector<fitpage::CardFit>* cards = nullptr, const ReportProgress& progress = {});
// As prepareReportFitted, each page handed to `sink` as streamReport does.
bool streamReportFitted(const ReportTemplate& report, const ReportDataset& dataset, const ReportDataset& dataset1,
                        const ReportContext& ctx, const PageSink& sink, QVector<fitpage::CardFit>* cards = nullptr);

}  // namespace report
