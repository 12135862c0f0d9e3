// pagora: the reading machine. With a command it runs that task without a
// window (pagora --help); otherwise it starts the graphical program.
#include <string>
#include <vector>

#include "app/CImdemoApp.h"
#include "cli/CommandLine.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto code = pagora::RunCommandLine(args)) return *code;
  return pagora::RunGraphicalProgram(argc, argv);
}
