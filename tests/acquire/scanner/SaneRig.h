// Real SANE backends for the scanner tests: a private SANE_CONFIG_DIR with
// its own dll.conf (and test.conf), and a saned of the test's own serving
// the test backend over the network backend, so a device can be stopped or
// taken away under the reader.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pagora::scanner::testing {

inline std::filesystem::path MakeTempFolder(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file) << text;
}

// The SANE configuration folder of the test process. SANE reads
// SANE_CONFIG_DIR once per process (the folder's name is kept after
// sane_exit), so every test writes its files into the one folder, which the
// next SaneScanner reads at its sane_init.
class SaneConfig {
 public:
  // BACKENDS one per line, e.g. "test\npnm\n"; TESTCONF the test backend's
  // settings ("" writes none: its area then stops at 200 mm).
  SaneConfig(const std::string& backends, const std::string& testConf) : dir_(Folder()) {
    std::error_code ec;
    for (const char* stale : {"test.conf", "net.conf", "pnm.conf"}) std::filesystem::remove(dir_ / stale, ec);
    WriteText(dir_ / "dll.conf", backends);
    if (!testConf.empty()) WriteText(dir_ / "test.conf", testConf);
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  static std::filesystem::path Folder() {
    static const std::filesystem::path dir = [] {
      std::filesystem::path d = MakeTempFolder("pagora-sane");
      ::setenv("SANE_CONFIG_DIR", d.c_str(), 1);
      static struct Remover {
        std::filesystem::path d;
        ~Remover() {
          std::error_code ec;
          std::filesystem::remove_all(d, ec);
        }
      } remover{d};
      return d;
    }();
    return dir;
  }
  std::filesystem::path dir_;
};

// A saned on a loopback address of its own (the network backend knows only
// the standard port), serving the test backend with TESTCONF. The client
// side is a SaneConfig with "net" and a net.conf naming that address.
class SanedServer {
 public:
  explicit SanedServer(const std::string& testConf) : dir_(MakeTempFolder("pagora-saned")) {
    std::random_device rd;
    address_ = "127.0." + std::to_string(1 + rd() % 250) + "." + std::to_string(2 + rd() % 250);
    WriteText(dir_ / "dll.conf", "test\n");
    WriteText(dir_ / "test.conf", testConf);
    WriteText(dir_ / "saned.conf", "127.0.0.0/8\n");
    std::vector<std::string> args = {"saned", "-l", "-e", "-d", "1", "-p", "6566", "-b", address_};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("SANE_CONFIG_DIR=", 0) != 0) env.emplace_back(*e);
    env.push_back("SANE_CONFIG_DIR=" + dir_.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);  // its own group: the forked children go with it
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, (dir_ / "saned.log").c_str(), O_WRONLY | O_CREAT, 0600);
    if (posix_spawnp(&pid_, "saned", &files, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    // Listening once a connection is taken (tried for up to three seconds).
    for (int i = 0; i < 300 && pid_ > 0; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(6566);
      ::inet_pton(AF_INET, address_.c_str(), &sa.sin_addr);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
      ::close(fd);
      if (up) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SanedServer() {
    Kill();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool running() const { return pid_ > 0; }
  const std::string& address() const { return address_; }
  // The client's device name of the server's test device N.
  std::string device(int n = 0) const { return "net:" + address_ + ":test:" + std::to_string(n); }
  // Stops or resumes the server and every child it forked.
  void Stop() { if (pid_ > 0) ::kill(-pid_, SIGSTOP); }
  void Resume() { if (pid_ > 0) ::kill(-pid_, SIGCONT); }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::kill(-pid_, SIGCONT);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::filesystem::path dir_;
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace pagora::scanner::testing
