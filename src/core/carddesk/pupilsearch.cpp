/*
 * Finds pupils by typed words and describes each pupil's school years from the evaluation rows.
 * findPupils folds and splits the text and asks the StudentSearch full-text index (with instr for
 * short words) for candidates. It then rechecks digit words against the separate fields, orders
 * only the head of the list that will be shown, and reads each shown pupil's row and years.
 * yearsQuery prepares the years query once, and readYears reruns it per pupil, in findPupils,
 * classPupils and pupilYears alike. readYears groups consecutive rows into one PupilYear per year,
 * grade and class, and counts per form the courses whose row has gaps.
 */
#include "core/carddesk/pupilsearch.h"

#include "core/carddesk/cardcheck.h"
#include "core/db/database.h"

#include <QCollator>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

namespace carddesk {

QString FoundPupil::nationalCodeText() const
{
    // A NULL code gives empty text. A shorter digit string is left-padded to ten: 12345678 gives
    // "0012345678". A longer one is returned unchanged.
    if (nationalCode.isNull())
        return QString();
    const QString digits = nationalCode.toString();
    return digits.size() < 10 ? QString(10 - digits.size(), QLatin1Char('0')) + digits : digits;
}

namespace {

bool allDigits(const QString& w)
{
    // Only ASCII 0 to 9 count, and an empty word is not all digits.
    return !w.isEmpty() && std::all_of(w.begin(), w.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString withoutLeadingZeros(const QString& w)
{
    // At least one character is kept: "000" gives "0", "0070" gives "70", and "" stays "".
    int i = 0;
    while (i + 1 < w.size() && w.at(i) == QLatin1Char('0'))
        ++i;
    return w.mid(i);
}

// A pupil found, with what the order of the list needs.
struct Candidate {
    // After sorting, the shown pupils' full rows are read again by this id.
    qint64 id = 0;  // StudentSearch rowid
    qint64 studentCode = 0;
    QString lastName, firstName;
    // Set when a digit word equals the whole student code or the stored national code.
    bool exactCode = false;
};

}  // namespace

namespace {

// A pupil's rows, course by course, each with its class's name and the
// pupil's status.
QSqlQuery yearsQuery(Result* prepared)
{
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    // The class name is the first ClassGroups row for that year, class and grade, and the status
    // is the Students row with the highest rowid for the code. The ORDER BY keeps each year, grade
    // and class together, which readYears needs for grouping. A failed prepare is reported through
    // *prepared, and the query is returned anyway.
    if (!q.prepare(QStringLiteral(
            "SELECT ts.TimeYear, ts.GradeId, ts.ClassCode, "
            "(SELECT cg.ClassName FROM ClassGroups cg WHERE cg.TimeYear = ts.TimeYear AND cg.ClassCode = "
            "ts.ClassCode AND cg.GradeId = ts.GradeId ORDER BY cg.rowid LIMIT 1), "
            "(SELECT st.status FROM Students st WHERE st.StudentCode = ts.StudentCode ORDER BY st.rowid DESC LIMIT 1), "
            "ts.Val1, ts.Val2, ts.Val3, ts.Tosifi1, ts.Tosifi2, ts.Tosifi3 "
            "FROM TosifiScore ts WHERE ts.StudentCode = ? "
            "ORDER BY ts.TimeYear DESC, ts.GradeId, ts.ClassCode, ts.CourseCode")))
        *prepared = db::failureOf(q.lastError());
    return q;
}

// pupilYears() on a query from yearsQuery(), prepared once for many pupils.
Result readYears(QSqlQuery& q, qint64 studentCode, QVector<PupilYear>* years)
{
    years->clear();
    // Rebinding replaces the previous pupil's code, so the one prepared query serves every call.
    q.bindValue(0, studentCode);
    if (!q.exec())
        return db::failureOf(q.lastError())
            .under(QStringLiteral("سال‌های تحصیلی دانش آموز خوانده نشد."));
    while (q.next()) {
        const int year = q.value(0).toInt(), grade = q.value(1).toInt(), klass = q.value(2).toInt();
        // A new entry starts whenever year, grade or class differs from the last one. For example,
        // rows (1402, 7, 1), (1402, 7, 1), (1401, 6, 2) give two entries, with 2 and 1 courses.
        if (years->isEmpty() || years->last().yearCode != year || years->last().gradeId != grade ||
            years->last().classCode != klass) {
            PupilYear y;
            y.yearCode = year;
            y.solarYear = solarYearOf(year);
            y.gradeId = grade;
            y.classCode = klass;
            y.className = q.value(3).toString();
            years->push_back(y);
        }
        PupilYear& y = years->last();
        ++y.courses;
        const QVariant levels[3] = {q.value(5), q.value(6), q.value(7)};
        const QString texts[3] = {q.value(8).toString(), q.value(9).toString(), q.value(10).toString()};
        // Each course row is checked once per form with rowGaps, given the pupil's status column,
        // the three levels and the three texts. A course with any gap adds one to that form's
        // count.
        for (CardForm f : {CardForm::Sarvinak, CardForm::Summer, CardForm::FormB})
            if (!rowGaps(f, q.value(4).toInt(), levels, texts).isEmpty())
                ++y.gaps[int(f)];
    }
    return Result();
}

}  // namespace

Result pupilYears(qint64 studentCode, QVector<PupilYear>* years)
{
    Result prepared;
    QSqlQuery q = yearsQuery(&prepared);
    if (!prepared)
        return prepared.under(QStringLiteral("سال‌های تحصیلی دانش آموز خوانده نشد."));
    return readYears(q, studentCode, years);
}

PupilSearch findPupils(const QString& text, int limit)
{
    PupilSearch out;
    QStringList words = foldForSearch(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // U+001F parts the fields of the folded text: a word holding it would
    // reach across two of them.
    for (QString& w : words)
        w.remove(QChar(0x1F));
    // A word that held only the separator is now empty and is dropped. Text with no words returns
    // an empty result without querying.
    words.removeAll(QString());
    if (words.isEmpty())
        return out;
    // The index is asked for pupils whose folded text holds every word (a
    // code without its leading zeros, which a whole code typed with more
    // zeros than the padded national code also holds); each is then held to
    // the rules below. Words under three letters have no trigram and are
    // looked for in every pupil's text.
    QStringList phrases, conditions;
    QVariantList values;
    for (const QString& w : words) {
        // Digit words lose their leading zeros: "0012" is looked up as "12".
        const QString key = allDigits(w) ? withoutLeadingZeros(w) : w;
        if (key.size() >= 3) {
            // A key of three or more characters becomes a quoted phrase with inner quotes doubled,
            // so its characters are not read as MATCH syntax: ab"c becomes "ab""c".
            phrases << QLatin1Char('"') + QString(key).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                           QLatin1Char('"');
        } else {
            conditions << QStringLiteral("instr(Folded, ?) > 0");
            values << key;
        }
    }
    // The MATCH condition and its value are both put first, so the bound values stay in the same
    // order as the conditions.
    if (!phrases.isEmpty()) {
        conditions.prepend(QStringLiteral("StudentSearch MATCH ?"));
        values.prepend(phrases.join(QStringLiteral(" AND ")));
    }
    // A word in letters lies in a name as found; a word in digits found
    // without its leading zeros is checked against the fields.
    const bool digits = std::any_of(words.begin(), words.end(), allDigits);
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    if (const Result read =
            db::execBound(q,
                          QStringLiteral("SELECT rowid, StudentCode, LastName, FirstName%1 FROM StudentSearch WHERE %2")
                              .arg(digits ? QStringLiteral(", Folded, NationalCode") : QString(),
                                   conditions.join(QStringLiteral(" AND "))),
                          values);
        !read) {
        out.result = read.under(QStringLiteral("جستجوی دانش آموز انجام نشد."));
        return out;
    }
    QVector<Candidate> found;
    while (q.next()) {
        bool all = true, exact = false;
        // For each word, a digit word that equals the code or the national code, with its zeros
        // removed, marks an exact match. Otherwise the digit word as typed, zeros included, must
        // lie in the code or the padded national code, or else fall through to the name check that
        // every letter word faces. For example, "0034" against code 1034 passes the index as "34",
        // but is not in "1034", so it must appear in a name.
        if (digits) {
            // code, padded national code, first, last and father's name
            const QStringList fields = q.value(4).toString().split(QChar(0x1F));
            // A row whose folded text does not split into exactly five fields is skipped.
            if (fields.size() != 5)
                continue;
            const QString code = fields.at(0), national = q.value(5).toString();
            for (const QString& w : words) {
                if (allDigits(w)) {
                    const QString bare = withoutLeadingZeros(w);
                    if (code == bare || national == bare) {
                        exact = true;
                        continue;
                    }
                    if (code.contains(w) || fields.at(1).contains(w))
                        continue;
                }
                if (!(fields.at(2).contains(w) || fields.at(3).contains(w) || fields.at(4).contains(w))) {
                    all = false;
                    break;
                }
            }
        }
        if (all)
            found.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                             q.value(3).toString(), exact});
    }
    // The result set is released before the next queries run on the same connection.
    q.finish();
    QCollator collator{QLocale(QLocale::Persian, QLocale::Iran)};
    // Numeric mode orders digit runs by value, so "2" sorts before "10".
    collator.setNumericMode(true);
    // Only the pupils shown are put in order.
    const int shown = std::min(limit, int(found.size()));
    std::partial_sort(found.begin(), found.begin() + shown, found.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.exactCode != b.exactCode)
            return a.exactCode;
        if (const int c = collator.compare(a.lastName, b.lastName))
            return c < 0;
        if (const int c = collator.compare(a.firstName, b.firstName))
            return c < 0;
        return a.studentCode < b.studentCode;
    });
    // This counts every pupil that passed, including those beyond the limit.
    out.matched = int(found.size());
    Result prepared;
    QSqlQuery years = yearsQuery(&prepared);
    QSqlQuery pupil(db::database());
    pupil.setForwardOnly(true);
    // The pupil row query is prepared only if the years query was prepared.
    if (prepared && !pupil.prepare(QStringLiteral("SELECT StudentCode, NationalCode, FirstName, LastName, "
                                                  "FatherName, status FROM StudentSearch WHERE rowid = ?")))
        prepared = db::failureOf(pupil.lastError());
    if (!prepared) {
        out.result = prepared.under(QStringLiteral("جستجوی دانش آموز انجام نشد."));
        return out;
    }
    for (int i = 0; i < shown; ++i) {
        pupil.bindValue(0, found.at(i).id);
        // A shown rowid that yields no row fails the whole search. Pupils already collected stay
        // in out.pupils.
        if (!pupil.exec() || !pupil.next()) {
            out.result = db::failureOf(pupil.lastError()).under(QStringLiteral("جستجوی دانش آموز انجام نشد."));
            return out;
        }
        FoundPupil p;
        p.studentCode = pupil.value(0).toLongLong();
        p.nationalCode = pupil.value(1);
        p.firstName = pupil.value(2).toString();
        p.lastName = pupil.value(3).toString();
        p.fatherName = pupil.value(4).toString();
        p.status = pupil.value(5).toInt();
        // The pupil row is released before readYears runs, and the query is rebound on the next
        // pass.
        pupil.finish();
        if (const Result read = readYears(years, p.studentCode, &p.years); !read) {
            out.result = read;
            return out;
        }
        out.pupils.push_back(p);
    }
    return out;
}

