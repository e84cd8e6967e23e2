#include "core/reportengine/textblock.h"

#include "core/common/perthread.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QTextOption>
#include <cmath>

namespace report {

namespace {

// Air kept between the letters of squeezed lines, as a share of their height.
constexpr double kInkAir = 0.1;

struct Ink {
    double ascent = 0, descent = 0;
};

// How far the tallest and deepest letters of a font reach.
Ink inkOf(const QFont& font)
{
    static thread_local QHash<QString, Ink>* slot = nullptr;  // per thread: layout also runs on workers
    QHash<QString, Ink>& cache = perThread(slot);
    const QString key = font.key();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QRectF r = QFontMetricsF(font).tightBoundingRect(QStringLiteral("آلطگپژجعیقنم۱۲۳Ag"));
    const Ink ink{-r.top(), r.bottom()};
    cache.insert(key, ink);
    return ink;
}

// Everything about an object that shapes its lines, but the room and the text.
QString styleKey(const ReportObject& o)
{
    const ReportFont& f = o.font;
    QString k;
    k.reserve(f.family.size() + 48);
    k += f.family;
    k += QLatin1Char('|');
    k += QString::number(f.size);
    k += QLatin1Char('|');
    k += QLatin1Char(f.bold ? '1' : '0');
    k += QLatin1Char(f.italic ? '1' : '0');
    k += QLatin1Char(f.underline ? '1' : '0');
    k += QLatin1Char(o.rightToLeft ? '1' : '0');
    k += QLatin1Char(o.wordWrap ? '1' : '0');
    k += QLatin1Char('0' + int(o.hAlign));
    k += QLatin1Char('|');
    k += QString::number(o.lineSpacing);
    k += QLatin1Char('|');
    k += QString::number(o.gapX);
    k += QLatin1Char('|');
    return k;
}

QTextOption textOption(const ReportObject& o)
{
    QTextOption opt;
    opt.setTextDirection(o.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    opt.setWrapMode(o.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // Right and left are the edges of the box whatever the reading direction;
    // trailing spaces count, or wrapped right-to-left lines leave the edge.
    Qt::Alignment a = Qt::AlignAbsolute;
    switch (o.hAlign) {
    case ReportHAlign::Left:
        a |= Qt::AlignLeft;
        break;
    case ReportHAlign::Right:
        a |= Qt::AlignRight;
        break;
    case ReportHAlign::Center:
        a = Qt::AlignHCenter;
        break;
    case ReportHAlign::Justify:
        a = Qt::AlignJustify;
        break;
    }
    opt.setAlignment(a);
    opt.setFlags(QTextOption::IncludeTrailingSpaces);
    return opt;
}

}  // namespace

QFont layoutFont(const ReportFont& f)
{
    static thread_local QHash<QString, QFont>* slot = nullptr;
    QHash<QString, QFont>& cache = perThread(slot);
    const QString key =
        QStringLiteral("%1|%2|%3%4%5").arg(f.family).arg(f.size).arg(f.bold).arg(f.italic).arg(f.underline);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QFont font(f.family);
    font.setPixelSize(std::max(1, qRound(f.size * kUnitsPerPt)));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    cache.insert(key, font);
    return font;
}

QString layoutText(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char('\r'));
    // Blanks that end a line before a break take room at the line's start
    // in right-to-left text and push its letters to the frame.
    static const QRegularExpression blanksBeforeBreak(QStringLiteral("[ \\t]+(?=\\n)"));
    t.remove(blanksBeforeBreak);
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return t;
}

TextBlock::TextBlock(const ReportObject& o, const QString& text, double lineLengthMm)
    : m_layout(layoutText(text), layoutFont(o.font))
{
    const Ink ink = inkOf(m_layout.font());
    m_inkAscent = ink.ascent;
    m_inkDescent = ink.descent;
    m_spacing = o.lineSpacing * kUnitsPerPx;
    m_layout.setTextOption(textOption(o));
    m_layout.setCacheEnabled(true);
    const double width = std::max(1.0, (lineLengthMm - 2 * o.gapX * kMmPerPx) * kUnitsPerMm);
    double y = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(width);
        if (y > 0)
            y += m_spacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout.endLayout();
    m_height = y;
}

double TextBlock::widestLineMm() const
{
    // Blanks at the end of a line take room but show nothing; they may overhang.
    const QString& text = m_layout.text();
    double w = 0;
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        const int start = line.textStart();
        int end = start + line.textLength();
        while (end > start && text.at(end - 1).isSpace())
            --end;
        if (end > start)
            w = std::max(w, std::abs(line.cursorToX(end) - line.cursorToX(line.textStart())));
    }
    return w / kUnitsPerMm;
}

double TextBlock::tightestHeight() const
{
    // Squeezed lines give up their extra spacing first.
    const int n = m_layout.lineCount();
    return std::min(m_height, n * (m_inkAscent + m_inkDescent) * (1 + kInkAir));
}

double TextBlock::squeezedHeightMm(const ReportObject& o) const
{
    return tightestHeight() / kUnitsPerMm + 2 * o.gapY * kMmPerPx;
}

TextBlock::Placement TextBlock::place(const ReportObject& o, double crossUnits) const
{
    Placement pl;
    const double room = crossUnits - 2 * o.gapY * kUnitsPerPx;
    const int n = m_layout.lineCount();
    double height = m_height;
    if (n > 0 && height > room) {
        pl.squeezed = true;
        const double tightest = (m_inkAscent + m_inkDescent) * (1 + kInkAir);
        pl.pitch = std::max(tightest, room / n);
        height = n * pl.pitch;
    }
    pl.top = o.gapY * kUnitsPerPx;
    if (height < room) {
        if (o.vAlign == ReportVAlign::Center)
            pl.top += (room - height) / 2;
        else if (o.vAlign == ReportVAlign::Bottom)
            pl.top += room - height;
    }
    return pl;
}

double TextBlock::lineTop(const Placement& pl, int i) const
{
    return pl.top + (pl.squeezed ? i * pl.pitch : m_layout.lineAt(i).y());
}

double TextBlock::lineHeight(const Placement& pl, int i) const
{
    return pl.squeezed ? pl.pitch : m_layout.lineAt(i).height();
}

double TextBlock::baseline(const Placement& pl, int i) const
{
    if (!pl.squeezed)
        return lineTop(pl, i) + m_layout.lineAt(i).ascent();
    // The letters centred in their squeezed slot.
    return lineTop(pl, i) + (pl.pitch - m_inkAscent - m_inkDescent) / 2 + m_inkAscent;
}

void TextBlock::draw(QPainter* p, const ReportObject& o, const QTransform& toPage, const QSizeF& size) const
{
    if (m_layout.lineCount() == 0)
        return;
    const double width = size.width() * kUnitsPerMm, height = size.height() * kUnitsPerMm;
    const Placement pl = place(o, height);
    const double x = o.gapX * kUnitsPerPx;
    const double bottom = height + 1e-3;
    // Lines that cannot be drawn whole are left out, not shown as stray dots.
    int lines = 0;
    while (lines < m_layout.lineCount() && !(pl.squeezed && lineTop(pl, lines) + pl.pitch > bottom))
        ++lines;
    auto origin = [&](int i) {
        const QTextLine line = m_layout.lineAt(i);
        return QPointF(x, baseline(pl, i) - line.y() - line.ascent());
    };
    // A clip costs a saved state and a clip path per box in the PDF; most
    // boxes hold their letters well inside and need neither.
    bool inside = true;
    const QRectF room(0, 0, width, height);
    for (int i = 0; i < lines && inside; ++i)
        inside = room.contains(inkRect(i).translated(origin(i)));

    const QTransform old = p->transform();
    if (!inside)
        p->save();
    p->setTransform(toPage, true);
    if (!inside)
        p->setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    p->scale(1 / kUnitsPerMm, 1 / kUnitsPerMm);
    p->setPen(o.textColor);
    for (int i = 0; i < lines; ++i) {
        const QPointF at = origin(i);
        for (const QGlyphRun& run : glyphRuns(i))
            p->drawGlyphRun(at, run);
    }
    if (!inside)
        p->restore();
    else
        p->setTransform(old);
}

const QRectF& TextBlock::inkRect(int i) const
{
    glyphRuns(i);
    return m_ink.at(i);
}

const QList<QGlyphRun>& TextBlock::glyphRuns(int i) const
{
    // Labels are drawn on every page: their runs are taken out once.
    if (m_runs.isEmpty()) {
        m_runs.resize(m_layout.lineCount());
        m_ink.resize(m_layout.lineCount());
        for (int l = 0; l < m_layout.lineCount(); ++l) {
            for (QGlyphRun run : m_layout.lineAt(l).glyphRuns()) {
                // Right-to-left runs come in reading order, each glyph placed
                // to the left of the one before; a PDF reader takes glyphs
                // written backwards for separate words. Left to right they
                // read whole.
                QVector<quint32> glyphs = run.glyphIndexes();
                QVector<QPointF> positions = run.positions();
                if (positions.size() > 1 && positions.first().x() > positions.last().x()) {
                    std::reverse(glyphs.begin(), glyphs.end());
                    std::reverse(positions.begin(), positions.end());
                    run.setGlyphIndexes(glyphs);
                    run.setPositions(positions);
                }
                m_ink[l] |= run.boundingRect();
                m_runs[l].append(run);
            }
        }
    }
    return m_runs.at(i);
}

QVector<QRectF> TextBlock::rangeRects(const ReportObject& o, const QRectF& box, int from, int length) const
{
    QVector<QRectF> rects;
    const Placement pl = place(o, box.height() * kUnitsPerMm);
    const double x0 = o.gapX * kUnitsPerPx;
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        const int a = std::max(from, line.textStart());
        const int b = std::min(from + length, line.textStart() + line.textLength());
        if (a >= b)
            continue;
        const double xa = line.cursorToX(a), xb = line.cursorToX(b);
        const QRectF r(x0 + std::min(xa, xb), lineTop(pl, i), std::abs(xb - xa), lineHeight(pl, i));
        rects.append(QRectF(box.x() + r.x() / kUnitsPerMm, box.y() + r.y() / kUnitsPerMm, r.width() / kUnitsPerMm,
                            r.height() / kUnitsPerMm));
    }
    return rects;
}

