#pragma once
#include "core/carddesk/cardform.h"
#include "core/common/result.h"
#include "core/db/studentsearch.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace carddesk {

using db::foldForSearch;

// One school year in which a pupil has evaluation rows.
struct PupilYear {
    int yearCode = 0;
    int solarYear = 0;
    int gradeId = 0;
    int classCode = 0;
    QString className;
    int courses = 0;
    // Courses that would print an empty cell, per form (CardForm order).
    int gaps[3] = {0, 0, 0};

    bool complete(CardForm form) const { return gaps[int(form)] == 0; }
};

struct FoundPupil {
    qint64 studentCode = 0;
    QVariant nationalCode;
    QString firstName, lastName, fatherName;
    int status = 0;
    QVector<PupilYear> years;  // newest first

    // "0012345678": the national code with the leading zeros a number column drops.
    QString nationalCodeText() const;
};

struct PupilSearch {
    Result result;
    QVector<FoundPupil> pupils;  // at most `limit`
    int matched = 0;             // all pupils that match
};

// Pupils whose student code, national code (with or without its leading
// zeros), first, last or father's name hold every word of `text`, folded
// alike; a whole code typed in full comes first, then by last and first
// name. Each with the years of its evaluation rows.
PupilSearch findPupils(const QString& text, int limit = 50);

// The years of one pupil's evaluation rows, newest first.
Result pupilYears(qint64 studentCode, QVector<PupilYear>* years);

// The pupils with evaluation rows in one class of one year, in name order,
// each with every year of its rows.
Result classPupils(int yearCode, int gradeId, int classCode, QVector<FoundPupil>* pupils);
}  // namespace carddesk
