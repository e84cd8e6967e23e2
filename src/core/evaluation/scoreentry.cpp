#include "core/evaluation/scoreentry.h"

#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"

#include <QSqlQuery>
#include <QSqlQueryModel>

namespace evaluation {

namespace {

// The engine's words are all there is to say about a failed statement here.
Result fail(const QSqlQuery& q) { return Result::failure(db::describeError(q.lastError())); }

Counted failed(const QSqlQuery& q) { return {fail(q)}; }

Counted committed(db::Transaction& tx, int count)
{
    Result saved = tx.commit();
    return {saved, saved.ok() ? count : 0};
}

Result loadList(QSqlQueryModel* model, const QString& sql, int yearCode, const QString& gradeId,
                const QString& classCode)
{
    QSqlQuery q(db::database());
    if (!q.prepare(sql))
        return fail(q);
    q.addBindValue(yearCode);
    q.addBindValue(codeValue(gradeId));
    q.addBindValue(codeValue(classCode));
    if (!q.exec())
        return fail(q);
    model->setQuery(std::move(q));
    while (model->canFetchMore())
        model->fetchMore();
    return Result();
}

QString workingTable() { return QString::fromLatin1(kWorkingTable); }

// The working copy with the checks of the file's table.
bool makeWorkingTable(QSqlQuery& q)
{
    const db::TableDef* t = db::findTable(QStringLiteral("TosifiScore2"));
    Q_ASSERT(t);
    QString sql = db::createTableSql(*t, workingTable());
    sql.insert(int(qstrlen("CREATE TABLE ")), QLatin1String("IF NOT EXISTS "));
    return q.exec(sql);
}

Counted noSuchTurn(int turn) { return {Result::failure(QStringLiteral("نوبت امتحانی %1 وجود ندارد.").arg(turn))}; }

bool validTurn(int turn) { return turn >= 1 && turn <= 3; }

}  // namespace

QVariant codeValue(const QString& text)
{
    QVariant v;
    if (!db::convertText(QStringLiteral("TosifiScore"), QStringLiteral("StudentCode"), text, &v))
        return QVariant();
    return v;
}

Result loadClassCourses(QSqlQueryModel* model, int yearCode, const QString& gradeId, const QString& classCode)
{
    return loadList(model,
                    QStringLiteral("SELECT DISTINCT c.CourseCode, c.CourseName FROM TosifiScore s"
                                   " JOIN Courses c ON c.CourseCode = s.CourseCode"
                                   " WHERE s.TimeYear = ? AND s.GradeId = ? AND s.ClassCode = ?"
                                   " ORDER BY c.CourseCode"),
                    yearCode, gradeId, classCode);
}

Result loadClassStudents(QSqlQueryModel* model, int yearCode, const QString& gradeId, const QString& classCode)
{
    return loadList(model,
                    QStringLiteral("SELECT DISTINCT st.StudentCode, st.FirstName, st.LastName FROM TosifiScore s"
                                   " JOIN Students st ON st.StudentCode = s.StudentCode"
                                   " WHERE s.TimeYear = ? AND s.GradeId = ? AND s.ClassCode = ?"
                                   " ORDER BY st.LastName COLLATE PERSIAN, st.FirstName COLLATE PERSIAN"),
                    yearCode, gradeId, classCode);
}

Counted buildWorkingCopy(const WorkingCopyRequest& r)
{
    // Made first, so that the grid finds its columns after any failure.
    QSqlQuery q(db::database());
    if (!makeWorkingTable(q))
        return failed(q);
    if (!validTurn(r.turn))
        return noSuchTurn(r.turn);
    db::Transaction tx;
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(workingTable())))
        return failed(q);
    if (r.gradeId.trimmed().isEmpty() || r.classCode.trimmed().isEmpty() || r.pick.trimmed().isEmpty())
        return committed(tx, 0);

    // One name per evaluation row even when Courses or Students repeat a
    // code: a doubled working row would let one copy's edits overwrite the
    // other's on saving. A course name of the row's own grade is preferred.
    const QString sql =
        QStringLiteral(
            "INSERT INTO %4 (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, StudentCode,"
            " FirstName, LastName, CourseCode, CourseName, Val, Tosifi)"
            " SELECT s.TimeYear, s.TimeDore, s.SchoolCode, s.GradeId, s.ClassCode, s.StudentCode,"
            " st.FirstName, st.LastName, s.CourseCode, c.CourseName, s.Val%1, s.Tosifi%1"
            " FROM TosifiScore s"
            " JOIN Students st ON st.rowid = (SELECT min(rowid) FROM Students WHERE StudentCode = s.StudentCode)"
            " JOIN Courses c ON c.rowid = (SELECT coalesce(min(CASE WHEN GradeId IS s.GradeId THEN rowid END),"
            "   min(rowid)) FROM Courses WHERE CourseCode = s.CourseCode)"
            " WHERE s.TimeYear = ? AND s.GradeId = ? AND s.ClassCode = ? AND s.%2 = ?"
            " ORDER BY %3, s.rowid")
            .arg(r.turn)
            .arg(r.groupMode ? QStringLiteral("CourseCode") : QStringLiteral("StudentCode"),
                 r.groupMode ? QStringLiteral("st.LastName COLLATE PERSIAN, st.FirstName COLLATE PERSIAN")
                             : QStringLiteral("s.CourseCode"),
                 workingTable());
    if (!q.prepare(sql))
        return failed(q);
    q.addBindValue(r.yearCode);
    q.addBindValue(codeValue(r.gradeId));
    q.addBindValue(codeValue(r.classCode));
    q.addBindValue(codeValue(r.pick));
    if (!q.exec())
        return failed(q);
    return committed(tx, q.numRowsAffected());
}

