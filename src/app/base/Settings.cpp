/*
 * Moves integer options between an INI text and the atomic fields of the settings record. One key
 * table ties each name to its default, its read pass and its field, so loading and lookup share
 * the same loop and pointer-to-member code. The first read must come before the second, because
 * the second picks defaults by the TextWindow value the first one stored. Writing goes the other
 * way for one key at a time: lock, read the whole text, change it and swap in a new file. Writing
 * does not touch the record.
 */
#include "app/base/Settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/base/IniText.h"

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

// OUT is left as it was when the file cannot be opened, so callers that start with an empty string
// can treat that as no settings. An empty file counts as a successful read.
bool ReadFile(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = std::move(ss).str();
  return !in.bad();
}

// Holds an advisory lock on "<file>.lock" so that two processes writing
// different keys do not lose each other's change. Without a writable folder
// there is no lock, and the write that follows fails anyway.
class FileLock {
 public:
  // The lock file is opened without truncation and is left in place afterwards; deleting it could
  // let two processes lock different files under the same name. If the open fails, fd_ stays -1
  // and the destructor does nothing.
  explicit FileLock(const std::filesystem::path& file) {
    std::string lockPath = file.string() + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // This waits while another process holds the lock. A signal can interrupt the wait, so EINTR
      // tries again.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  // Closing the descriptor releases the flock, so the lock lasts exactly as long as the object's
  // scope.
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice and drop the lock early.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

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
    // write may accept less than it was given: with 100 bytes and 60 taken, the next turn sends 40
    // from offset 60.
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes DATA to a new file in FILE's folder and renames it over FILE, so a
// reader sees either the old file or the new one, never a part.
bool ReplaceFileAtomically(const std::filesystem::path& file, const std::string& data) {
  // The temporary file must sit in the same folder, because rename is atomic only within one file
  // system.
  std::string tmpl = (file.parent_path() / (file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct stat old {};
  // mkostemp creates the file with private permissions, so the old file's mode is copied to keep
  // it across the swap. A first write gets 0600.
  mode_t mode = (::stat(file.c_str(), &old) == 0) ? (old.st_mode & 07777) : 0600;
  // The data is flushed to disk before the rename; otherwise a crash could leave the final name
  // pointing at incomplete contents.
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
  // close stands first so that it runs even after an earlier failure, and its own error also stops
  // the rename.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(tmpl.c_str(), file.c_str()) == 0) return true;
  ::unlink(tmpl.c_str());
  return false;
}

// Stores a value in every case: a missing key or unparsable text puts the default into the field,
// so a reload also overwrites what the record held before.
void ReadInto(SettingsRecord& record, const std::string& text, const SettingKey& key,
              int defaultValue) {
  int value = defaultValue;
  if (auto raw = IniLookup(text, kSection, key.name))
    if (auto parsed = ParseIniInteger(*raw)) value = *parsed;
  (record.*key.field).store(value);
}

}  // namespace

std::span<const SettingKey> SettingKeys() { return kKeys; }

// Returns null for an unknown name. Comparing lengths first keeps the index valid in both strings,
// and the unsigned char casts are needed because tolower is undefined for negative values.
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
  // A relative or empty XDG_CONFIG_HOME is ignored and HOME is tried next. With
  // XDG_CONFIG_HOME=cfg and HOME=/home/u the result is /home/u/.config/pagora/pagora.ini.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / "pagora" / "pagora.ini";
}

int ReadSetting(const std::filesystem::path& file, std::string_view key, int defaultValue) {
  std::string text;
  if (!ReadFile(file, text)) return defaultValue;
  auto raw = IniLookup(text, kSection, key);
  if (!raw) return defaultValue;
  return ParseIniInteger(*raw).value_or(defaultValue);
}

int ReadSetting(std::string_view key, int defaultValue) {
  return ReadSetting(SettingsFilePath(), key, defaultValue);
}

// The folder is created first because the lock file lives in it. The lock is then held until
// return, covering both the read and the replacement; locking just the write would let another
// process's change be lost in between.
bool WriteSetting(const std::filesystem::path& file, std::string_view key, int value) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  FileLock lock(file);
  std::string text;
  // A file that exists but cannot be read stops the write, since going on from an empty text would
  // discard all its other keys. A missing file starts from empty text.
  if (std::filesystem::exists(file, ec) && !ReadFile(file, text)) return false;
  return ReplaceFileAtomically(file, IniWithValue(text, kSection, key, std::to_string(value)));
}

bool WriteSetting(std::string_view key, int value) {
  return WriteSetting(SettingsFilePath(), key, value);
}

void LoadSettingsFirstRead(SettingsRecord& r, const std::filesystem::path& file) {
  std::string text;
  ReadFile(file, text);  // a missing file reads as empty: every key takes its default
  for (const SettingKey& k : kKeys)
    if (k.pass == ReadPass::First) ReadInto(r, text, k, k.defaultValue);

  // Any ImageSource other than 1 counts as scanner: a stored 2 gives workingImageSource 0 and
  // scannerChecked 1, while ImageSource itself stays 2.
  bool camera = r.ImageSource.load() == 1;
  r.workingImageSource = camera ? 1 : 0;
  r.scannerChecked = camera ? 0 : 1;
  // The table default is 0, so a missing key also ends up as 1 here. The file is not changed.
  if (r.Language.load() == 0) r.Language = 1;
}

// TextWindow must already hold the new mode. GammaMenu keeps the stored number while the two
// delays get the adjusted one: stored 0 with TextWindow 0 gives GammaMenu 0 and delays of 10, and
// stored 5 gives 5 everywhere.
void ApplyCaptureDelayRule(SettingsRecord& r, const std::filesystem::path& file) {
  int delay = ReadSetting(file, "GammaMenu", 0);
  r.GammaMenu = delay;
  if (delay == 0 && r.TextWindow.load() == 0) delay = 10;
  r.captureDelay = delay;
  r.savedCaptureDelay = delay;
}

void LoadSettingsSecondRead(SettingsRecord& r, const std::filesystem::path& file) {
  std::string text;
  ReadFile(file, text);
  // Each name here must exist in kKeys, because the pointer from FindSettingKey is used without a
  // null test.
  for (std::string_view name : kSecondReadOrder) {
    const SettingKey* k = FindSettingKey(name);
    ReadInto(r, text, *k, k->defaultValue);
  }
  // The capture type defaults follow the mode: colour in accessible mode.
  bool accessible = r.TextWindow.load() == 0;
  // These defaults replace the ones in the table, and a value in the file still wins. With neither
  // key stored, accessible mode gets CTYPE 1 and BWTYPE 0, graphical mode 0 and 1.
  ReadInto(r, text, *FindSettingKey("CTYPE"), accessible ? 1 : 0);
  ReadInto(r, text, *FindSettingKey("BWTYPE"), accessible ? 0 : 1);
  ReadInto(r, text, *FindSettingKey("DBUG"), 0);
  ReadInto(r, text, *FindSettingKey("RATE"), FindSettingKey("RATE")->defaultValue);
  for (std::string_view name : {"Gamma", "DoDeskew", "DoSharpen"})
    ReadInto(r, text, *FindSettingKey(name), FindSettingKey(name)->defaultValue);

  // Same rule as ApplyCaptureDelayRule, but working from the value just loaded instead of reading
  // the file again; keep the two in step.
  int delay = r.GammaMenu.load();
  if (delay == 0 && accessible) delay = 10;
  r.captureDelay = delay;
  r.savedCaptureDelay = delay;

  // The stored options survive turbo: with TURBO 1 and NWarp 1, NWarp stays 1 and workingNWarp
  // becomes 0.
  bool turbo = r.TURBO.load() == 1;
  r.workingNWarp = turbo ? 0 : r.NWarp.load();
  r.workingExtractWebcam = turbo ? 0 : r.EXTRACT_WEBCAM.load();

  // This copy keeps the number as it is, while the four flags below accept exactly 1: a stored 2
  // stays 2 here but gives 0 there.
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

// For DialogOnly and Never keys this is whatever the record holds, since neither start-up read
// loads them.
int RecordValue(const SettingsRecord& record, const SettingKey& key) {
  return (record.*key.field).load();
}

}  // namespace pagora
