#pragma once
#include <QString>
#include <QVector>

namespace db {

struct CourseSeed {
    int gradeId;
    int courseCode;
    QString name;
};
struct TimeSeed {
    int timeYear;
    int timeDore;
    QString description;
};
struct GoalSeed {
    int gradeId;
    int courseCode;
    QString sharh;
};
struct SentenceSeed {
    int radif;
    int gradeId;
    int courseCode;
    int val;
    QString text;
};

// The program's own reference data, read from the tab-separated files
// compiled in as resources (":/seed/...").
QVector<CourseSeed> seedCourses();
QVector<TimeSeed> seedTimes();
QVector<GoalSeed> seedGoals();
QVector<SentenceSeed> seedSentences();

// Splits one line of a seed file: fields separated by TAB; within a field
// "\n", "\t" and "\\" stand for LF, TAB and a backslash.
QStringList splitSeedLine(const QString& line);
// Reads a seed file: UTF-8, one record per line, "#" lines are comments.
QVector<QStringList> readSeedFile(const QString& path);

}  // namespace db
