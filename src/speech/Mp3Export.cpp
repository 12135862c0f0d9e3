/*
 * Builds the encoder's command line, runs the encoder and puts finished bytes into a folder under
 * a free numbered name. FindEncoder gives the path that leads the argument vector, EncoderProcess
 * starts it, and WaitForEncoder polls it and then judges the file it left. PlaceNumberedFile joins
 * ListFolder and NextNumberedName with an exclusive create. What outlasts a call is kept in
 * EncoderProcess: Start comes first, and Succeeded has a meaning once WaitFor has returned true.
 */
#include "speech/Mp3Export.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace pagora::speech {
namespace fs = std::filesystem;

namespace {

// One list of pieces gives both the text and the argument vector, so the two
// cannot drift apart.
class CommandBuilder {
 public:
  // Words separated by spaces; each word is an argument.
  void Plain(std::string_view piece) {
    // The text keeps the piece with its spaces while the split drops them: " --flush " shows both
    // spaces but adds the single argument "--flush".
    command_.text += piece;
    size_t start = 0;
    while (start < piece.size()) {
      size_t end = piece.find(' ', start);
      if (end == std::string_view::npos) end = piece.size();
      if (end > start) command_.arguments.emplace_back(piece.substr(start, end - start));
      start = end + 1;
    }
  }
  // A value that is one argument whatever it holds; TEXT is how it is shown.
  void Value(std::string_view text, const std::string& value) {
    // The value is not split, so "/my books/a.wav" stays one argument; the quotes in TEXT are for
    // show and do not reach the encoder.
    command_.text += text;
    command_.arguments.push_back(value);
  }
  EncoderCommand Take() { return std::move(command_); }

