// `pagora settings`, run as a user would: the real program, its own settings
// file in a private configuration folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "RunPagora.h"


namespace {

// Each test gets its own configuration folder, passed to the program as `home_`. `Write` and
// `Read` bypass the program and open the file in binary mode, so expectations compare exact bytes,
// line endings included.
class SettingsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder.
    home_ = fs::temp_directory_path() / ("pagora-cli-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "pagora");
  }
  void TearDown() override { fs::remove_all(home_); }
  fs::path File() const { return home_ / "pagora" / "pagora.ini"; }
  void Write(const std::string& text) { std::ofstream(File(), std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(File(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path home_;
};

}  // namespace

TEST_F(SettingsCommand, ListsEveryKeyInTableOrderWithEffectiveValues) {
  Write("[Pagora]\r\nTextWindow=0\r\nLanguage=0\r\nVOL=junk\r\n");
  ProgramRun run = RunPagora({"settings"}, home_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string expected;
  // The expectation is built from the program's own key table, so a new key is covered without an
  // edit here. `VOL=junk` has no exception below: a value that does not parse must show the
  // default. `Language=0` must show as 1.
  for (const auto& key : pagora::SettingKeys()) {
    std::string name = key.name;
    int value = key.defaultValue;
    if (name == "TextWindow") value = 0;
    if (name == "Language") value = 1;
    if (name == "CTYPE") value = 1;   // accessible mode captures in colour
    if (name == "BWTYPE") value = 0;
    expected += name + "=" + std::to_string(value) + "\n";
  }
  EXPECT_EQ(run.out, expected);
}

TEST_F(SettingsCommand, ShowsAndWritesOneKey) {
  // The second section is a decoy: its `VOL=9` must be neither shown nor changed. Asking for `Vol`
  // must find `vol`, as key names ignore case.
  Write("[Pagora]\nvol=1\n[Other]\nVOL=9\n");
  ProgramRun shown = RunPagora({"settings", "Vol"}, home_);
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(shown.out, "1\n");

  ProgramRun written = RunPagora({"settings", "VOL", "+3"}, home_);
  EXPECT_EQ(written.exitCode, 0) << written.err;
  // Only the value changes: the key keeps its spelling in the file, the LF endings stay, and `+3`
  // is stored as plain 3.
  EXPECT_EQ(Read(), "[Pagora]\nvol=3\n[Other]\nVOL=9\n");
  // SRBACK is not in the file, so 61 is its default.
  EXPECT_EQ(RunPagora({"settings", "SRBACK"}, home_).out, "61\n");
}

TEST_F(SettingsCommand, RefusesBadInputWithoutTouchingTheFile) {
  Write("[Pagora]\nVOL=1\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"settings", "NoSuchKey"}, "unknown key"},
      {{"settings", "NoSuchKey", "1"}, "unknown key"},
      {{"settings", "VOL", "abc"}, "not an integer"},
      {{"settings", "VOL", "12abc"}, "not an integer"},
      {{"settings", "VOL", "99999999999"}, "not an integer"},
      {{"settings", "VOL", "1", "2"}, "too many"},
      {{"nonsense"}, "no such file or command: nonsense"},
  };
  // Bad usage ends with code 2, unlike the code 1 for a busy or refused file in the tests below.
  for (const Case& c : cases) {
    ProgramRun run = RunPagora(c.args, home_);
    EXPECT_EQ(run.exitCode, 2) << c.args.back();
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  EXPECT_EQ(Read(), "[Pagora]\nVOL=1\n");
}

TEST_F(SettingsCommand, ABusySettingsFileIsReportedNotWaitedFor) {
  Write("[Pagora]\nVOL=1\n");
  // The pipe orders the two processes: the holder writes its byte after asking for the lock, and
  // the program is started only once that byte has arrived.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    // The lock is taken on a separate file beside the settings, `pagora.ini.lock`, not on
    // `pagora.ini` itself.
    int fd = ::open((File().string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ::flock(fd, LOCK_EX);
    ::write(ready[1], "x", 1);
    ::raise(SIGSTOP);  // a writer stopped with the lock held
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  // Should the program wait for ever, the holder goes after 10 s and the
  // checks below fail instead of the test hanging.
  std::atomic<bool> finished{false};
  std::thread rescue([holder, &finished] {
    // 200 rounds of 50 ms make the 10 s. SIGKILL also ends a stopped process, and its death
    // releases the lock.
    for (int i = 0; i < 200 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(holder, SIGKILL);
  });
  auto started = std::chrono::steady_clock::now();
  ProgramRun run = RunPagora({"settings", "VOL", "3"}, home_);
  auto waited = std::chrono::steady_clock::now() - started;
  // Must come before `waitpid`: the stopped holder ends only when the rescue thread kills it, at
  // most about 50 ms after this flag is seen to be set.
  finished = true;
  ::waitpid(holder, nullptr, 0);
  rescue.join();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("busy"), std::string::npos) << run.err;
  // The limit lies below the 10 s rescue, so a run that got through only because the holder was
  // killed fails here.
  EXPECT_LT(waited, std::chrono::seconds(8));
  EXPECT_EQ(Read(), "[Pagora]\nVOL=1\n");
}

TEST_F(SettingsCommand, RefusedFilesAreReportedAndKept) {
  // A file the user made read-only.
  Write("[Pagora]\nVOL=1\n");
  ::chmod(File().c_str(), 0444);
  ProgramRun run = RunPagora({"settings", "VOL", "3"}, home_);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
  EXPECT_EQ(Read(), "[Pagora]\nVOL=1\n");
  // Read-only blocks writing alone; the value can still be shown.
  EXPECT_EQ(RunPagora({"settings", "VOL"}, home_).out, "1\n");

  // A link in the file's place: listing says why instead of showing defaults.
  fs::remove(File());
  // `/dev/zero` never ends, so a program that followed the link and read to the end of the file
  // would not return.
  fs::create_symlink("/dev/zero", File());
  run = RunPagora({"settings"}, home_);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("symbolic link"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty());
}
