// The command-line front end: `pagora SUBCOMMAND ...` runs the program's own
// code without a window. Each subcommand lives in its own file and is listed
// in the table of CommandLine.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pagora {

// Runs the command line ARGS (without the program name) when it asks for a
// front-end command, returning its exit code; returns nothing when the
// arguments are for the graphical program (none, existing files, Qt's own
// options) and it can show its window. Words that are neither (exit 2) and a
// missing display (exit 1) are told here, in the program's own words.
std::optional<int> RunCommandLine(const std::vector<std::string>& args);

// `pagora settings [KEY [VALUE]]`, `pagora settings --path`.
int RunSettingsCommand(const std::vector<std::string>& args);

}  // namespace pagora
