// The settings store against a hostile or broken settings folder: files that
// are not plain files, planted links, other users' folders, a writer stopped
// while it holds the lock, read-only files and the leftovers of killed
// writers. Anything that would hang runs in a child process with a time limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "base/WorkingFolder.h"

namespace fs = std::filesystem;
using namespace pagora;

namespace {

constexpr uid_t kNobody = 65534;

// Runs FN in a child process killed after SECONDS, so that a hang or a
// runaway read fails the test instead of stalling it. True when FN returned
// true in time.
bool RunsWithin(int seconds, const std::function<bool()>& fn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(static_cast<unsigned>(seconds));
    ::_exit(fn() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

void SetAge(const fs::path& p, std::chrono::seconds age) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= age.count();
  times[1] = times[0];
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pagora-store-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    file_ = dir_ / "pagora.ini";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path dir_;
  fs::path file_;
};

}  // namespace

TEST(SettingsLocation, WithoutHomeUsesTheUserDatabaseNeverTheTemporaryFolder) {
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::string xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  fs::path path = SettingsFilePath();
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(path, fs::path(user->pw_dir) / ".config" / "pagora" / "pagora.ini");
  EXPECT_NE(path.string().rfind(fs::temp_directory_path().string(), 0), 0u) << path;
  ::setenv("HOME", "relative/home", 1);  // not a home folder
  EXPECT_EQ(SettingsFilePath(), fs::path(user->pw_dir) / ".config" / "pagora" / "pagora.ini");
  if (!home.empty()) ::setenv("HOME", home.c_str(), 1); else ::unsetenv("HOME");
  if (!xdg.empty()) ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
}

TEST(SettingsLocation, NoFolderMeansMemoryOnlyWithAReason) {
  // What SettingsFilePath gives when no home folder exists at all.
  std::string why;
  EXPECT_FALSE(WriteSetting(fs::path(), "VOL", 2, &why));
  EXPECT_NE(why.find("no settings folder"), std::string::npos) << why;
  EXPECT_EQ(ReadSetting(fs::path(), "VOL", 3), 3);
  EXPECT_FALSE(SettingsFileProblem(fs::path()).empty());
}

// Things in the place of pagora.ini that must be neither followed nor read:
// reads give the defaults, writes fail with a reason, and whatever was there
// (and whatever it points to) is left alone. Each check runs against a time
// limit: a FIFO used to block the reader for ever, /dev/zero to eat memory.
TEST_F(SettingsStore, OnlyARegularFileOfOursIsRead) {
  fs::path victim = dir_ / "victim.ini";
  const std::string victimText = "[Pagora]\nVOL=3\n";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::function<bool()> leftAlone;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); },
       [&] { return fs::is_fifo(fs::symlink_status(file_)); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file_); },
       [&] { return fs::is_symlink(fs::symlink_status(file_)); }},
      {"a planted link to another file",
       [&] {
         WriteAll(victim, victimText);
         fs::create_symlink(victim, file_);
       },
       [&] { return fs::is_symlink(fs::symlink_status(file_)) && ReadAll(victim) == victimText; }},
      {"a folder", [&] { fs::create_directory(file_); }, [&] { return fs::is_directory(file_); }},
      {"a file over 1 MiB",
       [&] { WriteAll(file_, victimText + std::string((1 << 20) + 1, ';')); },
       [&] { return fs::file_size(file_) == victimText.size() + (1 << 20) + 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file_);
    fs::remove(victim);
    c.plant();
    EXPECT_TRUE(RunsWithin(10, [&] {
      SettingsRecord r;
      LoadSettings(r, file_);
      std::string why;
      bool writeFailed = !WriteSetting(file_, "VOL", 2, &why) && !why.empty();
      return ReadSetting(file_, "VOL", 7) == 7 && r.VOL == 0 && !SettingsFileProblem(file_).empty() &&
             writeFailed;
    }));
    EXPECT_TRUE(c.leftAlone());
  }
}

TEST_F(SettingsStore, WritingIsBoundedTo1MiB) {
  std::string nearlyFull = "[Pagora]\n" + std::string((1 << 20) - 12, ';') + "\n";
  WriteAll(file_, nearlyFull);
  EXPECT_EQ(ReadSetting(file_, "VOL", 7), 7);
  EXPECT_TRUE(SettingsFileProblem(file_).empty());
  std::string why;
  EXPECT_FALSE(WriteSetting(file_, "VOL", 1, &why));
  EXPECT_NE(why.find("1 MiB"), std::string::npos) << why;
  EXPECT_TRUE(ReadAll(file_) == nearlyFull);  // (not printed: 1 MiB)
}

