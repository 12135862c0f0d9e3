// The command line as a user meets it: the real program, each command with
// the same faults, the help of every command, words that are neither a
// command nor a file, and the window without a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "RunPagora.h"

namespace {

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pagora-cmdline-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config" / "pagora");
    std::ofstream(Path("damaged.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n this page was cut short";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // No display, no platform named: the window cannot open here.
  ControlledRun Run(const std::vector<std::string>& args) const {
    return RunPagoraWith(args, dir_ / "config", WithEnv({"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}));
  }
  fs::path dir_;
};

const std::string kPage = PAGORA_TESTDATA "/phototest.tif";

// Every command against the same faults gives the same status: 1 when a file
// fails, 2 when the command line is wrong, 0 with its help on standard output.
TEST_F(CommandLine, EveryCommandGivesTheSameStatusForTheSameFault) {
  const std::string missing = Path("missing.png"), damaged = Path("damaged.png"), out = Path("out.png");
  struct Command {
    std::string name;
    // The command's arguments around an input file (empty: it takes none).
    std::vector<std::string> before, after;
  };
  const std::vector<Command> commands = {
      {"read", {}, {}},
      {"orient", {}, {}},
      {"recognise", {}, {}},
      {"kocr", {}, {}},
      {"info", {}, {}},
      {"filter", {"local-threshold"}, {out}},
      {"filter", {"colors"}, {out, "--colors", "2"}},
      {"speak", {}, {}},
      {"settings", {}, {}},
  };
  const bool takesFile[] = {true, true, true, true, true, true, true, false, false};
  enum Fault { Missing, Damaged, UnknownOption, MissingArgument, Help };
  const char* faultNames[] = {"missing file", "damaged file", "unknown option", "missing argument", "--help"};
  const int expected[] = {1, 1, 2, 2, 0};

  for (size_t c = 0; c < commands.size(); ++c) {
    const Command& cmd = commands[c];
    for (int f = Missing; f <= Help; ++f) {
      std::vector<std::string> args{cmd.name};
      auto withFile = [&](const std::string& file) {
        args.insert(args.end(), cmd.before.begin(), cmd.before.end());
        args.push_back(file);
        args.insert(args.end(), cmd.after.begin(), cmd.after.end());
      };
      switch (f) {
        case Missing:
        case Damaged:
          if (!takesFile[c]) continue;
          withFile(f == Missing ? missing : damaged);
          break;
        case UnknownOption:
          if (takesFile[c]) withFile(kPage);
          else if (cmd.name == "speak") args.push_back("hello");
          args.push_back("--no-such-option");
          break;
        case MissingArgument:
          if (cmd.name == "settings") continue;  // every argument of settings is optional
          args.insert(args.end(), cmd.before.begin(), cmd.before.end());
          break;
        case Help:
          args.insert(args.end(), cmd.before.begin(), cmd.before.end());
          args.push_back("--help");
          break;
      }
      SCOPED_TRACE("pagora " + cmd.name + (cmd.before.empty() ? "" : " " + cmd.before[0]) + ": " + faultNames[f]);
      const ControlledRun run = Run(args);
      EXPECT_EQ(run.exitCode, expected[f]) << run.err;
      if (f == Help) {
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_NE(run.out.find("Usage: pagora " + cmd.name), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("-h, --help"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Exit status:\n  0  done\n  1  a file or device failed"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("  2  wrong use"), std::string::npos) << run.out;
      } else {
        // Said under the command's name, and nothing left on standard output.
        EXPECT_EQ(run.err.find("pagora " + cmd.name + ": "), 0u) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
      }
      if (f == Missing || f == Damaged) {
        // One line naming the file once and the fault once, the same for every command.
        const std::string file = f == Missing ? missing : damaged;
        const std::string fault = f == Missing ? "the file does not exist" : "the PNG file is damaged or truncated";
        EXPECT_EQ(run.err, "pagora " + cmd.name + ": " + file + ": " + fault + "\n");
      }
      if (cmd.name == "filter") {
        EXPECT_FALSE(fs::exists(out));
      }
    }
  }
}

// The status the filter's image commands add is in its help and the
// program's; the others do not claim it.
TEST_F(CommandLine, TheFiltersOwnStatusIsDocumented) {
  const ControlledRun filter = Run({"filter", "--help"});
  EXPECT_NE(filter.out.find("  3  an image command does nothing for this image"), std::string::npos) << filter.out;
  const ControlledRun program = Run({"--help"});
  EXPECT_EQ(program.exitCode, 0);
  EXPECT_NE(program.out.find("Exit status:"), std::string::npos) << program.out;
  EXPECT_NE(program.out.find("  3  (filter)"), std::string::npos) << program.out;
  EXPECT_EQ(Run({"-h"}).out, program.out);
  EXPECT_EQ(Run({"read", "--help"}).out.find("  3  "), std::string::npos);
  // Help is asked for anywhere before "--"; after it, "--help" is a file name.
  const ControlledRun late = Run({"kocr", kPage, "--language", "fra", "--help"});
  EXPECT_EQ(late.exitCode, 0);
  EXPECT_NE(late.out.find("Usage: pagora kocr"), std::string::npos);
  const ControlledRun file = Run({"orient", "--", "--help"});
  EXPECT_EQ(file.exitCode, 1) << file.err;
  EXPECT_NE(file.err.find("--help"), std::string::npos) << file.err;
}

// What is neither a command nor a file, or is a folder, is wrong use; the
// window is never tried for it.
TEST_F(CommandLine, AWordThatIsNeitherCommandNorFileIsRefused) {
  fs::create_directories(dir_ / "pages");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"missing.png"}, "pagora: no such file or command: missing.png; see pagora --help\n"},
      {{"raed", kPage}, "pagora: no such file or command: raed; see pagora --help\n"},
      {{kPage, Path("missing.png")}, "pagora: no such file or command: " + Path("missing.png")},
      {{Path("pages")}, "is a folder"},
      {{"--no-such-option"}, "pagora: unknown option --no-such-option; see pagora --help"},
      {{"-platform"}, "-platform needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // With a platform the window could open: the refusal comes first.
    const ControlledRun run =
        RunPagoraWith(c.args, dir_ / "config", WithEnv({"QT_QPA_PLATFORM=offscreen"}));
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
}

// Without a display the window is not tried (Qt would abort); the user is
// told why and what works instead.
TEST_F(CommandLine, WithoutADisplayTheWindowIsNotTried) {
  const std::string named = Path("a page.png");
  fs::copy_file(kPage, named);
  struct Case {
    std::vector<std::string> args;
    std::string suggestion;
  } cases[] = {
      {{}, "pagora read FILE\n"},
      {{kPage}, "pagora read " + kPage + "\n"},
      {{named}, "pagora read '" + named + "'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no file" : c.args.front());
    const ControlledRun run = Run(c.args);
    EXPECT_EQ(run.killedBySignal, 0);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("pagora: there is no display to show the window on"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.suggestion), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Reinstalling"), std::string::npos) << run.err;
  }
}

// A platform named on the command line is a display: the window starts with
// the file (it runs until the alarm ends it) instead of being refused.
TEST_F(CommandLine, APlatformOptionLetsTheWindowStartWithTheFile) {
  RunOptions options = WithEnv({"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
  options.seconds = 3;
  const ControlledRun run = RunPagoraWith({"-platform", "offscreen", kPage}, dir_ / "config", options);
  EXPECT_EQ(run.killedBySignal, SIGALRM) << run.exitCode << " " << run.err;
  EXPECT_EQ(run.err.find("pagora: "), std::string::npos) << run.err;
}

}  // namespace
