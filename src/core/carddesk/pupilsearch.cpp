#include "core/carddesk/pupilsearch.h"

#include "core/carddesk/cardcheck.h"
#include "core/db/database.h"

#include <QCollator>
#include <QLocale>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

QString foldForSearch(const QString& text)
{
    QString r;
    r.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9)
            r += QChar(u'0' + (u - 0x06F0));
        else if (u >= 0x0660 && u <= 0x0669)
            r += QChar(u'0' + (u - 0x0660));
        else if (u == 0x064A || u == 0x0649)  // Arabic yeh, alef maksura
            r += QChar(0x06CC);
        else if (u == 0x0643)  // Arabic kaf
            r += QChar(0x06A9);
        else if (u == 0x200C || u == 0x200D || u == 0x200E || u == 0x200F || u == 0x0640 ||
                 (u >= 0x064B && u <= 0x0652))
            continue;
        else
            r += c.toLower();
    }
    return r;
}

QString FoundPupil::nationalCodeText() const
{
    if (nationalCode.isNull())
        return QString();
    const QString digits = nationalCode.toString();
    return digits.size() < 10 ? QString(10 - digits.size(), QLatin1Char('0')) + digits : digits;
}

namespace {

bool allDigits(const QString& w)
{
    return !w.isEmpty() && std::all_of(w.begin(), w.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString withoutLeadingZeros(const QString& w)
{
    int i = 0;
    while (i + 1 < w.size() && w.at(i) == QLatin1Char('0'))
        ++i;
    return w.mid(i);
}

QString withoutSpaces(QString s)
{
    s.remove(QLatin1Char(' '));
    return s;
}

struct Candidate {
    FoundPupil pupil;
    bool exactCode = false;
};

}  // namespace

Result pupilYears(qint64 studentCode, QVector<PupilYear>* years)
{
    years->clear();
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    const Result read = db::execBound(
        q,
        QStringLiteral(
            "SELECT ts.TimeYear, ts.GradeId, ts.ClassCode, "
            "(SELECT cg.ClassName FROM ClassGroups cg WHERE cg.TimeYear = ts.TimeYear AND cg.ClassCode = "
            "ts.ClassCode AND cg.GradeId = ts.GradeId ORDER BY cg.rowid LIMIT 1), "
            "(SELECT st.status FROM Students st WHERE st.StudentCode = ts.StudentCode ORDER BY st.rowid DESC LIMIT 1), "
            "ts.Val1, ts.Val2, ts.Val3, ts.Tosifi1, ts.Tosifi2, ts.Tosifi3 "
            "FROM TosifiScore ts WHERE ts.StudentCode = ? "
            "ORDER BY ts.TimeYear DESC, ts.GradeId, ts.ClassCode, ts.CourseCode"),
        {studentCode});
    if (!read)
        return read.under(QStringLiteral("سال‌های تحصیلی دانش آموز خوانده نشد."));
    while (q.next()) {
        const int year = q.value(0).toInt(), grade = q.value(1).toInt(), klass = q.value(2).toInt();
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
        for (CardForm f : {CardForm::Sarvinak, CardForm::Summer, CardForm::FormB})
            if (!rowGaps(f, q.value(4).toInt(), levels, texts).isEmpty())
                ++y.gaps[int(f)];
    }
    return Result();
}

PupilSearch findPupils(const QString& text, int limit)
{
    PupilSearch out;
    const QStringList words = foldForSearch(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return out;
    QSqlQuery q(db::database());
    q.setForwardOnly(true);
    // Every pupil is looked at: a school has some tens of thousands, and
    // folding them here costs less than sorting them in the database.
    if (const Result read = db::execBound(q,
                                          QStringLiteral("SELECT StudentCode, NationalCode, FirstName, LastName, "
                                                         "FatherName, status FROM Students"),
                                          {});
        !read) {
        out.result = read.under(QStringLiteral("جستجوی دانش آموز انجام نشد."));
        return out;
    }
    QVector<Candidate> found;
    while (q.next()) {
        const QString code = q.value(0).toString();
        const QVariant national = q.value(1);
        const QString nationalText = national.toString();
        const QString nationalPadded = nationalText.isEmpty() || nationalText.size() >= 10
                                           ? nationalText
                                           : QString(10 - nationalText.size(), QLatin1Char('0')) + nationalText;
        QString names[3];
        bool folded = false;
        bool all = true, exact = false;
        for (const QString& w : words) {
            if (allDigits(w)) {
                const QString bare = withoutLeadingZeros(w);
                if (code == bare || nationalText == bare) {
                    exact = true;
                    continue;
                }
                if (code.contains(w) || nationalPadded.contains(w) ||
                    (!nationalText.isEmpty() && nationalText.contains(w)))
                    continue;
            }
            if (!folded) {
                for (int i = 0; i < 3; ++i)
                    names[i] = withoutSpaces(foldForSearch(q.value(2 + i).toString()));
                folded = true;
            }
            if (!(names[0].contains(w) || names[1].contains(w) || names[2].contains(w))) {
                all = false;
                break;
            }
        }
        if (!all)
            continue;
        Candidate c;
        c.pupil.studentCode = q.value(0).toLongLong();
        c.pupil.nationalCode = national;
        c.pupil.firstName = q.value(2).toString();
        c.pupil.lastName = q.value(3).toString();
        c.pupil.fatherName = q.value(4).toString();
        c.pupil.status = q.value(5).toInt();
        c.exactCode = exact;
        found.push_back(c);
    }
    q.finish();
    QCollator collator{QLocale(QLocale::Persian, QLocale::Iran)};
    collator.setNumericMode(true);
    // Only the pupils shown are put in order.
    const int shown = std::min(limit, int(found.size()));
    std::partial_sort(found.begin(), found.begin() + shown, found.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.exactCode != b.exactCode)
            return a.exactCode;
        if (const int c = collator.compare(a.pupil.lastName, b.pupil.lastName))
            return c < 0;
        if (const int c = collator.compare(a.pupil.firstName, b.pupil.firstName))
            return c < 0;
        return a.pupil.studentCode < b.pupil.studentCode;
    });
    out.matched = int(found.size());
    for (int i = 0; i < shown; ++i) {
        FoundPupil p = found.at(i).pupil;
        if (const Result years = pupilYears(p.studentCode, &p.years); !years) {
            out.result = years;
            return out;
        }
        out.pupils.push_back(p);
    }
    return out;
}
