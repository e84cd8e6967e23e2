#include "core/cli/cli.h"
#include "core/db/codes.h"
#include "core/db/database.h"

namespace cli {

namespace {

bool openWith(CliContext& c, db::StartCheck check)
{
    const db::InitResult r = db::initDatabase(c.dbPath, check);
    if (!r.ok()) {
        c.fail(r.result);
        return false;
    }
    return true;
}

}  // namespace

// A command that writes reads the whole file first: it has no window behind
// which to check later. After a run of the program that ended without
// closing (or while one runs: its mark is the same) that is the full check,
// which also compares every index with its table.
bool CliContext::openDb()
{
    return openWith(*this, db::lastRunEndedUncleanly(dbPath) ? db::StartCheck::Full : db::StartCheck::Quick);
}

// The check reads the whole file (seconds on a large school) and a read
// changes nothing; damage met while reading is still named by the engine.
bool CliContext::openDbToRead() { return openWith(*this, db::StartCheck::BeforeWriting); }

int CliContext::fail(const QString& message)
{
    // Messages quote file names and cell texts; they reach the terminal escaped.
    err << db::escapeControls(message, true) << Qt::endl;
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
    if (i < 0 || i + 1 >= args.size())
        return QString();
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

bool CliContext::takeFlag(const QString& name) { return args.removeAll(name) > 0; }

}  // namespace cli
