#pragma once
#include "core/common/result.h"

#include <QString>
#include <QVariant>

class QSqlQueryModel;

// The sentence catalogue TosifiTbl. Rows have no key: a row is the five
// values together.
namespace evaluation {

struct CatalogueRow {
    QVariant radif, gradeId, courseCode, val, tosifi;
};

// The list of the catalogue editor: radif, Gradeid, Grade, CourseCode,
// coursename, val, vaziat, Tosifi. With `filtered`, only the sentences of
// the grade and course.
Result loadCatalogue(QSqlQueryModel* model, bool filtered, const QVariant& gradeId, const QVariant& courseCode);
// Courses of a grade: CourseCode, CourseName.
Result loadGradeCourses(QSqlQueryModel* model, const QVariant& gradeId);
// Name of a course, preferring the row of the given grade; empty when none.
QString courseName(const QVariant& courseCode, const QVariant& gradeId = QVariant());

// Adds a sentence numbered one above the highest number (1 in an empty
// catalogue). The count is the number given.
Counted addSentence(const QVariant& gradeId, const QVariant& courseCode, int val, const QString& text);
// Rewrites every row equal to `old` in all five values with `now` (its
// radif is kept). Counts the rows changed.
Counted updateSentence(const CatalogueRow& old, const CatalogueRow& now);
// Deletes every row equal to `row` in all five values. Counts the rows deleted.
Counted deleteSentence(const CatalogueRow& row);

}  // namespace evaluation
