// sarvinak-cli: batch work on the program's database from a terminal.
#include "core/appcore/fonts.h"
#include "core/cli/cli.h"
#include "core/db/database.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    // Reports are laid out with real fonts; no screen is needed for that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before the fonts are installed and any report is laid out.
    QGuiApplication app(argc, argv);
    appcore::installFontSubstitutes();
    QTextStream out(stdout);
    QTextStream err(stderr);

    // Commands appear in the usage list in this order, and the first one whose name matches runs.
    std::vector<cli::CliCommand> cmds;
    cli::registerAppCommands(cmds);
    cli::registerExchangeCommands(cmds);
    cli::registerStudentsCommands(cmds);
    cli::registerReportsCommands(cmds);
    cli::registerDeskCommands(cmds);

    QStringList args = app.arguments().mid(1);
    QString dbPath = db::defaultDatabasePath();
    // --db is recognised only as the first argument; if no file follows it, the program exits with
    // 2.
    if (!args.isEmpty() && args.first() == QLatin1String("--db")) {
        if (args.size() < 2) {
            err << "usage: sarvinak-cli [--db FILE] COMMAND ..." << Qt::endl;
            return 2;
        }
        dbPath = args.at(1);
        args = args.mid(2);
    }
    auto printUsage = [&]() {
        err << "usage: sarvinak-cli [--db FILE] COMMAND ..." << Qt::endl << "commands:" << Qt::endl;
        for (const cli::CliCommand& c : cmds)
            err << "  " << c.usage << Qt::endl;
    };
    if (args.isEmpty() || args.first() == QLatin1String("--help")) {
        printUsage();
        // With no arguments, usage is printed and the exit code is 2; --help prints the same usage
        // and exits with 0.
        return args.isEmpty() ? 2 : 0;
    }
    // The command word must match a name exactly, case included; the remaining arguments go to
    // that command.
    const QString word = args.takeFirst();
    for (const cli::CliCommand& c : cmds) {
        if (c.name == word) {
            cli::CliContext ctx{dbPath, args, out, err};
            const int rc = c.run(ctx);
            // Both streams are flushed before the command's exit code is returned, so no buffered
            // output is lost.
            out.flush();
            err.flush();
            return rc;
        }
    }
    // An unknown word exits with 2 after the commands are listed.
    err << "unknown command: " << word << Qt::endl;
    printUsage();
    return 2;
}
