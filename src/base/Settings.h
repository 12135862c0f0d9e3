// The settings record and the settings file "pagora.ini".
//
// Every persistent option is one integer key in section "Pagora". The file is
// read at start-up (two passes, LoadSettingsFirstRead / LoadSettingsSecondRead)
// into the process-wide record returned by Settings(); after that the program
// works from the record, and whoever changes an option first sets the record,
// then calls WriteSetting for that one key. Nothing is saved at exit.
//
// The record's fields are atomics: they are written on the GUI thread and read
// by the page worker, recognition and speech threads.
#pragma once

#include <atomic>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/Mode.h"

namespace pagora {

struct SettingsRecord {
  // One field per key, named by the key.
  std::atomic<int> Language{1};
  std::atomic<int> TextWindow{1};
  std::atomic<int> AutoOCR{0};
  std::atomic<int> DCOCR{0};
  std::atomic<int> ImageSource{1};
  std::atomic<int> TWUVC{0};
  std::atomic<int> UVCCAM{0};
  std::atomic<int> GammaMenu{0};
  std::atomic<int> Shutdown{0};
  std::atomic<int> SPELL{0};
  std::atomic<int> VOICE{0};
  std::atomic<int> VOL{0};
  std::atomic<int> TORMP3{1};
  std::atomic<int> MOUSE{0};
  std::atomic<int> DBUG{0};
  std::atomic<int> TURBO{0};
  std::atomic<int> NWarp{0};
  std::atomic<int> EXTRACT_WEBCAM{0};
  std::atomic<int> AutoSuper{0};
  std::atomic<int> WCCONTRAST{0};
  std::atomic<int> WEBCAMWOLF{0};
  std::atomic<int> SRBACK{61};
  std::atomic<int> CTYPE{0};
  std::atomic<int> BWTYPE{1};
  std::atomic<int> DoResEnhance{0};
  std::atomic<int> DoThresh{0};
  std::atomic<int> DoSharpen{0};
  std::atomic<int> DoDeskew{0};
  std::atomic<int> Gamma{0};
  std::atomic<int> BackSize{61};
  std::atomic<int> OCR_CONENHANCE{0};
  std::atomic<int> OCRWOLF{0};
  std::atomic<int> OCR_REMOVAL{0};
  std::atomic<int> OCRSTRAIGHT{0};
  std::atomic<int> NW{0};
  std::atomic<int> FlowLayout{1};
  std::atomic<int> SingleCol{0};
  std::atomic<int> OrigLayout{0};
  std::atomic<int> MultiCol{0};
  std::atomic<int> OCR_REMOVAL_S{61};
  std::atomic<int> OCR_CONENHANCE_S{0};
  std::atomic<int> WOLF{0};
  std::atomic<int> REMOVAL{0};
  std::atomic<int> BackgroundSize{0};
  std::atomic<int> CONENHANCE{0};
  std::atomic<int> SharpenSizeBin{0};
  std::atomic<int> RadiusSize{0};
  std::atomic<int> DepthSize{0};
  std::atomic<int> BRSTATE{0};
  std::atomic<int> RATE{175};  // speech rate in words per minute, 80..450
  // The text window's reading view: on, its font size in points (6..96) and
  // its colours (0 system, 1 white on black, 2 yellow on black, 3 black on
  // yellow).
  std::atomic<int> ReadView{0};
  std::atomic<int> ReadViewPoints{24};
  std::atomic<int> ReadViewColours{0};

  // Values derived at load.
  std::atomic<int> workingImageSource{1};  // 1 camera binarization type, 0 scanner type
  std::atomic<int> scannerChecked{0};      // the "Scanner" box of the OCR options dialog
  std::atomic<int> captureDelay{0};        // working capture delay in seconds
  std::atomic<int> savedCaptureDelay{0};
  std::atomic<int> workingNWarp{0};        // NWarp, forced to 0 by TURBO
  std::atomic<int> workingExtractWebcam{0};  // EXTRACT_WEBCAM, forced to 0 by TURBO
  std::atomic<int> smallPrintFlag{0};      // working copy of DoResEnhance
  std::atomic<int> brightnessFlag{0};      // Gamma == 1
  std::atomic<int> deskewFlag{0};          // DoDeskew == 1
  std::atomic<int> thresholdFlag{0};       // DoThresh == 1
  std::atomic<int> sharpenFlag{0};         // DoSharpen == 1
};

// When a key is loaded from the file.
enum class ReadPass { First, Second, DialogOnly, Never };

struct SettingKey {
  const char* name;
  int defaultValue;        // for CTYPE/BWTYPE the graphical-mode default
  ReadPass pass;
  std::atomic<int> SettingsRecord::*field;
};

// Every key in the order of the key table.
std::span<const SettingKey> SettingKeys();
const SettingKey* FindSettingKey(std::string_view name);  // case-insensitive

// The process-wide record.
SettingsRecord& Settings();

// The operating mode RECORD is in (ModeOf its `TextWindow`).
inline Mode ModeOf(const SettingsRecord& record) { return ModeOf(record.TextWindow.load()); }

// $XDG_CONFIG_HOME/pagora/pagora.ini (default ~/.config/pagora/pagora.ini,
// with the user database's home folder when HOME is unset), built anew on
// every call. Empty when there is no home folder at all: the settings then
// live in memory only.
std::filesystem::path SettingsFilePath();

// The file is used only inside a private folder (a real folder of this
// user's, closed to others: see PrivateFolder.h) and only when it is a
// regular file of this user's of at most 1 MiB; a symbolic link, FIFO,
// device or oversized file is never followed or read.

// The key's value in the file, or DEFAULT when the file, the section or the
// key is missing, the file is refused, or the value is not an integer.
int ReadSetting(std::string_view key, int defaultValue);
int ReadSetting(const std::filesystem::path& file, std::string_view key, int defaultValue);

// Why the file cannot be read (its folder or the file itself refused), or ""
// when it can or simply does not exist yet. For callers that can show it.
std::string SettingsFileProblem(const std::filesystem::path& file);

// Writes one key at once: the rest of the file is kept byte for byte, the new
// file replaces the old one atomically, and concurrent writers (other Pagora
// processes) are serialised by a lock file beside it, waited for at most two
// seconds. Returns false when the write failed (the file is then unchanged)
// and puts the reason into *WHY: a busy lock, a refused folder or file, a
// file the user made read-only.
bool WriteSetting(std::string_view key, int value);
bool WriteSetting(const std::filesystem::path& file, std::string_view key, int value,
                  std::string* why = nullptr);

// The two start-up reads, with their derived values. The first also deletes
// temporary files that killed writers left in the settings folder.
void LoadSettingsFirstRead(SettingsRecord& record, const std::filesystem::path& file);
void LoadSettingsSecondRead(SettingsRecord& record, const std::filesystem::path& file);
void LoadSettings(SettingsRecord& record, const std::filesystem::path& file);

// Re-reads GammaMenu into both delays, with a stored 0 giving 10 seconds in
// accessible mode (start-up and every mode switch).
void ApplyCaptureDelayRule(SettingsRecord& record, const std::filesystem::path& file);

// The value a key has in the record (what the program uses after LoadSettings).
int RecordValue(const SettingsRecord& record, const SettingKey& key);

}  // namespace pagora