QSizeF localSize(const ReportObject& o)
{
    const QSizeF s = o.rect.size();
    return (o.rotation == 90 || o.rotation == 270) ? s.transposed() : s;
}

QTransform rotationTransform(const ReportObject& o)
{
    const QRectF& r = o.rect;
    QTransform t;
    switch (o.rotation) {
    case 90:
        t.translate(r.left(), r.bottom());
        t.rotate(-90);
        break;
    case 180:
        t.translate(r.right(), r.bottom());
        t.rotate(180);
        break;
    case 270:
        t.translate(r.right(), r.top());
        t.rotate(90);
        break;
    default:
        t.translate(r.left(), r.top());
        break;
    }
    return t;
}

namespace {

// Headings, labels and level words come back on every page: their laid-out
// lines are kept for the next page instead of being shaped again. A page is
// drawn soon after it is laid out, so the lines measured for its layout are
// the ones drawn.
std::shared_ptr<const TextBlock> cachedBlock(const ReportObject& o, const QString& text, double lineLengthMm)
{
    // Per thread: laid-out lines hold the font engines of the thread that
    // shaped them.
    static thread_local QHash<QString, std::shared_ptr<const TextBlock>>* slot = nullptr;
    QHash<QString, std::shared_ptr<const TextBlock>>& cache = perThread(slot);
    static const bool cleared = [] {
        // Laid-out lines hold font engines: let them go with the application
        // (a worker's go when the worker releases its objects).
        qAddPostRoutine([] {
            if (slot)
                slot->clear();
        });
        return true;
    }();
    Q_UNUSED(cleared);
    const QString key = styleKey(o) + QString::number(lineLengthMm) + QLatin1Char('|') + text;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 4000)  // names and descriptions of many pupils
        cache.clear();
    auto block = std::make_shared<const TextBlock>(o, text, lineLengthMm);
    cache.insert(key, block);
    return block;
}

}  // namespace

