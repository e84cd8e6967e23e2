/*
 * PropertyPanel edits the DesignDocument it is given through three change methods, one each for
 * objects, bands and the page. refresh redraws the panel from that document. Control factories
 * create each widget under an object name that later serves as its key for merging undo steps.
 */
#pragma once
// Settings of the selected objects, of the chosen band, or of the page.
#include "ui/designer/designdocument.h"

#include <QWidget>

// Forward declarations keep the Qt widget headers out of this header; the .cpp includes them.
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(DesignDocument* doc, QWidget* parent = nullptr);

    // Field names offered for pictures, e.g. Dataset."studentphoto".
    void setPictureFields(const QStringList& fields);

public slots:
    // Sets box visibility and control values from the document; connected to its changed and
    // selectionChanged signals.
    void refresh();

private:
    // Steps of the constructor: the boxes top to bottom, then their edits.
    QGroupBox* buildObjectBox();
    QGroupBox* buildFontBox();
    QGroupBox* buildFrameBox();
    QGroupBox* buildGeometryBox();
    QGroupBox* buildBandBox();
    QGroupBox* buildPageBox();
    void connectObjectEdits();
    void connectFrameEdits();
    void connectBandEdits();
    void connectPageEdits();

    // Control factories: each sets the object name that the edit handlers later pass on as the
    // control key.
    QDoubleSpinBox* spin(const char* name, double min, double max, double step, int decimals, const QString& suffix);
    QCheckBox* check(const char* name, const QString& text);
    QComboBox* combo(const char* name, const QStringList& items);
    QPushButton* colorButton(const char* name);
    void showColor(QPushButton* b, const QColor& c);
    // Applies a change to every selected object as one undo step; steps
    // from the same control in a row make one.
    void change(const char* control, const std::function<void(report::ReportObject&)>& f);
    // Same pattern as change: changeBand edits the current band, and changePage edits the page
    // with no selection needed.
    void changeBand(const char* control, const std::function<void(report::ReportBand&)>& f);
    void changePage(const char* control, const std::function<void(report::ReportPage&)>& f);

    // Set once in the constructor; every edit and every refresh goes through it.
    DesignDocument* m_doc;
    // True while the panel writes into its own controls; the change methods return early then.
    bool m_updating = false;

    // Bold, word-wrapped heading naming the selection, the band or the page.
    QLabel* m_title = nullptr;
    QGroupBox* m_objectBox = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_textLabel = nullptr;
    // Editable; its suggestions come from setPictureFields.
    QComboBox* m_field = nullptr;
    QLabel* m_fieldLabel = nullptr;
    QCheckBox* m_keepAspect = nullptr;
    QComboBox* m_qrLevel = nullptr;
    QLabel* m_qrLevelLabel = nullptr;

    QGroupBox* m_fontBox = nullptr;
    QComboBox* m_family = nullptr;
    QDoubleSpinBox* m_size = nullptr;
    QCheckBox* m_bold = nullptr;
    QCheckBox* m_italic = nullptr;
    QComboBox* m_hAlign = nullptr;
    QComboBox* m_vAlign = nullptr;
    QComboBox* m_rotation = nullptr;
    QDoubleSpinBox* m_lineSpacing = nullptr;
    QCheckBox* m_wordWrap = nullptr;
    QCheckBox* m_canGrow = nullptr;
    QCheckBox* m_stretch = nullptr;
    QCheckBox* m_trim = nullptr;

    QGroupBox* m_frameBox = nullptr;
    QCheckBox* m_frameRight = nullptr;
    QCheckBox* m_frameLeft = nullptr;
    QCheckBox* m_frameTop = nullptr;
    QCheckBox* m_frameBottom = nullptr;
    QPushButton* m_frameColor = nullptr;
    QDoubleSpinBox* m_frameWidth = nullptr;
    QCheckBox* m_fillOn = nullptr;
    QPushButton* m_fillColor = nullptr;

    QGroupBox* m_geometryBox = nullptr;
    QDoubleSpinBox* m_x = nullptr;
    QDoubleSpinBox* m_y = nullptr;
    QDoubleSpinBox* m_w = nullptr;
    QDoubleSpinBox* m_h = nullptr;

    QGroupBox* m_bandBox = nullptr;
    QLabel* m_bandKind = nullptr;
    QDoubleSpinBox* m_bandHeight = nullptr;
    QLineEdit* m_bandCondition = nullptr;
    QLabel* m_bandConditionLabel = nullptr;
    QCheckBox* m_bandNewPage = nullptr;
    QCheckBox* m_bandKeepTogether = nullptr;

    QGroupBox* m_pageBox = nullptr;
    QDoubleSpinBox* m_pageWidth = nullptr;
    QDoubleSpinBox* m_pageHeight = nullptr;
    QCheckBox* m_landscape = nullptr;
    QDoubleSpinBox* m_marginRight = nullptr;
    QDoubleSpinBox* m_marginLeft = nullptr;
    QDoubleSpinBox* m_marginTop = nullptr;
    QDoubleSpinBox* m_marginBottom = nullptr;
};
