#pragma once
#include "core/carddesk/cardcheck.h"
#include "core/carddesk/cardform.h"
#include "core/carddesk/duplicates.h"
#include "core/carddesk/pupilsearch.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class QTreeWidget;

// Before a print: the pupils and courses that would print an empty cell,
// with «چاپ با همین وضع» / «انصراف». True to go on (also when there are none).
bool confirmGaps(QWidget* parent, const QVector<carddesk::CardGap>& gaps);

// One pupil's card of one year: the form, whether it is issued as a
// duplicate and to whom, then preview, print or PDF.
class CardPrintDialog : public QDialog {
    Q_OBJECT
public:
    explicit CardPrintDialog(QWidget* parent = nullptr);
    void setCard(const carddesk::FoundPupil& pupil, const carddesk::PupilYear& year, carddesk::CardForm form,
                 const QString& shamsiDate);
    carddesk::CardForm form() const;
    reportrows::RowScope scope() const;

    // The card written to `path`; as a duplicate when the box is ticked.
    // Shows nothing; the failure comes back.
    Result writePdfTo(const QString& path);
    // The last register row this dialog wrote.
    const carddesk::RegisterRow& lastIssued() const { return m_issued; }

public slots:
    void onPreviewClicked();
    void onPrintClicked();
    void onPdfClicked();

signals:
    void duplicateIssued(const carddesk::RegisterRow& row);

private:
    bool loadCard(report::ReportDataset* d, report::ReportDataset* d1, bool askAboutGaps);
    carddesk::Requester requester() const;

    carddesk::FoundPupil m_pupil;
    carddesk::PupilYear m_year;
    QString m_shamsiDate;
    carddesk::RegisterRow m_issued;
    QLabel* cardLabel = nullptr;
    QRadioButton* sarvinakButton = nullptr;
    QRadioButton* summerButton = nullptr;
    QRadioButton* formBButton = nullptr;
    QCheckBox* duplicateBox = nullptr;
    QLineEdit* requesterEdit = nullptr;
    QComboBox* relationBox = nullptr;
    QLineEdit* noteEdit = nullptr;
    QPushButton* previewButton = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* pdfButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPointer<QDialog> previewWindow;
};

// «جستجوی دانش‌آموز»: pupils found as the user types, each year of theirs
// with its class and whether its cards are complete; Enter opens the
// first result's print step.
class PupilSearchWindow : public QDialog {
    Q_OBJECT
public:
    explicit PupilSearchWindow(QWidget* parent = nullptr);
    // The form preselected in the print step and the date printed on Form B.
    void setDefaults(carddesk::CardForm form, const QString& shamsiDate);
    // Puts `text` in the search box and searches at once.
    void searchFor(const QString& text);
    int resultCount() const;
    CardPrintDialog* printDialog();

public slots:
    void search();
    void openFirst();
    void openSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void openRow(int row);

    carddesk::CardForm m_form = carddesk::CardForm::Sarvinak;
    QString m_shamsiDate;
    QVector<QPair<carddesk::FoundPupil, carddesk::PupilYear>> m_rows;
    QLineEdit* searchEdit = nullptr;
    QLabel* countLabel = nullptr;
    QTreeWidget* resultList = nullptr;
    QPushButton* printButton = nullptr;
    QPushButton* closeButton = nullptr;
    QTimer* searchTimer = nullptr;
    QPointer<CardPrintDialog> cardDialog;
};

// «دفتر المثنی»: the register, newest first, filtered as the user types,
// exported as .xls.
class RegisterWindow : public QDialog {
    Q_OBJECT
public:
    explicit RegisterWindow(QWidget* parent = nullptr);
    int rowCount() const;
    Result exportTo(const QString& path);

public slots:
    void reload();
    void onExportClicked();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QVector<carddesk::RegisterRow> m_rows;
    QLineEdit* filterEdit = nullptr;
    QTableWidget* registerTable = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* closeButton = nullptr;
};
