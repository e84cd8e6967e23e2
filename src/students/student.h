#pragma once
#include <QString>
#include <QVariant>

// The boxes of the single-student editor: texts as typed, list values as
// codes (0 when the list shows no item).
struct StudentForm {
    QString StudentCode, FirstName, LastName, NationalCode, FatherName, IssuePlace, BirthDate, BirthPlace;
    int sex = 0;
    int status = 0;
    QString ClassName;
    int GradeId = 0;
};

// The rows the editor works on: the first pupil and the first class.
struct StudentShown {
    StudentForm form;        // status is never loaded and stays 0
    qint64 studentRow = -1;  // rowid in Students; -1 when the table is empty
    QVariant shownCode;      // the pupil's code as loaded; its evaluation rows carry it
    qint64 classRow = -1;    // rowid in ClassGroups; -1 when the table is empty
};

StudentShown loadStudent();

// Saves the form as one action over the shown pupil and class only: the
// class row, the year of every course topic, the pupil row, the pupil's
// evaluation rows (courses of other grades removed, missing courses of the
// chosen grade added, all re-stamped with year, class, school and code).
// Every value is checked first; on any problem nothing is changed. On
// success `shown` follows the saved rows. Returns an empty string on
// success, otherwise a Persian message naming the field or carrying the
// engine's words.
QString saveStudent(StudentShown& shown, const StudentForm& form, int yearCode, const QString& schoolCode);
