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
// arguments are for the graphical program (none, or Qt's own options).
std::optional<int> RunCommandLine(const std::vector<std::string>& args);

// `pagora settings [KEY [VALUE]]`, `pagora settings --path`.
int RunSettingsCommand(const std::vector<std::string>& args);

}  // namespace pagora
