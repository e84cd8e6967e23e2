/*
 * Helpers the command handlers share: opening the database, reporting errors (exit code 1) and
 * usage (code 2), and taking options and flags out of args.
 */
#include "app/cli.h"
#include "db/database.h"

bool CliContext::openDb()
{
    const db::InitResult r = db::initDatabase(dbPath);
    if (!r.ok) {
        fail(r.error);
        return false;
    }
    return true;
}

int CliContext::fail(const QString& message)
{
    err << message << Qt::endl;
    return 1;
}

int CliContext::usage(const QString& line)
{
    err << "usage: sarvinak-cli [--db FILE] " << line << Qt::endl;
    return 2;
}

QString CliContext::takeOption(const QString& name)
{
    const int i = args.indexOf(name);
    // An option given last with no value yields an empty string and stays in args.
    if (i < 0 || i + 1 >= args.size())
        return QString();
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

bool CliContext::takeFlag(const QString& name) { return args.removeAll(name) > 0; }