 private:
  EncoderCommand command_;
};

// A path that starts with "-" would be read by the encoder as an option.
std::string NotAnOption(const std::string& path) {
  // Turns "-a.wav" into "./-a.wav", the same file; the shown text keeps the path as given.
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

void ExportPieces(CommandBuilder& b, const std::string& encoder) {
  b.Value("\"" + encoder + "\" ", encoder);
  b.Plain(" --flush ");
  b.Plain("--alt-preset cbr " + std::to_string(kExportBitRates[kExportBitRateIndex]) + " ");
  b.Plain("-m ");
  b.Plain("s");
  b.Plain(" ");
}

void FilePieces(CommandBuilder& b, const std::string& wav, const std::string& mp3) {
  // " \"" WAV "\" \"" MP3 "\" ": the quotes belong to the paths.
  b.Value(" \"" + wav, NotAnOption(wav));
  b.Value("\" \"" + mp3 + "\" ", NotAnOption(mp3));
}

bool IsExecutableFile(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::optional<fs::path> SearchPath(const std::string& name, std::string_view pathList) {
  size_t start = 0;
  // START may equal the size, as after a closing ':'; that round sees an empty folder and skips
  // it. For "/usr/bin:/bin" START goes 0, 9, 14.
  while (start <= pathList.size()) {
    size_t end = pathList.find(':', start);
    if (end == std::string_view::npos) end = pathList.size();
    std::string_view folder = pathList.substr(start, end - start);
    // An empty entry would mean the current folder: never searched.
    if (!folder.empty() && folder.front() == '/') {
      fs::path candidate = fs::path(std::string(folder)) / name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

struct Pattern {
  std::string_view prefix;
  std::string_view extension;
  int firstNumberIsCountPlus;  // 1 for MP3 (n + 1), 0 for text (n)
};

Pattern PatternOf(NumberedKind kind) {
  return kind == NumberedKind::Mp3 ? Pattern{"ocrtts", ".mp3", 1} : Pattern{"ocrpage", ".txt", 0};
}

std::string ThreeDigits(int n) {
  char digits[16];
  // Pads to three digits: 7 gives "007". NextNumberedName stops at 999, so the result has exactly
  // the three characters NameFor writes over.
  std::snprintf(digits, sizeof digits, "%.3d", n);
  return digits;
}

// The name for number N: N written over the three characters after the
// prefix of BASE, the last matching name, when BASE is long enough to hold
// them and the result still matches; else the plain form prefix, digits,
// extension.
std::string NameFor(const std::string& base, const Pattern& p, int n, NumberedKind kind) {
  const std::string digits = ThreeDigits(n);
  // For MP3 the least length is 6 + 3 + 4 = 13, so the three replaced characters cannot reach into
  // the extension. "OCRTTS004.MP3" with N 5 gives "OCRTTS005.MP3", keeping its case; "ocrtts.mp3"
  // has 10 characters and falls through to the plain form.
  if (base.size() >= p.prefix.size() + 3 + p.extension.size()) {
    std::string name = base;
    name.replace(p.prefix.size(), 3, digits);
    if (MatchesNumberedPattern(name, kind)) return name;
  }
  return std::string(p.prefix) + digits + std::string(p.extension);
}

bool SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Syncing a file need not store its folder entry, so a new name is sure to outlast a power cut
  // only after the folder is synced as well.
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

EncoderCommand BuildExportCommand(const std::string& encoder, const std::string& wav,
                                  const std::string& mp3) {
  CommandBuilder b;
  ExportPieces(b, encoder);
  FilePieces(b, wav, mp3);
  return b.Take();
}

EncoderCommand BuildTaggedExportCommand(const std::string& encoder, const std::string& wav,
                                        const std::string& mp3, const std::string& titleUtf8,
                                        int track) {
  CommandBuilder b;
  ExportPieces(b, encoder);
  // lame writes ID3v2.3 frames; the texts are given in UTF-8 (its locale is
  // set so when it starts) and kept as UTF-16 frames.
  b.Plain("--add-id3v2 --id3v2-utf16 ");
  if (!titleUtf8.empty()) {
    b.Plain("--tt ");
    b.Value("\"" + titleUtf8 + "\" ", titleUtf8);
  }
  if (track > 0) b.Plain("--tn " + std::to_string(track) + " ");
  FilePieces(b, wav, mp3);
  return b.Take();
}

std::optional<fs::path> FindEncoder(const std::string& setting, std::string_view pathList) {
  if (!setting.empty()) {
    // A slash means a path, used as it stands. A setting that is not found does not fall back to
    // lame.
    if (setting.find('/') != std::string::npos) {
      if (IsExecutableFile(setting)) return fs::path(setting);
      return std::nullopt;
    }
    return SearchPath(setting, pathList);
  }
  return SearchPath("lame", pathList);
}

std::string EncoderNameForMessage(const std::string& setting) {
  return setting.empty() ? std::string("lame") : setting;
}

std::string MissingEncoderMessage(const std::string& encoderPath) {
  return "Could not find mp3 encoder " + encoderPath + "! Please check your installation.";
}

std::string LaunchFailedMessage(const std::string& commandText, int errorCode) {
  return "Launching command " + commandText + " failed with error code " +
         std::to_string(errorCode) + ". Please contact the developer.";
}

bool MatchesNumberedPattern(std::string_view name, NumberedKind kind) {
  const Pattern p = PatternOf(kind);
  // Keeps prefix and extension from sharing characters and the subtraction below from wrapping.
  // The middle is free: "ocrtts.mp3" and "ocrtts-old.mp3" match and are counted.
  if (name.size() < p.prefix.size() + p.extension.size()) return false;
  return SameNameIgnoringCase(name.substr(0, p.prefix.size()), p.prefix) &&
         SameNameIgnoringCase(name.substr(name.size() - p.extension.size()), p.extension);
}

std::optional<std::string> NextNumberedName(std::span<const std::string> names,
                                            NumberedKind kind) {
  const Pattern p = PatternOf(kind);
  std::vector<std::string> matching;
  for (const std::string& n : names)
    if (MatchesNumberedPattern(n, kind)) matching.push_back(n);
  auto taken = [&](const std::string& candidate) {
    // Looks through every name, not just the matching ones, because "OCRTTS002.MP3" and
    // "ocrtts002.mp3" are one file on a FAT player.
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameNameIgnoringCase(n, candidate); });
  };
  std::string base;
  int n = 0;
  if (!matching.empty()) {
    // Byte order puts capitals first, so of "OCRTTS009.MP3" and "ocrtts001.mp3" the latter becomes
    // BASE.
    std::sort(matching.begin(), matching.end());
    base = matching.back();
    // With ocrtts000.mp3 alone, n is 1 + 1 = 2 and the next file is ocrtts002.mp3; with
    // ocrpage000.txt alone it is 1 + 0 = 1, giving ocrpage001.txt.
    n = static_cast<int>(matching.size()) + p.firstNumberIsCountPlus;
  }
  // Lower free numbers are not tried. MP3 files 000, 002 and 004 give n = 4, which is taken, so
  // 005 is used.
  for (; n <= 999; ++n) {
    std::string candidate = NameFor(base, p, n, kind);
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> ListFolder(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  return names;
}

PlacedFile PlaceNumberedFile(const fs::path& folder, NumberedKind kind,
                             std::span<const unsigned char> bytes) {
  PlacedFile result;
  // A name made between listing and creating is found by O_EXCL; then the
  // folder is listed again. A few rounds are plenty.
  for (int round = 0; round < 16; ++round) {
    const std::vector<std::string> names = ListFolder(folder);
    const std::optional<std::string> name = NextNumberedName(names, kind);
    if (!name) {
      result.error = "every numbered name is taken in " + folder.string();
      return result;
    }
    const fs::path target = folder / *name;
    // O_EXCL makes the existence test and the creation one step, so two savers cannot both create
    // the name. O_CLOEXEC keeps an encoder started meanwhile from inheriting the descriptor.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      result.error = target.string() + ": " + std::strerror(errno);
      return result;
    }
    size_t done = 0;
    int writeError = 0;
    // write may take fewer bytes than asked, so the loop goes on from DONE. Empty BYTES leave an
    // empty file.
    while (done < bytes.size()) {
      const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        writeError = errno;
        break;
      }
      done += static_cast<size_t>(w);
    }
    // Errors of delayed writing can show up first in fsync or close, so both count as failure.
    // close runs in any case, and the first error is kept.
    if (writeError == 0 && ::fsync(fd) != 0) writeError = errno;
    if (::close(fd) != 0 && writeError == 0) writeError = errno;
    if (writeError != 0) {
      // A half-written file on the player would play as a cut-off page.
      ::unlink(target.c_str());
      result.error = target.string() + ": " + std::strerror(writeError);
      return result;
    }
    SyncFolder(folder);
    result.ok = true;
    result.name = *name;
    return result;
  }
  result.error = "the numbered names in " + folder.string() + " keep changing";
  return result;
}

bool ReadWholeFile(const fs::path& file, std::vector<unsigned char>& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  // An empty file gives true with no bytes, so a caller that needs content checks for that itself,
  // as RunMp3Export does.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

EncoderProcess::~EncoderProcess() {
  if (pid_ > 0 && !exited_) {
    const pid_t pid = pid_;
    // PID is copied because the object is gone while the thread waits. Without a waitpid the ended
    // child would stay a zombie for as long as the program runs.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
}

bool EncoderProcess::Start(const std::vector<std::string>& arguments, int* errorCode) {
  *errorCode = 0;
  if (arguments.empty()) {
    *errorCode = EINVAL;
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The tag texts are UTF-8: the encoder reads them in its locale's charset.
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.emplace_back(*e);
  env.emplace_back("LC_ALL=C.UTF-8");
  std::vector<char*> envp;
  // Taken after ENV is complete: a growing vector moves its strings and would leave earlier
  // pointers dangling.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The program's own signal handlers and mask are not the encoder's.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Without these flags the two signal sets above would have no effect, and signals the program
  // blocks or ignores would stay so in the encoder.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // argv[0] is used as a path, with no search of PATH; FindEncoder has done that. The error is the
  // return value, not errno.
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    *errorCode = rc;
    return false;
  }
  pid_ = pid;
  exited_ = false;
  return true;
}

bool EncoderProcess::WaitFor(int milliseconds) {
  if (pid_ <= 0) return true;
  if (exited_) return true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      // Ended by SIGKILL (9), for example, it gives 128 + 9 = 137, so a killed encoder does not
      // count as succeeded.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    if (r < 0 && errno != EINTR) {  // not our child any more: nothing to wait for
      exited_ = true;
      status_ = -1;
      return true;
    }
    // Tested after waitpid, so even a limit of 0 checks the process once.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

EncoderOutcome WaitForEncoder(EncoderProcess& encoder, const fs::path& mp3,
                              const std::atomic<bool>* cancel) {
  // Short slices, so that a cancel is seen soon and the end is seen at once.
  while (!encoder.WaitFor(100))
    if (cancel != nullptr && cancel->load()) return EncoderOutcome::Cancelled;
  struct stat st {};
  // The order decides the answer: a failed encoder without a file gives NoFile, one that left a
  // file gives Failed even when that file is empty.
  if (::stat(mp3.c_str(), &st) != 0) return EncoderOutcome::NoFile;
  if (!encoder.Succeeded()) return EncoderOutcome::Failed;
  if (st.st_size == 0) return EncoderOutcome::EmptyFile;
  return EncoderOutcome::Complete;
}

}  // namespace pagora::speech
