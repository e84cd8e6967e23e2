#pragma once
// The template being designed, with its selection and undo history. No
// widgets: the designer window draws and drives it.
#include "core/reportengine/reporttemplate.h"

#include <QObject>
#include <QPointF>
#include <functional>

// An object by band index and index within the band.
struct ObjectRef {
    int band = -1;
    int index = -1;
    bool operator==(const ObjectRef& o) const { return band == o.band && index == o.index; }
    bool operator!=(const ObjectRef& o) const { return !(*this == o); }
};

class DesignDocument : public QObject {
    Q_OBJECT
public:
    explicit DesignDocument(QObject* parent = nullptr);

    const report::ReportTemplate& report() const { return m_t; }
    // Starts over on `t`: no history, nothing selected.
    void reset(const report::ReportTemplate& t);

    const report::ReportObject* object(ObjectRef r) const;
    const report::ReportBand* band(int index) const;

    // Selected objects, and the band whose settings are shown (the band of
    // the selected objects, or one chosen on its own; -1 for the page).
    const QVector<ObjectRef>& selection() const { return m_sel; }
    int currentBand() const { return m_band; }
    void select(const QVector<ObjectRef>& objects);
    void selectBand(int band);

    // One undo step that changes the template; nothing happens (and no step
    // is recorded) when the change leaves the template as it was. Steps with
    // the same non-empty merge key in a row make one step: typing, a drag.
    bool edit(const QString& label, const std::function<void(report::ReportTemplate&)>& change,
              const QString& mergeKey = QString());
    // Ends a run of merged steps.
    void endMerge() { m_mergeKey.clear(); }

    void moveSelection(const QPointF& deltaMm, const QString& mergeKey = QString());
    void resizeSelection(const QSizeF& deltaMm, const QString& mergeKey = QString());
    void setObjectRect(ObjectRef r, const QRectF& rectMm, const QString& mergeKey = QString());
    void setObjectRects(const QString& label, const QVector<QPair<ObjectRef, QRectF>>& rects,
                        const QString& mergeKey = QString());
    void changeSelection(const QString& label, const std::function<void(report::ReportObject&)>& change,
                         const QString& mergeKey = QString());
    // Adds to the band, with a name not used yet when it has none, and selects it.
    ObjectRef addObject(int band, const report::ReportObject& o);
    void deleteSelection();
    // One band of each kind; false when the template has one already.
    bool addBand(report::ReportBandKind kind);
    void deleteBand(int band);
    void changeBand(int band, const QString& label, const std::function<void(report::ReportBand&)>& change,
                    const QString& mergeKey = QString());
    void changePage(const QString& label, const std::function<void(report::ReportPage&)>& change,
                    const QString& mergeKey = QString());
    // Puts another template in place of this one, keeping the name it is
    // held under; undoable.
    void replace(const QString& label, const report::ReportTemplate& t);

    // Template files; on failure nothing changes and *error says why in Persian.
    Result openFile(const QString& path);
    Result saveFile(const QString& path) const;

    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    QString undoLabel() const { return canUndo() ? m_undo.last().label : QString(); }
    QString redoLabel() const { return canRedo() ? m_redo.last().label : QString(); }
    void undo();
    void redo();

    // A name for a new object of the kind, unused in the template.
    QString freeName(report::ReportObjectKind kind) const;
    // Where a band of the kind goes among the bands.
    int bandPosition(report::ReportBandKind kind) const;

signals:
    void changed();
    void selectionChanged();

private:
    struct Selection {
        QVector<ObjectRef> objects;
        int band = -1;
    };
    // One undo step: the template and selection on both sides of it.
    struct Step {
        QString label;
        report::ReportTemplate before, after;
        Selection selBefore, selAfter;
    };
    void restore(const report::ReportTemplate& t, const Selection& sel);
    void setSelection(const QVector<ObjectRef>& sel, int band);
    void setSelectionQuietly(const QVector<ObjectRef>& sel, int band);
    bool commit(const QString& label, const report::ReportTemplate& next, const QString& mergeKey,
                QVector<ObjectRef> sel, int band);

    report::ReportTemplate m_t;
    QVector<ObjectRef> m_sel;
    int m_band = -1;
    QVector<Step> m_undo, m_redo;
    QString m_mergeKey;
};

// Persian name of a band kind, as the designer shows it.
QString bandKindName(report::ReportBandKind kind);
