#include "core/evaluation/catalogue.h"

#include "core/db/backup.h"
#include "core/db/codes.h"
#include "core/db/database.h"

#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStringList>

namespace evaluation {

namespace {

// The engine's words are all there is to say about a failed statement here.
Result refused(const QSqlQuery& q) { return Result::failure(db::describeError(q.lastError())); }

Counted failed(const QSqlQuery& q) { return {refused(q)}; }

// CASE over a small code table of our own texts.
QString caseOf(const QString& column, QString (*name)(int), const QString& otherwise)
{
    QString s = QStringLiteral("CASE %1").arg(column);
    for (int i = 1; !name(i).isEmpty(); ++i)
        s += QStringLiteral(" WHEN %1 THEN '%2'").arg(i).arg(name(i));
    return s + QStringLiteral(" ELSE '%1' END").arg(otherwise);
}

const char* kSameRow = " WHERE radif IS ? AND Gradeid IS ? AND CourseCode IS ? AND val IS ? AND Tosifi IS ?";

void bindRow(QSqlQuery& q, const CatalogueRow& r)
{
    q.addBindValue(r.radif);
    q.addBindValue(r.gradeId);
    q.addBindValue(r.courseCode);
    q.addBindValue(r.val);
    q.addBindValue(r.tosifi);
}

Result setModelQuery(QSqlQueryModel* model, QSqlQuery& q)
{
    if (!q.exec())
        return refused(q);
    model->setQuery(std::move(q));
    while (model->canFetchMore())
        model->fetchMore();
    return Result();
}

}  // namespace

Result loadCatalogue(QSqlQueryModel* model, bool filtered, const QVariant& gradeId, const QVariant& courseCode)
{
    const QString sql =
        QStringLiteral(
            "SELECT t.radif, t.Gradeid, %1 AS Grade, t.CourseCode,"
            " (SELECT c.CourseName FROM Courses c WHERE c.rowid = (SELECT coalesce(min(CASE WHEN"
            "  GradeId IS t.Gradeid THEN rowid END), min(rowid)) FROM Courses WHERE CourseCode = t.CourseCode))"
            " AS coursename,"
            " t.val, %2 AS vaziat, t.Tosifi FROM TosifiTbl t%3")
            .arg(caseOf(QStringLiteral("t.Gradeid"), db::gradeName, QString()),
                 caseOf(QStringLiteral("t.val"), db::catalogueLevelShortName, QStringLiteral(" ")),
                 filtered ? QStringLiteral(" WHERE t.Gradeid = ? AND t.CourseCode = ?") : QString());
    QSqlQuery q(db::database());
    if (!q.prepare(sql))
        return refused(q);
    if (filtered) {
        q.addBindValue(gradeId);
        q.addBindValue(courseCode);
    }
    return setModelQuery(model, q);
}

Result loadGradeCourses(QSqlQueryModel* model, const QVariant& gradeId)
{
    QSqlQuery q(db::database());
    if (!q.prepare(QStringLiteral(
            "SELECT DISTINCT CourseCode, CourseName FROM Courses WHERE GradeId = ? ORDER BY CourseCode")))
        return refused(q);
    q.addBindValue(gradeId);
    return setModelQuery(model, q);
}

QString courseName(const QVariant& courseCode, const QVariant& gradeId)
{
    QSqlQuery q(db::database());
    q.prepare(QStringLiteral(
        "SELECT CourseName FROM Courses WHERE CourseCode = ? ORDER BY GradeId IS ? DESC, rowid LIMIT 1"));
    q.addBindValue(courseCode);
    q.addBindValue(gradeId);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

Counted addSentence(const QVariant& gradeId, const QVariant& courseCode, int val, const QString& text)
{
    db::Transaction tx;
    QSqlQuery q(db::database());
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(radif), 0) + 1 FROM TosifiTbl")) || !q.next())
        return failed(q);
    const int radif = q.value(0).toInt();
    q.finish();
    if (!q.prepare(QStringLiteral("INSERT INTO TosifiTbl (radif, Gradeid, CourseCode, val, Tosifi)"
                                  " VALUES (?, ?, ?, ?, ?)")))
        return failed(q);
    q.addBindValue(radif);
    q.addBindValue(gradeId);
    q.addBindValue(courseCode);
    q.addBindValue(val);
    q.addBindValue(text.isNull() ? QString(QLatin1String("")) : text);
    if (!q.exec())
        return failed(q);
    if (Result saved = tx.commit(); !saved)
        return {saved};
    return {Result(), radif};
}

Counted updateSentence(const CatalogueRow& old, const CatalogueRow& now)
{
    // Asked before the statement is prepared: a write held for the file's
    // check waits here, where progress may be shown, not inside the engine.
    if (const Result allowed = db::mayWrite(); !allowed)
        return {allowed};
    QSqlQuery q(db::database());
    if (!q.prepare(QStringLiteral("UPDATE TosifiTbl SET Gradeid = ?, CourseCode = ?, Tosifi = ?, val = ?") +
                   QLatin1String(kSameRow)))
        return failed(q);
    q.addBindValue(now.gradeId);
    q.addBindValue(now.courseCode);
    q.addBindValue(now.tosifi);
    q.addBindValue(now.val);
    bindRow(q, old);
    if (!q.exec())
        return failed(q);
    return {Result(), q.numRowsAffected()};
}

Counted deleteSentence(const CatalogueRow& row)
{
    // Before the backup too: nothing is copied for a delete that is refused.
    if (const Result allowed = db::mayWrite(); !allowed)
        return {allowed};
    if (const Result kept = db::makeBackup(db::BackupAction::CatalogueDelete); !kept)
        return {kept};
    QSqlQuery q(db::database());
    if (!q.prepare(QStringLiteral("DELETE FROM TosifiTbl") + QLatin1String(kSameRow)))
        return failed(q);
    bindRow(q, row);
    if (!q.exec())
        return failed(q);
    return {Result(), q.numRowsAffected()};
}

}  // namespace evaluation
