// The one way outputs reach disk: what each kind of target becomes, what a
// failure or a signal leaves, and which outputs clash with inputs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/SafeOutputFile.h"

namespace pagora {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Write(const std::string& path, const std::string& bytes, std::string& error) {
  return WriteFileSafely(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), error);
}

class SafeOutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pagora-safe-output-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(SafeOutputFileTest, RegularFilesAreReplacedWholeKeepingTheirMode) {
  std::string error;
  // A new file gets the usual mode of a new file.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(Write(Path("new.txt"), "fresh", error)) << error;
  ::umask(mask);
  EXPECT_EQ(ReadAll(Path("new.txt")), "fresh");
  EXPECT_EQ(fs::status(Path("new.txt")).permissions() & fs::perms::mask, fs::perms(0644));

  // An existing file keeps its permission bits.
  std::ofstream(Path("old.txt")) << "an old and longer text";
  fs::permissions(Path("old.txt"), fs::perms(0640));
  ASSERT_TRUE(Write(Path("old.txt"), "new", error)) << error;
  EXPECT_EQ(ReadAll(Path("old.txt")), "new");
  EXPECT_EQ(fs::status(Path("old.txt")).permissions() & fs::perms::mask, fs::perms(0640));

  // Until Commit the old content stays; without it nothing is left behind.
  {
    SafeOutputFile file;
    ASSERT_TRUE(file.Open(Path("old.txt"))) << file.Error();
    ASSERT_TRUE(file.Seekable());
    ASSERT_TRUE(file.Write("partial", 7));
    EXPECT_EQ(ReadAll(Path("old.txt")), "new");
  }
  EXPECT_EQ(ReadAll(Path("old.txt")), "new");
  int others = 0;
  for (const auto& e : fs::directory_iterator(dir_)) others += e.path().filename() != "old.txt" && e.path().filename() != "new.txt";
  EXPECT_EQ(others, 0);
}

// A link given as the output is written through and stays a link; chains are
// followed; a link to nothing is refused and creates nothing.
TEST_F(SafeOutputFileTest, LinksAreWrittenThroughAndKept) {
  std::ofstream(Path("target.txt")) << "old";
  fs::create_symlink("target.txt", Path("link1"));
  fs::create_symlink(Path("link1"), Path("link2"));
  std::string error;
  ASSERT_TRUE(Write(Path("link2"), "through two links", error)) << error;
  EXPECT_TRUE(fs::is_symlink(Path("link1")));
  EXPECT_TRUE(fs::is_symlink(Path("link2")));
  EXPECT_EQ(ReadAll(Path("target.txt")), "through two links");

  fs::create_symlink(Path("nothing.txt"), Path("dangling"));
  EXPECT_FALSE(Write(Path("dangling"), "x", error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(Path("nothing.txt")));
  EXPECT_TRUE(fs::is_symlink(Path("dangling")));
}

// In a shared sticky folder, a link of another user is not followed (root
// could otherwise be sent to write over any file by a link planted in /tmp).
TEST_F(SafeOutputFileTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
  fs::create_directories(Path("shared"));
  fs::permissions(Path("shared"), fs::perms(01777));
  std::ofstream(Path("precious.txt")) << "keep me";
  const std::string link = Path("shared/out.txt");
  fs::create_symlink(Path("precious.txt"), link);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  std::string error;
  EXPECT_FALSE(Write(link, "overwritten", error));
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
  EXPECT_EQ(ReadAll(Path("precious.txt")), "keep me");
  EXPECT_TRUE(fs::is_symlink(link));
  // The caller's own link there is followed.
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  EXPECT_TRUE(Write(link, "mine", error)) << error;
  EXPECT_EQ(ReadAll(Path("precious.txt")), "mine");
}

// A FIFO and a character device are written in place: still a FIFO and a
// device afterwards, the bytes arrive at the reader.
TEST_F(SafeOutputFileTest, FifosAndDevicesAreWrittenInPlace) {
  const std::string fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = ReadAll(fifo); });
  std::string error;
  EXPECT_TRUE(Write(fifo, "through the pipe", error)) << error;
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  std::vector<std::string> devices{"/dev/null"};
  const std::string node = Path("null-node");
  if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) devices.push_back(node);
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    SafeOutputFile file;
    ASSERT_TRUE(file.Open(device)) << file.Error();
    EXPECT_FALSE(file.Seekable());
    EXPECT_TRUE(file.Write("nothing", 7));
    EXPECT_TRUE(file.Commit()) << file.Error();
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(major(st.st_rdev), 1u);
    EXPECT_EQ(minor(st.st_rdev), 3u);
  }
}

TEST_F(SafeOutputFileTest, OtherKindsAreRefusedAndLeftAlone) {
  fs::create_directories(Path("folder"));
  const std::string socketPath = Path("socket");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {Path("folder"), "is a folder"},
      {socketPath, "is a socket"},
      {Path("no-such-folder/out.txt"), "cannot be created"},
      {"", "no file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(Write(c.path, "x", error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_directory(Path("folder")));
  EXPECT_TRUE(fs::is_socket(socketPath));
  ::close(sock);
}

// These tests run as from a terminal: a shell's background job starts with
// SIGINT and SIGQUIT ignored, and the clean-up leaves ignored signals alone,
// so put them back to their default before any test opens a file.
const bool kSignalsAsFromATerminal = [] {
  for (int s : {SIGINT, SIGQUIT}) {
    struct sigaction now {};
    if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) ::signal(s, SIG_DFL);
  }
  return true;
}();

// A user's SIGTERM, SIGINT or SIGHUP while a file is being written removes the
// temporary file, and the process still ends killed by that signal.
TEST_F(SafeOutputFileTest, SignalsRemoveTheTemporaryFile) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string out = Path("signal.out");
    std::ofstream(out) << "old";
    const pid_t child = ::fork();
    if (child == 0) {
      SafeOutputFile file;
      if (!file.Open(out) || !file.Write("half", 4)) ::_exit(3);
      ::raise(signal);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(ReadAll(out), "old");
    int left = 0;
    for (const auto& e : fs::directory_iterator(dir_)) left += e.path().filename() != "signal.out";
    EXPECT_EQ(left, 0);
  }
}

TEST_F(SafeOutputFileTest, OutputsThatAreInputsOrEachOtherClash) {
  std::ofstream(Path("page.tif")) << "page";
  fs::create_hard_link(Path("page.tif"), Path("hard.tif"));
  fs::create_symlink(Path("page.tif"), Path("soft.tif"));
  const std::string in = Path("page.tif");
  const struct {
    std::vector<std::string> outputs;
    bool clash;
  } cases[] = {
      {{in}, true},
      {{Path("hard.tif")}, true},                          // another name of the same file
      {{Path("soft.tif")}, true},                          // a link to it
      {{(dir_ / "." / "page.tif").string()}, true},        // the same path spelled otherwise
      {{Path("new.txt"), Path("./new.txt")}, true},        // two outputs, one file yet to come
      {{Path("new.txt"), Path("new.wav")}, false},
      {{Path("out.txt")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputs.back());
    const auto clash = FindOutputClash({in}, c.outputs);
    EXPECT_EQ(clash.has_value(), c.clash) << clash.value_or("");
  }
  EXPECT_EQ(ReadAll(in), "page");
}

}  // namespace
}  // namespace pagora