double neededHeightMm(const ReportObject& o, const QString& text)
{
    const double gapY = 2 * o.gapY * kMmPerPx;
    const double gapX = 2 * o.gapX * kMmPerPx;
    if (text.isEmpty())
        return 0;
    if (o.rotation == 0 || o.rotation == 180)
        return cachedBlock(o, text, o.rect.width())->heightMm() + gapY;
    // Turned text: the shortest line length whose lines still fit across the box.
    const double cross = o.rect.width() - gapY;
    const TextBlock one(o, text, 1e5);
    const double longest = one.widestLineMm() + gapX + 0.01;
    // One line that fits the box as it stands needs no search.
    if (!o.wordWrap || one.heightMm() > cross || longest <= o.rect.height())
        return longest;
    double lo = 0, hi = longest;
    for (int i = 0; i < 14; ++i) {
        const double mid = (lo + hi) / 2;
        const TextBlock b(o, text, mid);
        if (b.heightMm() <= cross && b.widestLineMm() + gapX <= mid + 1e-6)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

bool textFitsBox(const ReportObject& o)
{
    if (o.text.isEmpty())
        return true;
    const QSizeF size = localSize(o);
    const std::shared_ptr<const TextBlock> b = cachedBlock(o, o.text, size.width());
    const double eps = 1e-3;
    return b->widestLineMm() + 2 * o.gapX * kMmPerPx <= size.width() + eps &&
           b->squeezedHeightMm(o) <= size.height() + eps;
}

void shrinkToFit(ReportObject* o)
{
    if (o->kind != ReportObjectKind::Text || o->text.isEmpty())
        return;
    // Labels and school values come back on every card: the size found is kept.
    static thread_local QHash<QString, double>* slot = nullptr;  // per thread: layout also runs on workers
    QHash<QString, double>& found = perThread(slot);
    const QString key = styleKey(*o) + QString::number(o->rotation) + QLatin1Char('|') + QString::number(o->gapY) +
                        QLatin1Char('|') + QString::number(o->rect.width()) + QLatin1Char('x') +
                        QString::number(o->rect.height()) + QLatin1Char('|') + o->text;
    auto it = found.constFind(key);
    if (it != found.constEnd()) {
        o->font.size = *it;
        return;
    }
    const double size = o->font.size;
    if (!textFitsBox(*o)) {
        o->font.size = std::min(size, kShrinkFloorPt);
        for (double s = size - kShrinkStepPt; s >= kShrinkFloorPt - 1e-9; s -= kShrinkStepPt) {
            o->font.size = s;
            if (textFitsBox(*o))
                break;
            o->font.size = std::min(size, kShrinkFloorPt);
        }
    }
    if (found.size() > 4000)
        found.clear();
    found.insert(key, o->font.size);
}

double inkClearanceMm(const ReportFont& f)
{
    const QFont font = layoutFont(f);
    const QFontMetricsF m(font);
    const Ink ink = inkOf(font);
    return std::max(0.0, std::min(m.ascent() - ink.ascent, m.descent() - ink.descent)) / kUnitsPerMm;
}

void drawText(QPainter* p, const ReportObject& o)
{
    if (o.text.isEmpty())
        return;
    const QSizeF size = localSize(o);
    cachedBlock(o, o.text, size.width())->draw(p, o, rotationTransform(o), size);
}

QVector<QRectF> textRangeRects(const ReportObject& o, int from, int length)
{
    const QSizeF size = localSize(o);
    const TextBlock b(o, o.text, size.width());
    const QTransform t = rotationTransform(o);
    QVector<QRectF> rects;
    for (const QRectF& r : b.rangeRects(o, QRectF(QPointF(0, 0), size), from, length))
        rects.append(t.mapRect(r));
    return rects;
}

}  // namespace report
