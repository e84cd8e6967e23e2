#pragma once
#include "core/reportengine/preparedreport.h"
#include "ui/designer/designcanvas.h"
#include "ui/designer/designdocument.h"

#include <QDialog>
#include <QPointer>

class PropertyPanel;
class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The report designer window.
class DesignerWindow : public QDialog {
    Q_OBJECT
public:
    explicit DesignerWindow(QWidget* parent = nullptr);

    // Opens the template of this run held under `name`; history starts afresh.
    void setReport(const QString& name, const report::ReportDataset& dataset, const report::ReportDataset& dataset1,
                   const report::ReportContext& ctx);
    QString templateName() const { return m_name; }

    DesignDocument* document() const { return m_doc; }
    DesignCanvas* canvas() const { return m_canvas; }
    PropertyPanel* properties() const { return m_props; }

    // The edited template laid out over the current rows.
    report::PreparedReport previewReport() const;
    // Messages of their own on failure.
    bool saveToFile(const QString& path);
    bool openFromFile(const QString& path);
    // Adds an object of the kind to the chosen band (or the data band), at
    // `posMm` in the band, or at its top right corner when posMm is null.
    ObjectRef addObject(report::ReportObjectKind kind, const QString& text = QString(),
                        const QPointF& posMm = QPointF(), int band = -1);
    // A text cell showing the field, or a picture for a picture field.
    ObjectRef addField(int band, const QPointF& posMm, const QString& dataset, const QString& field);

public slots:
    void onPreviewClicked();
    void onSaveClicked();
    void onOpenClicked();
    void onNewClicked();

private:
    // Steps of the constructor: tool bar, fields | page | settings, status row.
    QToolBar* buildToolBar();
    QToolButton* buildAddBandButton(QToolBar* tools);
    QSplitter* buildWorkArea();
    QHBoxLayout* buildStatusRow();
    void connectActions();

    void fillFieldList();
    bool isPictureField(const QString& dataset, const QString& field) const;
    void updateActions();
    void onFieldActivated(QTreeWidgetItem* item);

    DesignDocument* m_doc;
    DesignCanvas* m_canvas;
    PropertyPanel* m_props;
    QScrollArea* m_scroll;
    QLabel* m_status;
    QLabel* m_pointer;
    QPointer<QDialog> m_preview;

    QAction* previewAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* openAction = nullptr;
    QAction* newAction = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* addTextAction = nullptr;
    QAction* addFieldAction = nullptr;
    QAction* addPictureAction = nullptr;
    QAction* addRectAction = nullptr;
    QAction* addQrAction = nullptr;
    QAction* deleteAction = nullptr;
    QToolButton* addBandButton = nullptr;
    QAction* deleteBandAction = nullptr;
    QComboBox* zoom = nullptr;
    QTreeWidget* fieldList = nullptr;

    QString m_name;
    report::ReportDataset m_dataset, m_dataset1;
    report::ReportContext m_ctx;
};
