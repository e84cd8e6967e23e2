#include "ui/designer/designcanvas.h"
#include "ui/designer/fieldcaptions.h"

#include "core/reportengine/reportpainter.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <cmath>

namespace {

constexpr double kMarginPx = 24;   // around the paper
constexpr double kGutterPx = 120;  // band labels beside the paper
constexpr double kHandlePx = 7;
constexpr double kEdgePx = 2.5;  // how near a band's lower edge grabs it

const QColor kSelection(30, 100, 200);

double tenth(double v) { return std::round(v * 10.0) / 10.0; }

// Fields by their Persian names; other expressions read left to right
// inside right-to-left text: marks around each keep its brackets and quotes
// in place.
QString designText(const QString& text)
{
    static const QRegularExpression expr(QStringLiteral(R"((\[[^\[\]]*[A-Za-z][^\[\]]*\]))"));
    QString out = withFieldCaptions(text);
    out.replace(expr, QStringLiteral("\u200E\\1\u200E"));
    return out;
}

// A symbol drawn through an image of its own: the engine's QR drawing works in
// device pixels, which on a widget inside a window are not the widget's own.
void paintQrItem(QPainter* p, const report::ReportObject& o, double pxPerMm)
{
    const QSize size(std::max(1, int(std::ceil(o.rect.width() * pxPerMm))),
                     std::max(1, int(std::ceil(o.rect.height() * pxPerMm))));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter ip(&img);
    ip.scale(pxPerMm, pxPerMm);
    report::ReportObject local = o;
    local.rect.moveTopLeft(QPointF(0, 0));
    report::paintItem(&ip, local);
    ip.end();
    p->drawImage(QRectF(o.rect.topLeft(), QSizeF(size) / pxPerMm), img);
}

}  // namespace

const char* const DesignCanvas::kFieldMime = "application/x-sarvinak-field";

DesignCanvas::DesignCanvas(DesignDocument* doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("canvas"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(150, 150, 150));
    setPalette(pal);
    connect(doc, &DesignDocument::changed, this, [this] {
        updateGeometry();
        resize(sizeHint());
        update();
    });
    connect(doc, &DesignDocument::selectionChanged, this, qOverload<>(&QWidget::update));
}

void DesignCanvas::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

double DesignCanvas::pxPerMm() const { return m_zoom * 96.0 / 25.4; }

QPointF DesignCanvas::origin() const { return QPointF(kMarginPx, kMarginPx); }

QSize DesignCanvas::sizeHint() const
{
    const QSizeF paper = m_doc->report().page.paperSize() * pxPerMm();
    double height = paper.height();
    for (int i = 0; i < m_doc->report().bands.size(); ++i)
        height = std::max(height, bandRect(i).bottom() * pxPerMm());
    return QSize(int(std::ceil(paper.width() + 2 * kMarginPx + kGutterPx)), int(std::ceil(height + 2 * kMarginPx)));
}

QRectF DesignCanvas::bandRect(int band) const
{
    const report::ReportTemplate& t = m_doc->report();
    if (band < 0 || band >= t.bands.size())
        return QRectF();
    double y = t.page.topMargin;
    int footer = -1;
    for (int i = 0; i < t.bands.size(); ++i) {
        const report::ReportBand& b = t.bands.at(i);
        if (b.kind == report::ReportBandKind::PageFooter) {
            footer = i;
            continue;
        }
        if (i == band)
            return QRectF(t.page.leftMargin, y, t.page.bandWidth(), b.height);
        y += b.height;
    }
    const double h = t.bands.at(footer).height;
    const double top = std::max(y, t.page.paperSize().height() - t.page.bottomMargin - h);
    return QRectF(t.page.leftMargin, top, t.page.bandWidth(), h);
}

QPointF DesignCanvas::toWidget(const QPointF& mm) const { return origin() + mm * pxPerMm(); }

QPointF DesignCanvas::toPage(const QPointF& px) const { return (px - origin()) / pxPerMm(); }

QRectF DesignCanvas::objectRect(ObjectRef r) const
{
    const report::ReportObject* o = m_doc->object(r);
    if (!o)
        return QRectF();
    const QRectF page = o->rect.translated(bandRect(r.band).topLeft());
    return QRectF(toWidget(page.topLeft()), toWidget(page.bottomRight()));
}

