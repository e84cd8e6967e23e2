#pragma once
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
bool loadCatalogue(QSqlQueryModel* model, bool filtered, const QVariant& gradeId, const QVariant& courseCode,
                   QString* error);
// Courses of a grade: CourseCode, CourseName.
bool loadGradeCourses(QSqlQueryModel* model, const QVariant& gradeId, QString* error);
// Name of a course, preferring the row of the given grade; empty when none.
QString courseName(const QVariant& courseCode, const QVariant& gradeId = QVariant());

// Adds a sentence numbered one above the highest number (1 in an empty
// catalogue). Returns the number given, -1 on failure.
int addSentence(const QVariant& gradeId, const QVariant& courseCode, int val, const QString& text, QString* error);
// Rewrites every row equal to `old` in all five values with `now` (its
// radif is kept). Returns the rows changed, -1 on failure.
int updateSentence(const CatalogueRow& old, const CatalogueRow& now, QString* error);
// Deletes every row equal to `row` in all five values. Returns the rows
// deleted, -1 on failure.
int deleteSentence(const CatalogueRow& row, QString* error);

}  // namespace evaluation
