#include "base/SafeOutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace pagora {
namespace {

namespace fs = std::filesystem;

// ---- temporary files removed on the signals a user sends ---------------------
//
// The handler may run at any instruction of any thread, so the list is a
// fixed array of plain buffers whose state words alone say whether a path is
// complete; unlink and raise are async-signal-safe.

constexpr int kTempSlots = 16;
enum : int { kSlotFree = 0, kSlotFilling = 1, kSlotLive = 2 };
struct TempSlot {
  std::atomic<int> state{kSlotFree};
  char path[PATH_MAX];
};
TempSlot gTempSlots[kTempSlots];
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kCleanUpSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RemoveTempFilesAndDie(int signal) {
  for (TempSlot& slot : gTempSlots)
    if (slot.state.load() == kSlotLive) ::unlink(slot.path);
  // SA_RESETHAND put the default action back and SA_NODEFER lets it act at
  // once: the process ends "killed by SIGNAL", as without the handler.
  ::raise(signal);
}

void InstallCleanUpHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : kCleanUpSignals) {
      struct sigaction old {};
      if (::sigaction(signal, nullptr, &old) != 0) continue;
      // An ignored signal (nohup) stays ignored, another handler stays its owner's.
      if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = RemoveTempFilesAndDie;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

int RegisterTempFile(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  InstallCleanUpHandlers();
  for (int i = 0; i < kTempSlots; ++i) {
    int expected = kSlotFree;
    if (!gTempSlots[i].state.compare_exchange_strong(expected, kSlotFilling)) continue;
    std::memcpy(gTempSlots[i].path, path.c_str(), path.size() + 1);
    gTempSlots[i].state.store(kSlotLive);
    return i;
  }
  return -1;  // more outputs at once than places: that one is not cleaned up on a signal
}

void UnregisterTempFile(int slot) {
  if (slot >= 0) gTempSlots[slot].state.store(kSlotFree);
}

// ---- the target --------------------------------------------------------------

std::string Errno() { return std::strerror(errno); }

// The process's umask without changing it (umask() would, for an instant,
// for every thread that creates a file meanwhile).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

}  // namespace

SafeOutputFile::~SafeOutputFile() { Discard(); }

bool SafeOutputFile::Fail(const std::string& why) {
  if (error_.empty()) error_ = shown_ + ": " + why;
  return false;
}

void SafeOutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    UnregisterTempFile(slot_);
    slot_ = -1;
    temp_.clear();
  }
}

bool SafeOutputFile::Open(const std::string& path) {
  Discard();
  error_.clear();
  shown_ = path;
  inPlace_ = false;
  keepMode_ = false;
  if (path.empty()) return Fail("no file name");

  // Follow links ourselves, hop by hop, so that each hop can be checked.
  std::string current = path;
  struct stat st {};
  bool exists = false;
  for (int hop = 0;; ++hop) {
    if (hop > 40) return Fail("too many levels of symbolic links");
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return Fail(Errno());
      if (hop > 0) return Fail("is a symbolic link to " + current + ", which does not exist");
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    const fs::path parent = fs::path(current).parent_path().empty() ? fs::path(".") : fs::path(current).parent_path();
    struct stat folder {};
    if (::stat(parent.c_str(), &folder) != 0) return Fail(Errno());
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (shared && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
      return Fail("is a symbolic link of another user in the shared folder " + parent.string() +
                  "; it is not followed");
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink(current.c_str(), buffer.data(), PATH_MAX);
    if (n < 0) return Fail(Errno());
    const fs::path next(std::string(buffer.data(), static_cast<std::size_t>(n)));
    current = next.is_absolute() ? next.string() : (parent / next).string();
  }
  target_ = current;

  if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    // Written as it is: no O_CREAT or O_TRUNC, and the same node as looked at.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return Fail(Errno());
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        (opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT)) {
      Discard();
      return Fail("changed while it was being opened");
    }
    inPlace_ = true;
    return true;
  }
  if (exists && !S_ISREG(st.st_mode)) return Fail("is " + KindOf(st.st_mode) + "; it cannot be written over");

  if (exists) {
    keepMode_ = true;
    mode_ = st.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID);
    owner_ = st.st_uid;
    group_ = st.st_gid;
  } else {
    mode_ = 0666 & ~CurrentUmask();
  }
  std::string pattern = target_ + ".XXXXXX";
  // A signal between creating the file and listing it would leave the file
  // behind: hold the clean-up signals until it is listed.
  InstallCleanUpHandlers();
  sigset_t held, previous;
  sigemptyset(&held);
  for (int signal : kCleanUpSignals) sigaddset(&held, signal);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous);
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ >= 0) {
    temp_ = pattern;
    slot_ = RegisterTempFile(temp_);
  }
  const int createErrno = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = createErrno;
  if (fd_ < 0) return Fail("cannot be created: " + Errno());
  return true;
}

