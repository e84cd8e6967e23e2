#pragma once
// The page of the template being designed, drawn to scale, with the mouse
// and keyboard handling of selecting, moving and resizing its objects.
#include "ui/designer/designdocument.h"

#include <QWidget>

class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignCanvas(DesignDocument* doc, QWidget* parent = nullptr);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);  // 1 = 100 %
    double pxPerMm() const;

    // Band's place on the page in mm: bands follow each other from the top
    // margin, the page footer sits at the foot of the page.
    QRectF bandRect(int band) const;
    // Widget pixels of a point of the page in mm, and back.
    QPointF toWidget(const QPointF& pageMm) const;
    QPointF toPage(const QPointF& widgetPx) const;
    // Widget rectangle of an object.
    QRectF objectRect(ObjectRef r) const;

    // Topmost object under the point; band under it (-1 outside the bands).
    ObjectRef objectAt(const QPointF& widgetPx) const;
    int bandAt(const QPointF& widgetPx) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static const char* const kFieldMime;  // "Dataset\nField"

signals:
    // A data field dropped on a band, at `posMm` from the band's corner.
    void fieldDropped(int band, const QPointF& posMm, const QString& dataset, const QString& field);
    void pointerMoved(const QPointF& pageMm);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    enum class Drag { None, Move, Resize, BandHeight, Rubber };
    QPointF origin() const;                       // widget position of the paper's top-left corner
    QRectF captionRect(int band) const;           // band's label beside the page
    int handleAt(const QPointF& widgetPx) const;  // 0..7 around a single selected object, -1 none
    int bandEdgeAt(const QPointF& widgetPx) const;
    QVector<QRectF> handleRects(const QRectF& r) const;
    void updateCursor(const QPointF& widgetPx);
    void dragTo(const QPointF& widgetPx, Qt::KeyboardModifiers mods);

    DesignDocument* m_doc;
    double m_zoom = 1;

    Drag m_drag = Drag::None;
    QPointF m_pressPx;
    bool m_dragging = false;  // past the start distance
    int m_dragId = 0;
    int m_handle = -1;
    int m_dragBand = -1;
    double m_origHeight = 0;
    QVector<QPair<ObjectRef, QRectF>> m_orig;
    QRectF m_rubber;  // widget px
};
