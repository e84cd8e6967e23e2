#pragma once
#include "core/reportengine/dataset.h"

#include <QByteArray>
#include <QVariant>
#include <QVector>

// Report rows as the class window leaves them in outq, written by hand.
struct CourseRow {
    QString name;
    QString sharh, tosifi1, tosifi2, tosifi3;
    QVariant val1, val2, val3;  // null: no level
};

struct Pupil {
    qint64 code = 0;
    QString first, last, father;
    QVariant nationalCode;
    int sex = 1, status = 1;
    QVariant birthDate;
    QString birthPlace;
    QByteArray photo;
    QVector<CourseRow> courses;
};

// A pupil with `courses` short course rows, all levels filled.
Pupil samplePupil(qint64 code, const QString& first, const QString& last, int courses = 3);
// A photo (JPEG) of the given size.
QByteArray samplePhoto(int width, int height);

// "Dataset": one row per pupil and course, in the given order.
report::ReportDataset makeDataset(const QVector<Pupil>& pupils);
// "Dataset1": the schoolmanager row.
report::ReportDataset makeDataset1(const QString& modir, const QString& mejraee, const QString& moalem = QString());

// The same rows written to outq / schoolmanager of the open database and
// read back the way the class window reads them.
void insertOutq(const QVector<Pupil>& pupils);
report::ReportDataset loadOutq();
report::ReportDataset loadSchoolManager();

// Persian text as pdftotext or a reader compares it: compatibility forms
// folded, blanks and invisible format characters (non-joiners, direction
// marks) dropped.
QString normalised(const QString& s);
