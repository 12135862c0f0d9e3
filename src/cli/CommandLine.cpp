/*
 * Decides whether the arguments ask for a command or for the window, and returns an exit code when
 * the window is not to start. The first argument is looked up in one table, whose rows also supply
 * the general help. Arguments that match no command are checked as Qt options and files, and after
 * them the display. Each command's status passes through a last test of standard output, which can
 * turn success into failure.
 */
#include "cli/CommandLine.h"

#include "acquire/ImageFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string_view>

#include "cli/CaptureCommand.h"
#include "cli/CommandText.h"
#include "cli/FilterCommand.h"
#include "cli/KocrCommand.h"
#include "cli/ReadCommand.h"
#include "cli/RecogniseCommand.h"
#include "cli/ScanCommand.h"
#include "cli/SpeakCommand.h"

#ifndef PAGORA_VERSION
// Stands in only when the build defines no version itself.
#define PAGORA_VERSION "0.0.0"
#endif

namespace pagora {
namespace {

// One row of the table. The usage text is printed after two spaces, so its continuation lines
// carry their own indentation. run gets the arguments after the command's name and returns the
// exit status.
struct Subcommand {
  std::string_view name;
  std::string_view usage;
  int (*run)(const std::vector<std::string>& args);
};

void InfoHelp() {
  std::printf(
      "Usage: pagora info FILE [--dpi 240|72]\n"
      "Lists the pages of an image or PDF file as the program reads them: size, depth,\n"
      "resolution and format of each page.\n\n"
      "Options:\n"
      "  --dpi 240|72  the resolution PDF pages are rasterised at (default 240)\n"
      "  --            the argument after this one is FILE, even when it starts with \"-\"\n"
      "  -h, --help    show this help\n\n"
      "%s",
      kExitStatusHelp);
}

// Returns the status for wrong use, so a caller can report and leave in one statement.
int InfoWrongUse(const std::string& why) {
  std::fprintf(stderr, "pagora info: %s\nusage: pagora info FILE [--dpi 240|72]\n", why.c_str());
  return 2;
}

// `pagora info FILE [--dpi 240|72]`: the pages of an image file as the
// program reads them.
int RunInfo(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    InfoHelp();
    return 0;
  }
  int dpi = 240;
  std::string path;
  bool havePath = false, optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only the first "--" ends the options. After it even "--dpi" or a second "--" counts as a
    // file name, so "info -- -a.png" lists -a.png.
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--dpi") {
      if (i + 1 >= args.size()) return InfoWrongUse("--dpi needs a value: 240 or 72");
      const std::string& v = args[++i];
      if (v != "240" && v != "72") return InfoWrongUse("--dpi takes 240 or 72, not '" + v + "'");
      // Only the texts "240" and "72" get this far, so stoi cannot throw.
      dpi = std::stoi(v);
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      // A lone "-" does not come here, because of the length test; it is taken as a file name.
      return InfoWrongUse("unknown option '" + a + "'");
    } else if (!havePath) {
      path = a;
      havePath = true;
    } else {
      return InfoWrongUse("one file at a time ('" + a + "' is one too many)");
    }
  }
  // An empty argument sets havePath but names no file, so the path is tested as well.
  if (!havePath || path.empty()) return InfoWrongUse("no file given");
  // The kit's reason, under this command's name like every other message.
  std::ostringstream failure;
  const int status = RunInfoCommand(path, dpi, std::cout, failure);
  if (!failure.str().empty()) std::fprintf(stderr, "pagora info: %s", failure.str().c_str());
  return status;
}

