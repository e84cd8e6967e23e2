#pragma once
#include "core/carddesk/cardform.h"
#include "core/common/result.h"
#include "core/reportrows/reportrows.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace carddesk {

// A level is 1 to 4; anything else prints as an empty cell.
inline bool isLevel(const QVariant& v) { return !v.isNull() && v.toLongLong() >= 1 && v.toLongLong() <= 4; }
// The refusal of a typed level outside 1 to 4, naming it.
QString levelRefusal(const QString& typed);

// What one evaluation row lacks for `form`: a level (or one outside 1 to 4)
// for each turn the form prints, a description where it prints one. Form B
// prints the summer level only for a pupil who passed in Shahrivar
// (status 2); the others have none to print.
QStringList rowGaps(CardForm form, int status, const QVariant (&levels)[3], const QString (&descriptions)[3]);

// One pupil's course that would print with an empty cell.
struct CardGap {
    qint64 studentCode = 0;
    QString firstName, lastName;
    int courseCode = 0;
    QString courseName;
    QStringList missing;  // e.g. "سطح نوبت دوم"

    // One line for a list: name, code, course, what is missing.
    QString line() const;
};

// The gaps of every pupil and course of `scope` for `form`, pupils in the
// order they print.
Result checkCards(const reportrows::RowScope& scope, CardForm form, QVector<CardGap>* gaps);

// A stored level outside 1 to 4 (typed before such values were refused).
struct StrayLevel {
    int solarYear = 0;
    int gradeId = 0;
    int classCode = 0;
    qint64 studentCode = 0;
    QString firstName, lastName;
    int courseCode = 0;
    int turn = 0;
    qint64 value = 0;

    QString line() const;
};
// Every stored level outside 1 to 4, by year, grade, pupil and course.
Result strayLevels(QVector<StrayLevel>* out);

}  // namespace carddesk
