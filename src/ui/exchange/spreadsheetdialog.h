#pragma once
#include "ui/widgets/handover.h"

#include <QDialog>

class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QRadioButton;

// The spreadsheet dialog: writes the students or scores template and reads
// a filled workbook back. The mode is the hand-over's formselected, read
// again at every button press.
class SpreadsheetDialog : public QDialog, public HandOverTaker {
    Q_OBJECT
public:
    explicit SpreadsheetDialog(QWidget* parent = nullptr);

    // Import shows a progress dialog above this many sheet rows.
    static constexpr int kProgressRows = 300;

public slots:
    void onTemplateClicked();
    void onChooseClicked();
    void onImportClicked();
    void showMode();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QPushButton* templateButton = nullptr;
    QLineEdit* pathEdit = nullptr;
    QPushButton* chooseButton = nullptr;
    QPushButton* importButton = nullptr;
    // Students mode: replace everything, or match pupils by code and keep the rest.
    QRadioButton* replaceButton = nullptr;
    QRadioButton* updateButton = nullptr;
    QLabel* helpLabel = nullptr;
    QFileDialog* openDialog = nullptr;
    QProgressDialog* progress = nullptr;
    FormMode m_shownMode = FormMode::Students;  // the mode of the last showing
};
