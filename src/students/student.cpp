/*
 * Loads and saves the single pupil shown in the student editor, together with its class row and
 * its evaluation rows. loadStudent takes the first Students row and the first ClassGroups row by
 * rowid into a StudentShown; saveStudent checks and converts the form, then in one transaction
 * updates or inserts the class and pupil rows and fits TosifiScore to the chosen grade.
 * StudentShown carries the state between calls: its rowids decide between update and insert, and
 * shownCode names the evaluation rows to carry over. It changes only after a commit, so a failed
 * save can simply be tried again.
 */
#include "students/student.h"

#include "db/database.h"
#include "db/schema.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariantList>

namespace {

// One typed text of the form, with the table and column it is converted for; the column name is
// also its key in saveStudent's value map.
struct TextField {
    const char* table;
    const char* column;
    const char* label;  // as the editor labels the box
    // Pointer to the StudentForm member holding the typed text, read as form.*member.
    QString StudentForm::*member;
};

// saveStudent stops at the first text that fails to convert, so this order decides which problem
// is reported. ClassName is converted for ClassGroups, every other field for Students.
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

// A NULL column becomes empty text; loadStudent uses this for every text field.
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Ends every refusal and failure message of saveStudent.
const QString kNothingSaved = QStringLiteral("هیچ تغییری ذخیره نشد.");

}  // namespace

// A failed query or an empty table leaves that part of s at its defaults; with no pupil shownCode
// stays unset, which saveStudent treats as a save with no earlier code.
StudentShown loadStudent()
{
    StudentShown s;
    QSqlQuery q(db::database());
    if (q.exec(QStringLiteral("SELECT rowid, StudentCode, FirstName, LastName, NationalCode, FatherName, IssuePlace, "
                              "BirthDate, sex, BirthPlace FROM Students ORDER BY rowid LIMIT 1"))
        && q.next()) {
        s.studentRow = q.value(0).toLongLong();
        // The raw column value is kept beside its text: saveStudent compares it as a number and
        // uses it to find the evaluation rows to carry over.
        s.shownCode = q.value(1);
        StudentForm& f = s.form;
        f.StudentCode = text(q.value(1));
        f.FirstName = text(q.value(2));
        f.LastName = text(q.value(3));
        f.NationalCode = text(q.value(4));
        f.FatherName = text(q.value(5));
        f.IssuePlace = text(q.value(6));
        f.BirthDate = text(q.value(7));
        // sex is read as a number, 0 for NULL, which saveStudent refuses as an unchosen option.
        f.sex = q.value(8).toInt();
        f.BirthPlace = text(q.value(9));
    }
    // The class row is read on its own, so a class without a pupil, or a pupil without a class,
    // still loads.
    if (q.exec(QStringLiteral("SELECT rowid, ClassName, GradeId FROM ClassGroups ORDER BY rowid LIMIT 1")) && q.next()) {
        s.classRow = q.value(0).toLongLong();
        s.form.ClassName = text(q.value(1));
        s.form.GradeId = q.value(2).toInt();
    }
    return s;
}

