/*
 * Decides from the first argument whether to run one task in the terminal or leave the arguments
 * to the window. RunCommandLine tries help and version, then the command table, then Qt-style
 * options, then an existing file, and an empty result means the window should start. The table
 * drives both the dispatch and the help text, so an entry added there gets both. Exit codes from
 * help, version and the commands pass through CheckStandardOutput, which turns a success into a
 * failure when the output could not be written.
 */
#include "pipeline/CommandLine.h"

#include "acquire/ImageFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "pipeline/FilterCommand.h"
#include "pipeline/KocrCommand.h"
#include "pipeline/ReadCommand.h"
#include "pipeline/RecogniseCommand.h"
#include "pipeline/SpeakCommand.h"

#ifndef PAGORA_VERSION
#define PAGORA_VERSION "0.0.0"
#endif

namespace pagora {
namespace {

struct Subcommand {
  std::string_view name;
  // Continuation lines carry their own indentation, since PrintHelp indents only the first.
  std::string_view usage;
  // Receives the words after the command name, without the name itself.
  int (*run)(const std::vector<std::string>& args);
};

// `pagora info FILE [--dpi 240|72]`: the pages of an image file as the
// program reads them.
int RunInfo(const std::vector<std::string>& args) {
  int dpi = 240;
  std::string path;
  for (size_t i = 0; i < args.size(); ++i) {
    // A trailing "--dpi" with no value fails this test and, starting with a dash, ends up as an
    // unexpected argument.
    if (args[i] == "--dpi" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      if (v != "240" && v != "72") {
        std::fprintf(stderr, "pagora info: --dpi takes 240 or 72\n");
        return 2;
      }
      // Cannot throw, as only "240" and "72" get this far.
      dpi = std::stoi(v);
    } else if (path.empty() && !args[i].empty() && args[i][0] != '-') {
      path = args[i];
    } else {
      std::fprintf(stderr, "pagora info: unexpected argument '%s'\n", args[i].c_str());
      return 2;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "pagora info: usage: pagora info FILE [--dpi 240|72]\n");
    return 2;
  }
  return RunInfoCommand(path, dpi, std::cout, std::cerr);
}

const Subcommand kSubcommands[] = {
    {"settings",
     "settings [KEY [VALUE]]        show every setting, one setting, or change one\n"
     "  settings --path               show where the settings file is",
     RunSettingsCommand},
    {"info", "info FILE [--dpi 240|72]      list the pages of an image or PDF file", RunInfo},
    {"filter",
     "filter NAME IN OUT [OPTIONS]  run one page filter on an 8-bit grey image\n"
     "                                (pagora filter --help lists the filters)",
     RunFilterCommand},
    {"kocr", "kocr IMAGE [--language L] [--zones]\n                                quick recognition of one image (--zones: its zones, edge mask)", RunKocrCommand},
    {"read",
     "read FILE... [--language L] [--text OUT|-] [--wav OUT] [--speak]\n"
     "                                recognise every page and write its text (standard output by\n"
     "                                default); --speak reads it aloud, --wav speaks it into a file",
     RunReadCommand},
    {"orient", "orient FILE [--language L]    the turn that shows the first page upright (1/100 degree)",
     RunOrientCommand},
    {"speak", "speak TEXT [--language L] [--wav OUT]\n"
     "                                speak a text (--wav: into a WAV file)", RunSpeakCommand},
    {"recognise", "recognise IMAGE [--language L]\n"
     "                                Tesseract on one image, the text to standard output", RunRecogniseCommand},
};

void PrintHelp() {
  std::printf(
      "Usage: pagora [QT-OPTIONS] [FILE...]  start the reading machine's window, opening FILEs\n"
      "       pagora COMMAND [ARGUMENTS]     run one task without a window\n\n"
      "Commands:\n");
  // The precision bounds the print, because a string_view does not promise a terminating zero.
  for (const Subcommand& s : kSubcommands) std::printf("  %.*s\n", int(s.usage.size()), s.usage.data());
  std::printf(
      "\nOptions:\n"
      "  --help     show this help\n"
      "  --version  show the program's version\n");
}

// What a command printed must have reached its standard output (a full disk,
// /dev/full, a closed pipe): otherwise the command has failed, whatever it
// did. A command that failed already has said why.
int CheckStandardOutput(int status) {
  // Library calls set errno only on failure, so an old value would otherwise be reported as the
  // reason.
  errno = 0;
  std::cout.flush();  // synchronised with stdio: this already writes stdout's buffer
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  // ferror still remembers a write that failed earlier, even when this last flush succeeds; errno
  // may then be 0 and the message gives no reason.
  if (flushed && !std::ferror(stdout) && std::cout.good()) return status;
  if (status == 0) {
    std::fprintf(stderr, "pagora: standard output cannot be written%s%s\n", error ? ": " : "",
                 error ? std::strerror(error) : "");
    return 1;
  }
  // A failing command keeps its own code: 2 stays 2, while 0 with lost output has become 1.
  return status;
}

}  // namespace

std::optional<int> RunCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& first = args[0];
  if (first == "--help" || first == "-h" || first == "help") {
    PrintHelp();
    return CheckStandardOutput(0);
  }
  if (first == "--version") {
    std::printf("pagora %s\n", PAGORA_VERSION);
    return CheckStandardOutput(0);
  }
  // Commands win over files of the same name: "read" runs the command, "./read" opens the file.
  for (const Subcommand& s : kSubcommands)
    if (first == s.name) return CheckStandardOutput(s.run(std::vector<std::string>(args.begin() + 1, args.end())));
  if (!first.empty() && first[0] == '-') return std::nullopt;  // Qt's own options (-platform ...)
  // Files to open in the window.
  std::error_code ec;
  // With ec the check does not throw on a file system error; it yields false, and the word is
  // reported as an unknown command.
  if (std::filesystem::is_regular_file(first, ec)) return std::nullopt;
  std::fprintf(stderr, "pagora: unknown command '%s' (pagora --help lists the commands)\n",
               first.c_str());
  return 2;
}

}  // namespace pagora
