// Runs the real pagora program with its own configuration folder and
// captures what it prints.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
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

ProgramRun RunPagora(const std::vector<std::string>& args, const fs::path& configHome) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    std::string program = PAGORA_BINARY_DIR "/src/app/pagora";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copy = args;
    // argv points into these strings, so copy must not change or go away before execv.
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ProgramRun run;
  run.out = Drain(outPipe[0]);
  run.err = Drain(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program that could not be started shows up as 127, the child's _exit code.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace
