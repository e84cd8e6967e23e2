/*
 * Registers no exchange commands; the list passed in is left unchanged.
 */
#include "app/cli.h"

void registerExchangeCommands(std::vector<CliCommand>& /*cmds*/) {}
