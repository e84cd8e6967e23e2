#pragma once
#include "core/appcore/profile.h"
#include "core/appcore/solardate.h"
#include "core/appcore/startup.h"
#include "ui/widgets/handover.h"

#include <QDate>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class DataGrid;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSqlQueryModel;
class QToolButton;
class QAction;
class WriteHold;

// Year and exam turn chosen from a solar date (the school year starts in Mehr).
struct YearTurnChoice {
    QString year, month, day;  // 4, 2 and 2 digits
    QString sals;              // school year as text
    bool summer = false;       // summer turn preselected (summerButton), else both turns (bothTurnsButton)
};
YearTurnChoice chooseYearTurn(const QDate& gregorianToday);

// The hub: school profile, school year and exam turn, toolbar; hands its
// fields to the window it opens (see handOver()).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Picks year and turn from `today`. `database` is what the start made of
    // the database (startDatabase()): when it is not ready the window still
    // opens, its commands say why they cannot run, and nothing is shown now.
    explicit MainWindow(const appcore::StartedDatabase& database, const QDate& today = QDate::currentDate(),
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // Year code of the year in yearBox.
    int yearCode() const;
    // What the next window gets: the job that opens it, year code, school,
    // today's date, turn, the class last chosen and the sentence catalogue.
    HandOver handOver();

    void enableCommands();

    bool databaseReady() const { return m_dbReady; }
    // What the last start made of the database (the window's own, after a backup was put back).
    const appcore::StartedDatabase& started() const { return m_started; }

    // Makes the pupil, photo and exchange windows ahead of their first use.
    void createLongLivedWindows();

    // Starts the full check of the file behind the window (once it is up),
    // unless the start checked it whole already; writes wait for it.
    void startBackgroundCheck();
    // Works on what a new start made of the database (after a backup was put back).
    void useDatabase(const appcore::StartedDatabase& database);

public slots:
    void showProfile();
    void onSaveClicked();
    void onYearChanged();
    void openStudentsImport();
    void openPhotoImport();
    void openScoresImport();
    void openStudentEditor();
    void openBackups();
    void openSentenceCatalogue();
    void openScoreEntry();
    void printSarvinak();
    void printFormB();
    // The pupil search, with `text` already searched for when given.
    void openPupilSearch(const QString& text = QString());
    void openDuplicateRegister();
    // The full check of the file with progress and cancel, its result said in Persian.
    void checkDatabaseFully();
    // Says the file is damaged and offers its backups (not modal to the program).
    void offerBackups(const Result& found);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    void openWindow(QPointer<QDialog>& slot, QDialog* (*factory)(QWidget*));
    void wireStudentEditor();
    QList<QLineEdit*> profileBoxes() const;
    // The school's code and name, or what is still to be entered.
    void showSchoolCaption();

    // Long-lived windows belong to the window that opens them: a QPointer
    // member, filled on first use with a child window that is kept and shown
    // again (the first three at start-up).
    QPointer<QDialog> studentEditor;
    QPointer<QDialog> photoFolderWindow;
    QPointer<QDialog> spreadsheetDialog;
    QPointer<QDialog> classWindow;
    QPointer<QDialog> catalogueWindow;
    QPointer<QDialog> backupWindow;
    QPointer<QDialog> pupilSearchWindow;
    QPointer<QDialog> registerWindow;

    QPointer<QDialog> damageDialog;

    bool m_dbReady = false;
    QString m_dbError;
    appcore::StartedDatabase m_started;
    WriteHold* m_hold = nullptr;
    FormMode m_formMode = FormMode::None;  // the job of the window opened last
    SelectedClass m_selectedClass;         // class last chosen in the class window
    YearTurnChoice m_today;
    appcore::SchoolProfile m_shownProfile;  // as stored when last shown or saved
    QSpinBox* yearBox = nullptr;
    QRadioButton* bothTurnsButton = nullptr;
    QRadioButton* summerButton = nullptr;
    QLineEdit* SchoolCode = nullptr;
    QLabel* yearEndLabel = nullptr;
    QLabel* schoolLabel = nullptr;
    QLineEdit *OstanCode = nullptr, *OstanName = nullptr, *RegionCode = nullptr, *RegionName = nullptr,
              *SchoolName = nullptr, *modirname = nullptr, *mejraee = nullptr;
    QComboBox *schoolmodel = nullptr, *placetype = nullptr, *schooltype = nullptr;
    QPushButton* saveButton = nullptr;
    QToolButton *dataInputButton = nullptr, *catalogueButton = nullptr, *scoreEntryButton = nullptr,
                *sarvinakButton = nullptr, *formBButton = nullptr;
    QMenu* dataInputMenu = nullptr;
};
