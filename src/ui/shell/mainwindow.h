#pragma once
#include "core/appcore/profile.h"
#include "core/appcore/solardate.h"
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

// Year and exam turn chosen from a solar date (the school year starts in Mehr).
struct YearTurnChoice {
    QString year, month, day;  // 4, 2 and 2 digits
    QString sals;              // school year as text
    bool summer = false;       // summer turn preselected (R3), else both turns (R1)
};
YearTurnChoice chooseYearTurn(const QDate& gregorianToday);

// The hub: school profile, school year and exam turn, toolbar; hands its
// fields to the window it opens (see handOver()).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Runs the creation step: picks year and turn from `today` and opens or
    // creates the database `dbPath` (empty: "Sarvinak.abs" beside the program).
    explicit MainWindow(const QString& dbPath = QString(), const QDate& today = QDate::currentDate(),
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- hand-over fields ---
    FormMode formselected = FormMode::None;
    SelectedClass selectedstr;  // class last chosen in the class window
    QString sals;
    QString year, month, day;
    // The boxes se1, R1, R3 and SchoolCode are read through handOver().

    // Year code of the year in se1.
    int yearCode() const;
    // What the next window gets: formselected, year code, school, date, turn, class.
    HandOver handOver() const;

    void menuenabled();

    // Result of the creation step's database part.
    bool databaseReady() const { return m_dbReady; }
    QString databaseError() const { return m_dbError; }

    // Makes the pupil, photo and exchange windows ahead of their first use.
    void createLongLivedWindows();

public slots:
    void FormShow();
    void form1btnClick();
    void SE1Change();
    void N1Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void tosifimbtnClick();
    void inputscorebtnClick();
    void exportbtnClick();
    void RzToolButton1Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    void openWindow(QPointer<QDialog>& slot, QDialog* (*factory)(QWidget*));

    // Long-lived windows belong to the window that opens them: a QPointer
    // member, filled on first use with a child window that is kept and shown
    // again (the first three at start-up).
    QPointer<QDialog> stufrm;
    QPointer<QDialog> imagedownfrm;
    QPointer<QDialog> sanaadfrm;
    QPointer<QDialog> kelasfrm;
    QPointer<QDialog> tosifieditfrm;
    QPointer<QDialog> backupfrm;

    bool m_dbReady = false;
    QString m_dbError;
    SchoolProfile m_shownProfile;  // as stored when last shown or saved
    QSpinBox* se1 = nullptr;
    QRadioButton* R1 = nullptr;
    QRadioButton* R3 = nullptr;
    QLineEdit* SchoolCode = nullptr;
    QLabel* sallbl = nullptr;
    QLabel* schlbl = nullptr;
    QLineEdit *OstanCode = nullptr, *OstanName = nullptr, *RegionCode = nullptr, *RegionName = nullptr,
              *SchoolName = nullptr, *modirname = nullptr, *mejraee = nullptr;
    QComboBox *schoolmodel = nullptr, *placetype = nullptr, *schooltype = nullptr;
    QPushButton* form1btn = nullptr;
    QToolButton *RzToolButton2 = nullptr, *tosifimbtn = nullptr, *inputscorebtn = nullptr, *exportbtn = nullptr,
                *RzToolButton1 = nullptr;
    QMenu* inputmenu = nullptr;
};
