#pragma once
#include "core/common/result.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlQueryModel;

// Score entry for one class: the chooser lists, the working copy in
// TosifiScore2, its save-back, and the catalogue sentences offered per row.
namespace evaluation {

// The working copy lives in the connection's temporary schema, under the
// name and columns of the file's table: a load then writes nothing to the
// school's file and waits for no disk. What it holds was never kept before
// the user saved, and the copy goes with the connection. The file's table of
// that name stays as it is.
inline constexpr char kWorkingTable[] = "temp.TosifiScore2";

// Courses of the class with evaluation rows in the year: CourseCode, CourseName.
Result loadClassCourses(QSqlQueryModel* model, int yearCode, const QString& gradeId, const QString& classCode);
// Pupils of the class: StudentCode, FirstName, LastName.
Result loadClassStudents(QSqlQueryModel* model, int yearCode, const QString& gradeId, const QString& classCode);

struct WorkingCopyRequest {
    int yearCode = 0;
    QString gradeId;    // class window's grade id
    QString classCode;  // and class code, as text
    QString pick;       // course code (by course) or pupil code (by pupil)
    bool groupMode = true;
    int turn = 1;  // exam turn 1, 2 or 3
};

// Empties the working copy (making it on the first load of the connection)
// and copies the request's rows into it, one per evaluation row. Counts the
// rows copied.
Counted buildWorkingCopy(const WorkingCopyRequest& request);

// Writes Val and Tosifi of every working row into the turn's columns of the
// evaluation row it was copied from, all in one transaction. Counts the
// evaluation rows written; on failure nothing is written.
Counted saveWorkingCopy(int turn);

// Catalogue level with the same meaning as a score level (1..4), 0 for none.
int catalogueLevelFor(const QVariant& scoreLevel);

struct Sentence {
    QString text;
    int radif = 0;
};
// Sentences of the grade and course; a score level 1..4 narrows them to the
// catalogue level of the same meaning, any other value offers them all.
Result sentencesFor(const QVariant& gradeId, const QVariant& courseCode, const QVariant& scoreLevel,
                    QVector<Sentence>* out);

// Course codes that use only two, and only three, of the four sentence boxes.
const QStringList& twoBoxCourses();
const QStringList& threeBoxCourses();

// The description with `line` added as its new last line.
QString appendLine(const QString& text, const QString& line);

// A code handed over as text, as the number bound for an integer column;
// a null value (matching nothing) when it is not a whole number.
QVariant codeValue(const QString& text);

}  // namespace evaluation