Counted saveWorkingCopy(int turn)
{
    if (!validTurn(turn))
        return noSuchTurn(turn);
    QSqlQuery q(db::database());
    // A level outside 1 to 4 prints as an empty cell: none is written, the
    // first few are named so they can be put right.
    // No working copy (none loaded on this connection) fails here rather
    // than saving nothing.
    if (!q.exec(QStringLiteral("SELECT FirstName, LastName, CourseName, Val FROM %1 "
                               "WHERE Val IS NOT NULL AND Val NOT BETWEEN 1 AND 4 ORDER BY rowid LIMIT 5")
                    .arg(workingTable())))
        return failed(q);
    QStringList stray;
    while (q.next())
        stray << QStringLiteral("%1 %2، %3: «%4»")
                     .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          db::persianDigits(q.value(3).toString()));
    q.finish();
    if (!stray.isEmpty())
        return {Result::failure(
            QStringLiteral(
                "نمره‌ها ثبت نشد: سطح باید عددی از ۱ تا ۴ باشد و این نمره‌ها بیرون از آن است؛ آن‌ها را درست یا خالی کنید و دوباره ثبت کنید.\n%1")
                .arg(stray.join(QLatin1Char('\n'))))};
    db::Transaction tx;
    // IS rather than =: a key left empty by an import still finds its row.
    const QString sql =
        QStringLiteral("UPDATE TosifiScore SET Val%1 = w.Val, Tosifi%1 = w.Tosifi FROM %2 w"
                       " WHERE TosifiScore.TimeYear IS w.TimeYear AND TosifiScore.TimeDore IS w.TimeDore"
                       " AND TosifiScore.SchoolCode IS w.SchoolCode AND TosifiScore.GradeId IS w.GradeId"
                       " AND TosifiScore.ClassCode IS w.ClassCode AND TosifiScore.StudentCode IS w.StudentCode"
                       " AND TosifiScore.CourseCode IS w.CourseCode")
            .arg(turn)
            .arg(workingTable());
    if (!q.exec(sql))
        return failed(q);
    return committed(tx, q.numRowsAffected());
}

int catalogueLevelFor(const QVariant& scoreLevel)
{
    if (scoreLevel.isNull())
        return 0;
    bool ok = false;
    const qlonglong v = scoreLevel.toLongLong(&ok);
    return ok ? db::catalogueLevelForScore(v >= 1 && v <= 4 ? int(v) : 0) : 0;
}

Result sentencesFor(const QVariant& gradeId, const QVariant& courseCode, const QVariant& scoreLevel,
                    QVector<Sentence>* out)
{
    out->clear();
    const int level = catalogueLevelFor(scoreLevel);
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT DISTINCT Tosifi, radif FROM TosifiTbl WHERE Gradeid = ? AND CourseCode = ?%1"
                                  " ORDER BY radif")
                       .arg(level ? QStringLiteral(" AND val = ?") : QString())))
        return fail(q);
    q.addBindValue(gradeId);
    q.addBindValue(courseCode);
    if (level)
        q.addBindValue(level);
    if (!q.exec())
        return fail(q);
    while (q.next())
        out->push_back({q.value(0).toString(), q.value(1).toInt()});
    return Result();
}

const QStringList& twoBoxCourses()
{
    static const QStringList codes = {"105", "106", "201", "202", "205", "206", "301", "302",
                                      "305", "402", "405", "406", "408", "501", "502", "505",
                                      "508", "601", "603", "608", "609", "610", "611"};
    return codes;
}

const QStringList& threeBoxCourses()
{
    static const QStringList codes = {"101", "102", "604", "605", "607", "612"};
    return codes;
}

QString appendLine(const QString& text, const QString& line)
{
    return text.isEmpty() ? line : text + QLatin1Char('\n') + line;
}

}  // namespace evaluation
