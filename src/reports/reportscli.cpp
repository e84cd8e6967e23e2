/*
 * registerReportsCommands leaves the command list it is given unchanged.
 */
#include "app/cli.h"

void registerReportsCommands(std::vector<CliCommand>& /*cmds*/) {}
