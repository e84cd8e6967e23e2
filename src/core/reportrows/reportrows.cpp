#include "core/reportrows/reportrows.h"

#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/reportengine/dataset.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <sqlite3.h>

namespace reportrows {

namespace {

// outq.sharh is WIDECHAR(500) while a course's goals may run longer; the
// form has no room for more anyway, so longer goal texts are cut.
constexpr int kSharhWidth = 500;

QString sqlText(const QString& s)
{
    QString t = s;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// CASE over the codes 1..n; `otherwise` is the SQL for every other value.
QString caseOf(const QString& expr, const QStringList& words, const QString& otherwise)
{
    QString s = QStringLiteral("CASE %1").arg(expr);
    for (int i = 0; i < words.size(); ++i)
        s += QStringLiteral(" WHEN %1 THEN %2").arg(i + 1).arg(sqlText(words.at(i)));
    if (!otherwise.isEmpty())
        s += QStringLiteral(" ELSE ") + otherwise;
    return s + QStringLiteral(" END");
}

QStringList gradeNames()
{
    QStringList n;
    for (int g = 1; g <= 6; ++g)
        n << db::gradeName(g);
    return n;
}

QString gradeCase(const QString& expr) { return caseOf(expr, gradeNames(), QString()); }

QString statusCase(const QString& expr)
{
    return caseOf(expr,
                  {QStringLiteral("در پایه در خرداد قبول شناخته شده است و حق ارتقاء به پایه بالاتر را دارد"),
                   QStringLiteral("در پایه در شهریور قبول شناخته شده است و حق ارتقاء به پایه بالاتر را دارد"),
                   QStringLiteral("دانش آموز در این پایه نیاز به آموزش بیشتر دارد")},
                  QString());
}

QString levelCase(const QString& expr)
{
    QStringList n;
    for (int v = 1; v <= 4; ++v)
        n << db::scoreLevelName(v);
    return caseOf(expr, n, QStringLiteral("''"));
}

// Course result from the second-turn level: above 4 deliberately gives NULL.
QString resultCase(const QString& expr)
{
    return QStringLiteral("CASE WHEN %1 IS NULL THEN %2 WHEN %1 < 4 THEN '' WHEN %1 = 4 THEN %3 END")
        .arg(expr, sqlText(QStringLiteral("ناتمام")), sqlText(QStringLiteral("نیاز به آموزش بیشتر")));
}

// DISTINCT compares only the values read from the tables: the wordings and
// goals made from them follow from those values, and carried through the
// comparison they made its records half as wide again.
QString selectRowsSql(const QString& filter = QStringLiteral("ts.TimeYear = ? AND ts.GradeId = ?"))
{
    return QStringLiteral(
               "SELECT r.TimeYear, r.TimeDore, r.Description, r.RegionCode, r.RegionName, r.OstanName, "
               "r.SchoolCode, r.SchoolName, r.schoolmodel, r.placetype, r.schooltype, r.ClassCode, r.ClassName, "
               "r.GradeId, %1 AS Grade, r.StudentCode, r.FirstName, r.LastName, r.NationalCode, r.FatherName, "
               "r.IssuePlace, r.sex, r.status, %2 AS tstatus, r.BirthDate, r.BirthPlace, r.CourseCode, r.CourseName, "
               "r.Val1, r.Val2, r.Val3, %3 AS tval1, %4 AS tval2, %5 AS tval3, %6 AS nval, r.Tosifi1, r.Tosifi2, "
               "r.Tosifi3, "
               "(SELECT substr(g.sharh, 1, %8) FROM CourseTopics g "
               " WHERE g.GradeId = r.GradeId AND g.CourseCode = r.CourseCode ORDER BY g.rowid DESC LIMIT 1) AS sharh "
               "FROM (SELECT DISTINCT ts.TimeYear AS TimeYear, ts.TimeDore AS TimeDore, tm.Description AS Description, "
               "sc.RegionCode AS RegionCode, rg.RegionName AS RegionName, os.OstanName AS OstanName, "
               "ts.SchoolCode AS SchoolCode, sc.SchoolName AS SchoolName, sc.schoolmodel AS schoolmodel, "
               "sc.placetype AS placetype, sc.schooltype AS schooltype, ts.ClassCode AS ClassCode, "
               "cg.ClassName AS ClassName, ts.GradeId AS GradeId, st.StudentCode AS StudentCode, "
               "st.FirstName AS FirstName, st.LastName AS LastName, st.NationalCode AS NationalCode, "
               "st.FatherName AS FatherName, st.IssuePlace AS IssuePlace, st.sex AS sex, st.status AS status, "
               "st.BirthDate AS BirthDate, st.BirthPlace AS BirthPlace, ts.CourseCode AS CourseCode, "
               "co.CourseName AS CourseName, ts.Val1 AS Val1, ts.Val2 AS Val2, ts.Val3 AS Val3, "
               "ts.Tosifi1 AS Tosifi1, ts.Tosifi2 AS Tosifi2, ts.Tosifi3 AS Tosifi3 "
               "FROM Students st "
               "JOIN TosifiScore ts ON ts.StudentCode = st.StudentCode "
               "JOIN ClassGroups cg ON cg.ClassCode = ts.ClassCode "
               "JOIN Courses co ON co.CourseCode = ts.CourseCode "
               "JOIN Schools sc ON sc.SchoolCode = ts.SchoolCode "
               "JOIN Regions rg ON rg.RegionCode = sc.RegionCode "
               "JOIN Ostans os ON os.OstanCode = rg.OstanCode "
               "JOIN Times tm ON tm.TimeYear = ts.TimeYear AND tm.TimeDore = ts.TimeDore "
               "WHERE %9) r "
               "ORDER BY r.LastName COLLATE %7, r.FirstName COLLATE %7, r.StudentCode, r.CourseCode")
        .arg(gradeCase(QStringLiteral("r.GradeId")), statusCase(QStringLiteral("r.status")),
             levelCase(QStringLiteral("r.Val1")), levelCase(QStringLiteral("r.Val2")),
             levelCase(QStringLiteral("r.Val3")), resultCase(QStringLiteral("r.Val2")),
             QString::fromLatin1(db::kPersianCollation))
        .arg(kSharhWidth)
        .arg(filter);
}

// The rows are built in a table of their own and take outq's place at the
// end. Emptying outq and refilling it would put the new rows on the pages
// just freed, and the journal would have to keep a copy of every one of
// them; pages that were free when the build began, or added at the end of
// the file, need no copy.
const char* const kNewRows = "outq_new";

QString insertRowsSql()
{
    return QStringLiteral("INSERT INTO ") + QLatin1String(kNewRows) +
           QStringLiteral(
               " (TimeYear, TimeDore, Description, RegionCode, RegionName, OstanName, SchoolCode, "
               "SchoolName, schoolmodel, placetype, schooltype, ClassCode, ClassName, GradeId, Grade, StudentCode, "
               "FirstName, LastName, NationalCode, FatherName, IssuePlace, sex, status, tstatus, BirthDate, "
               "BirthPlace, "
               "CourseCode, CourseName, Val1, Val2, Val3, tval1, tval2, tval3, nval, Tosifi1, Tosifi2, Tosifi3, "
               "sharh) ") +
           selectRowsSql();
}

// A pupil's photo goes on the first of its rows only (the dataset hands it
// to the others), so outq holds each photo once. When a student code occurs
// more than once, the last row in table order gives the photo, as the last
// matching goal row gives a course's goals. Photos go in after the rows: in
// the DISTINCT and the sort they would only be weight.
QString photoSql()
{
    return QStringLiteral("UPDATE %1 SET studentphoto = "
                          "(SELECT s.studentphoto FROM Students s WHERE s.StudentCode = %1.StudentCode "
                          "ORDER BY s.rowid DESC LIMIT 1) "
                          "WHERE rowid IN (SELECT min(rowid) FROM %1 GROUP BY StudentCode)")
        .arg(QLatin1String(kNewRows));
}

Result buildFailed(const QString& detail)
{
    return Result::failure(
        QStringLiteral(
            "ساختن ردیف‌های کارنامه انجام نشد و ردیف‌های قبلی دست نخورده ماند."),
        detail);
}

}  // namespace

QString reportRowsSelectSql() { return selectRowsSql(); }

QString classListSql()
{
    return QStringLiteral("SELECT DISTINCT ts.GradeId AS GradeId, %1 AS Grade, ts.ClassCode AS ClassCode, "
                          "cg.ClassName AS ClassName "
                          "FROM TosifiScore ts "
                          "JOIN ClassGroups cg ON cg.TimeYear = ts.TimeYear AND cg.ClassCode = ts.ClassCode "
                          "AND cg.GradeId = ts.GradeId "
                          "WHERE ts.TimeYear = ? "
                          "ORDER BY ts.GradeId, ts.ClassCode, cg.ClassName COLLATE %2")
        .arg(gradeCase(QStringLiteral("ts.GradeId")), QString::fromLatin1(db::kPersianCollation));
}

namespace {

const char* const kTeacherNameSql =
    "SELECT trim(coalesce(t.FirstName, '') || ' ' || coalesce(t.LastName, '')) FROM ClassGroups cg "
    "JOIN Teachers t ON t.TeacherCode = cg.TeacherCode WHERE cg.TimeYear = %1 AND cg.ClassCode = %2 "
    "AND cg.GradeId = %3 ORDER BY cg.rowid LIMIT 1";

}  // namespace

QString classTeacher(int yearCode, int classCode, int gradeId)
{
    QSqlQuery q(db::database());
    if (db::execBound(
            q, QString::fromLatin1(kTeacherNameSql).arg(QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")),
            {yearCode, classCode, gradeId}) &&
        q.next())
        return q.value(0).toString();
    return QString();
}

Result saveClassTeacher(int yearCode, int classCode, int gradeId, const QString& name)
{
    const QString failed = QStringLiteral("نام آموزگار ثبت نشد.");
    const QString trimmed = name.simplified();
    // One box for the whole name: the first word is the first name.
    const int space = trimmed.indexOf(QLatin1Char(' '));
    QVariant first, last;
    Result fits = db::convertTyped(QStringLiteral("Teachers"), QStringLiteral("FirstName"),
                                   QStringLiteral("نام آموزگار"), space < 0 ? trimmed : trimmed.left(space), &first);
    if (fits)
        fits = db::convertTyped(QStringLiteral("Teachers"), QStringLiteral("LastName"),
                                QStringLiteral("نام خانوادگی آموزگار"), space < 0 ? QString() : trimmed.mid(space + 1),
                                &last);
    if (!fits)
        return Result::failure(failed + QLatin1Char('\n') + fits.message());
    Result step;
    db::Transaction tr;
    if (!tr.ok())
        return Result::failure(failed, db::describeError(db::database().lastError()));
    QSqlQuery q(db::database());
    const QVariantList key = {yearCode, classCode, gradeId};
    const QString where = QStringLiteral(" WHERE TimeYear = ? AND ClassCode = ? AND GradeId = ?");
    if (!(step = db::execBound(q,
                               QStringLiteral("SELECT TeacherCode FROM ClassGroups") + where +
                                   QStringLiteral(" ORDER BY rowid LIMIT 1"),
                               key)))
        return Result::failure(failed, step.text());
    if (!q.next())
        return Result::failure(failed, QStringLiteral("این کلاس در پایگاه داده پیدا نشد."));
    const QVariant current = q.value(0);
    q.finish();
    QVariant code;
    if (!trimmed.isEmpty()) {
        // A teacher row used by this class alone is renamed in place.
        bool own = false;
        if (!current.isNull()) {
            if (!(step = db::execBound(q,
                                       QStringLiteral("SELECT (SELECT count(*) FROM Teachers WHERE TeacherCode = ?), "
                                                      "(SELECT count(*) FROM ClassGroups WHERE TeacherCode = ? AND NOT "
                                                      "(TimeYear = ? AND ClassCode = ? AND GradeId = ?))"),
                                       {current, current, yearCode, classCode, gradeId})) ||
                !q.next())
                return Result::failure(failed, step.text());
            own = q.value(0).toInt() == 1 && q.value(1).toInt() == 0 && current.toLongLong() != 94;
            q.finish();
        }
        if (own) {
            code = current;
            if (!(step = db::execBound(
                      q, QStringLiteral("UPDATE Teachers SET FirstName = ?, LastName = ? WHERE TeacherCode = ?"),
                      {first, last, code})))
                return Result::failure(failed, step.text());
        } else {
            if (!(step = db::execBound(
                      q, QStringLiteral("SELECT max(coalesce(max(TeacherCode), 0), 94) + 1 FROM Teachers"), {})) ||
                !q.next())
                return Result::failure(failed, step.text());
            code = q.value(0);
            q.finish();
            if (!(step = db::execBound(
                      q, QStringLiteral("INSERT INTO Teachers (TeacherCode, FirstName, LastName) VALUES (?, ?, ?)"),
                      {code, first, last})))
                return Result::failure(failed, step.text());
        }
    }
    if (!(step = db::execBound(q, QStringLiteral("UPDATE ClassGroups SET TeacherCode = ?") + where,
                               QVariantList{code} + key)))
        return Result::failure(failed, step.text());
    if (!(step = tr.commit()))
        return Result::failure(failed, step.text());
    return Result();
}

Result classYears(QVector<int>* years)
{
    years->clear();
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    if (const Result read = db::execBound(q,
                                          QStringLiteral("SELECT DISTINCT ts.TimeYear FROM TosifiScore ts JOIN "
                                                         "ClassGroups cg ON cg.TimeYear = ts.TimeYear AND "
                                                         "cg.ClassCode = ts.ClassCode AND cg.GradeId = ts.GradeId"),
                                          {});
        !read)
        return read.under(QStringLiteral("سال‌های تحصیلی کلاس‌ها خوانده نشد."));
    while (q.next()) {
        const int code = q.value(0).toInt();
        *years << (code < 100 ? 1300 + code : 1000 + code);
    }
    std::sort(years->begin(), years->end(), std::greater<int>());
    return Result();
}

Result loadClassList(int yearCode, QVector<KelasRow>* rows)
{
    rows->clear();
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    if (const Result read = db::execBound(q, classListSql(), {yearCode}); !read)
        return read.under(QStringLiteral("فهرست کلاس‌ها خوانده نشد."));
    while (q.next())
        rows->push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString()});
    return Result();
}

QVector<QPair<QString, QVariantList>> reportRowsStatements(int yearCode, int gradeId)
{
    const QString outq = QStringLiteral("outq");
    return {{db::createTableSql(*db::findTable(outq), QLatin1String(kNewRows)), {}},
            {insertRowsSql(), {yearCode, gradeId}},
            {photoSql(), {}},
            {QStringLiteral("DROP TABLE outq"), {}},
            {QStringLiteral("ALTER TABLE %1 RENAME TO outq").arg(QLatin1String(kNewRows)), {}}};
}

namespace {

// While alive, SQLite asks `cancelled` every few thousand steps of a
// statement and stops the statement when it answers true.
class Interrupter {
public:
    explicit Interrupter(const std::function<bool()>& cancelled) : m_cancelled(cancelled)
    {
        const QVariant v = db::database().driver()->handle();
        if (m_cancelled && v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
            m_handle = *static_cast<sqlite3* const*>(v.data());
        if (m_handle)
            sqlite3_progress_handler(m_handle, 4000, &Interrupter::ask, this);
    }
    ~Interrupter()
    {
        if (m_handle)
            sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
    }
    Interrupter(const Interrupter&) = delete;
    Interrupter& operator=(const Interrupter&) = delete;

private:
    static int ask(void* self) { return static_cast<Interrupter*>(self)->m_cancelled() ? 1 : 0; }
    const std::function<bool()>& m_cancelled;
    sqlite3* m_handle = nullptr;
};

}  // namespace

Result buildReportRows(int yearCode, int gradeId, const std::function<bool()>& cancelled)
{
    Result step;
    bool stopped = false;
    const db::FastDelete fastDelete;  // outq holds copies of rows the other tables keep
    {
        db::Transaction tr;
        if (!tr.ok())
            return buildFailed(db::describeError(db::database().lastError()));
        QSqlQuery q(db::database());
        bool done = true;
        {
            const Interrupter interrupter(cancelled);
            for (const auto& st : reportRowsStatements(yearCode, gradeId)) {
                if (cancelled && cancelled()) {
                    done = false;
                    break;
                }
                step = db::execBound(q, st.first, st.second);
                if (!(done = step.ok()))
                    break;
                q.finish();
            }
            stopped = !done && cancelled && cancelled();
        }
        q.finish();
        if (done && (step = tr.commit())) {
            // The old rows' pages go back to the system: kept for the next
            // build they left the file half as large again as its rows, and
            // every backup copied them.
            db::releaseFreePages();
            return Result();
        }
    }
    return stopped
               ? Result::failure(QStringLiteral(
                     "ساختن ردیف‌های کارنامه لغو شد و ردیف‌های قبلی دست نخورده ماند."))
               : buildFailed(step.text());
}

Result forEachPupilRows(const std::function<bool(const report::ReportDataset& rows)>& each,
                        report::ReportDataset* dataset1, bool* stopped)
{
    if (stopped)
        *stopped = false;
    const QString failed = QStringLiteral("ردیف‌های کارنامه خوانده نشد.");
    QSqlQuery m(db::database());
    m.setForwardOnly(true);
    if (const Result read = db::execBound(m, QStringLiteral("SELECT * FROM schoolmanager"), {}); !read)
        return read.under(failed);
    *dataset1 = datasetFromQuery(QStringLiteral("Dataset1"), m);

    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    // The class's own teacher, else the school-wide name.
    const QString teacher =
        QString::fromLatin1(kTeacherNameSql)
            .arg(QStringLiteral("o.TimeYear"), QStringLiteral("o.ClassCode"), QStringLiteral("o.GradeId"));
    if (const Result read = db::execBound(
            q,
            QStringLiteral("SELECT o.rowid, o.*, coalesce(nullif((%1), ''), (SELECT moalem FROM schoolmanager LIMIT "
                           "1)) AS moalem FROM outq o ORDER BY o.rowid")
                .arg(teacher),
            {});
        !read)
        return read.under(failed);
    report::ReportDataset d;
    d.name = QStringLiteral("Dataset");
    const QSqlRecord r = q.record();
    const int columns = r.count() - 1;  // the rowid first, not handed on
    for (int i = 1; i < r.count(); ++i)
        d.fields << r.fieldName(i);
    // outq stores a pupil's photo on its first row only; every later row of
    // the pupil gets the last photo stored before it, one shared copy. Only
    // where each photo is kept is remembered, so the memory does not grow
    // with the grade.
    const int photo = d.fieldIndex(QStringLiteral("studentphoto"));
    const int code = d.fieldIndex(QStringLiteral("StudentCode"));
    QHash<qint64, qint64> photoRow;      // pupil code: rowid of its last photo so far
    QHash<qint64, QVariant> heldPhotos;  // the photos of the rows being gathered
    QSqlQuery again(db::database());
    auto hand = [&]() {
        if (d.rows.isEmpty())
            return true;
        const bool goOn = each(d);
        d.rows.clear();
        heldPhotos.clear();
        return goOn;
    };
    while (q.next()) {
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = q.value(i + 1);
        const qint64 key = code >= 0 ? row.at(code).toLongLong() : 0;
        if (code >= 0 && !d.rows.isEmpty() && d.rows.last().at(code) != row.at(code) && !hand()) {
            if (stopped)
                *stopped = true;
            return Result();
        }
        if (photo >= 0 && code >= 0) {
            if (!row.at(photo).isNull()) {
                photoRow.insert(key, q.value(0).toLongLong());
                heldPhotos.insert(key, row.at(photo));
            } else if (const auto held = heldPhotos.constFind(key); held != heldPhotos.constEnd()) {
                row[photo] = *held;
            } else if (const auto at = photoRow.constFind(key); at != photoRow.constEnd()) {
                if (const Result read =
                        db::execBound(again, QStringLiteral("SELECT studentphoto FROM outq WHERE rowid = ?"), {*at});
                    !read || !again.next())
                    return read.ok() ? Result::failure(failed) : read.under(failed);
                row[photo] = again.value(0);
                again.finish();
                heldPhotos.insert(key, row.at(photo));
            }
        }
        d.rows.push_back(row);
    }
    if (q.lastError().isValid())
        return Result::failure(failed, db::describeError(q.lastError()));
    if (!hand() && stopped)
        *stopped = true;
    return Result();
}

Result loadReportDatasets(report::ReportDataset* dataset, report::ReportDataset* dataset1)
{
    report::ReportDataset all;
    all.name = QStringLiteral("Dataset");
    bool first = true;
    const Result read = forEachPupilRows(
        [&](const report::ReportDataset& rows) {
            if (first)
                all.fields = rows.fields;
            first = false;
            all.rows += rows.rows;
            return true;
        },
        dataset1);
    if (!read)
        return read;
    if (first) {
        // No rows: the fields all the same, as the templates name them.
        QSqlQuery q(db::database());
        const QString teacherless = QStringLiteral("SELECT o.*, NULL AS moalem FROM outq o LIMIT 0");
        if (q.exec(teacherless)) {
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                all.fields << r.fieldName(i);
        }
    }
    *dataset = std::move(all);
    return Result();
}

QString scopeFilter(const RowScope& scope, QVariantList* values)
{
    *values = {scope.yearCode, scope.gradeId};
    // One pupil's few rows are found by its code; the year and grade are
    // then only checked, or the planner would walk the whole grade.
    QString filter = scope.studentCode != 0 ? QStringLiteral("+ts.TimeYear = ? AND +ts.GradeId = ?")
                                            : QStringLiteral("ts.TimeYear = ? AND ts.GradeId = ?");
    if (scope.classCode != 0) {
        filter +=
            scope.studentCode != 0 ? QStringLiteral(" AND +ts.ClassCode = ?") : QStringLiteral(" AND ts.ClassCode = ?");
        *values << scope.classCode;
    }
    if (scope.studentCode != 0) {
        filter += QStringLiteral(" AND ts.StudentCode = ?");
        *values << scope.studentCode;
    }
    return filter;
}

QPair<QString, QVariantList> scopedRowsStatement(const RowScope& scope)
{
    QVariantList values;
    const QString filter = scopeFilter(scope, &values);
    return {selectRowsSql(filter), values};
}

Result loadScopedDatasets(const RowScope& scope, report::ReportDataset* dataset, report::ReportDataset* dataset1)
{
    const QString failed = QStringLiteral("ردیف‌های کارنامه خوانده نشد.");
    const auto statement = scopedRowsStatement(scope);
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    if (const Result read = db::execBound(q, statement.first, statement.second); !read)
        return read.under(failed);
    report::ReportDataset d = datasetFromQuery(QStringLiteral("Dataset"), q);
    q.finish();

    // The photo and the teacher as the grade's build and its dataset give
    // them: the pupil's last Students row, the class's own teacher else the
    // school-wide name.
    QString schoolTeacher;
    if (db::execBound(q, QStringLiteral("SELECT moalem FROM schoolmanager LIMIT 1"), {}) && q.next())
        schoolTeacher = q.value(0).toString();
    q.finish();
    const int code = d.fieldIndex(QStringLiteral("StudentCode"));
    const int year = d.fieldIndex(QStringLiteral("TimeYear"));
    const int klass = d.fieldIndex(QStringLiteral("ClassCode"));
    const int grade = d.fieldIndex(QStringLiteral("GradeId"));
    d.fields << QStringLiteral("studentphoto") << QStringLiteral("moalem");
    QHash<qint64, QVariant> photos;
    QHash<QString, QString> teachers;
    for (QVector<QVariant>& row : d.rows) {
        const qint64 pupil = row.at(code).toLongLong();
        auto photo = photos.constFind(pupil);
        if (photo == photos.constEnd()) {
            QVariant blob;
            if (const Result read = db::execBound(q,
                                                  QStringLiteral("SELECT studentphoto FROM Students WHERE StudentCode "
                                                                 "= ? ORDER BY rowid DESC LIMIT 1"),
                                                  {row.at(code)});
                !read)
                return read.under(failed);
            if (q.next())
                blob = q.value(0);
            q.finish();
            photo = photos.insert(pupil, blob);
        }
        const QString key = row.at(year).toString() + QLatin1Char('/') + row.at(klass).toString() + QLatin1Char('/') +
                            row.at(grade).toString();
        auto teacher = teachers.constFind(key);
        if (teacher == teachers.constEnd()) {
            const QString own = classTeacher(row.at(year).toInt(), row.at(klass).toInt(), row.at(grade).toInt());
            teacher = teachers.insert(key, own.isEmpty() ? schoolTeacher : own);
        }
        row << *photo << QVariant(*teacher);
    }
    *dataset = std::move(d);

    if (const Result read = db::execBound(q, QStringLiteral("SELECT * FROM schoolmanager"), {}); !read)
        return read.under(failed);
    *dataset1 = datasetFromQuery(QStringLiteral("Dataset1"), q);
    return Result();
}

report::ReportDataset datasetFromQuery(const QString& name, QSqlQuery& q)
{
    report::ReportDataset d;
    d.name = name;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        d.fields << r.fieldName(i);
    while (q.next()) {
        QVector<QVariant> row(r.count());
        for (int i = 0; i < r.count(); ++i)
            row[i] = q.value(i);
        d.rows.push_back(row);
    }
    return d;
}

}  // namespace reportrows
