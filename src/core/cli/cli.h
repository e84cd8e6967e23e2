#pragma once
#include "core/common/result.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <vector>

namespace cli {

// Commands of sarvinak-cli. Each subsystem adds its own commands.
struct CliContext {
    QString dbPath;    // the database file the command works on
    QStringList args;  // arguments after the command word
    QTextStream& out;
    QTextStream& err;

    // Opens the database and runs the start-up steps; prints the failure.
    bool openDb();
    // The same for a command that only reads the database: the whole-file
    // damage check runs only if the start itself has something to write.
    bool openDbToRead();
    // Exit status 1 with a Persian line and the engine's detail.
    int fail(const QString& message);
    int fail(const Result& r) { return fail(r.text()); }
    // Exit status 2.
    int usage(const QString& line);
    // Value of "--name VALUE" in args (removed from args); empty when absent.
    QString takeOption(const QString& name);
    bool takeFlag(const QString& name);
};

struct CliCommand {
    QString name;
    QString usage;  // shown by --help
    int (*run)(CliContext&);
};

void registerAppCommands(std::vector<CliCommand>& cmds);
void registerExchangeCommands(std::vector<CliCommand>& cmds);
void registerStudentsCommands(std::vector<CliCommand>& cmds);
void registerReportsCommands(std::vector<CliCommand>& cmds);
void registerDeskCommands(std::vector<CliCommand>& cmds);

}  // namespace cli
