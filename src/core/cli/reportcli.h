#pragma once

namespace cli {

struct CliContext;

// sarvinak-cli report FORM --year YYYY --grade N [--class CODE | --student CODE] (--out FILE.pdf | --split DIR) ...
int runReportCommand(CliContext& c);

}  // namespace cli
