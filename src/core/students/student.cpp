/*
 * Loads, lists, saves and deletes pupils: the Students row, the ClassGroups row of the pupil's
 * class, and the pupil's TosifiScore evaluation rows. loadStudent fills a StudentShown with the
 * row ids and values as stored. deleteStudent and saveStudent take that StudentShown back and open
 * a transaction. Inside it, stillAsLoaded compares the stored rows with it before anything is
 * written. After commit, saveStudent rewrites the StudentShown to what was stored, so the next
 * save compares against that. listPupils reads every pupil with its class and filters in C++ by
 * folded search text.
 */
#include "core/students/student.h"

#include "core/db/backup.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariantList>

namespace students {

namespace {

// One text box of the editor: the table and column its text is converted for, the label used in
// messages, and a pointer to its StudentForm member. saveStudent walks these both to check and
// convert the boxes and, after commit, to refill shown.form from the converted values.
struct TextField {
    const char* table;
    const char* column;
    const char* label;  // as the editor labels the box
    QString StudentForm::*member;
};

// The boxes are checked in this order, so the first bad box in this list is the one reported.
// ClassName is converted against the ClassGroups column, the others against Students.
const TextField kTextFields[] = {
    {"Students", "StudentCode", "كد دانش آموزي", &StudentForm::StudentCode},
    {"Students", "FirstName", "نام", &StudentForm::FirstName},
    {"Students", "LastName", "نام خانوادگي", &StudentForm::LastName},
    {"Students", "NationalCode", "كد ملي", &StudentForm::NationalCode},
    {"Students", "FatherName", "نام پدر", &StudentForm::FatherName},
    {"Students", "IssuePlace", "محل صدور", &StudentForm::IssuePlace},
    {"Students", "BirthDate", "تاريخ تولد", &StudentForm::BirthDate},
    {"Students", "BirthPlace", "محل تولد", &StudentForm::BirthPlace},
    {"ClassGroups", "ClassName", "کلاس", &StudentForm::ClassName},
};

// A national code is ten digits; stored as a number it loses its leading
// zeros, which are shown again as they were typed.
QString nationalCodeText(const QVariant& v)
{
    const QString t = v.isNull() ? QString() : v.toString();
    // Padding applies only to 1 to 9 ASCII digits. For example "12345" becomes "0000012345". Text
    // of ten or more characters, empty text, or anything holding a non-ASCII digit such as a
    // Persian one is returned unchanged.
    bool digits = !t.isEmpty() && t.size() < 10;
    for (QChar c : t)
        digits = digits && c.isDigit() && c.unicode() < 128;
    return digits ? t.rightJustified(10, QLatin1Char('0')) : t;
}

// Null becomes an empty string, so a null column and an empty box compare equal in stillAsLoaded.
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Appended to every refusal from saveStudent.
const QString kNothingSaved = QStringLiteral("هیچ تغییری ذخیره نشد.");

}  // namespace

namespace {

// The class of a pupil's evaluation rows, as ClassGroups rowid.
const char* const kPupilClassSql =
    "SELECT ts.StudentCode AS code, min(cg.rowid) AS crow FROM TosifiScore ts "
    "JOIN ClassGroups cg ON cg.TimeYear = ts.TimeYear AND cg.ClassCode = ts.ClassCode AND cg.GradeId = ts.GradeId "
    "GROUP BY ts.StudentCode";

// Reads one row of loadStudent's classCols query, so the column order must match rowid, ClassName,
// GradeId, TimeYear, ClassCode. Returns false and leaves s untouched when no row is left.
bool loadClass(QSqlQuery& q, StudentShown& s)
{
    if (!q.next())
        return false;
    s.classRow = q.value(0).toLongLong();
    s.form.ClassName = text(q.value(1));
    s.form.GradeId = q.value(2).toInt();
    s.classYear = q.value(3).toInt();
    s.classCode = q.value(4).toInt();
    return true;
}

// Folds what a search should not tell apart.
QString searchFold(const QString& in)
{
    // Arabic yeh and alef maksura become Persian yeh, and Arabic kaf becomes Persian keheh.
    // Persian and Arabic-Indic digits become Latin digits, and the zero-width non-joiner becomes a
    // space. For example "علي  ٣" folds to "علی 3".
    QString out;
    out.reserve(in.size());
    for (QChar c : in) {
        const ushort u = c.unicode();
        if (u == 0x064A || u == 0x0649)
            c = QChar(0x06CC);
        else if (u == 0x0643)
            c = QChar(0x06A9);
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar('0' + (u - 0x06F0));
        else if (u >= 0x0660 && u <= 0x0669)
            c = QChar('0' + (u - 0x0660));
        else if (u == 0x200C)
            c = QLatin1Char(' ');
        // Lower-casing after the mapping affects only letters that have case, such as Latin ones.
        out += c.toLower();
    }
    // simplified() trims the ends and collapses each run of whitespace to one space, so the space
    // left by a non-joiner matches a typed space.
    return out.simplified();
}

}  // namespace

namespace {

// The pupil and class rows as the editor loaded them are still stored: a
// save or delete after another program replaced the pupils would otherwise
// hit a different pupil. A delete touches no class, so only a save looks at
// it. Run inside the action's transaction. A failure says what is stored now.
Result stillAsLoaded(const StudentShown& shown, bool withClass)
{
    // All differences are gathered before failing, so the message lists every changed field, not
    // just the first.
    QSqlQuery q(db::database());
    QStringList differ;
    auto compare = [&](const char* label, const QString& loaded, const QString& stored) {
        if (loaded != stored)
            differ << QStringLiteral("«%1»: «%2» (در این پنجره: «%3»)")
                          .arg(QString::fromUtf8(label), db::shownValue(stored), db::shownValue(loaded));
    };
    // Only a pupil that was loaded from a row has something to compare. A new pupil has a negative
    // studentRow.
    if (shown.studentRow >= 0) {
        // Matching both rowid and the loaded code with IS (which also matches null) finds nothing
        // when the row was deleted or reused for another code.
        const Result read = db::execBound(
            q,
            QStringLiteral("SELECT StudentCode, FirstName, LastName, NationalCode, FatherName, IssuePlace, BirthDate, "
                           "BirthPlace, sex, status FROM Students WHERE rowid = ? AND StudentCode IS ?"),
            {shown.studentRow, shown.shownCode});
        if (!read)
            return read;
        if (!q.next())
            return Result::failure(
                QStringLiteral(
                    "دانش آموز با کد %1 پس از باز شدن در این پنجره در جای دیگری (برنامه‌ای دیگر یا ورود از اکسل) حذف یا جایگزین شده است؛ هیچ تغییری ذخیره نشد. پنجره را ببندید و دوباره باز کنید.")
                    .arg(text(shown.shownCode)));
        const StudentForm& f = shown.form;
        // loaded and labels run parallel to the SELECT columns. Index 3 is NationalCode, 8 is sex
        // and 9 is status.
        const QString loaded[] = {
            f.StudentCode, f.FirstName, f.LastName,   f.NationalCode,         f.FatherName,
            f.IssuePlace,  f.BirthDate, f.BirthPlace, QString::number(f.sex), QString::number(f.status)};
        const char* labels[] = {"كد دانش آموزي", "نام",        "نام خانوادگي", "كد ملي", "نام پدر",
                                "محل صدور",      "تاريخ تولد", "محل تولد",     "جنسیت",  "وضعیت"};
        // The national code is re-padded exactly as loadStudent did, so a stored 12345 equals a
        // loaded "0000012345". sex and status are compared as numbers.
        for (int i = 0; i < 10; ++i)
            compare(labels[i], loaded[i],
                    i == 3  ? nationalCodeText(q.value(i))
                    : i < 8 ? text(q.value(i))
                            : QString::number(q.value(i).toInt()));
        // Releases the result set before the same query object runs the class check.
        q.finish();
    }
    // Only a save passes withClass, and only a pupil shown with a class row has one to check.
    if (withClass && shown.classRow >= 0) {
        const Result read = db::execBound(
            q, QStringLiteral("SELECT TimeYear, ClassCode, ClassName, GradeId FROM ClassGroups WHERE rowid = ?"),
            {shown.classRow});
        if (!read)
            return read;
        // A missing row, or one whose year or class code changed, is reported as the class being
        // replaced, without comparing its name or grade.
        if (!q.next() || q.value(0).toInt() != shown.classYear || q.value(1).toInt() != shown.classCode)
            differ << QStringLiteral("«کلاس»: کلاس این دانش آموز در جای دیگری حذف یا جایگزین شده است");
        else {
            compare("کلاس", shown.form.ClassName, text(q.value(2)));
            compare("کد پایه", QString::number(shown.form.GradeId), QString::number(q.value(3).toInt()));
        }
    }
    if (differ.isEmpty())
        return Result();
    return Result::failure(
        QStringLiteral(
            "مشخصات این دانش آموز پس از باز شدن در این پنجره در جای دیگری تغییر کرده است؛ هیچ تغییری ذخیره نشد. آنچه اکنون ذخیره شده:\n") +
        differ.join(QLatin1Char('\n')));
}

}  // namespace

// A negative or no-longer-existing studentRow falls back to the pupil with the lowest rowid. With
// no pupils at all, s keeps its defaults.
StudentShown loadStudent(qint64 studentRow)
{
    StudentShown s;
    QSqlQuery q(db::database());
    const QString cols = QStringLiteral("SELECT rowid, StudentCode, FirstName, LastName, NationalCode, FatherName, "
                                        "IssuePlace, BirthDate, sex, BirthPlace, status FROM Students ");
    bool found = false;
    if (studentRow >= 0) {
        found = db::execBound(q, cols + QStringLiteral("WHERE rowid = ?"), {studentRow}) && q.next();
    }
    if (!found)
        found = q.exec(cols + QStringLiteral("ORDER BY rowid LIMIT 1")) && q.next();
    if (found) {
        s.studentRow = q.value(0).toLongLong();
        // The raw stored value is kept beside its text so later statements can match the row with
        // "StudentCode IS ?" exactly as stored.
        s.shownCode = q.value(1);
        StudentForm& f = s.form;
        f.StudentCode = text(q.value(1));
        f.FirstName = text(q.value(2));
        f.LastName = text(q.value(3));
        f.NationalCode = nationalCodeText(q.value(4));
        f.FatherName = text(q.value(5));
        f.IssuePlace = text(q.value(6));
        f.BirthDate = text(q.value(7));
        f.sex = q.value(8).toInt();
        f.BirthPlace = text(q.value(9));
        f.status = q.value(10).toInt();
    }
    // Frees the pupil query before the same object runs the class query.
    q.finish();
    const QString classCols = QStringLiteral("SELECT rowid, ClassName, GradeId, TimeYear, ClassCode FROM ClassGroups ");
    bool classFound = false;
    // The pupil's class is the lowest ClassGroups rowid among classes matching the pupil's
    // evaluation rows on year, class code and grade, as in kPupilClassSql.
    if (!s.shownCode.isNull())
        classFound = db::execBound(q,
                                   classCols + QStringLiteral("WHERE rowid = (SELECT min(cg.rowid) FROM TosifiScore ts "
                                                              "JOIN ClassGroups cg ON cg.TimeYear = ts.TimeYear AND "
                                                              "cg.ClassCode = ts.ClassCode AND cg.GradeId = ts.GradeId "
                                                              "WHERE ts.StudentCode = ?)"),
                                   {s.shownCode}) &&
                     loadClass(q, s);
    // A pupil with no code, no matching evaluation rows, or no pupil at all gets the first class
    // row of the table. This way the editor still shows a class.
    if (!classFound && q.exec(classCols + QStringLiteral("ORDER BY rowid LIMIT 1")))
        loadClass(q, s);
    return s;
}

// A blank pupil in the same class as `from`, with sex 1 preset. Its row and code keep their
// defaults, so saveStudent inserts it.
StudentShown newStudentIn(const StudentShown& from)
{
    StudentShown s;
    s.classRow = from.classRow;
    s.classYear = from.classYear;
    s.classCode = from.classCode;
    s.form.ClassName = from.form.ClassName;
    s.form.GradeId = from.form.GradeId;
    s.form.sex = 1;
    return s;
}

// Each pupil's class comes from kPupilClassSql. A pupil without evaluation rows gets an empty
// class name and 0 for grade and year.
QVector<PupilEntry> listPupils(const QString& search)
{
    QVector<PupilEntry> out;
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    // Sorting by last and first name in Persian collation, then by code and rowid, gives the same
    // order on every call, even for equal names.
    const QString sql =
        QStringLiteral("WITH pc AS (%1) SELECT s.rowid, s.StudentCode, s.FirstName, s.LastName, cg.ClassName, "
                       "cg.GradeId, cg.TimeYear FROM Students s LEFT JOIN pc ON pc.code = s.StudentCode "
                       "LEFT JOIN ClassGroups cg ON cg.rowid = pc.crow "
                       "ORDER BY s.LastName COLLATE %2, s.FirstName COLLATE %2, s.StudentCode, s.rowid")
            .arg(QString::fromLatin1(kPupilClassSql), QString::fromLatin1(db::kPersianCollation));
    // A failed query yields an empty list.
    if (!q.exec(sql))
        return out;
    // The search is folded once; each pupil's fields are folded per row.
    const QString wanted = searchFold(search);
    while (q.next()) {
        PupilEntry e;
        e.row = q.value(0).toLongLong();
        e.StudentCode = text(q.value(1));
        e.FirstName = text(q.value(2));
        e.LastName = text(q.value(3));
        e.ClassName = text(q.value(4));
        e.GradeId = q.value(5).toInt();
        e.TimeYear = q.value(6).toInt();
        // A pupil is kept when the folded search occurs in the code, the first name, the last name
        // or "first last". An empty folded search keeps everyone. For example "علي" finds "علی".
        if (!wanted.isEmpty() && !searchFold(e.StudentCode).contains(wanted) &&
            !searchFold(e.FirstName).contains(wanted) && !searchFold(e.LastName).contains(wanted) &&
            !searchFold(e.FirstName + QLatin1Char(' ') + e.LastName).contains(wanted))
            continue;
        out.push_back(e);
    }
    return out;
}

Result deleteStudent(const StudentShown& shown)
{
    // Nothing was loaded, so there is nothing to delete. This counts as success.
    if (shown.studentRow < 0)
        return Result();
    const QString failed = QStringLiteral("دانش آموز حذف نشد؛ چیزی تغییر نکرد.");
    // The backup is made before the transaction opens. If it fails, nothing is touched.
    if (const Result kept = db::makeBackup(db::BackupAction::StudentDelete); !kept)
        return Result::failure(failed, kept.text());
    Result step;
    db::Transaction tr(true);
    if (!tr.ok())
        return Result::failure(failed, db::describeError(db::database().lastError()));
    // The check runs inside the transaction, before either delete.
    if (const Result same = stillAsLoaded(shown, false); !same)
        return same.prefixed(QStringLiteral("دانش آموز حذف نشد.\n"));
    QSqlQuery q(db::database());
    // Evaluation rows go first, matched by the loaded code. A pupil without a code has none to
    // delete.
    if (!shown.shownCode.isNull() &&
        !(step = db::execBound(q, QStringLiteral("DELETE FROM TosifiScore WHERE StudentCode = ?"), {shown.shownCode})))
        return Result::failure(failed, step.text());
    // The same rowid-and-code match as stillAsLoaded, so only the checked row is deleted.
    if (!(step = db::execBound(q, QStringLiteral("DELETE FROM Students WHERE rowid = ? AND StudentCode IS ?"),
                               {shown.studentRow, shown.shownCode})))
        return Result::failure(failed, step.text());
    if (!(step = tr.commit()))
        return Result::failure(failed, step.text());
    return Result();
}

// Every input check runs before the transaction. After it come the uniqueness check,
// stillAsLoaded, then the class row, the pupil row and the evaluation rows, so each later step
// uses the class code chosen earlier.
Result saveStudent(StudentShown& shown, const StudentForm& form, int yearCode, const QString& schoolCode)
{
    QHash<QString, QVariant> v;
    for (const TextField& f : kTextFields) {
        // A box holding a refused control character is rejected by its label before any
        // conversion.
        if (const QString code = db::refusedControlIn(form.*f.member); !code.isEmpty())
            return Result::failure(
                QStringLiteral("«%1»: %2\n").arg(QString::fromUtf8(f.label), db::refusedControlText(code)) +
                kNothingSaved);
        QVariant value;
        const Result fits = db::convertTyped(QString::fromLatin1(f.table), QString::fromLatin1(f.column),
                                             QString::fromUtf8(f.label), form.*f.member, &value);
        if (!fits)
            return Result::failure(fits.message() + QLatin1Char('\n') + kNothingSaved);
        // v maps column names to converted values. Both the writes and the final refill of
        // shown.form read from it.
        v.insert(QString::fromLatin1(f.column), value);
    }
    // Every other table refers to the pupil by this code.
    if (v.value(QStringLiteral("StudentCode")).isNull())
        return Result::failure(QStringLiteral("«كد دانش آموزي» خالی است؛ ") + kNothingSaved);
    struct Choice {
        const char* label;
        int value, last;
    };
    // Each choice must lie in 1..last: sex 1-2, status 1-3, grade 1-6. A 0, for example an unset
    // grade, is refused as nothing chosen.
    const Choice choices[] = {{"جنسیت", form.sex, 2}, {"وضعیت", form.status, 3}, {"کد پایه", form.GradeId, 6}};
    for (const Choice& c : choices)
        if (c.value < 1 || c.value > c.last)
            return Result::failure(QStringLiteral("برای «%1» گزینه‌ای انتخاب نشده است؛ ")
                                       .arg(QString::fromUtf8(c.label)) +
                                   kNothingSaved);
    QVariant school;
    // The school code is written into the class and evaluation rows, so it must fit the
    // ClassGroups column first.
    const Result schoolFits = db::convertTyped(QStringLiteral("ClassGroups"), QStringLiteral("SchoolCode"),
                                               QStringLiteral("کد آموزشگاه"), schoolCode, &school);
    if (!schoolFits)
        return Result::failure(schoolFits.message() + QStringLiteral(" آن را در پنجره اصلی درست کنید.\n") +
                               kNothingSaved);

    const QVariant code = v.value(QStringLiteral("StudentCode"));
    const QString failed = QStringLiteral("ذخیره مشخصات دانش آموز انجام نشد؛ ") + kNothingSaved;
    Result step;
    QSqlQuery q(db::database());
    // Uniqueness is checked only for a new pupil or a changed code. Codes are compared as numbers,
    // so a loaded "0012" and a converted 12 count as unchanged.
    if (shown.shownCode.isNull() || shown.shownCode.toLongLong() != code.toLongLong()) {
        // "rowid <> ?" leaves out this pupil. A new pupil's negative row leaves out no stored row.
        if (!(step =
                  db::execBound(q, QStringLiteral("SELECT count(*) FROM Students WHERE StudentCode = ? AND rowid <> ?"),
                                {code, shown.studentRow})))
            return Result::failure(failed, step.text());
        const bool taken = q.next() && q.value(0).toInt() > 0;
        q.finish();
        if (taken)
            return Result::failure(QStringLiteral("کد دانش آموزی %1 از آنِ دانش آموز دیگری است؛ ").arg(code.toString()) +
                                   kNothingSaved);
    }

    const int grade = form.GradeId;
    db::Transaction tr(true);
    if (!tr.ok())
        return Result::failure(failed, db::describeError(db::database().lastError()));
    // stillAsLoaded's message already says nothing was saved, so it is returned as is.
    if (const Result same = stillAsLoaded(shown, true); !same)
        return same;

    // The class row. One the pupil shares with others stays as it is.
    qint64 classRow = shown.classRow;
    int year = yearCode;
    int classCode = 1;
    const QVariant className = v.value(QStringLiteral("ClassName"));
    // Null for a new pupil. "StudentCode = NULL" matches nothing, so the later delete and update
    // of old evaluation rows touch no row.
    const QVariant old = shown.shownCode.isNull() ? QVariant() : shown.shownCode;
    bool shared = false;
    // The class counts as shared when evaluation rows of another code (any non-null code, for a
    // new pupil) fall in it.
    if (classRow >= 0) {
        if (!(step = db::execBound(
                  q,
                  QStringLiteral(
                      "SELECT count(*) FROM TosifiScore t JOIN ClassGroups cg ON cg.rowid = ? "
                      "WHERE t.TimeYear = cg.TimeYear AND t.ClassCode = cg.ClassCode AND t.GradeId = cg.GradeId "
                      "AND t.StudentCode IS NOT ?"),
                  {classRow, old})))
            return Result::failure(failed, step.text());
        shared = q.next() && q.value(0).toInt() > 0;
    }
    // A shared class stays in its own year and is not moved to yearCode. The pupil joins the class
    // of that year, grade and name, and the current row is preferred because "rowid <> ?" sorts it
    // first.
    if (shared) {
        year = shown.classYear;
        if (!(step = db::execBound(
                  q,
                  QStringLiteral("SELECT rowid, ClassCode FROM ClassGroups WHERE TimeYear = ? AND GradeId = ? "
                                 "AND ClassName IS ? ORDER BY rowid <> ?, rowid LIMIT 1"),
                  {year, grade, className, classRow})))
            return Result::failure(failed, step.text());
        if (q.next()) {
            classRow = q.value(0).toLongLong();
            classCode = q.value(1).toInt();
        } else {
            if (!(step = db::execBound(
                      q, QStringLiteral("SELECT coalesce(max(ClassCode), 0) + 1 FROM ClassGroups WHERE TimeYear = ?"),
                      {year})) ||
                !q.next())
                return Result::failure(failed, step.text());
            // No such class exists, so a new one takes the year's highest class code plus one. For
            // example, codes 1, 2 and 5 give 6, and a year with no classes gives 1.
            classCode = q.value(0).toInt();
            if (!(step = db::execBound(
                      q,
                      QStringLiteral("INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, "
                                     "GradeId) VALUES (?, 1, ?, ?, ?, ?)"),
                      {year, school, classCode, className, grade})))
                return Result::failure(failed, step.text());
            classRow = q.lastInsertId().toLongLong();
        }
    } else {
        // Class code 1, unless another class of that year and grade holds it.
        if (!(step = db::execBound(
                  q,
                  QStringLiteral(
                      "SELECT CASE WHEN EXISTS (SELECT 1 FROM ClassGroups WHERE TimeYear = ? AND "
                      "ClassCode = 1 AND GradeId = ? AND rowid IS NOT ?) THEN (SELECT max(ClassCode) + 1 FROM "
                      "ClassGroups WHERE TimeYear = ?) ELSE 1 END"),
                  {year, grade, classRow < 0 ? QVariant() : QVariant(classRow), year})) ||
            !q.next())
            return Result::failure(failed, step.text());
        // An unshared class moves to yearCode. For example, if another class of that year and
        // grade holds code 1 and the year's highest code is 3, this class gets 4. A missing
        // classRow is passed as null, so "rowid IS NOT NULL" leaves no row out.
        classCode = q.value(0).toInt();
        if (classRow >= 0) {
            if (!(step = db::execBound(
                      q,
                      QStringLiteral("UPDATE ClassGroups SET TimeYear = ?, ClassCode = ?, SchoolCode = ?, "
                                     "ClassName = ?, GradeId = ? WHERE rowid = ?"),
                      {year, classCode, school, className, grade, classRow})))
                return Result::failure(failed, step.text());
        } else {
            if (!(step = db::execBound(
                      q,
                      QStringLiteral("INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, "
                                     "ClassName, GradeId) VALUES (?, 1, ?, ?, ?, ?)"),
                      {year, school, classCode, className, grade})))
                return Result::failure(failed, step.text());
            classRow = q.lastInsertId().toLongLong();
        }
    }

    // The course goals are printed for the year being worked on.
    if (!(step = db::execBound(q, QStringLiteral("UPDATE CourseTopics SET timeyear = ?"), {year})))
        return Result::failure(failed, step.text());

    // The pupil row.
    const QVariantList pupil = {code,
                                v.value(QStringLiteral("FirstName")),
                                v.value(QStringLiteral("LastName")),
                                v.value(QStringLiteral("NationalCode")),
                                v.value(QStringLiteral("FatherName")),
                                v.value(QStringLiteral("IssuePlace")),
                                v.value(QStringLiteral("BirthDate")),
                                v.value(QStringLiteral("BirthPlace")),
                                form.sex,
                                form.status};
    // An update matches rowid and loaded code again. An insert takes the new rowid for
    // shown.studentRow.
    qint64 studentRow = shown.studentRow;
    if (studentRow >= 0) {
        QVariantList values = pupil;
        values << studentRow << shown.shownCode;
        if (!(step = db::execBound(
                  q,
                  QStringLiteral("UPDATE Students SET StudentCode = ?, FirstName = ?, LastName = ?, NationalCode = ?, "
                                 "FatherName = ?, IssuePlace = ?, BirthDate = ?, BirthPlace = ?, sex = ?, status = ? "
                                 "WHERE rowid = ? AND StudentCode IS ?"),
                  values)))
            return Result::failure(failed, step.text());
    } else {
        if (!(step = db::execBound(
                  q,
                  QStringLiteral(
                      "INSERT INTO Students (StudentCode, FirstName, LastName, NationalCode, FatherName, "
                      "IssuePlace, BirthDate, BirthPlace, sex, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  pupil)))
            return Result::failure(failed, step.text());
        studentRow = q.lastInsertId().toLongLong();
    }

    // The evaluation rows: those of the shown code, fitted to the chosen grade.
    if (!(step = db::execBound(
              q,
              QStringLiteral(
                  "DELETE FROM TosifiScore WHERE StudentCode = ? AND (CourseCode IS NULL OR CourseCode NOT IN "
                  "(SELECT CourseCode FROM Courses WHERE GradeId = ? AND CourseCode IS NOT NULL))"),
              {old, grade})))
        return Result::failure(failed, step.text());
    // Adds one row per course of the grade that the old code lacks, in the order each course first
    // appears in Courses. A new pupil gets every course of the grade.
    if (!(step = db::execBound(
              q,
              QStringLiteral("INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, "
                             "StudentCode) SELECT ?, 1, ?, ?, ?, c.CourseCode, ? FROM Courses c WHERE c.GradeId = ? "
                             "AND c.CourseCode IS NOT NULL AND NOT EXISTS (SELECT 1 FROM TosifiScore t "
                             "WHERE t.StudentCode = ? AND t.CourseCode = c.CourseCode) "
                             "GROUP BY c.CourseCode ORDER BY min(c.rowid)"),
              {year, school, grade, classCode, code, grade, old})))
        return Result::failure(failed, step.text());
    // Moves the old code's remaining rows to the new code, year, class and grade. For a new pupil
    // this matches nothing, since the rows just inserted already carry those values.
    if (!(step = db::execBound(
              q,
              QStringLiteral("UPDATE TosifiScore SET TimeYear = ?, ClassCode = ?, SchoolCode = ?, GradeId = ?, "
                             "StudentCode = ? WHERE StudentCode = ?"),
              {year, classCode, school, grade, code, old})))
        return Result::failure(failed, step.text());

    if (!(step = tr.commit()))
        return Result::failure(failed, step.text());
    // As stored, which the next save compares with (codes lose leading zeros).
    shown.form = form;
    // Boxes are refilled from the converted values, and the national code is re-padded as
    // loadStudent does. This way the next stillAsLoaded compares equal.
    for (const TextField& f : kTextFields)
        shown.form.*f.member = text(v.value(QString::fromLatin1(f.column)));
    shown.form.NationalCode = nationalCodeText(v.value(QStringLiteral("NationalCode")));
    // The converted code becomes the key that the next "StudentCode IS ?" guard uses.
    shown.shownCode = code;
    shown.studentRow = studentRow;
    shown.classRow = classRow;
    shown.classYear = year;
    shown.classCode = classCode;
    return Result();
}

}  // namespace students