// Names are matched exactly, and the help prints the rows in this order. A new command needs a row
// here to be both found and listed.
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
     "read FILE... [--language L] [--text OUT|-] [--wav OUT] [--speak] [--timings]\n"
     "            [--camera-still] [--mp3 OUT.mp3] [--book DIR] [--mp3-book DIR]\n"
     "                                recognise every page and write its text (standard output by\n"
     "                                default); --speak reads it aloud, --wav speaks it into a file,\n"
     "                                --mp3 and the books export the reading (pagora read --help)",
     RunReadCommand},
    {"scan",
     "scan [--device NAME] [--source NAME] [--list] [--text OUT|-] [--speak]\n"
     "                                scan a page (a feeder's pages) and read it as the reading key does",
     RunScanCommand},
    {"orient", "orient FILE [--language L]    the turn that shows the first page upright (1/100 degree)",
     RunOrientCommand},
    {"speak", "speak TEXT [--language L] [--wav OUT]\n"
     "                                speak a text (--wav: into a WAV file)", RunSpeakCommand},
    {"recognise", "recognise IMAGE [--language L]\n"
     "                                Tesseract on one image, the text to standard output", RunRecogniseCommand},
    {"capture", "capture [--list] [--camera N|NAME] [--delay S] [--still OUT.png] [--text OUT|-] [--speak]\n"
     "                                take a still from the document camera and read it as F1 does",
     RunCaptureCommand},
};

void PrintHelp() {
  std::printf(
      "Usage: pagora [FILE...]               start the reading machine's window, opening each FILE\n"
      "                                      as a document (as if dropped on the window)\n"
      "       pagora COMMAND [ARGUMENTS]     run one task without a window\n"
      "       pagora COMMAND --help          that command's usage and options\n\n"
      "Commands:\n");
  // The precision gives printf the length, since a string_view does not promise a closing zero; it
  // has to be an int.
  for (const Subcommand& s : kSubcommands) std::printf("  %.*s\n", int(s.usage.size()), s.usage.data());
  std::printf(
      "\nOptions:\n"
      "  -h, --help  show this help\n"
      "  --version   show the program's version\n"
      "The window also takes Qt's own options (-platform NAME, -style NAME, -reverse, ...).\n"
      "Without a display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM all unset) the window\n"
      "cannot open: \"pagora read FILE\" reads a file aloud or as text without one.\n\n"
      "%s"
      "  3  (filter) an image command does nothing for this image; OUT is not written\n",
      kExitStatusHelp);
}

// Qt's own options that take the next argument as their value.
bool QtOptionTakesValue(std::string_view option) {
  // One of two leading dashes is dropped, so "--style" is compared as "-style". A bare "--"
  // becomes "-" and matches nothing.
  if (option.substr(0, 2) == "--") option.remove_prefix(1);
  static constexpr std::string_view kWithValue[] = {
      "-platform", "-platformpluginpath", "-platformtheme", "-plugin",       "-qwindowgeometry",
      "-qwindowicon", "-qwindowtitle",    "-display",       "-name",         "-title",
      "-session",  "-style",              "-stylesheet",    "-geometry"};
  for (std::string_view o : kWithValue)
    if (option == o) return true;
  return false;
}

// Accepts the options with a separate value, the plain flags, and the debugger option whose value
// is joined to it by "=". That last one is compared by its first 15 characters, the "=" included,
// and uses up no further argument.
bool IsQtOption(std::string_view option) {
  if (QtOptionTakesValue(option)) return true;
  if (option.substr(0, 2) == "--") option.remove_prefix(1);
  static constexpr std::string_view kFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
  for (std::string_view o : kFlags)
    if (option == o) return true;
  return option.substr(0, 15) == "-qmljsdebugger=";
}