bool SafeOutputFile::Write(const void* data, std::size_t bytes) {
  if (fd_ < 0) return Fail("is not open");
  const auto* p = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(fd_, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? Errno() : "nothing more could be written");
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SafeOutputFile::WriteAt(const void* data, std::size_t bytes, off_t offset) {
  if (fd_ < 0) return Fail("is not open");
  if (inPlace_) return Fail("cannot be written out of order");
  const auto* p = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::pwrite(fd_, p, bytes, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? Errno() : "nothing more could be written");
    p += n;
    bytes -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

bool SafeOutputFile::Commit() {
  if (fd_ < 0) return Fail("is not open");
  if (!error_.empty()) {
    Discard();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (inPlace_) {
    if (::close(fd) != 0) return Fail(Errno());
    return true;
  }
  if (::fchmod(fd, mode_) != 0) {
    Fail(Errno());
    ::close(fd);
    Discard();
    return false;
  }
  // Root writing a user's file leaves it the user's; anyone else cannot give
  // files away, and the file is then theirs, as any new file would be.
  if (keepMode_ && ::geteuid() == 0 && ::fchown(fd, owner_, group_) != 0) {
  }
  if (::fsync(fd) != 0) {
    Fail(Errno());
    ::close(fd);
    Discard();
    return false;
  }
  if (::close(fd) != 0) {
    Fail(Errno());
    Discard();
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail(Errno());
    Discard();
    return false;
  }
  UnregisterTempFile(slot_);
  slot_ = -1;
  temp_.clear();
  // The new name reaches the disk with the folder.
  const fs::path parent = fs::path(target_).parent_path().empty() ? fs::path(".") : fs::path(target_).parent_path();
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  SafeOutputFile file;
  const bool ok = file.Open(path) && file.Write(bytes.data(), bytes.size()) && file.Commit();
  if (!ok) error = file.Error();
  return ok;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  if (exists != other.exists) return false;
  if (exists) return device == other.device && inode == other.inode;
  return resolved == other.resolved;
}

FileIdentity IdentifyFile(const std::string& path) {
  FileIdentity id;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
  }
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  id.resolved = ec ? path : resolved.string();
  return id;
}

std::optional<std::string> FindOutputClash(const std::vector<std::string>& inputs,
                                           const std::vector<std::string>& outputs) {
  std::vector<FileIdentity> in;
  for (const std::string& path : inputs) in.push_back(IdentifyFile(path));
  std::vector<FileIdentity> out;
  for (std::size_t o = 0; o < outputs.size(); ++o) {
    const FileIdentity id = IdentifyFile(outputs[o]);
    for (std::size_t i = 0; i < inputs.size(); ++i)
      if (id == in[i])
        return "the output " + outputs[o] + " is the input " + inputs[i] +
               "; it would be lost, so nothing is written";
    for (std::size_t e = 0; e < out.size(); ++e)
      if (id == out[e]) return "the outputs " + outputs[e] + " and " + outputs[o] + " are the same file";
    out.push_back(id);
  }
  return std::nullopt;
}

}  // namespace pagora
