/*
 * Registers no evaluation commands; the list passed in is left unchanged.
 */
#include "app/cli.h"

void registerEvaluationCommands(std::vector<CliCommand>& /*cmds*/) {}