TEST_F(SettingsStore, APlantedLinkAtTheLockIsNotFollowed) {
  fs::path target = dir_ / "elsewhere";
  fs::create_symlink(target, file_.string() + ".lock");  // dangling: O_CREAT would make it
  std::string why;
  EXPECT_FALSE(WriteSetting(file_, "VOL", 2, &why));
  EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(SettingsStore, AStoppedLockHolderMakesWritesFailBusyNotHang) {
  WriteAll(file_, "[Pagora]\nVOL=1\n");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    int fd = ::open((file_.string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ::flock(fd, LOCK_EX);
    ::write(ready[1], "x", 1);
    ::raise(SIGSTOP);  // a writer stopped (Ctrl+Z, a debugger) with the lock held
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);

  // One command may write several keys: after a wait ran out, the next
  // writes do not wait again (the window would freeze for each of them).
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(RunsWithin(10, [&] {
    std::string first, second, third;
    bool busy = !WriteSetting(file_, "VOL", 2, &first) && first.find("busy") != std::string::npos;
    auto afterFirst = std::chrono::steady_clock::now();
    busy = busy && !WriteSetting(file_, "VOL", 3, &second) && !WriteSetting(file_, "MOUSE", 1, &third) &&
           third.find("busy") != std::string::npos;
    // Waiting again would cost the two writes two seconds each; a loaded
    // machine may slow them, but never to one whole wait.
    return busy && std::chrono::steady_clock::now() - afterFirst < std::chrono::milliseconds(1900);
  }));
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(ReadAll(file_), "[Pagora]\nVOL=1\n");
  EXPECT_EQ(ReadSetting(file_, "VOL", 0), 1);  // reading needs no lock

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_TRUE(WriteSetting(file_, "VOL", 2));
  EXPECT_EQ(ReadSetting(file_, "VOL", 0), 2);
}

TEST_F(SettingsStore, AReadOnlyFileKeepsItsContents) {
  const std::string text = "[Pagora]\nVOL=1\n";
  WriteAll(file_, text);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string why;
  EXPECT_FALSE(WriteSetting(file_, "VOL", 4, &why));
  EXPECT_NE(why.find("read-only"), std::string::npos) << why;
  EXPECT_EQ(ReadAll(file_), text);
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(ReadSetting(file_, "VOL", 0), 1);
  EXPECT_TRUE(SettingsFileProblem(file_).empty());  // it can still be read
}

TEST_F(SettingsStore, TheFolderMustBeARealFolderOfOurs) {
  // A link in the folder's place, even to a folder of ours.
  fs::path real = dir_ / "real";
  fs::create_directory(real);
  fs::create_symlink(real, dir_ / "linked");
  std::string why;
  EXPECT_FALSE(WriteSetting(dir_ / "linked" / "pagora.ini", "VOL", 2, &why));
  EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
  EXPECT_TRUE(fs::is_empty(real));

  // A folder open to the group is ours, so it is closed first, as the
  // working folder is.
  fs::path open = dir_ / "open";
  fs::create_directory(open);
  ::chmod(open.c_str(), 0777);
  EXPECT_TRUE(WriteSetting(open / "pagora.ini", "VOL", 2));
  EXPECT_EQ(fs::status(open).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SettingsStore, AnotherUsersFolderOrFileIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  // Their folder: nothing is read from it or written into it.
  fs::path theirs = dir_ / "theirs";
  fs::create_directory(theirs);
  WriteAll(theirs / "pagora.ini", "[Pagora]\nVOL=3\n");
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown((theirs / "pagora.ini").c_str(), kNobody, kNobody), 0);
  std::string why;
  EXPECT_FALSE(WriteSetting(theirs / "pagora.ini", "VOL", 2, &why));
  EXPECT_NE(why.find("another user"), std::string::npos) << why;
  EXPECT_EQ(ReadSetting(theirs / "pagora.ini", "VOL", 7), 7);
  EXPECT_EQ(ReadAll(theirs / "pagora.ini"), "[Pagora]\nVOL=3\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(theirs), fs::directory_iterator()), 1);

  // Their file planted in a folder of ours (one that was open to others).
  WriteAll(file_, "[Pagora]\nVOL=3\n");
  ASSERT_EQ(::chown(file_.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(ReadSetting(file_, "VOL", 7), 7);
  EXPECT_NE(SettingsFileProblem(file_).find("another user"), std::string::npos);
  EXPECT_FALSE(WriteSetting(file_, "VOL", 2));
  EXPECT_EQ(ReadAll(file_), "[Pagora]\nVOL=3\n");

  // The working folder follows the same rule.
  fs::path runtime = dir_ / "runtime";
  fs::create_directories(runtime / "pagora");
  ASSERT_EQ(::chown((runtime / "pagora").c_str(), kNobody, kNobody), 0);
  std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_NE(FindWorkingFolder().path, runtime / "pagora");
  if (!saved.empty()) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(SettingsStore, StartSweepsOnlyOurOwnStaleTemporaryFiles) {
  WriteAll(file_, "[Pagora]\nVOL=1\n");
  auto make = [&](const std::string& name, std::chrono::seconds age) {
    WriteAll(dir_ / name, "[Pagora]\nVOL=9\n");
    SetAge(dir_ / name, age);
  };
  const auto hour = std::chrono::hours(1);
  make("pagora.ini.Ab12Cd", hour);       // a killed writer's: swept
  make("pagora.ini.QWERTY", hour);       // swept
  make("pagora.ini.xY7zzz", std::chrono::seconds(-60));  // newer than this process: kept
  make("pagora.ini.backup", hour);       // a name a user gives a copy: kept
  make("pagora.ini.Ab12C", hour);        // not our pattern: kept
  make("other.ini.Ab12Cd", hour);        // not our file's: kept
  fs::create_directory(dir_ / "pagora.ini.Dir123");  // not a regular file: kept
  SetAge(dir_ / "pagora.ini.Dir123", hour);
  WriteAll(dir_ / "target", "keep");
  fs::create_symlink(dir_ / "target", dir_ / "pagora.ini.Lnk123");  // a link: kept, and its target
  SetAge(dir_ / "pagora.ini.Lnk123", hour);
  bool root = ::geteuid() == 0;
  if (root) {
    make("pagora.ini.Nobody", hour);  // another user's: kept
    ASSERT_EQ(::chown((dir_ / "pagora.ini.Nobody").c_str(), kNobody, kNobody), 0);
  }

  SettingsRecord r;
  LoadSettingsFirstRead(r, file_);
  std::set<std::string> expected = {"pagora.ini",        "pagora.ini.lock",   "pagora.ini.xY7zzz",
                                    "pagora.ini.backup", "pagora.ini.Ab12C",  "other.ini.Ab12Cd",
                                    "pagora.ini.Dir123", "target",            "pagora.ini.Lnk123"};
  if (root) expected.insert("pagora.ini.Nobody");
  EXPECT_EQ(Names(), expected);
  EXPECT_EQ(ReadAll(dir_ / "target"), "keep");
}

TEST_F(SettingsStore, NoSweepWhileAWriterHoldsTheLock) {
  WriteAll(dir_ / "pagora.ini.Ab12Cd", "in progress");
  SetAge(dir_ / "pagora.ini.Ab12Cd", std::chrono::hours(1));
  int fd = ::open((file_.string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // another open file description: another writer
  SettingsRecord r;
  LoadSettingsFirstRead(r, file_);
  EXPECT_TRUE(fs::exists(dir_ / "pagora.ini.Ab12Cd"));
  ::close(fd);
  LoadSettingsFirstRead(r, file_);
  EXPECT_FALSE(fs::exists(dir_ / "pagora.ini.Ab12Cd"));
}

// Writers killed at random moments: the file always holds a whole earlier
// state, every temporary file they leave is small and the next start sweeps
// them all.
TEST_F(SettingsStore, KilledWritersLeaveAWholeFileAndNothingTheNextStartKeeps) {
  std::string padding = "; " + std::string(200000, 'p') + "\n";
  WriteAll(file_, "[Pagora]\n" + padding + "VOL=0\n");
  std::mt19937 random(42);
  std::uniform_int_distribution<int> delayUs(0, 3000);
  std::set<std::string> leftovers;
  for (int round = 0; round < 300; ++round) {
    pid_t pid = ::fork();
    if (pid == 0) {
      for (int i = 1;; ++i) WriteSetting(file_, "VOL", i);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string name = e.path().filename().string();
      if (name == "pagora.ini" || name == "pagora.ini.lock") continue;
      if (leftovers.insert(name).second) {
        EXPECT_LE(fs::file_size(e.path()), 250000u) << name;  // a copy of the file, no more
      }
    }
    std::string text = ReadAll(file_);
    ASSERT_EQ(text.rfind("[Pagora]\n" + padding + "VOL=", 0), 0u) << "round " << round;
    ASSERT_GE(ReadSetting(file_, "VOL", -1), 0) << "round " << round;
  }
  std::printf("%zu temporary files left by killed writers\n", leftovers.size());
  // Temporary files only count as stale once they are older than the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pid_t next = ::fork();
  if (next == 0) {
    SettingsRecord r;
    LoadSettingsFirstRead(r, file_);
    ::_exit(0);
  }
  ::waitpid(next, nullptr, 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"pagora.ini", "pagora.ini.lock"}))
      << leftovers.size() << " left by killed writers";
}
