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
    void makexlsbtnClick();
    void Button3Click();
    void Button4Click();
    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QPushButton* makexlsbtn = nullptr;
    QLineEdit* pathtxt = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    // Students mode: replace everything, or match pupils by code and keep the rest.
    QRadioButton* replacerb = nullptr;
    QRadioButton* updaterb = nullptr;
    QLabel* rahnamalbl = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QProgressDialog* progress = nullptr;
    FormMode m_shownMode = FormMode::Students;  // the mode of the last showing
};