// NAME as the user may type it again in a shell.
std::string ShellWord(const std::string& name) {
  // An empty name is not plain, so it comes out as a visible pair of quotes instead of vanishing
  // from the command.
  const bool plain = !name.empty() && name.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                          "._/+-@,:=%") == std::string::npos;
  if (plain) return name;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // is added and the quoting is opened again: it's.png becomes 'it'\''s.png'.
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A variable set to an empty text counts as unset.
bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Arguments for the window: Qt's options and the files to open. Anything
// else is refused here, before Qt starts: Qt would pass over an unknown word
// in silence, and without a display it aborts with a message about
// reinstalling the program, which is not the trouble.
std::optional<int> CheckGraphicalArguments(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  bool platformGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 1 && a[0] == '-') {
      if (!IsQtOption(a)) {
        std::fprintf(stderr, "pagora: unknown option %s; see pagora --help\n", a.c_str());
        return 2;
      }
      if (QtOptionTakesValue(a)) {
        if (i + 1 >= args.size()) {
          std::fprintf(stderr, "pagora: %s needs a value; see pagora --help\n", a.c_str());
          return 2;
        }
        // A platform named on the command line waives the display test below, since not every Qt
        // platform needs a display.
        platformGiven = platformGiven || a == "-platform" || a == "--platform";
        // Steps over the option's value, which would otherwise be tested as a file.
        ++i;
      }
      continue;
    }
    std::error_code ec;
    // Folders are tested first to get their own message; the next test would report them as
    // missing. With the error_code forms a path that cannot be examined gives false instead of
    // throwing.
    if (std::filesystem::is_directory(a, ec)) {
      std::fprintf(stderr, "pagora: %s is a folder; pagora opens image files (see pagora --help)\n", a.c_str());
      return 2;
    }
    if (!std::filesystem::is_regular_file(a, ec)) {
      // A mistyped command ends here too, hence the wording.
      std::fprintf(stderr, "pagora: no such file or command: %s; see pagora --help\n", a.c_str());
      return 2;
    }
    files.push_back(a);
  }
  // Comes after the loop, so wrong words are told even where there is no display, and the first
  // file is known for the advice. For a file called "my page.png" it suggests: pagora read 'my
  // page.png'.
  if (!platformGiven && !EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY") &&
      !EnvironmentSet("QT_QPA_PLATFORM")) {
    std::fprintf(stderr,
                 "pagora: there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not "
                 "set).\nTo read a file without the window: pagora read %s\n",
                 files.empty() ? "FILE" : ShellWord(files.front()).c_str());
    return 1;
  }
  // No exit code means that the window may start.
  return std::nullopt;
}

// What a command printed must have reached its standard output (a full disk,
// /dev/full, a closed pipe): otherwise the command has failed, whatever it
// did. A command that failed already has said why.
int CheckStandardOutput(int status) {
  // Cleared so that an error left by earlier work is not given as the reason for a failed flush.
  errno = 0;
  std::cout.flush();  // synchronised with stdio: this already writes stdout's buffer
  const bool flushed = std::fflush(stdout) == 0;
  // Kept at once, because later library calls may change errno.
  const int error = errno;
  // ferror and the stream's state also catch a write that failed earlier, when this last flush has
  // nothing left to write. errno may then be 0, and the message goes out without a reason.
  if (flushed && !std::ferror(stdout) && std::cout.good()) return status;
  if (status == 0) {
    std::fprintf(stderr, "pagora: standard output cannot be written%s%s\n", error ? ": " : "",
                 error ? std::strerror(error) : "");
    return 1;
  }
  // A command that already failed keeps its own status: 2 for wrong use stays 2.
  return status;
}

}  // namespace

std::optional<int> RunCommandLine(const std::vector<std::string>& args) {
  // Even without arguments the display is checked before the window is tried.
  if (args.empty()) return CheckGraphicalArguments(args);
  const std::string& first = args[0];
  if (first == "--help" || first == "-h" || first == "help") {
    PrintHelp();
    return CheckStandardOutput(0);
  }
  if (first == "--version") {
    std::printf("pagora %s\n", PAGORA_VERSION);
    return CheckStandardOutput(0);
  }
  for (const Subcommand& s : kSubcommands)
    if (first == s.name) return CheckStandardOutput(s.run(std::vector<std::string>(args.begin() + 1, args.end())));
  // Commands are matched before files, so a file called info in the current folder has to be given
  // as ./info to be opened in the window.
  return CheckGraphicalArguments(args);
}

}  // namespace pagora
