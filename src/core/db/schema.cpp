/*
 * Describes every table and index of the database as data, builds the CREATE statements from that
 * data, and checks text typed by the user against the same column definitions. Each column's CHECK
 * constraint keeps the engine from storing a value of the wrong type or width. convertText() and
 * convertTyped() catch those values first and explain the problem in Persian. findTable() and
 * findColumn() connect table and column names to these definitions without regard to case. A few
 * helpers convert between Latin and Persian digits for what the user types and sees.
 */
#include "core/db/schema.h"

#include "core/db/codes.h"

#include <QStringList>

namespace db {

namespace {
// Short builders for the column lists below; only the WideChar builder sets a width, the others
// leave it 0.
Column I(const char* n) { return {n, ColType::Integer, 0}; }
Column L(const char* n) { return {n, ColType::LargeInt, 0}; }
Column W(const char* n, int w) { return {n, ColType::WideChar, w}; }
Column M(const char* n) { return {n, ColType::WideMemo, 0}; }
Column B(const char* n) { return {n, ColType::Blob, 0}; }
}  // namespace

// Built once on first call and returned by reference, so pointers handed out by findTable() and
// findColumn() stay valid for the whole run.
const std::vector<TableDef>& schemaTables()
{
    static const std::vector<TableDef> tables = {
        {"TosifiScore2",
         {I("TimeYear"), I("TimeDore"), L("SchoolCode"), I("GradeId"), I("ClassCode"), L("StudentCode"),
          W("FirstName", 30), W("LastName", 30), I("CourseCode"), W("CourseName", 30), I("Val"), W("Tosifi", 500)}},
        {"TosifiScore",
         {I("TimeYear"), I("TimeDore"), L("SchoolCode"), I("GradeId"), I("ClassCode"), I("CourseCode"),
          L("StudentCode"), I("Val1"), I("Val2"), I("Val3"), W("Tosifi1", 500), W("Tosifi2", 500), W("Tosifi3", 500)}},
        {"Tmp1", {I("id")}},
        {"schoolmanager", {W("modirname", 50), W("mejraee", 50), W("moalem", 50)}},
        {"Schools",
         {I("SchoolCode"), W("SchoolName", 50), I("RegionCode"), W("schoolmodel", 20), W("placetype", 20),
          W("schooltype", 20)}},
        {"Ostans", {I("OstanCode"), W("OstanName", 50)}},
        {"Regions", {I("RegionCode"), W("RegionName", 50), I("OstanCode")}},
        {"Courses", {I("GradeId"), I("CourseCode"), W("CourseName", 30)}},
        {"Times", {I("TimeYear"), I("TimeDore"), W("Description", 100)}},
        {"CourseTopics", {I("timeyear"), I("GradeId"), I("CourseCode"), M("sharh")}},
        {"outq", {I("TimeYear"),      I("TimeDore"),       W("Description", 100),
                  I("RegionCode"),    W("RegionName", 50), W("OstanName", 50),
                  I("SchoolCode"),    W("SchoolName", 50), W("schoolmodel", 20),
                  W("placetype", 20), W("schooltype", 20), I("ClassCode"),
                  W("ClassName", 50), I("GradeId"),        W("Grade", 30),
                  L("StudentCode"),   W("FirstName", 30),  W("LastName", 30),
                  L("NationalCode"),  W("FatherName", 30), W("IssuePlace", 50),
                  I("sex"),           I("status"),         W("tstatus", 500),
                  I("BirthDate"),     B("studentphoto"),   W("BirthPlace", 50),
                  I("CourseCode"),    W("CourseName", 30), I("Val1"),
                  I("Val2"),          I("Val3"),           W("tval1", 50),
                  W("tval2", 50),     W("tval3", 50),      W("nval", 50),
                  W("Tosifi1", 500),  W("Tosifi2", 500),   W("Tosifi3", 500),
                  W("sharh", 500)}},
        {"TosifiTbl", {I("radif"), I("Gradeid"), I("CourseCode"), I("val"), W("Tosifi", 500)}},
        {"Teachers", {L("TeacherCode"), W("FirstName", 30), W("LastName", 30)}},
        {"ClassGroups",
         {I("TimeYear"), I("TimeDore"), I("SchoolCode"), I("ClassCode"), W("ClassName", 50), I("TeacherCode"),
          I("GradeId")}},
        {"Students",
         {L("StudentCode"), W("FirstName", 30), W("LastName", 30), L("NationalCode"), W("FatherName", 30),
          W("IssuePlace", 50), I("sex"), I("status"), I("BirthDate"), B("studentphoto"), W("BirthPlace", 50)}},
        // One row per duplicate card issued; written once, never changed.
        {"DuplicateRegister",
         {I("Serial"), W("IssuedAt", 16), L("StudentCode"), W("StudentName", 61), I("SchoolYear"), I("GradeId"),
          W("Form", 40), W("RequesterName", 60), W("RequesterRelation", 30), W("Note", 200)}},
    };
    return tables;
}

// Each entry is a name, its table and its columns in key order; createIndexSql() turns one entry
// into a statement.
const std::vector<IndexDef>& schemaIndexes()
{
    static const std::vector<IndexDef> indexes = {
        // One grade (the report build), one class (the chooser lists, the
        // class list), one class and course (score entry by course); a pupil
        // of a class is found among the class's few hundred rows.
        {"ix_TosifiScore_class_course", "TosifiScore", {"TimeYear", "GradeId", "ClassCode", "CourseCode"}},
        // A pupil's rows: saving or removing a pupil, each pupil's class.
        {"ix_TosifiScore_student", "TosifiScore", {"StudentCode"}},
        {"ix_Students_code", "Students", {"StudentCode"}},
        {"ix_ClassGroups_code", "ClassGroups", {"ClassCode"}},
        {"ix_Courses_code", "Courses", {"CourseCode"}},
        {"ix_Schools_code", "Schools", {"SchoolCode"}},
        {"ix_Regions_code", "Regions", {"RegionCode"}},
        {"ix_Ostans_code", "Ostans", {"OstanCode"}},
        {"ix_Times_year", "Times", {"TimeYear", "TimeDore"}},
        {"ix_CourseTopics_course", "CourseTopics", {"GradeId", "CourseCode"}},
    };
    return indexes;
}

// Only the names are listed here; the list lives as long as the program.
const QStringList& retiredIndexes()
{
    // Kept, each would only slow every write to its table: the first is a
    // leading part of an index above, the second served the pupil search,
    // which reads its own table (studentsearch.h) now.
    static const QStringList names = {QStringLiteral("ix_TosifiScore_year_grade"),
                                      QStringLiteral("ix_Students_search")};
    return names;
}

// The unique index keeps serials from repeating, and the two triggers abort any update or delete
// with the Persian sentence as the engine's error. IF NOT EXISTS lets these run on every start.
// The sentence is placed inside a single-quoted SQL literal, so it must not contain a single
// quote.
QStringList registerGuardSql()
{
    const QString refused =
        QStringLiteral("ردیف دفتر المثنی تغییر نمی‌کند و پاک نمی‌شود.");
    return {
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_DuplicateRegister_serial ON DuplicateRegister (Serial)"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS DuplicateRegister_no_update BEFORE UPDATE ON "
                       "DuplicateRegister BEGIN SELECT RAISE(ABORT, '%1'); END")
            .arg(refused),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS DuplicateRegister_no_delete BEFORE DELETE ON "
                       "DuplicateRegister BEGIN SELECT RAISE(ABORT, '%1'); END")
            .arg(refused)};
}

