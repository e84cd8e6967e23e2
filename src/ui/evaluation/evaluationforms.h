#pragma once
#include "ui/widgets/handover.h"
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <functional>

#include "core/evaluation/catalogue.h"

class DataGrid;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSqlQueryModel;
class QVBoxLayout;
namespace evaluation {
class ScoreSheetModel;
}

// Sentence box: a pick-only list that refills itself just before it opens.
class SentenceBox : public QComboBox {
    Q_OBJECT
public:
    explicit SentenceBox(QWidget* parent = nullptr);
    void showPopup() override;
signals:
    void aboutToPopup();

protected:
    bool event(QEvent* e) override;
};

class ScoreEntryWindow;

// A dialog that picks one row of a list: the grid `listGrid` over the model
// `listQuery` and, beside it, the group "عملیات" with "تایید"
// (`confirmButton`, enabled while the grid has a current row) and "انصراف"
// (`cancelButton`, which closes the dialog).
class ListPicker : public QDialog {
    Q_OBJECT
public:
    ListPicker(const QString& name, const QString& caption, const QSize& size, QWidget* parent);

public slots:
    virtual void onConfirmClicked() = 0;
    void onCancelClicked();

protected:
    // Shows the rows `read` left in listQuery under `titles`, the first one
    // current; a failed read is shown and leaves the list empty.
    void showList(const Result& read, const QStringList& titles);

    DataGrid* listGrid = nullptr;
    QPushButton* confirmButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QSqlQueryModel* listQuery = nullptr;
};

// Chooser: the courses (hand-over's byCourse) or pupils of the class in
// the hand-over's selectedstr; confirming opens score entry for the pick.
class EntryPicker : public ListPicker, public HandOverTaker {
    Q_OBJECT
public:
    explicit EntryPicker(QWidget* parent = nullptr);
    // The last pick: course code and name, or pupil code, first and last name.
    QStringList pick() const { return m_pick; }

    void listCourses();
    void listPupils();

public slots:
    void reload();
    void onConfirmClicked() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QPointer<ScoreEntryWindow> scoreEntryWindow;  // made on the first pick
    QLabel* saveNote = nullptr;                   // a save made on closing score entry
    QStringList m_pick;
};

// Score and description entry for one course of the class (or one pupil,
// by the hand-over's byCourse and selectedstr2) and one exam turn, over the
// working copy TosifiScore2.
class ScoreEntryWindow : public QDialog, public HandOverTaker {
    Q_OBJECT
public:
    explicit ScoreEntryWindow(QWidget* parent = nullptr);
    // Course of the current row as the catalogue was last opened for it.
    QString currentCourse() const { return m_course; }

    void loadScores();
    void fillSentenceBoxes();
    // Exam turn of the working copy (1, 2 or 3).
    int loadedTurn() const { return m_loadedTurn; }
    bool hasUnsavedEdits() const;
    // The last closing saved the edits it asked about.
    bool savedOnClose() const { return m_savedOnClose; }

public slots:
    void loadSheet();
    void openCatalogue();
    void onSaveClicked();
    void onCancelClicked();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Steps of the constructor: the sheet on the right, the entry panel on
    // the left, then the working copy's and the controls' connections.
    QVBoxLayout* buildSheetColumn();
    QWidget* buildEntryPanel();
    QGroupBox* buildTurnBox(QWidget* panel);
    QGroupBox* buildSentenceBoxes(QWidget* panel);
    QHBoxLayout* buildButtonRow(QWidget* panel);
    void connectSheetModel();
    void connectControls();

    int chosenTurn() const;
    void onTurnChosen(int turn);
    void loadFirstRow();
    void rowEntered(int row);
    void postMemo();
    // False when a typed value was refused (it has been shown).
    bool commitOpenEditor();
    bool saveScores();
    // Asks to save unsaved edits; false when they could not be saved.
    // `saved` tells whether a save was made.
    bool settleUnsaved(const QString& question, bool* saved = nullptr);
    void sentenceChosen(SentenceBox* box, int index);
    void memoChanged();
    void showRest();
    void moveToNextRow();
    QList<SentenceBox*> boxes() const { return {sentence1, sentence2, sentence3, sentence4}; }