ObjectRef DesignCanvas::objectAt(const QPointF& px) const
{
    const report::ReportTemplate& t = m_doc->report();
    for (int b = t.bands.size() - 1; b >= 0; --b)
        for (int i = t.bands.at(b).objects.size() - 1; i >= 0; --i)
            if (objectRect({b, i}).adjusted(-1, -1, 1, 1).contains(px))
                return {b, i};
    return {};
}

int DesignCanvas::bandAt(const QPointF& px) const
{
    const QPointF mm = toPage(px);
    for (int b = 0; b < m_doc->report().bands.size(); ++b)
        if (bandRect(b).contains(mm))
            return b;
    return -1;
}

QRectF DesignCanvas::captionRect(int band) const
{
    const QRectF r = bandRect(band);
    const double x = toWidget(QPointF(m_doc->report().page.paperSize().width(), 0)).x() + 8;
    const double top = toWidget(r.topLeft()).y();
    return QRectF(x, top, kGutterPx - 16, std::max(18.0, r.height() * pxPerMm()));
}

QVector<QRectF> DesignCanvas::handleRects(const QRectF& r) const
{
    const double h = kHandlePx;
    const QPointF pts[8] = {
        r.topLeft(),     QPointF(r.center().x(), r.top()),    r.topRight(),   QPointF(r.right(), r.center().y()),
        r.bottomRight(), QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
    QVector<QRectF> out;
    for (const QPointF& p : pts)
        out.append(QRectF(p.x() - h / 2, p.y() - h / 2, h, h));
    return out;
}

int DesignCanvas::handleAt(const QPointF& px) const
{
    if (m_doc->selection().size() != 1)
        return -1;
    const QVector<QRectF> hs = handleRects(objectRect(m_doc->selection().first()));
    for (int i = 0; i < hs.size(); ++i)
        if (hs.at(i).adjusted(-2, -2, 2, 2).contains(px))
            return i;
    return -1;
}

int DesignCanvas::bandEdgeAt(const QPointF& px) const
{
    const double paperRight = toWidget(QPointF(m_doc->report().page.paperSize().width(), 0)).x();
    if (px.x() < origin().x() || px.x() > paperRight)
        return -1;
    for (int b = 0; b < m_doc->report().bands.size(); ++b)
        if (std::abs(toWidget(bandRect(b).bottomLeft()).y() - px.y()) <= kEdgePx)
            return b;
    return -1;
}

void DesignCanvas::paintEvent(QPaintEvent*)
{
    const report::ReportTemplate& t = m_doc->report();
    const double s = pxPerMm();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    const QRectF paper(origin(), t.page.paperSize() * s);
    p.fillRect(paper.translated(4, 4), QColor(0, 0, 0, 60));
    p.fillRect(paper, Qt::white);

    p.save();
    p.translate(origin());
    p.scale(s, s);
    QPen margin(QColor(190, 190, 190), 0, Qt::DotLine);
    p.setPen(margin);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(t.page.leftMargin, t.page.topMargin, t.page.bandWidth(),
                      t.page.paperSize().height() - t.page.topMargin - t.page.bottomMargin));
    for (int b = 0; b < t.bands.size(); ++b) {
        const QRectF br = bandRect(b);
        const bool current = b == m_doc->currentBand() && m_doc->selection().isEmpty();
        p.fillRect(br, current ? QColor(255, 244, 214) : QColor(250, 250, 252));
        p.setPen(QPen(QColor(240, 150, 40), 0, Qt::DashLine));
        p.drawLine(br.bottomLeft(), br.bottomRight());
        p.save();
        p.translate(br.topLeft());
        for (const report::ReportObject& o : t.bands.at(b).objects) {
            if (o.kind == report::ReportObjectKind::Picture && o.imageData.isEmpty()) {
                p.fillRect(o.rect, QColor(235, 235, 235));
                p.setPen(QPen(QColor(180, 180, 180), 0));
                p.drawLine(o.rect.topLeft(), o.rect.bottomRight());
                p.drawLine(o.rect.topRight(), o.rect.bottomLeft());
            }
            if (o.kind == report::ReportObjectKind::QrCode) {
                paintQrItem(&p, o, s);
            } else if (o.kind == report::ReportObjectKind::Text) {
                report::ReportObject shown = o;
                shown.text = designText(o.text);
                report::paintItem(&p, shown);
            } else {
                report::paintItem(&p, o);
            }
            if (!o.frame.any()) {
                p.setPen(QPen(QColor(175, 175, 175), 0, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(o.rect);
            }
        }
        p.restore();
    }
    p.restore();

    // Band labels, beside the paper as the page runs right to left.
    QFont captionFont = font();
    captionFont.setPointSizeF(8.5);
    p.setFont(captionFont);
    for (int b = 0; b < t.bands.size(); ++b) {
        const QRectF cr = captionRect(b);
        const bool current = b == m_doc->currentBand();
        p.setPen(Qt::NoPen);
        p.setBrush(current ? QColor(245, 140, 30) : QColor(255, 190, 110));
        p.drawRoundedRect(cr, 3, 3);
        p.setPen(current ? Qt::white : Qt::black);
        const report::ReportBand& band = t.bands.at(b);
        const QString text =
            bandKindName(band.kind) + QLatin1Char('\n') +
            QStringLiteral("%1 میلی‌متر").arg(QLocale::system().toString(band.height, 'g', 4));
        QTextOption opt(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
        opt.setTextDirection(Qt::RightToLeft);
        p.drawText(cr.adjusted(4, 2, -4, -2), text, opt);
    }

    // Selection on top of everything.
    p.setBrush(Qt::NoBrush);
    for (const ObjectRef& r : m_doc->selection()) {
        p.setPen(QPen(kSelection, 1.5, Qt::DashLine));
        p.drawRect(objectRect(r));
    }
    if (m_doc->selection().size() == 1) {
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(kSelection);
        for (const QRectF& h : handleRects(objectRect(m_doc->selection().first())))
            p.drawRect(h);
    }
    if (m_drag == Drag::Rubber && m_dragging) {
        p.setPen(QPen(kSelection, 1, Qt::DotLine));
        p.setBrush(QColor(30, 100, 200, 40));
        p.drawRect(m_rubber);
    }
}

void DesignCanvas::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF pos = e->position();
    m_pressPx = pos;
    m_dragging = false;
    ++m_dragId;
    m_orig.clear();
    m_doc->endMerge();

    const int handle = handleAt(pos);
    if (handle >= 0) {
        const ObjectRef r = m_doc->selection().first();
        m_drag = Drag::Resize;
        m_handle = handle;
        m_orig.append({r, m_doc->object(r)->rect});
        return;
    }
    const int edge = bandEdgeAt(pos);
    if (edge >= 0) {
        m_drag = Drag::BandHeight;
        m_dragBand = edge;
        m_origHeight = m_doc->band(edge)->height;
        m_doc->selectBand(edge);
        return;
    }
    const bool adding = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const ObjectRef hit = objectAt(pos);
    if (hit.band >= 0) {
        QVector<ObjectRef> sel = m_doc->selection();
        if (adding) {
            if (sel.contains(hit))
                sel.removeAll(hit);
            else
                sel.append(hit);
            m_doc->select(sel);
        } else if (!sel.contains(hit)) {
            m_doc->select({hit});
        }
        m_drag = m_doc->selection().contains(hit) ? Drag::Move : Drag::None;
        for (const ObjectRef& r : m_doc->selection())
            m_orig.append({r, m_doc->object(r)->rect});
        return;
    }
    for (int b = 0; b < m_doc->report().bands.size(); ++b)
        if (captionRect(b).contains(pos)) {
            m_doc->selectBand(b);
            m_drag = Drag::None;
            return;
        }
    if (!adding) {
        const int band = bandAt(pos);
        if (band >= 0)
            m_doc->selectBand(band);
        else
            m_doc->select({});
    }
    m_drag = Drag::Rubber;
    m_rubber = QRectF(pos, pos);
}

void DesignCanvas::dragTo(const QPointF& pos, Qt::KeyboardModifiers mods)
{
    const QPointF d = (pos - m_pressPx) / pxPerMm();
    const QPointF delta(tenth(d.x()), tenth(d.y()));
    const QString key = QStringLiteral("drag%1").arg(m_dragId);
    switch (m_drag) {
    case Drag::Move: {
        QVector<QPair<ObjectRef, QRectF>> rects;
        for (const auto& o : m_orig)
            rects.append({o.first, o.second.translated(delta)});
        m_doc->setObjectRects(QStringLiteral("جابه‌جایی"), rects, key);
        break;
    }
    case Drag::Resize: {
        QRectF r = m_orig.first().second;
        const double minSize = 0.5;
        if (m_handle == 0 || m_handle == 6 || m_handle == 7)
            r.setLeft(std::min(r.left() + delta.x(), r.right() - minSize));
        if (m_handle == 2 || m_handle == 3 || m_handle == 4)
            r.setRight(std::max(r.right() + delta.x(), r.left() + minSize));
        if (m_handle == 0 || m_handle == 1 || m_handle == 2)
            r.setTop(std::min(r.top() + delta.y(), r.bottom() - minSize));
        if (m_handle == 4 || m_handle == 5 || m_handle == 6)
            r.setBottom(std::max(r.bottom() + delta.y(), r.top() + minSize));
        m_doc->setObjectRects(QStringLiteral("تغییر اندازه"), {{m_orig.first().first, r}}, key);
        break;
    }
    case Drag::BandHeight: {
        const double h = std::max(0.0, tenth(m_origHeight + delta.y()));
        m_doc->changeBand(
            m_dragBand, QStringLiteral("ارتفاع نوار"), [h](report::ReportBand& b) { b.height = h; }, key);
        break;
    }
    case Drag::Rubber:
        m_rubber = QRectF(m_pressPx, pos).normalized();
        update();
        break;
    case Drag::None:
        break;
    }
    Q_UNUSED(mods);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    emit pointerMoved(toPage(pos));
    if (m_drag == Drag::None || !(e->buttons() & Qt::LeftButton)) {
        updateCursor(pos);
        return;
    }
    if (!m_dragging && (pos - m_pressPx).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    dragTo(pos, e->modifiers());
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (m_drag == Drag::Rubber && m_dragging) {
        QVector<ObjectRef> sel;
        if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
            sel = m_doc->selection();
        const report::ReportTemplate& t = m_doc->report();
        for (int b = 0; b < t.bands.size(); ++b)
            for (int i = 0; i < t.bands.at(b).objects.size(); ++i)
                if (m_rubber.intersects(objectRect({b, i})) && !sel.contains({b, i}))
                    sel.append({b, i});
        if (!sel.isEmpty())
            m_doc->select(sel);
    }
    m_drag = Drag::None;
    m_dragging = false;
    m_rubber = QRectF();
    m_doc->endMerge();
    update();
}

void DesignCanvas::updateCursor(const QPointF& pos)
{
    static const Qt::CursorShape handles[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,   Qt::SizeBDiagCursor,
                                               Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                               Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    const int h = handleAt(pos);
    if (h >= 0)
        setCursor(handles[h]);
    else if (bandEdgeAt(pos) >= 0)
        setCursor(Qt::SplitVCursor);
    else if (objectAt(pos).band >= 0)
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

void DesignCanvas::keyPressEvent(QKeyEvent* e)
{
    const double step = (e->modifiers() & Qt::ShiftModifier) ? 0.1 : 1.0;
    QPointF d;
    switch (e->key()) {
    case Qt::Key_Left:
        d = QPointF(-step, 0);
        break;
    case Qt::Key_Right:
        d = QPointF(step, 0);
        break;
    case Qt::Key_Up:
        d = QPointF(0, -step);
        break;
    case Qt::Key_Down:
        d = QPointF(0, step);
        break;
    case Qt::Key_Delete:
        if (!m_doc->selection().isEmpty()) {
            m_doc->deleteSelection();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (!m_doc->selection().isEmpty()) {
            m_doc->select({});
            return;
        }
        break;
    default:
        break;
    }
    if (d.isNull() || m_doc->selection().isEmpty()) {
        QWidget::keyPressEvent(e);
        return;
    }
    m_doc->endMerge();
    if (e->modifiers() & Qt::ControlModifier)
        m_doc->resizeSelection(QSizeF(d.x(), d.y()));
    else
        m_doc->moveSelection(d);
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasFormat(QLatin1String(kFieldMime)))
        e->acceptProposedAction();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent* e)
{
    if (e->mimeData()->hasFormat(QLatin1String(kFieldMime)) && bandAt(e->position()) >= 0)
        e->acceptProposedAction();
    else
        e->ignore();
}

void DesignCanvas::dropEvent(QDropEvent* e)
{
    const QStringList parts =
        QString::fromUtf8(e->mimeData()->data(QLatin1String(kFieldMime))).split(QLatin1Char('\n'));
    const int band = bandAt(e->position());
    if (parts.size() != 2 || band < 0) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    emit fieldDropped(band, toPage(e->position()) - bandRect(band).topLeft(), parts.at(0), parts.at(1));
}
