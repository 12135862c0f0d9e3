#include "base/Settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/IniText.h"
#include "base/PrivateFolder.h"

namespace pagora {
namespace {

constexpr std::string_view kSection = "Pagora";

using R = SettingsRecord;
using P = ReadPass;

// The key table: name, default, when it is read, the record field.
const std::array kKeys = {
    SettingKey{"Language", 0, P::First, &R::Language},
    SettingKey{"TextWindow", 1, P::First, &R::TextWindow},
    SettingKey{"AutoOCR", 0, P::First, &R::AutoOCR},
    SettingKey{"DCOCR", 0, P::First, &R::DCOCR},
    SettingKey{"ImageSource", 1, P::First, &R::ImageSource},
    SettingKey{"TWUVC", 0, P::Second, &R::TWUVC},
    SettingKey{"UVCCAM", 0, P::Second, &R::UVCCAM},
    SettingKey{"GammaMenu", 0, P::Second, &R::GammaMenu},
    SettingKey{"Shutdown", 0, P::Second, &R::Shutdown},
    SettingKey{"SPELL", 0, P::Second, &R::SPELL},
    SettingKey{"VOICE", 0, P::Second, &R::VOICE},
    SettingKey{"VOL", 0, P::Second, &R::VOL},
    SettingKey{"TORMP3", 1, P::Second, &R::TORMP3},
    SettingKey{"MOUSE", 0, P::Second, &R::MOUSE},
    SettingKey{"DBUG", 0, P::Second, &R::DBUG},
    SettingKey{"TURBO", 0, P::Second, &R::TURBO},
    SettingKey{"NWarp", 0, P::Second, &R::NWarp},
    SettingKey{"EXTRACT_WEBCAM", 0, P::Second, &R::EXTRACT_WEBCAM},
    SettingKey{"AutoSuper", 0, P::Second, &R::AutoSuper},
    SettingKey{"WCCONTRAST", 0, P::Second, &R::WCCONTRAST},
    SettingKey{"WEBCAMWOLF", 0, P::Second, &R::WEBCAMWOLF},
    SettingKey{"SRBACK", 61, P::Second, &R::SRBACK},
    SettingKey{"CTYPE", 0, P::Second, &R::CTYPE},
    SettingKey{"BWTYPE", 1, P::Second, &R::BWTYPE},
    SettingKey{"DoResEnhance", 0, P::Second, &R::DoResEnhance},
    SettingKey{"DoThresh", 0, P::Second, &R::DoThresh},
    SettingKey{"DoSharpen", 0, P::Second, &R::DoSharpen},
    SettingKey{"DoDeskew", 0, P::Second, &R::DoDeskew},
    SettingKey{"Gamma", 0, P::Second, &R::Gamma},
    SettingKey{"BackSize", 61, P::Second, &R::BackSize},
    SettingKey{"OCR_CONENHANCE", 0, P::Second, &R::OCR_CONENHANCE},
    SettingKey{"OCRWOLF", 0, P::Second, &R::OCRWOLF},
    SettingKey{"OCR_REMOVAL", 0, P::Second, &R::OCR_REMOVAL},
    SettingKey{"OCRSTRAIGHT", 0, P::Second, &R::OCRSTRAIGHT},
    SettingKey{"NW", 0, P::Second, &R::NW},
    SettingKey{"FlowLayout", 1, P::Second, &R::FlowLayout},
    SettingKey{"SingleCol", 0, P::Second, &R::SingleCol},
    SettingKey{"OrigLayout", 0, P::Second, &R::OrigLayout},
    SettingKey{"MultiCol", 0, P::Second, &R::MultiCol},
    SettingKey{"OCR_REMOVAL_S", 61, P::Second, &R::OCR_REMOVAL_S},
    SettingKey{"OCR_CONENHANCE_S", 0, P::Second, &R::OCR_CONENHANCE_S},
    SettingKey{"WOLF", 0, P::Second, &R::WOLF},
    SettingKey{"REMOVAL", 0, P::Second, &R::REMOVAL},
    SettingKey{"BackgroundSize", 0, P::DialogOnly, &R::BackgroundSize},
    SettingKey{"CONENHANCE", 0, P::Never, &R::CONENHANCE},
    SettingKey{"SharpenSizeBin", 0, P::DialogOnly, &R::SharpenSizeBin},
    SettingKey{"RadiusSize", 0, P::Never, &R::RadiusSize},
    SettingKey{"DepthSize", 0, P::Never, &R::DepthSize},
    SettingKey{"BRSTATE", 0, P::Second, &R::BRSTATE},
    // Blind users set their own speech rate; read with the second pass.
    SettingKey{"RATE", 175, P::Second, &R::RATE},
    // Low-vision readers choose the print and colours of the reading view;
    // read with the first pass, as the text window is made before the second.
    SettingKey{"ReadView", 0, P::First, &R::ReadView},
    SettingKey{"ReadViewPoints", 24, P::First, &R::ReadViewPoints},
    SettingKey{"ReadViewColours", 0, P::First, &R::ReadViewColours},
};

// The order of the second start-up read; CTYPE, BWTYPE, DBUG and the last
// three follow in LoadSettingsSecondRead.
constexpr std::array<std::string_view, 33> kSecondReadOrder = {
    "GammaMenu",    "Shutdown",   "OCR_REMOVAL_S", "UVCCAM",           "DoResEnhance",
    "DoThresh",     "AutoSuper",  "WCCONTRAST",    "EXTRACT_WEBCAM",   "WEBCAMWOLF",
    "VOICE",        "TORMP3",     "VOL",           "MOUSE",            "BackSize",
    "FlowLayout",   "OrigLayout", "SingleCol",     "MultiCol",         "REMOVAL",
    "OCR_REMOVAL",  "WOLF",       "OCR_CONENHANCE", "OCR_CONENHANCE_S", "SRBACK",
    "OCRWOLF",      "BRSTATE",    "OCRSTRAIGHT",   "NW",               "TWUVC",
    "SPELL",        "NWarp",      "TURBO"};

// A settings file holds some fifty short lines (about 1 KiB). 1 MiB leaves
// room for any comments and foreign sections a user keeps in it while
// bounding what a damaged or hostile file can make us read, hold in memory
// and copy into a temporary file on every write.
constexpr size_t kMaxFileBytes = size_t{1} << 20;

// How long a writer waits for another writer's lock before it gives up and
// reports the file busy: a write holds the lock for milliseconds, and the
// window writes from its menu handlers, so it must never wait for ever.
constexpr auto kLockWait = std::chrono::seconds(2);

// After a wait ran out, writes in the next few seconds try the lock once
// instead of waiting again: one command may write three keys in a row, and a
// stuck lock must cost the window one wait, not three.
constexpr auto kStuckMemory = std::chrono::seconds(10);
std::atomic<std::chrono::steady_clock::rep> gLockLastStuck{0};  // 0: never

bool LockRecentlyStuck() {
  auto last = gLockLastStuck.load();
  if (last == 0) return false;
  auto since = std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(last);
  return since < kStuckMemory;
}

// When this process started, from /proc/self/stat (in clock ticks since
// boot), so that a forked child has its own start. Rounded down to the tick:
// a file from just before the start may count as newer, never the reverse.
timespec ProcessStartTime() {
  timespec now {}, sinceBoot {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::string stat;
  if (int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n > 0) stat.assign(buf, static_cast<size_t>(n));
  }
  // Field 22, starttime; the fields after the command name's ")" start at 3.
  size_t at = stat.rfind(')');
  unsigned long long ticks = 0;
  bool found = false;
  if (at != std::string::npos) {
    std::istringstream fields(stat.substr(at + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
      if (i == 22) found = std::from_chars(field.data(), field.data() + field.size(), ticks).ec == std::errc();
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (!found || hz <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0) return now;
  auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
  long long start = ns(now) - ns(sinceBoot) + static_cast<long long>(ticks) * (1000000000LL / hz);
  if (start > ns(now)) return now;
  return timespec{static_cast<time_t>(start / 1000000000LL), static_cast<long>(start % 1000000000LL)};
}

// The file's folder, opened under the private-folder rule.
PrivateFolder OpenSettingsFolder(const std::filesystem::path& file, FolderCreation creation,
                                 std::string* why) {
  if (file.empty()) {
    if (why)
      *why = "no settings folder: XDG_CONFIG_HOME and HOME are unset and the user has no home folder";
    return PrivateFolder();
  }
  return OpenPrivateFolder(file.parent_path(), creation, why);
}

enum class ReadResult { Read, Missing, Refused };

// Reads NAME in FOLDER when it is a regular file of this user's of at most
// kMaxFileBytes. A symbolic link, a FIFO, a device or an oversized file is
// refused rather than followed or read. *MODE gets the file's mode.
ReadResult ReadSettingsText(const PrivateFolder& folder, const std::string& name, std::string& out,
                            mode_t* mode, std::string* why) {
  out.clear();
  auto refuse = [&](std::string reason) {
    if (why) *why = name + " " + reason;
    return ReadResult::Refused;
  };
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  int fd = ::openat(folder.fd(), name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    if (errno == ELOOP) return refuse("is a symbolic link; only a regular file is read");
    return refuse(std::string("cannot be opened: ") + std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(std::string("cannot be examined: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse("is not a regular file");
  if (st.st_uid != ::geteuid())
    return refuse("belongs to another user (uid " + std::to_string(st.st_uid) + ")");
  if (static_cast<unsigned long long>(st.st_size) > kMaxFileBytes)
    return refuse("is larger than 1 MiB; a settings file is a few kilobytes");
  if (mode) *mode = st.st_mode & 07777;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > kMaxFileBytes) return refuse("is larger than 1 MiB; a settings file is a few kilobytes");
  }
  return ReadResult::Read;
}

// The settings text for a reader: the file's contents, or "" (every key takes
// its default) when the file is missing or refused.
std::string SettingsTextOrEmpty(const std::filesystem::path& file) {
  std::string text;
  PrivateFolder folder = OpenSettingsFolder(file, FolderCreation::OnlyExisting, nullptr);
  if (folder.isOpen() &&
      ReadSettingsText(folder, file.filename().string(), text, nullptr, nullptr) != ReadResult::Read)
    text.clear();
  return text;
}

// Holds an advisory lock on "<file>.lock" so that two processes writing
// different keys do not lose each other's change. The lock file is opened in
// the checked folder without following a symbolic link, and must be a
// regular file of ours.
class FileLock {
 public:
  enum class Wait { UpToLimit, NotAtAll };

  FileLock(const PrivateFolder& folder, const std::string& lockName, Wait wait, std::string* why) {
    int fd = ::openat(folder.fd(), lockName.c_str(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (why)
        *why = lockName + (errno == ELOOP ? " is a symbolic link; the lock is not taken through it"
                                          : std::string(" cannot be opened: ") + std::strerror(errno));
      return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      if (why) *why = lockName + " is not a regular file of this user's";
      ::close(fd);
      return;
    }
    if (wait == Wait::UpToLimit && LockRecentlyStuck()) wait = Wait::NotAtAll;
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        if (why) *why = lockName + " cannot be locked: " + std::strerror(errno);
        ::close(fd);
        return;
      }
      if (wait == Wait::NotAtAll) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        gLockLastStuck = std::chrono::steady_clock::now().time_since_epoch().count();
        break;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    if (why)
      *why = "the settings file is busy: another Pagora process has held " + lockName + " for over " +
             std::to_string(kLockWait.count()) + " seconds";
    ::close(fd);
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Temporary files are "<file>.XXXXXX" with six letters and digits, at least
// one of them a digit or a capital: a name such as "pagora.ini.backup" that a
// user might give a copy never matches.
constexpr std::string_view kTempAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool IsTemporaryName(std::string_view name, std::string_view file) {
  if (name.size() != file.size() + 7 || name.substr(0, file.size()) != file || name[file.size()] != '.')
    return false;
  bool marked = false;
  for (char c : name.substr(file.size() + 1)) {
    if (kTempAlphabet.find(c) == std::string_view::npos) return false;
    marked = marked || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  return marked;
}

std::string NewTemporaryName(const std::string& file) {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, kTempAlphabet.size() - 1);
  for (;;) {
    std::string name = file + ".";
    for (int i = 0; i < 6; ++i) name += kTempAlphabet[pick(random)];
    if (IsTemporaryName(name, file)) return name;
  }
}

// Writes DATA to a new file in the folder and renames it over NAME, so a
// reader sees either the old file or the new one, never a part.
bool ReplaceFileAtomically(const PrivateFolder& folder, const std::string& name, const std::string& data,
                           mode_t mode, std::string* why) {
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = NewTemporaryName(name);
    fd = ::openat(folder.fd(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (why) *why = std::string("cannot create a temporary file: ") + std::strerror(errno);
    return false;
  }
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
  int savedErrno = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::renameat(folder.fd(), tmp.c_str(), folder.fd(), name.c_str()) == 0) return true;
  if (ok) savedErrno = errno;
  ::unlinkat(folder.fd(), tmp.c_str(), 0);
  if (why) *why = std::string("cannot write the new file: ") + std::strerror(savedErrno);
  return false;
}

bool OlderThan(const timespec& t, const timespec& start) {
  return t.tv_sec < start.tv_sec || (t.tv_sec == start.tv_sec && t.tv_nsec < start.tv_nsec);
}

// Deletes the temporary files of writers that died before renaming them (a
// killed process): regular files of ours, named like ours, older than this
// process, in the settings folder only. Runs only while no writer holds the
// lock, so no live write loses its file; a busy lock leaves the sweep for
// another start.
void SweepStaleTemporaries(const std::filesystem::path& file) {
  PrivateFolder folder = OpenSettingsFolder(file, FolderCreation::OnlyExisting, nullptr);
  if (!folder.isOpen()) return;
  const std::string name = file.filename().string();
  FileLock lock(folder, name + ".lock", FileLock::Wait::NotAtAll, nullptr);
  if (!lock.held()) return;
  int listFd = ::dup(folder.fd());
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  const timespec start = ProcessStartTime();
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, name)) continue;
    struct stat st {};
    if (::fstatat(folder.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && OlderThan(st.st_mtim, start))
      stale.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& n : stale) ::unlinkat(folder.fd(), n.c_str(), 0);
}

void ReadInto(SettingsRecord& record, const std::string& text, const SettingKey& key,
              int defaultValue) {
  int value = defaultValue;
  if (auto raw = IniLookup(text, kSection, key.name))
    if (auto parsed = ParseIniInteger(*raw)) value = *parsed;
  (record.*key.field).store(value);
}

}  // namespace

std::span<const SettingKey> SettingKeys() { return kKeys; }

const SettingKey* FindSettingKey(std::string_view name) {
  for (const SettingKey& k : kKeys) {
    std::string_view n = k.name;
    if (n.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(n[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return &k;
  }
  return nullptr;
}

SettingsRecord& Settings() {
  static SettingsRecord record;
  return record;
}

std::filesystem::path SettingsFilePath() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::filesystem::path(home) / ".config";
  } else if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir && *user->pw_dir == '/') {
    // The user database's home folder, as a login would set HOME. Never a
    // shared temporary folder: another user could plant the file there.
    base = std::filesystem::path(user->pw_dir) / ".config";
  } else {
    return {};
  }
  return base / "pagora" / "pagora.ini";
}

int ReadSetting(const std::filesystem::path& file, std::string_view key, int defaultValue) {
  auto raw = IniLookup(SettingsTextOrEmpty(file), kSection, key);
  if (!raw) return defaultValue;
  return ParseIniInteger(*raw).value_or(defaultValue);
}

std::string SettingsFileProblem(const std::filesystem::path& file) {
  std::string why;
  PrivateFolder folder = OpenSettingsFolder(file, FolderCreation::OnlyExisting, &why);
  if (!folder.isOpen()) return why;
  std::string text;
  if (ReadSettingsText(folder, file.filename().string(), text, nullptr, &why) == ReadResult::Refused)
    return why;
  return "";
}

int ReadSetting(std::string_view key, int defaultValue) {
  return ReadSetting(SettingsFilePath(), key, defaultValue);
}

bool WriteSetting(const std::filesystem::path& file, std::string_view key, int value,
                  std::string* why) {
  std::string reason;
  auto fail = [&] {
    if (why) *why = reason;
    return false;
  };
  PrivateFolder folder = OpenSettingsFolder(file, FolderCreation::Create, &reason);
  if (!folder.isOpen()) return fail();
  const std::string name = file.filename().string();
  FileLock lock(folder, name + ".lock", FileLock::Wait::UpToLimit, &reason);
  if (!lock.held()) return fail();
  std::string text;
  mode_t mode = 0600;
  switch (ReadSettingsText(folder, name, text, &mode, &reason)) {
    case ReadResult::Refused:
      return fail();
    case ReadResult::Read:
      // The user took the write right away: the file keeps what it holds.
      if ((mode & S_IWUSR) == 0) {
        reason = name + " is read-only; its contents are kept";
        return fail();
      }
      break;
    case ReadResult::Missing:
      break;
  }
  std::string updated = IniWithValue(text, kSection, key, std::to_string(value));
  if (updated.size() > kMaxFileBytes) {
    reason = name + " would grow beyond 1 MiB";
    return fail();
  }
  if (!ReplaceFileAtomically(folder, name, updated, mode, &reason)) return fail();
  return true;
}

bool WriteSetting(std::string_view key, int value) {
  return WriteSetting(SettingsFilePath(), key, value);
}

void LoadSettingsFirstRead(SettingsRecord& r, const std::filesystem::path& file) {
  SweepStaleTemporaries(file);
  // A missing or refused file reads as empty: every key takes its default.
  const std::string text = SettingsTextOrEmpty(file);
  for (const SettingKey& k : kKeys)
    if (k.pass == ReadPass::First) ReadInto(r, text, k, k.defaultValue);

  bool camera = r.ImageSource.load() == 1;
  r.workingImageSource = camera ? 1 : 0;
  r.scannerChecked = camera ? 0 : 1;
  if (r.Language.load() == 0) r.Language = 1;
}

void ApplyCaptureDelayRule(SettingsRecord& r, const std::filesystem::path& file) {
  int delay = ReadSetting(file, "GammaMenu", 0);
  r.GammaMenu = delay;
  if (delay == 0 && ModeOf(r) == Mode::Accessible) delay = 10;
  r.captureDelay = delay;
  r.savedCaptureDelay = delay;
}

void LoadSettingsSecondRead(SettingsRecord& r, const std::filesystem::path& file) {
  const std::string text = SettingsTextOrEmpty(file);
  for (std::string_view name : kSecondReadOrder) {
    const SettingKey* k = FindSettingKey(name);
    ReadInto(r, text, *k, k->defaultValue);
  }
  // The capture type defaults follow the mode: colour in accessible mode.
  bool accessible = ModeOf(r) == Mode::Accessible;
  ReadInto(r, text, *FindSettingKey("CTYPE"), accessible ? 1 : 0);
  ReadInto(r, text, *FindSettingKey("BWTYPE"), accessible ? 0 : 1);
  ReadInto(r, text, *FindSettingKey("DBUG"), 0);
  ReadInto(r, text, *FindSettingKey("RATE"), FindSettingKey("RATE")->defaultValue);
  for (std::string_view name : {"Gamma", "DoDeskew", "DoSharpen"})
    ReadInto(r, text, *FindSettingKey(name), FindSettingKey(name)->defaultValue);

  int delay = r.GammaMenu.load();
  if (delay == 0 && accessible) delay = 10;
  r.captureDelay = delay;
  r.savedCaptureDelay = delay;

  bool turbo = r.TURBO.load() == 1;
  r.workingNWarp = turbo ? 0 : r.NWarp.load();
  r.workingExtractWebcam = turbo ? 0 : r.EXTRACT_WEBCAM.load();

  r.smallPrintFlag = r.DoResEnhance.load();
  r.brightnessFlag = r.Gamma.load() == 1 ? 1 : 0;
  r.deskewFlag = r.DoDeskew.load() == 1 ? 1 : 0;
  r.thresholdFlag = r.DoThresh.load() == 1 ? 1 : 0;
  r.sharpenFlag = r.DoSharpen.load() == 1 ? 1 : 0;
}

void LoadSettings(SettingsRecord& record, const std::filesystem::path& file) {
  LoadSettingsFirstRead(record, file);
  LoadSettingsSecondRead(record, file);
}

int RecordValue(const SettingsRecord& record, const SettingKey& key) {
  return (record.*key.field).load();
}

}  // namespace pagora