// For example, the Times entry gives "CREATE INDEX IF NOT EXISTS ix_Times_year ON Times (TimeYear,
// TimeDore)".
QString createIndexSql(const IndexDef& index)
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(index.name, index.table, index.columns.join(QStringLiteral(", ")));
}

// Linear search without regard to case; nullptr for a name not in schemaTables().
const TableDef* findTable(const QString& name)
{
    for (const TableDef& t : schemaTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const Column* findColumn(const TableDef& table, const QString& name)
{
    for (const Column& c : table.columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Under SQLite's affinity rules, INTEGER and LARGEINT contain "INT" and get integer affinity,
// WIDECHAR contains "CHAR" and gets text affinity, and BLOB gets none. An unknown type gives an
// empty string.
QString declaredType(const Column& c)
{
    switch (c.type) {
    case ColType::Integer:
        return QStringLiteral("INTEGER");
    case ColType::LargeInt:
        return QStringLiteral("LARGEINT");
    case ColType::WideChar:
        return QStringLiteral("WIDECHAR(%1)").arg(c.width);
    case ColType::WideMemo:
        return QStringLiteral("WIDEMEMO TEXT");  // TEXT gives the column text affinity
    case ColType::Blob:
        return QStringLiteral("BLOB");
    }
    return QString();
}

// NULL always passes the check, and Blob columns get no check at all. For FirstName of Students
// this gives: FirstName WIDECHAR(30) CONSTRAINT "Students.FirstName" CHECK (FirstName IS NULL OR
// (typeof(FirstName) = 'text' AND length(FirstName) <= 30)). The constraint's "table.column" name
// is what a refused value reports back. Integer columns are held to the signed 32-bit range, while
// LargeInt columns only have to be integers.
QString columnSql(const TableDef& table, const Column& c)
{
    const QString n = c.name;
    QString check;
    switch (c.type) {
    case ColType::Integer:
        check = QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN -2147483648 AND 2147483647").arg(n);
        break;
    case ColType::LargeInt:
        check = QStringLiteral("typeof(%1) = 'integer'").arg(n);
        break;
    case ColType::WideChar:
        check = QStringLiteral("typeof(%1) = 'text' AND length(%1) <= %2").arg(n).arg(c.width);
        break;
    case ColType::WideMemo:
        check = QStringLiteral("typeof(%1) = 'text'").arg(n);
        break;
    case ColType::Blob:
        break;
    }
    QString sql = QStringLiteral("%1 %2").arg(n, declaredType(c));
    if (!check.isEmpty())
        sql += QStringLiteral(" CONSTRAINT \"%1.%2\" CHECK (%2 IS NULL OR (%3))").arg(table.name, n, check);
    return sql;
}

// A non-empty `as` creates the table under another name with the same columns, but the constraint
// names still carry the definition's table name.
QString createTableSql(const TableDef& table, const QString& as)
{
    QStringList cols;
    for (const Column& c : table.columns)
        cols << columnSql(table, c);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(as.isEmpty() ? table.name : as, cols.join(QStringLiteral(", ")));
}

}  // namespace db

#include <QVariant>

namespace db {

// Only ASCII 0–9 are mapped, to U+06F0..U+06F9; for example "12" becomes "۱۲". Every other
// character is left as it is.
QString persianDigits(QString s)
{
    for (QChar& c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(0x06F0 + (c.unicode() - '0'));
    return s;
}

// Both the Extended Arabic-Indic digits (U+06F0..) and the Arabic-Indic digits (U+0660..) become
// ASCII digits, so input from either keyboard converts the same way.
QString latinDigits(const QString& s)
{
    QString r = s;
    for (QChar& c : r) {
        const ushort u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
        else if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
    }
    return r;
}

// Keeps at most 50 characters and adds "…" only when something was cut, so a 60-character value
// shows its first 50 followed by the ellipsis.
QString shownValue(const QString& text)
{
    constexpr int kShown = 50;
    // A quoted value can neither break the message's lines nor turn its direction.
    const QString shown = escapeControls(text.left(kShown));
    return text.size() <= kShown ? shown : shown + QChar(0x2026);
}

// For number columns the text is trimmed, and blank text becomes NULL. Otherwise the digits are
// made Latin and read as a 64-bit integer, which fails on any non-digit or on overflow. An Integer
// column must also fit in 32 bits: "3000000000" is refused there but accepted by a LargeInt
// column, and "۱۲۳" becomes 123. Text columns check and keep the untrimmed text. A null QString is
// stored as NULL and an empty one as empty text. Memo and Blob columns take any text.
Result convertText(const TableDef& table, const Column& column, const QString& text, QVariant* value)
{
    const QString t = text.trimmed();
    if (column.type == ColType::Integer || column.type == ColType::LargeInt) {
        if (t.isEmpty()) {
            *value = QVariant();
            return Result();
        }
        bool ok = false;
        const qlonglong n = latinDigits(t).toLongLong(&ok);
        const bool fits = ok && (column.type == ColType::LargeInt || (n >= INT32_MIN && n <= INT32_MAX));
        if (!fits)
            return Result::failure(
                QStringLiteral(
                    "ستون «%1» از جدول «%2» فقط عدد صحیح می‌پذیرد؛ «%3» عدد صحیح نیست.")
                    .arg(column.name, table.name, shownValue(text)));
        *value = n;
        return Result();
    }
    if (column.type == ColType::WideChar && text.size() > column.width)
        return Result::failure(QStringLiteral("متن ستون «%1» از جدول «%2» نباید بیش از %3 نویسه باشد.")
                                   .arg(column.name, table.name)
                                   .arg(column.width));
    *value = text.isNull() ? QVariant() : QVariant(text);
    return Result();
}

// An unknown table or column stops debug builds at the assertion; other builds get a failure
// naming the column.
Result convertText(const QString& table, const QString& column, const QString& text, QVariant* value)
{
    const TableDef* t = findTable(table);
    const Column* c = t ? findColumn(*t, column) : nullptr;
    Q_ASSERT(c);
    return c ? convertText(*t, *c, text, value) : Result::failure(QStringLiteral("ستون ناشناخته %1").arg(column));
}

// Same conversion, but a refusal is reworded around `label`, the name the user sees. A WideChar
// column reports its limit and how many characters were typed. A number made only of digits (after
// they are made Latin) is too big, as in "99999999999" for an Integer column. Anything else, such
// as "12a", contains a character that is not a digit.
Result convertTyped(const QString& table, const QString& column, const QString& label, const QString& text,
                    QVariant* value)
{
    const TableDef* t = findTable(table);
    const Column* c = t ? findColumn(*t, column) : nullptr;
    Q_ASSERT(c);
    if (!c)
        return Result::failure(QStringLiteral("ستون ناشناخته %1").arg(column));
    if (convertText(*t, *c, text, value))
        return Result();
    if (c->type == ColType::WideChar)
        return Result::failure(QStringLiteral("«%1» نباید بیش از %2 نویسه باشد؛ %3 نویسه نوشته شده است.")
                                   .arg(label)
                                   .arg(c->width)
                                   .arg(text.size()));
    bool digits = !text.trimmed().isEmpty();
    for (QChar ch : latinDigits(text.trimmed()))
        digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    if (digits)
        return Result::failure(
            QStringLiteral("عدد «%1» برای «%2» بیش از اندازه بزرگ است.").arg(shownValue(text.trimmed()), label));
    return Result::failure(
        QStringLiteral("«%1» فقط رقم می‌پذیرد؛ «%2» نویسه‌ای جز رقم دارد.")
            .arg(label, shownValue(text)));
}

}  // namespace db