Result classPupils(int yearCode, int gradeId, int classCode, QVector<FoundPupil>* pupils)
{
    pupils->clear();
    const QString failed = QStringLiteral("فهرست دانش آموزان کلاس خوانده نشد.");
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    // A code stored twice among the pupils is shown by its last row, as the
    // cards print it.
    if (const Result read = db::execBound(
            q,
            QStringLiteral("SELECT ts.StudentCode, st.NationalCode, st.FirstName, st.LastName, st.FatherName, "
                           "st.status FROM (SELECT DISTINCT StudentCode FROM TosifiScore WHERE TimeYear = ? AND "
                           "GradeId = ? AND ClassCode = ?) ts LEFT JOIN Students st ON st.rowid = (SELECT s.rowid "
                           "FROM Students s WHERE s.StudentCode = ts.StudentCode ORDER BY s.rowid DESC LIMIT 1) "
                           "ORDER BY st.LastName COLLATE %1, st.FirstName COLLATE %1, ts.StudentCode")
                .arg(QString::fromLatin1(db::kPersianCollation)),
            {yearCode, gradeId, classCode});
        !read)
        return read.under(failed);
    while (q.next()) {
        FoundPupil p;
        p.studentCode = q.value(0).toLongLong();
        p.nationalCode = q.value(1);
        p.firstName = q.value(2).toString();
        p.lastName = q.value(3).toString();
        p.fatherName = q.value(4).toString();
        p.status = q.value(5).toInt();
        pupils->push_back(p);
    }
    Result prepared;
    QSqlQuery years = yearsQuery(&prepared);
    if (!prepared)
        return prepared.under(failed);
    // Years are read after the whole list is built, and each pupil gets every year, not only this
    // class. The first failure returns at once and leaves later pupils without years.
    for (FoundPupil& p : *pupils)
        if (const Result read = readYears(years, p.studentCode, &p.years); !read)
            return read;
    return Result();
}
}  // namespace carddesk