    DataGrid* scoreGrid = nullptr;
    QPlainTextEdit* descriptionEdit = nullptr;
    QLabel* remainingLabel = nullptr;
    SentenceBox *sentence1 = nullptr, *sentence2 = nullptr, *sentence3 = nullptr, *sentence4 = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* saveNote = nullptr;  // says what the last save did
    QRadioButton *firstTurnButton = nullptr, *secondTurnButton = nullptr, *summerTurnButton = nullptr;
    QPushButton *addSentencesButton = nullptr, *saveButton = nullptr, *cancelButton = nullptr;
    evaluation::ScoreSheetModel* TosifiScore2 = nullptr;
    QPointer<QDialog> m_catalogue;  // its own, when no main window hands one over
    QString m_course;
    int m_loadedTurn = 1;
    int m_memoRow = -1;
    bool m_memoDirty = false;
    bool m_settingMemo = false;
    bool m_savedOnClose = false;
};

class CoursePicker;

// The sentence catalogue editor.
class SentenceCatalogueWindow : public QDialog, public HandOverTaker {
    Q_OBJECT
public:
    explicit SentenceCatalogueWindow(QWidget* parent = nullptr);
    // What "تایید" will do: nothing, add, edit; Deleted after a delete.
    enum class Armed { Nothing, Add, Edit, Deleted };
    Armed armed() const { return m_armed; }

    void reloadSentences();
    // Selects the grade entry of `value` (none when no entry has it).
    void selectGrade(const QVariant& value);
    QVariant gradeValue() const;  // null when no grade is chosen
    int level() const;
    void setLevel(int val);

public slots:
    void reload();
    void pickCourse();
    void onAddClicked();
    void onEditClicked();
    void onDeleteClicked();
    void onConfirmClicked();
    void onCancelClicked();

signals:
    // A sentence was added in score-entry mode.
    void sentenceAdded();

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool scoreEntryMode() const;
    // The course picked in the course picker.
    void setCourse(const QString& code, const QString& name);
    Armed m_armed = Armed::Nothing;
    evaluation::CatalogueRow currentRow() const;
    // Reloads the list and makes `row` current again (else the row at `fallback`).
    void showAt(const evaluation::CatalogueRow& row, int fallback);
    void memoChanged();

    QComboBox* gradeid = nullptr;
    QRadioButton *level1Button = nullptr, *level2Button = nullptr, *level3Button = nullptr, *level4Button = nullptr;
    QLineEdit* coursecode = nullptr;
    QLineEdit* coursename = nullptr;
    QPushButton* courseButton = nullptr;
    QPlainTextEdit* sentenceEdit = nullptr;
    QPushButton *addButton = nullptr, *editButton = nullptr, *deleteButton = nullptr, *confirmButton = nullptr,
                *cancelButton = nullptr;
    DataGrid* sentenceGrid = nullptr;
    QSqlQueryModel* sentenceList = nullptr;
    QPointer<CoursePicker> coursePicker;
    evaluation::CatalogueRow m_loaded;  // the row "ویرایش" loaded
    bool m_selfChange = false;
};

// Course picker of the catalogue editor: the courses of a grade; the
// confirmed one is given by coursePicked.
class CoursePicker : public ListPicker {
    Q_OBJECT
public:
    explicit CoursePicker(QWidget* parent = nullptr);
    // The grade whose courses are listed at the next showing (null: none).
    void setGrade(const QVariant& grade) { m_grade = grade; }

    void listCourses();

signals:
    void coursePicked(const QString& code, const QString& name);

public slots:
    void onConfirmClicked() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QVariant m_grade;
};

// Shared look of the evaluation windows.
void setupDialog(QDialog* d, const QString& name, const QString& caption, const QSize& size);
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint = QString());
// Calls `fn` with the source row whenever the grid's current row changes.
void onCurrentRow(DataGrid* grid, QObject* context, const std::function<void(int)>& fn);
// Widens the shown columns to their contents and spreads them over the grid.
void fitColumns(DataGrid* grid);
// Enables `button` only while `grid` has a current row.
void followCurrentRow(DataGrid* grid, QPushButton* button);
