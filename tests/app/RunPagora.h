// Runs the real pagora program with its own configuration folder and
// captures what it prints.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
  // Stays -1 when the pipes cannot be made or when the child ends by a signal instead of exiting.
  int exitCode = -1;
  std::string out, err;
};

// Takes over fd and closes it. A pipe reports end of file only when all its write ends are closed,
// so RunPagora must close its own copies before calling this.
std::string Drain(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  ::close(fd);
  return text;
}

// The real program with control over its run: standard output into STDOUT_PATH (a file or a
// device such as /dev/full) instead of a pipe, ENV ("NAME=VALUE") set in the
// program's environment, and the program ended by SIGALRM after SECONDS (a
// hang then shows as killedBySignal SIGALRM instead of a stuck test).
struct RunOptions {
  std::string stdoutPath;
  std::vector<std::string> env;
  int seconds = 120;
};
[[maybe_unused]] RunOptions WithEnv(std::vector<std::string> env) {
  RunOptions o;
  o.env = std::move(env);
  return o;
}
[[maybe_unused]] RunOptions WithStdout(std::string path) {
  RunOptions o;
  o.stdoutPath = std::move(path);
  return o;
}
struct ControlledRun {
  int exitCode = -1;
  int killedBySignal = 0;
  std::string out, err;
};

[[maybe_unused]] ControlledRun RunPagoraWith(const std::vector<std::string>& args, const fs::path& configHome,
                                             const RunOptions& options) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!options.stdoutPath.empty()) {
      const int fd = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 1);
    } else {
      ::dup2(outPipe[1], 1);
    }
    ::dup2(errPipe[1], 2);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    for (const std::string& e : options.env) ::putenv(const_cast<char*>(::strdup(e.c_str())));
    ::alarm(static_cast<unsigned>(options.seconds));  // survives exec: SIGALRM ends a hang
    std::string program = PAGORA_BINARY_DIR "/src/app/pagora";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ControlledRun run;
  run.out = Drain(outPipe[0]);
  run.err = Drain(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.killedBySignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

// The program's standard output and error, and its exit code (no time limit).
[[maybe_unused]] ProgramRun RunPagora(const std::vector<std::string>& args, const fs::path& configHome) {
  RunOptions noLimit;
  noLimit.seconds = 0;  // alarm(0) sets none
  const ControlledRun r = RunPagoraWith(args, configHome, noLimit);
  ProgramRun run;
  run.exitCode = r.exitCode;
  run.out = r.out;
  run.err = r.err;
  return run;
}

// Collects what is written into the FIFO at PATH. It holds the FIFO open for
// writing itself until Finish, so the reader ends even when the program never
// opens the FIFO (or replaced it by a file).
class FifoCollector {
 public:
  explicit FifoCollector(const fs::path& path) {
    reader_ = std::thread([this, path] {
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd >= 0) bytes_ = Drain(fd);
    });
    holder_ = ::open(path.c_str(), O_WRONLY);
  }
  ~FifoCollector() { Finish(); }
  std::string Finish() {
    if (holder_ >= 0) ::close(holder_);
    holder_ = -1;
    if (reader_.joinable()) reader_.join();
    return bytes_;
  }

 private:
  std::thread reader_;
  int holder_ = -1;
  std::string bytes_;
};

}  // namespace
