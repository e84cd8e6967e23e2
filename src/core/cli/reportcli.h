#pragma once
struct CliContext;

// sarvinak-cli report sarvinak|summer|formb --year YYYY --grade N --out FILE.pdf [--png DIR]
int runReportCommand(CliContext& c);
