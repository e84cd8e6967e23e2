#pragma once
// Report rows of made-up pupils for the designer's tests.
#include "core/reportengine/dataset.h"

#include <QStringList>

inline const QStringList kFields = {"StudentCode", "FirstName", "LastName", "CourseCode", "CourseName",
                                    "sharh",       "Tosifi1",   "Tosifi2",  "Tosifi3",    "tval1",
                                    "tval2",       "tval3",     "nval",     "tstatus",    "studentphoto"};

// Words in every description of a card of 11 courses on the first-and-second
// turn form: two pages as delivered, one page with smaller description fonts.
constexpr int kLong = 60;
constexpr int kShort = 6;

inline QString words(int n)
{
    static const QStringList w = {"دانش‌آموز",
                                  "در",
                                  "خواندن",
                                  "متن",
                                  "های",
                                  "کوتاه",
                                  "و",
                                  "نوشتن",
                                  "جمله",
                                  "ها",
                                  "توانایی",
                                  "خوبی",
                                  "دارد",
                                  "اما",
                                  "به",
                                  "تمرین",
                                  "بیشتری",
                                  "نیاز"};
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << w.at(i % w.size());
    return out.join(QLatin1Char(' '));
}

// One pupil's rows: `courses` courses with descriptions of `descWords` words.
inline void addPupil(report::ReportDataset* d, const QString& code, int courses, int descWords)
{
    for (int c = 0; c < courses; ++c) {
        const QString desc = words(descWords);
        d->rows.append({code, "علی", "رضایی " + code, 400 + c, "درس " + QString::number(c + 1), words(12), desc, desc,
                        desc, "خوب", "خیلی خوب", "", "", "", QByteArray()});
    }
}

// One card per entry: (courses, words of every description).
inline report::ReportDataset pupils(const QVector<QPair<int, int>>& cards)
{
    report::ReportDataset d;
    d.name = "Dataset";
    d.fields = kFields;
    for (int i = 0; i < cards.size(); ++i)
        addPupil(&d, QString::number(1001 + i), cards.at(i).first, cards.at(i).second);
    return d;
}

inline report::ReportDataset managers()
{
    report::ReportDataset d;
    d.name = "Dataset1";
    d.fields = {"modirname", "mejraee", "moalem"};
    d.rows.append({"مدیر", "معاون", ""});
    return d;
}
