#pragma once
#include "core/common/result.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace students {

// The boxes of the single-student editor: texts as typed, list values as
// codes (0 when the list shows no item).
struct StudentForm {
    QString StudentCode, FirstName, LastName, NationalCode, FatherName, IssuePlace, BirthDate, BirthPlace;
    int sex = 0;
    int status = 0;
    QString ClassName;
    int GradeId = 0;
};

// The rows the editor works on: one pupil and the class of its evaluation
// rows (the first class when it has none).
struct StudentShown {
    StudentForm form;
    qint64 studentRow = -1;  // rowid in Students; -1 for a pupil not saved yet
    QVariant shownCode;      // the pupil's code as loaded; its evaluation rows carry it
    qint64 classRow = -1;    // rowid in ClassGroups; -1 when the table is empty
    int classYear = 0;       // the class row's year code and class code as loaded
    int classCode = 0;
};

// The pupil at `studentRow`; the first pupil when it is -1 or gone.
StudentShown loadStudent(qint64 studentRow = -1);

// A blank pupil to be added to the class of `from`.
StudentShown newStudentIn(const StudentShown& from);

// One line of the editor's pupil picker.
struct PupilEntry {
    qint64 row = -1;
    QString StudentCode, FirstName, LastName;
    QString ClassName;  // the class of the pupil's evaluation rows; empty when none
    int GradeId = 0;
    int TimeYear = 0;
};

// Pupils by last name, first name (Persian order), then code. A non-empty
// `search` keeps those whose code, first or last name holds it; Arabic and
// Persian forms of yeh and kaf, and Persian and Latin digits, match alike.
QVector<PupilEntry> listPupils(const QString& search = QString());

// Removes the pupil's row and its evaluation rows in one step; its class
// stays. A backup is taken first. Refused, with what is stored now, when the
// pupil's row no longer holds the code and values it was loaded with.
Result deleteStudent(const StudentShown& shown);

// Saves the form as one action over the shown pupil and class only: the
// class row, the year of every course topic, the pupil row, the pupil's
// evaluation rows (courses of other grades removed, missing courses of the
// chosen grade added, all re-stamped with year, class, school and code).
// A class that other pupils share is never rewritten: the pupil keeps its
// year and code, and a changed class name or grade moves the pupil alone
// into the class of that name and grade in the same year (made when missing).
// Every value is checked first; on any problem nothing is changed, and so
// when the stored pupil or class row is no longer as loaded (another program
// changed or replaced it; the failure names what is stored now). On
// success `shown` follows the saved rows. A failure names the field or
// carries the engine's words.
Result saveStudent(StudentShown& shown, const StudentForm& form, int yearCode, const QString& schoolCode);

}  // namespace students