// Returns an empty string on success, otherwise a Persian message ending in kNothingSaved. Every
// check runs before the transaction, and any failure inside it returns before commit.
QString saveStudent(StudentShown& shown, const StudentForm& form, int yearCode, const QString& schoolCode)
{
    QHash<QString, QVariant> v;
    // Each text is converted for its column; the converted value, not the typed text, is what gets
    // written.
    for (const TextField& f : kTextFields) {
        QVariant value;
        const QString problem =
            db::convertText(QString::fromLatin1(f.table), QString::fromLatin1(f.column), form.*f.member, &value);
        // The message names the field by its editor label, then the conversion problem.
        if (!problem.isEmpty())
            return QStringLiteral("«%1»: %2\n").arg(QString::fromUtf8(f.label), problem) + kNothingSaved;
        v.insert(QString::fromLatin1(f.column), value);
    }
    // Every other table refers to the pupil by this code.
    if (v.value(QStringLiteral("StudentCode")).isNull())
        return QStringLiteral("«كد دانش آموزي» خالی است؛ ") + kNothingSaved;
    // Each choice must lie in 1..last: sex 1..2, status 1..3, grade 1..6. A value of 0, as from an
    // unchosen box, fails; for example sex 0 gives the message naming the sex choice.
    struct Choice {
        const char* label;
        int value, last;
    };
    const Choice choices[] = {{"جنسیت", form.sex, 2}, {"وضعیت", form.status, 3}, {"کد پایه", form.GradeId, 6}};
    for (const Choice& c : choices)
        if (c.value < 1 || c.value > c.last)
            return QStringLiteral("برای «%1» گزینه‌ای انتخاب نشده است؛ ").arg(QString::fromUtf8(c.label)) + kNothingSaved;
    // The school code from the main window is converted as ClassGroups.SchoolCode; the same value
    // is also written into TosifiScore below.
    QVariant school;
    QString problem = db::convertText(QStringLiteral("ClassGroups"), QStringLiteral("SchoolCode"), schoolCode, &school);
    if (!problem.isEmpty())
        return QStringLiteral("«کد آموزشگاه» در پنجره اصلی: %1\n").arg(problem) + kNothingSaved;

    const QVariant code = v.value(QStringLiteral("StudentCode"));
    const QString failed = QStringLiteral("ذخیره مشخصات دانش آموز انجام نشد؛ ") + kNothingSaved + QLatin1Char('\n');
    QString err;
    QSqlQuery q(db::database());
    // The duplicate check runs only when there was no shown code or the new code differs from it
    // as a number; rowid <> studentRow keeps the shown pupil itself out of the count.
    if (shown.shownCode.isNull() || shown.shownCode.toLongLong() != code.toLongLong()) {
        if (!db::execBound(q, QStringLiteral("SELECT count(*) FROM Students WHERE StudentCode = ? AND rowid <> ?"),
                 {code, shown.studentRow}, &err))
            return failed + err;
        const bool taken = q.next() && q.value(0).toInt() > 0;
        // finish releases the count's result before q is reused for the writes.
        q.finish();
        if (taken)
            return QStringLiteral("کد دانش آموزی %1 از آنِ دانش آموز دیگری است؛ ").arg(code.toString()) + kNothingSaved;
    }

    const int grade = form.GradeId;
    db::Transaction tr;
    if (!tr.ok())
        return failed + db::describeError(db::database().lastError());

    // The class row.
    qint64 classRow = shown.classRow;
    // A class row that exists is updated, otherwise one is inserted; ClassCode is 1 either way and
    // TimeDore 1 on insert.
    if (classRow >= 0) {
        if (!db::execBound(q, QStringLiteral("UPDATE ClassGroups SET TimeYear = ?, ClassCode = 1, SchoolCode = ?, ClassName = ?, "
                                "GradeId = ? WHERE rowid = ?"),
                 {yearCode, school, v.value(QStringLiteral("ClassName")), grade, classRow}, &err))
            return failed + err;
    } else {
        if (!db::execBound(q, QStringLiteral("INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) "
                                "VALUES (?, 1, ?, 1, ?, ?)"),
                 {yearCode, school, v.value(QStringLiteral("ClassName")), grade}, &err))
            return failed + err;
        // The new rowid is kept so that, after commit, the next save updates this row instead of
        // inserting another.
        classRow = q.lastInsertId().toLongLong();
    }

    // The course goals are printed for the year being worked on.
    if (!db::execBound(q, QStringLiteral("UPDATE CourseTopics SET timeyear = ?"), {yearCode}, &err))
        return failed + err;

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
    // The same update-or-insert choice as for the class row, now by the pupil's rowid.
    qint64 studentRow = shown.studentRow;
    if (studentRow >= 0) {
        QVariantList values = pupil;
        values << studentRow;
        if (!db::execBound(q, QStringLiteral("UPDATE Students SET StudentCode = ?, FirstName = ?, LastName = ?, NationalCode = ?, "
                                "FatherName = ?, IssuePlace = ?, BirthDate = ?, BirthPlace = ?, sex = ?, status = ? "
                                "WHERE rowid = ?"),
                 values, &err))
            return failed + err;
    } else {
        if (!db::execBound(q, QStringLiteral("INSERT INTO Students (StudentCode, FirstName, LastName, NationalCode, FatherName, "
                                "IssuePlace, BirthDate, BirthPlace, sex, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 pupil, &err))
            return failed + err;
        // The new pupil's rowid goes into shown only after commit.
        studentRow = q.lastInsertId().toLongLong();
    }

    // The evaluation rows: those of the shown code, fitted to the chosen grade.
    const QVariant old = shown.shownCode.isNull() ? QVariant() : shown.shownCode;
    // First the old code's rows are removed whose course is missing or not of the chosen grade.
    // With no earlier code old is null, and = NULL matches nothing, so nothing is deleted.
    if (!db::execBound(q, QStringLiteral("DELETE FROM TosifiScore WHERE StudentCode = ? AND (CourseCode IS NULL OR CourseCode NOT IN "
                            "(SELECT CourseCode FROM Courses WHERE GradeId = ? AND CourseCode IS NOT NULL))"),
             {old, grade}, &err))
        return failed + err;
    // Then a row is added, already under the new code, for each course of the grade that the old
    // code lacks; GROUP BY gives one row per course even when Courses repeats it, in order of
    // first appearance. This must run before the update below, because NOT EXISTS looks under the
    // old code; with old null it always holds, so every course of the grade gets a row.
    if (!db::execBound(q, QStringLiteral("INSERT INTO TosifiScore (TimeYear, TimeDore, SchoolCode, GradeId, ClassCode, CourseCode, "
                            "StudentCode) SELECT ?, 1, ?, ?, 1, c.CourseCode, ? FROM Courses c WHERE c.GradeId = ? "
                            "AND c.CourseCode IS NOT NULL AND NOT EXISTS (SELECT 1 FROM TosifiScore t "
                            "WHERE t.StudentCode = ? AND t.CourseCode = c.CourseCode) "
                            "GROUP BY c.CourseCode ORDER BY min(c.rowid)"),
             {yearCode, school, grade, code, grade, old}, &err))
        return failed + err;
    // Last, the old code's remaining rows move to the new code and take the year, school and
    // grade; with old null this touches nothing.
    if (!db::execBound(q, QStringLiteral("UPDATE TosifiScore SET TimeYear = ?, ClassCode = 1, SchoolCode = ?, GradeId = ?, "
                            "StudentCode = ? WHERE StudentCode = ?"),
             {yearCode, school, grade, code, old}, &err))
        return failed + err;

    if (!tr.commit(&err))
        return failed + err;
    // shown follows the saved form only from here, after the commit succeeded.
    shown.form = form;
    shown.shownCode = code;
    shown.studentRow = studentRow;
    shown.classRow = classRow;
    return QString();
}
