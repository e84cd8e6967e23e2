#pragma once
#include "core/carddesk/cardform.h"
#include "core/carddesk/pupilsearch.h"
#include "core/reportengine/dataset.h"
#include "core/reportrows/reportrows.h"
#include "ui/widgets/handover.h"

#include <QDialog>
#include <QPointer>

class CardPrintDialog;
class DataGrid;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSqlQueryModel;
class QTreeWidget;

// The class window: lists the classes with evaluation rows in the chosen
// year and, by the hand-over's formselected, starts score entry or builds
// the report rows of the chosen grade for the Sarvinak form or Form B.
class ClassWindow : public QDialog, public HandOverTaker {
    Q_OBJECT
public:
    explicit ClassWindow(QWidget* parent = nullptr);

    // The report datasets of the last build ("Dataset" and "Dataset1" to the
    // templates); they stay loaded until the next.
    const report::ReportDataset& dataset() const { return m_dataset; }
    const report::ReportDataset& dataset1() const { return m_dataset1; }

    // Today's solar date as the program started, yyyy/mm/dd; printed on Form B.
    QString ShamsiDate() const;

signals:
    // Score entry starts for this class.
    void classChosen(const SelectedClass& selectedstr);
    // A school year picked among those that have classes.
    void yearChosen(int solarYear);

public slots:
    void reload();
    void reloadClasses();
    void onConfirmClicked();
    void onCancelClicked();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startScoreEntry();
    void printGrade();
    void showYearNote(bool hasClasses);
    void showTeacher();
    void saveTeacher();
    // The chosen class, or its whole grade when asked, of the year shown.
    reportrows::RowScope printScope() const;
    carddesk::CardForm printForm() const;
    // Says what would print as an empty cell; false: stop here.
    bool checkGapsFirst(const reportrows::RowScope& scope, carddesk::CardForm form);
    void writeOnePdfPerPupil();
    // The chosen class's pupils, and the print step of the chosen one.
    void showPupils();
    void printPupil();

    DataGrid* classGrid = nullptr;
    QGroupBox* entryModeBox = nullptr;
    QRadioButton* byCourseButton = nullptr;  // score entry by course, for the whole class
    QRadioButton* byPupilButton = nullptr;   // score entry by pupil
    QCheckBox* designBox = nullptr;
    // Shrinks the goal and description fonts of a card that would run past one page.
    QCheckBox* onePageBox = nullptr;
    QCheckBox* wholeGradeBox = nullptr;
    QPushButton* splitButton = nullptr;
    QLabel* printNote = nullptr;
    QPushButton* confirmButton = nullptr;
    QPushButton* cancelButton = nullptr;
    // Which school year and turn the list is of, and the years that have
    // classes when this one has none (a click switches the main window's year).
    QLabel* yearnote = nullptr;
    QWidget* yearsbox = nullptr;
    // The chosen class's teacher, printed on its pupils' Form B.
    QLineEdit* moalem = nullptr;
    QPushButton* teacherButton = nullptr;
    QLabel* teacherNote = nullptr;  // says the teacher was saved

    QWidget* pupilPane = nullptr;
    QTreeWidget* pupilList = nullptr;
    QPushButton* printPupilButton = nullptr;
    QVector<carddesk::FoundPupil> m_pupils;

    QSqlQueryModel* classList = nullptr;
    // Windows opened from here, made on first use and kept.
    QPointer<QDialog> entryPicker, previewWindow, designerWindow;
    QPointer<CardPrintDialog> cardDialog;
    report::ReportDataset m_dataset, m_dataset1;
};

// Template of a print run: the Sarvinak form of both turns or of the summer
// turn (by the main window's byCourseButton), or Form B.
QString reportTemplateName(FormMode formselected, bool bothTurns);
