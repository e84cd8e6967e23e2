#pragma once
#include "core/reportengine/reporttemplate.h"

#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTransform>
#include <memory>

class QPainter;

namespace report {

// Text is laid out once in units of 1/1440 inch, where every point size in
// quarters is a whole pixel size and hinting plays no part; measuring and
// drawing then agree on every device, from the screen to a 1200 dpi printer.
// (Much larger pixel sizes make the font engine measure far more slowly.)
constexpr double kUnitsPerInch = 1440.0;
constexpr double kUnitsPerPt = kUnitsPerInch / 72.0;
constexpr double kUnitsPerMm = kUnitsPerInch / 25.4;
constexpr double kUnitsPerPx = kUnitsPerInch / 96.0;
constexpr double kMmPerPx = 25.4 / 96.0;

QFont layoutFont(const ReportFont& f);

// The lines of one text object for a given room along its lines.
class TextBlock {
public:
    TextBlock(const ReportObject& o, const QString& text, double lineLengthMm);
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    int lineCount() const { return m_layout.lineCount(); }
    // Height of the lines with their spacing, without the gaps.
    double heightMm() const { return m_height / kUnitsPerMm; }
    double widestLineMm() const;
    // Smallest height (mm, gaps included) the painter can draw the lines in.
    double squeezedHeightMm(const ReportObject& o) const;

    // Draws into a box of `size` (mm) whose top-left corner `toPage` maps to
    // the painter's coordinates. When the box is too low for the font's own
    // line height, the lines are drawn closer together, down to the height
    // of the letters themselves, rather than cut off. The painter is saved
    // and clipped only when some ink would reach past the box.
    void draw(QPainter* p, const ReportObject& o, const QTransform& toPage, const QSizeF& size) const;
    // Rectangles (mm, in the box's coordinates before rotation is applied
    // by the caller) covering the characters [from, from + length).
    QVector<QRectF> rangeRects(const ReportObject& o, const QRectF& box, int from, int length) const;

private:
    struct Placement {
        bool squeezed = false;
        double pitch = 0;  // units, squeezed lines only
        double top = 0;    // units
    };
    Placement place(const ReportObject& o, double crossUnits) const;
    double tightestHeight() const;
    // Baseline of line i (units from the top of the box).
    double baseline(const Placement& pl, int i) const;
    double lineTop(const Placement& pl, int i) const;
    double lineHeight(const Placement& pl, int i) const;

    const QList<QGlyphRun>& glyphRuns(int line) const;
    // Where the letters of line i reach, in its glyph runs' coordinates.
    const QRectF& inkRect(int line) const;

    QTextLayout m_layout;
    mutable QVector<QList<QGlyphRun>> m_runs;  // per line, ready to draw
    mutable QVector<QRectF> m_ink;             // per line, with m_runs
    double m_height = 0;
    double m_spacing = 0;
    double m_inkAscent = 0, m_inkDescent = 0;  // units above and below the baseline
};

// The text as it is laid out: line breaks as line separators.
QString layoutText(const QString& text);

// Height the object needs to show its whole text when its width is fixed;
// for text turned by 90 degrees, the length it needs along its lines.
double neededHeightMm(const ReportObject& o, const QString& text);

// Maps the object's unrotated local box (text direction along x) to the page.
QTransform rotationTransform(const ReportObject& o);
QSizeF localSize(const ReportObject& o);

// Whether the painter shows all of o.text inside o.rect: no line wider than
// the room and the lines, drawn as close as they may be, within the height.
bool textFitsBox(const ReportObject& o);

// A text that does not fit its fixed cell is set smaller, step by step down
// to a floor, before it is cut; a font already below the floor stays.
constexpr double kShrinkStepPt = 0.25;
constexpr double kShrinkFloorPt = 5.0;
void shrinkToFit(ReportObject* o);

// Room (mm) between the edge of a line and the tallest or deepest letters
// of the font, whichever is less: what the lines bring of their own besides
// the cell's gaps.
double inkClearanceMm(const ReportFont& f);

void drawText(QPainter* p, const ReportObject& o);
// Page rectangles (mm) over the characters [from, from + length) of o.text.
QVector<QRectF> textRangeRects(const ReportObject& o, int from, int length);

}  // namespace report
