#include "core/cli/cli.h"
#include "core/cli/reportcli.h"
#include "core/db/codes.h"
#include "core/db/database.h"
#include "core/reportrows/reportrows.h"

#include <QSqlQuery>

namespace cli {

namespace {

// A four-digit solar year, as the main window's year box holds it.
bool takeYear(CliContext& c, int* solarYear)
{
    bool ok = false;
    *solarYear = c.takeOption(QStringLiteral("--year")).toInt(&ok);
    return ok && *solarYear >= 0;
}

int cmdClasses(CliContext& c)
{
    const QString form = QStringLiteral("classes --year YYYY");
    int year = 0;
    if (!takeYear(c, &year) || !c.args.isEmpty())
        return c.usage(form);
    if (!c.openDbToRead())
        return 1;
    QVector<reportrows::KelasRow> rows;
    if (const Result r = reportrows::loadClassList(db::yearCode(year), &rows); !r)
        return c.fail(r);
    for (const reportrows::KelasRow& r : rows)
        c.out << r.gradeId << '\t' << r.grade << '\t' << r.classCode << '\t' << db::escapeControls(r.className)
              << Qt::endl;
    return 0;
}

int cmdRows(CliContext& c)
{
    const QString form = QStringLiteral("rows --year YYYY --grade N");
    int year = 0;
    bool gradeOk = false;
    const bool yearOk = takeYear(c, &year);
    const int grade = c.takeOption(QStringLiteral("--grade")).toInt(&gradeOk);
    if (!yearOk || !gradeOk || !c.args.isEmpty())
        return c.usage(form);
    if (!c.openDb())
        return 1;
    if (const Result r = reportrows::buildReportRows(db::yearCode(year), grade); !r)
        return c.fail(r);
    QSqlQuery q(db::database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM outq")) || !q.next())
        return c.fail(db::describeError(q.lastError()));
    c.out << q.value(0).toLongLong() << Qt::endl;
    return 0;
}

}  // namespace

void registerReportsCommands(std::vector<CliCommand>& cmds)
{
    cmds.push_back({QStringLiteral("classes"), QStringLiteral("classes --year YYYY"), cmdClasses});
    cmds.push_back({QStringLiteral("rows"), QStringLiteral("rows --year YYYY --grade N"), cmdRows});
    cmds.push_back({QStringLiteral("report"),
                    QStringLiteral("report sarvinak|summer|formb --year YYYY --grade N [--class CODE | --student CODE] "
                                   "(--out FILE.pdf [--png DIR] | --split DIR) [--duplicate [--requester NAME] "
                                   "[--relation TEXT] [--note TEXT]]"),
                    runReportCommand});
}

}  // namespace cli
