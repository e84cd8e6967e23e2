/*
 * Registers no student commands and leaves the command list unchanged.
 */
#include "app/cli.h"

void registerStudentsCommands(std::vector<CliCommand>& /*cmds*/) {}
