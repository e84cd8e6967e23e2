#include "core/db/seed.h"

#include <QFile>

namespace db {

QStringList splitSeedLine(const QString& line)
{
    QStringList fields;
    QString cur;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\t')) {
            fields << cur;
            cur.clear();
        } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            const QChar n = line.at(++i);
            if (n == QLatin1Char('n'))
                cur += QLatin1Char('\n');
            else if (n == QLatin1Char('t'))
                cur += QLatin1Char('\t');
            else
                cur += n;
        } else {
            cur += c;
        }
    }
    fields << cur;
    return fields;
}

QVector<QStringList> readSeedFile(const QString& path)
{
    QVector<QStringList> rows;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    const QString all = QString::fromUtf8(f.readAll());
    for (QString line : all.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        rows << splitSeedLine(line);
    }
    return rows;
}

QVector<CourseSeed> seedCourses()
{
    QVector<CourseSeed> out;
    for (const QStringList& r : readSeedFile(QStringLiteral(":/seed/courses.tsv")))
        if (r.size() >= 3)
            out.push_back({r[0].toInt(), r[1].toInt(), r[2]});
    return out;
}

QVector<TimeSeed> seedTimes()
{
    QVector<TimeSeed> out;
    for (const QStringList& r : readSeedFile(QStringLiteral(":/seed/times.tsv")))
        if (r.size() >= 3)
            out.push_back({r[0].toInt(), r[1].toInt(), r[2]});
    return out;
}

QVector<GoalSeed> seedGoals()
{
    QVector<GoalSeed> out;
    for (int g = 1; g <= 6; ++g)
        for (const QStringList& r : readSeedFile(QStringLiteral(":/seed/goals-g%1.tsv").arg(g)))
            if (r.size() >= 3)
                out.push_back({r[0].toInt(), r[1].toInt(), r[2]});
    return out;
}

QVector<SentenceSeed> seedSentences()
{
    QVector<SentenceSeed> out;
    for (int g = 1; g <= 6; ++g)
        for (const QStringList& r : readSeedFile(QStringLiteral(":/seed/sentences-g%1.tsv").arg(g)))
            if (r.size() >= 5)
                out.push_back({r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt(), r[4]});
    return out;
}

}  // namespace db
