/*
 * Finds evaluation rows whose printed card would show an empty cell, and stored levels outside 1
 * to 4, and turns each finding into a line for a list. checkCards reads the scope's scores with
 * pupil names in print order and passes each row to rowGaps. strayLevels scans every stored score,
 * whatever the form. The turn names come from one three-entry table.
 */
#include "core/carddesk/cardcheck.h"

#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/db/schema.h"

#include <QSqlQuery>

namespace carddesk {

namespace {

// Indexed by turn 0 to 2, the same index as Val1 to Val3 and Tosifi1 to Tosifi3; callers must pass
// a turn in that range.
const char* const kTurnNames[3] = {"نوبت اول", "نوبت دوم", "نوبت تابستان"};

QString turnName(int turn) { return QString::fromUtf8(kTurnNames[turn]); }

}  // namespace

QString levelRefusal(const QString& typed)
{
    // The typed text passes through db::shownValue before it is placed in the message.
    return QStringLiteral(
               "سطح باید عددی از ۱ تا ۴ باشد (۱ خیلی خوب، ۲ خوب، ۳ قابل قبول، ۴ نیاز به تلاش بیشتر)؛ «%1» پذیرفته نشد و نمره پیشین سر جای خود ماند.")
        .arg(db::shownValue(typed));
}

QStringList rowGaps(CardForm form, int status, const QVariant (&levels)[3], const QString (&descriptions)[3])
{
    bool levelTurns[3] = {false, false, false};
    bool textTurns[3] = {false, false, false};
    // Sarvinak checks the levels and descriptions of turns 0 and 1. Summer checks only turn 2.
    // FormB checks the levels of turns 0 and 1, and turn 2 only for status 2, and never checks
    // descriptions.
    switch (form) {
    case CardForm::Sarvinak:
        levelTurns[0] = levelTurns[1] = textTurns[0] = textTurns[1] = true;
        break;
    case CardForm::Summer:
        levelTurns[2] = textTurns[2] = true;
        break;
    case CardForm::FormB:
        levelTurns[0] = levelTurns[1] = true;
        levelTurns[2] = status == 2;
        break;
    }
    QStringList gaps;
    for (int t = 0; t < 3; ++t) {
        // A null level is reported as missing. A value present but outside 1 to 4 is reported with
        // its Persian digits, so a stored 7 is named as 7.
        if (levelTurns[t] && !isLevel(levels[t]))
            gaps << (levels[t].isNull() ? QStringLiteral("سطح %1").arg(turnName(t))
                                        : QStringLiteral("سطح %1 («%2» بیرون از ۱ تا ۴)")
                                              .arg(turnName(t), db::persianDigits(levels[t].toString())));
        // A description made only of spaces counts as missing.
        if (textTurns[t] && descriptions[t].trimmed().isEmpty())
            gaps << QStringLiteral("توصیف %1").arg(turnName(t));
    }
    return gaps;
}

QString CardGap::line() const
{
    return QStringLiteral("%1 %2 (%3)، %4: %5 ندارد")
        .arg(firstName, lastName, db::persianDigits(QString::number(studentCode)),
             courseName.isEmpty() ? db::persianDigits(QString::number(courseCode)) : courseName,
             missing.join(QStringLiteral("، ")));
}

Result checkCards(const reportrows::RowScope& scope, CardForm form, QVector<CardGap>* gaps)
{
    // Cleared first, so a failed read leaves the list empty.
    gaps->clear();
    // The course name is a subquery that takes the first Courses row by rowid. A course code
    // listed twice still gives one row per score, and an unknown code gives a null name.
    QString sql = QStringLiteral(
        "SELECT ts.StudentCode, st.FirstName, st.LastName, st.status, ts.CourseCode, "
        "(SELECT co.CourseName FROM Courses co WHERE co.CourseCode = ts.CourseCode ORDER BY co.rowid LIMIT 1), "
        "ts.Val1, ts.Val2, ts.Val3, ts.Tosifi1, ts.Tosifi2, ts.Tosifi3 "
        "FROM TosifiScore ts JOIN Students st ON st.StudentCode = ts.StudentCode "
        "WHERE ");
    QVariantList values;
    // scopeFilter supplies the WHERE condition and appends its bound values, in order, to values.
    sql += reportrows::scopeFilter(scope, &values);
    sql += QStringLiteral(" ORDER BY st.LastName COLLATE %1, st.FirstName COLLATE %1, ts.StudentCode, ts.CourseCode")
               .arg(QString::fromLatin1(db::kPersianCollation));
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    if (const Result read = db::execBound(q, sql, values); !read)
        return read.under(QStringLiteral("نمره‌های کارنامه برای بررسی خوانده نشد."));
    while (q.next()) {
        // Columns 6 to 8 and 9 to 11 line up with rowGaps' turn index 0 to 2.
        const QVariant levels[3] = {q.value(6), q.value(7), q.value(8)};
        const QString texts[3] = {q.value(9).toString(), q.value(10).toString(), q.value(11).toString()};
        // Column 3 is the pupil's status, which FormB uses to decide whether the summer level is
        // needed.
        const QStringList missing = rowGaps(form, q.value(3).toInt(), levels, texts);
        if (missing.isEmpty())
            continue;
        CardGap g;
        g.studentCode = q.value(0).toLongLong();
        g.firstName = q.value(1).toString();
        g.lastName = q.value(2).toString();
        g.courseCode = q.value(4).toInt();
        g.courseName = q.value(5).toString();
        g.missing = missing;
        gaps->push_back(g);
    }
    return Result();
}

QString StrayLevel::line() const
{
    // turn is stored as 1 to 3, so turnName gets turn - 1.
    return QStringLiteral("سال %1، پایه %2، کلاس %3، %4 %5 (%6)، درس %7، %8: «%9»")
        .arg(db::persianDigits(QString::number(solarYear)), db::gradeName(gradeId),
             db::persianDigits(QString::number(classCode)), firstName, lastName,
             db::persianDigits(QString::number(studentCode)), db::persianDigits(QString::number(courseCode)),
             turnName(turn - 1), db::persianDigits(QString::number(value)));
}

Result strayLevels(QVector<StrayLevel>* out)
{
    out->clear();
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    // The names come from the latest Students row by rowid and there is no join, so a score whose
    // pupil is missing still appears, with empty names.
    const QString sql = QStringLiteral(
        "SELECT ts.TimeYear, ts.GradeId, ts.ClassCode, ts.StudentCode, "
        "(SELECT FirstName FROM Students s WHERE s.StudentCode = ts.StudentCode ORDER BY s.rowid DESC LIMIT 1), "
        "(SELECT LastName FROM Students s WHERE s.StudentCode = ts.StudentCode ORDER BY s.rowid DESC LIMIT 1), "
        "ts.CourseCode, ts.Val1, ts.Val2, ts.Val3 FROM TosifiScore ts "
        "WHERE ts.Val1 NOT BETWEEN 1 AND 4 OR ts.Val2 NOT BETWEEN 1 AND 4 OR ts.Val3 NOT BETWEEN 1 AND 4 "
        "ORDER BY ts.TimeYear, ts.GradeId, ts.ClassCode, ts.StudentCode, ts.CourseCode");
    if (const Result read = db::execBound(q, sql, {}); !read)
        return read.under(QStringLiteral("نمره‌های ثبت‌شده خوانده نشد."));
    // A row the SQL matched can give up to three entries, one per bad turn. Nulls fail NOT BETWEEN
    // in SQL and are skipped again here.
    while (q.next())
        for (int t = 0; t < 3; ++t) {
            const QVariant v = q.value(7 + t);
            if (v.isNull() || isLevel(v))
                continue;
            StrayLevel s;
            // A year code becomes a four-digit solar year, so 402 gives 1402.
            s.solarYear = solarYearOf(q.value(0).toInt());
            s.gradeId = q.value(1).toInt();
            s.classCode = q.value(2).toInt();
            s.studentCode = q.value(3).toLongLong();
            s.firstName = q.value(4).toString();
            s.lastName = q.value(5).toString();
            s.courseCode = q.value(6).toInt();
            s.turn = t + 1;
            s.value = v.toLongLong();
            out->push_back(s);
        }
    return Result();
}

}  // namespace carddesk
