// The save-to-player command and the text window's MP3 request: the page as
// a numbered MP3 file (spoken and encoded on a thread of its own) or as a
// numbered text file on the player found by FindPlayerDrive.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "player/PlayerDrive.h"
#include "speech/Mp3ExportJob.h"
#include "speech/Voices.h"

namespace pagora::player {

// What the output asks of the program around it. Both may be called from
// the export's thread.
struct PlayerShell {
  // Says PROMPT (UTF-8) and keeps the next prompt back QUIETAFTERMS.
  std::function<void(const std::string& prompt, int quietAfterMs)> say;
  // A message box (the missing or unstartable encoder).
  std::function<void(const std::string& text)> message;
  // Unmounts and powers off the player after a save in accessible mode;
  // false when it cannot (the data is synced anyway). Unset: nothing is done.
  std::function<bool(const DriveCandidate&)> powerOff;
  // An MP3 export has ended (any way); on the export's thread.
  std::function<void(const speech::Mp3ExportResult&)> exportEnded;
};

// The settings one save works with, read when the command runs.
struct SaveSettings {
  bool graphical = false;  // TextWindow = 1
  bool mp3Mode = true;     // TORMP3 = 1
  int language = 1;
  speech::VoiceParams voice;
  std::filesystem::path workFolder;
  std::string encoderSetting;
  std::string pathList;
  // The pauses of the export (tests make them 0).
  int savingWaitMs = 3000, encodingWaitMs = 4000, finishedWaitMs = 3000;
  int notPluggedInWaitMs = 3000;
};

enum class SaveStart {
  Ignored,       // graphical mode: the command does nothing at all
  NotPluggedIn,  // no player: said so
  Busy,          // an export is still running: nothing started
  Started,       // the MP3 export runs on its own thread
  TextStarted,   // text mode: the file is written on a thread of its own (a failure is said)
};

class PlayerOutput {
 public:
  explicit PlayerOutput(PlayerShell shell);
  ~PlayerOutput();  // cancels a running export and waits for it

  // The result of a scan: a found player replaces the one known; a scan
  // that finds none keeps it (it is checked again at the next save).
  void SetPlayer(const std::optional<DriveCandidate>& found);
  std::optional<DriveCandidate> Player() const;

  // The save-to-player command (accessible mode only).
  SaveStart SaveToPlayer(const std::string& latin1, const SaveSettings& settings);
  // The text window's MP3 request: the MP3 branch in any mode, with the
  // progress spoken.
  SaveStart ExportTextWindow(const std::string& latin1, const SaveSettings& settings);

  // The result of the last MP3 export (tests).
  speech::Mp3ExportResult LastResult() const;
  bool Busy() const { return job_.Running() || textRunning_.load(); }
  // Waits for a running save to end (tests, shut-down).
  void Wait();

 private:
  // The player when its folder is still there.
  std::optional<DriveCandidate> PresentPlayer() const;
  SaveStart StartMp3(const std::string& latin1, const SaveSettings& settings, bool speakProgress,
                     const DriveCandidate& player);
  SaveStart WriteText(const std::string& latin1, const SaveSettings& settings,
                      const DriveCandidate& player);
  void AfterSave(const SaveSettings& settings, const DriveCandidate& player);

  PlayerShell shell_;
  mutable std::mutex mutex_;
  std::optional<DriveCandidate> player_;
  speech::Mp3ExportResult last_;
  speech::Mp3ExportJob job_;
  // Text mode writes, syncs and powers off off the caller's thread too.
  std::mutex textMutex_;
  std::thread textThread_;
  std::atomic<bool> textRunning_{false};
};

}  // namespace pagora::player
