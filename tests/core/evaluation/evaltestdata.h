#pragma once
#include "testutil.h"

#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// A class of grade 2 ("دوم - الف", class code 7) in the school year 1401
// (year code 401), three pupils, courses 201 and 203, plus rows that must
// stay out of its lists: another year, another class, a course missing from
// Courses and a pupil missing from Students.
inline void seedEvaluationClass()
{
    mustExec("DELETE FROM Students");
    mustExec("DELETE FROM TosifiScore");
    mustExec(
        "INSERT INTO Students (StudentCode, FirstName, LastName) VALUES (1001, 'علی', 'کریمی'), (1002, 'سارا', 'احمدی'), (1003, 'رضا', 'بهرامی')");
    mustExec(
        "INSERT INTO ClassGroups (TimeYear, TimeDore, SchoolCode, ClassCode, ClassName, GradeId) VALUES (401, 1, 94949494, 7, 'دوم - الف', 2)");
    const char* rows[] = {
        // year, class, course, pupil, Val1, Val2, Val3, Tosifi1, Tosifi2, Tosifi3
        "401, 7, 201, 1001, 1, 2, NULL, 'خواندن خوب', 'دوم', NULL",
        "401, 7, 201, 1002, NULL, NULL, NULL, NULL, NULL, NULL",
        "401, 7, 201, 1003, 3, NULL, 4, 'الف', NULL, 'تابستان'",
        "401, 7, 203, 1001, 2, NULL, NULL, 'ریاضی', NULL, NULL",
        "401, 7, 203, 1002, NULL, NULL, NULL, NULL, NULL, NULL",
        "401, 7, 203, 1003, NULL, NULL, NULL, NULL, NULL, NULL",
        "400, 7, 201, 1001, 4, 4, 4, 'سال پیش', 'سال پیش', 'سال پیش'",  // repeated grade
        "401, 8, 201, 1001, 4, NULL, NULL, 'کلاس دیگر', NULL, NULL",
        "401, 7, 299, 1001, NULL, NULL, NULL, NULL, NULL, NULL",  // no such course
        "401, 7, 201, 5555, NULL, NULL, NULL, NULL, NULL, NULL",  // no such pupil
    };
    for (const char* r : rows)
        mustExec(QStringLiteral("INSERT INTO TosifiScore (TimeYear, ClassCode, CourseCode, StudentCode, Val1, Val2,"
                                " Val3, Tosifi1, Tosifi2, Tosifi3, TimeDore, SchoolCode, GradeId)"
                                " VALUES (%1, 1, 94949494, 2)")
                     .arg(QString::fromUtf8(r)));
}
