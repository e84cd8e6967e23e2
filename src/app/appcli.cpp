/*
 * Adds the init and profile commands to the command-line tool's table. Each handler takes its
 * remaining arguments from CliContext and opens or creates the database. It prints to the
 * context's streams and returns 0 on success, 1 through fail or 2 through usage.
 */
#include "app/cli.h"
#include "app/profile.h"
#include "db/database.h"

namespace {

int cmdInit(CliContext& c)
{
    if (!c.args.isEmpty())
        return c.usage(QStringLiteral("init"));
    const db::InitResult r = db::initDatabase(c.dbPath);
    // The lines of work done are printed even when initialisation fails, before the error.
    for (const QString& line : r.done)
        c.out << line << Qt::endl;
    if (!r.ok)
        return c.fail(r.error);
    return 0;
}

int cmdProfile(CliContext& c)
{
    const QString sub = c.args.isEmpty() ? QString() : c.args.takeFirst();
    if (sub == QLatin1String("show") && c.args.isEmpty()) {
        if (!c.openDb())
            return 1;
        const SchoolProfile p = loadProfile();
        for (const QString& n : SchoolProfile::fieldNames())
            c.out << n << '=' << p.value(n) << Qt::endl;
        return 0;
    }
    if (sub == QLatin1String("set") && !c.args.isEmpty()) {
        if (!c.openDb())
            return 1;
        SchoolProfile p = loadProfile();
        for (const QString& a : c.args) {
            const int eq = a.indexOf(QLatin1Char('='));
            // An argument without '=' or starting with it (eq is 0), or with an unknown name,
            // stops the command before anything is saved; "SchoolName=" is accepted and sets an
            // empty value.
            if (eq <= 0 || !p.setValue(a.left(eq), a.mid(eq + 1)))
                return c.usage(QStringLiteral("profile set Name=value ...  (names: %1)")
                                   .arg(SchoolProfile::fieldNames().join(QLatin1Char(' '))));
        }
        const QString problem = saveProfile(p);
        if (!problem.isEmpty())
            return c.fail(problem);
        return 0;
    }
    return c.usage(QStringLiteral("profile show | profile set Name=value ..."));
}

}  // namespace

void registerAppCommands(std::vector<CliCommand>& cmds)
{
    cmds.push_back({QStringLiteral("init"), QStringLiteral("init"), cmdInit});
    cmds.push_back({QStringLiteral("profile"), QStringLiteral("profile show | profile set Name=value ..."), cmdProfile});
}
