#pragma once
// What the main window hands to the window it opens, typed, instead of
// windows reading the main window's fields.
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;

// The job that opened the window (the main window's formselected).
enum class FormMode {
    None = 0,
    Students = 1,    // students workbook
    Scores = 2,      // scores workbook; the sentence catalogue as a whole
    ScoreEntry = 3,  // class window, then chooser and score entry
    Sarvinak = 4,    // class window, then the Sarvinak form
    FormB = 5,       // class window, then Form B
};

// The class chosen in the class window (the main window's selectedstr).
struct SelectedClass {
    QString GradeId, ClassCode, Grade, ClassName;
    bool operator==(const SelectedClass& o) const
    {
        return GradeId == o.GradeId && ClassCode == o.ClassCode && Grade == o.Grade && ClassName == o.ClassName;
    }
};

struct HandOver {
    FormMode formselected = FormMode::None;
    int yearCode = 0;       // year code of the year in the year box
    QString SchoolCode;     // the school of the profile
    QString ShamsiDate;     // yyyy/mm/dd from year, month and day
    bool bothTurns = true;  // both turns chosen in the main window (else the summer turn)
    SelectedClass selectedstr;
    // Filled on the way to score entry: the class window's choice of entry by
    // course (else by pupil), the chooser's pick (course code and name, or
    // pupil code, first and last name) and score entry's current course.
    bool byCourse = true;
    QStringList selectedstr2;
    QString course;
    // The run's one sentence catalogue, made by the main window on first use;
    // empty when no main window is there (a window then makes its own).
    std::function<QDialog*()> sentenceCatalogue;
};

// A window that takes the hand-over from its opener before it is shown.
class HandOverTaker {
public:
    virtual ~HandOverTaker() = default;
    void setHandOver(const HandOver& h) { m_handOver = h; }
    const HandOver& handOver() const { return m_handOver; }

protected:
    HandOver m_handOver;
};
