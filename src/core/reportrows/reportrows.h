#pragma once
#include "core/common/result.h"

#include <QPair>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <functional>

class QSqlQuery;
namespace report {
class ReportDataset;
}

namespace reportrows {

// One class that has evaluation rows in a school year.
struct KelasRow {
    int gradeId = 0;
    QString grade;  // grade name; empty for an id outside 1..6
    int classCode = 0;
    QString className;
};

// The class list as one statement with a single bound value, the year code.
// Columns: GradeId, Grade, ClassCode, ClassName.
QString classListSql();
Result loadClassList(int yearCode, QVector<KelasRow>* rows);
// The teacher's name of a class (ClassGroups.TeacherCode in Teachers);
// empty when none is set.
QString classTeacher(int yearCode, int classCode, int gradeId);
// Names the class's teacher: a teacher row of its own is made, or renamed
// when no other class shares it; an empty name clears the class's teacher.
Result saveClassTeacher(int yearCode, int classCode, int gradeId, const QString& name);

// Four-digit solar years that have classes with evaluation rows, newest
// first; none when they cannot be read.
Result classYears(QVector<int>* years);

// Rebuilds outq with the printable rows of every class of one grade in one
// school year, photos and course goals included. All or nothing: on failure
// the previous rows stay and the result holds a Persian message with the
// engine's words. `cancelled` is asked while the statements run; when it
// answers true the build stops and the previous rows stay.
Result buildReportRows(int yearCode, int gradeId, const std::function<bool()>& cancelled = {});
// The rows that build writes, as one SELECT binding the year code and the
// grade id (photos come after, by their own statement).
QString reportRowsSelectSql();
// The statements of that build in order, each with the values it binds.
QVector<QPair<QString, QVariantList>> reportRowsStatements(int yearCode, int gradeId);

// The pupils a print covers: a whole grade, one class of it, or one pupil.
struct RowScope {
    int yearCode = 0;
    int gradeId = 0;
    int classCode = 0;       // 0: every class of the grade
    qint64 studentCode = 0;  // 0: every pupil
};

// The rows of `scope` read straight into the datasets the templates read,
// outq left as it is: for each pupil the same rows, values and order that
// the grade's build gives that pupil, so each page prints as it does in the
// grade's print. Only that scope's rows are read.
Result loadScopedDatasets(const RowScope& scope, report::ReportDataset* dataset, report::ReportDataset* dataset1);
// The conditions on TosifiScore (alias ts) that select `scope`, and their values.
QString scopeFilter(const RowScope& scope, QVariantList* values);
// The SELECT that loadScopedDatasets runs, with its values.
QPair<QString, QVariantList> scopedRowsStatement(const RowScope& scope);

// The datasets the report templates read: "Dataset" over outq in stored
// order and "Dataset1" over the schoolmanager row.
Result loadReportDatasets(report::ReportDataset* dataset, report::ReportDataset* dataset1);
// The same rows a pupil at a time: each run of consecutive outq rows with
// one StudentCode goes to `each` as "Dataset" holds it (the memory of one
// pupil's rows, whatever the grade's size); `each` returning false stops
// the reading and sets *stopped. "Dataset1" comes first.
Result forEachPupilRows(const std::function<bool(const report::ReportDataset& rows)>& each,
                        report::ReportDataset* dataset1, bool* stopped = nullptr);

// Every row of an executed query, its column names as field names.
report::ReportDataset datasetFromQuery(const QString& name, QSqlQuery& q);

}  // namespace reportrows
