/*
 * Saves recognised text to the player found earlier, as MP3 through the export job or as a
 * numbered text file on a thread of its own. Both save methods refuse while a save is running,
 * then check that the player is still present, and StartMp3 or WriteText does the work in the
 * background. A successful save ends in AfterSave. Of the shared state, mutex_ guards the
 * remembered player and the last result, and textMutex_ guards the text thread's handle.
 */
#include "player/PlayerOutput.h"

#include <sys/stat.h>

#include "base/Catalogue.h"
#include "speech/Mp3Export.h"

namespace pagora::player {
namespace fs = std::filesystem;
using namespace speech;

PlayerOutput::PlayerOutput(PlayerShell shell) : shell_(std::move(shell)) {}

PlayerOutput::~PlayerOutput() {
  // Both kinds of background work use this object's members, so they must end before the members
  // go. The export is told to cancel; a text file being written is waited for.
  job_.Cancel();
  Wait();
}

void PlayerOutput::Wait() {
  job_.Wait();
  // Holding the lock while joining keeps WriteText from replacing the thread handle meanwhile. The
  // thread's own code does not take this mutex, so it can finish.
  std::lock_guard<std::mutex> lock(textMutex_);
  if (textThread_.joinable()) textThread_.join();
}

void PlayerOutput::SetPlayer(const std::optional<DriveCandidate>& found) {
  // A search that found nothing leaves the earlier player remembered; PresentPlayer decides at
  // each save whether it is still there.
  if (!found) return;
  std::lock_guard<std::mutex> lock(mutex_);
  player_ = found;
}

std::optional<DriveCandidate> PlayerOutput::Player() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return player_;
}

std::optional<DriveCandidate> PlayerOutput::PresentPlayer() const {
  // Works on a copy, so mutex_ is not held during the file system checks, which can be slow on a
  // removable drive.
  std::optional<DriveCandidate> p = Player();
  if (!p) return std::nullopt;
  std::error_code ec;
  if (!fs::is_directory(p->mountPoint, ec)) return std::nullopt;
  // A pulled drive may leave its empty mount folder behind.
  struct stat st {};
  if (p->device.rfind("/dev/", 0) == 0 && ::stat(p->device.c_str(), &st) != 0) return std::nullopt;
  return p;
}

speech::Mp3ExportResult PlayerOutput::LastResult() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

SaveStart PlayerOutput::SaveToPlayer(const std::string& latin1, const SaveSettings& settings) {
  // Tested before Busy, so in graphical mode the result is Ignored even during a save, and nothing
  // is spoken.
  if (settings.graphical) return SaveStart::Ignored;
  if (Busy()) return SaveStart::Busy;
  const std::optional<DriveCandidate> player = PresentPlayer();
  if (!player) {
    if (shell_.say)
      shell_.say(LocalText(Message::PlayerNotPluggedIn, settings.language), settings.notPluggedInWaitMs);
    return SaveStart::NotPluggedIn;
  }
  if (settings.mp3Mode) return StartMp3(latin1, settings, true, *player);
  return WriteText(latin1, settings, *player);
}

SaveStart PlayerOutput::ExportTextWindow(const std::string& latin1, const SaveSettings& settings) {
  if (Busy()) return SaveStart::Busy;
  const std::optional<DriveCandidate> player = PresentPlayer();
  if (!player) {
    if (shell_.say)
      shell_.say(LocalText(Message::PlayerNotPluggedIn, settings.language), settings.notPluggedInWaitMs);
    return SaveStart::NotPluggedIn;
  }
  // Makes an MP3 whatever settings.mp3Mode says, and unlike SaveToPlayer does not turn graphical
  // mode away.
  return StartMp3(latin1, settings, true, *player);
}

SaveStart PlayerOutput::StartMp3(const std::string& latin1, const SaveSettings& settings,
                                 bool speakProgress, const DriveCandidate& player) {
  Mp3ExportRequest request;
  request.latin1 = latin1;
  request.voice = settings.voice;
  request.language = settings.language;
  request.speakProgress = speakProgress;
  request.workFolder = settings.workFolder;
  request.encoderSetting = settings.encoderSetting;
  request.pathList = settings.pathList;
  request.playerFolder = player.mountPoint;
  request.savingWaitMs = settings.savingWaitMs;
  request.encodingWaitMs = settings.encodingWaitMs;
  request.finishedWaitMs = settings.finishedWaitMs;
  Mp3ExportHooks hooks;
  // The export's thread sleeps its own pauses after each prompt.
  hooks.announce = [this](const std::string& text) {
    if (shell_.say) shell_.say(text, 0);
  };
  hooks.message = shell_.message;
  const bool started = job_.Start(std::move(request), std::move(hooks),
                                  [this, settings, player](const Mp3ExportResult& result) {
                                    {
                                      // The inner block releases the mutex before the hooks run,
                                      // so exportEnded can call LastResult, which takes the same
                                      // mutex, and already finds this result there.
                                      std::lock_guard<std::mutex> lock(mutex_);
                                      last_ = result;
                                    }
                                    if (result.status == Mp3ExportStatus::Done) AfterSave(settings, player);
                                    if (shell_.exportEnded) shell_.exportEnded(result);
                                  });
  // Start can still refuse after the caller's Busy check, for instance when another save began in
  // between.
  return started ? SaveStart::Started : SaveStart::Busy;
}

SaveStart PlayerOutput::WriteText(const std::string& latin1, const SaveSettings& settings,
                                  const DriveCandidate& player) {
  std::lock_guard<std::mutex> lock(textMutex_);
  // Sets the flag and reads its old value in one step, so of two calls only one gets past; the
  // thread clears it as its last act.
  if (textRunning_.exchange(true)) return SaveStart::Busy;
  // The thread before has finished its work but is still joinable, and assigning over a joinable
  // std::thread would end the program.
  if (textThread_.joinable()) textThread_.join();
  // Text, settings and player are copied because the thread outlives this call. The text is cut at
  // its first zero byte; without one, find gives npos and the whole text is kept.
  textThread_ = std::thread([this, text = latin1.substr(0, latin1.find('\0')), settings, player] {
    // The first file of an empty player is written without a word; later
    // ones are confirmed, as the player's users know it.
    const bool first = NextNumberedName(ListFolder(player.mountPoint), NumberedKind::Text) ==
                       std::optional<std::string>("ocrpage000.txt");
    // The test for the first file has to come before this call, since afterwards the folder holds
    // the new file and the next free name is a different one.
    const PlacedFile placed = PlaceNumberedFile(
        player.mountPoint, NumberedKind::Text,
        std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    if (!placed.ok) {
      if (shell_.say) shell_.say(LocalText(Message::PlayerSaveFailed, settings.language), 3000);
    } else {
      if (!first && shell_.say) shell_.say(LocalText(Message::TextSaved, settings.language), 0);
      AfterSave(settings, player);
    }
    textRunning_.store(false);
  });
  return SaveStart::TextStarted;
}

void PlayerOutput::AfterSave(const SaveSettings& settings, const DriveCandidate& player) {
  // The files were synced as they were written; a blind user also hears when
  // pulling the player out is safe.
  if (settings.graphical) return;
  // Called before the announcement, so that the user is not told to unplug a player whose
  // power-off has not even been requested.
  if (shell_.powerOff) shell_.powerOff(player);
  if (shell_.say) shell_.say(LocalText(Message::PlayerMayBeUnplugged, settings.language), 0);
}

}  // namespace pagora::player
