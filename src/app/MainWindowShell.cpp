#include "app/MainWindowShell.h"

#include "app/CMainFrame.h"
#include "app/SpeechWiring.h"
#include "app/TextWindowBinding.h"
#include "base/Settings.h"
#include "speech/ProgressTicker.h"
#include "speech/SoundCues.h"
#include "speech/SpeechEngine.h"

namespace pagora {

MainWindowShell::MainWindowShell(CMainFrame& frame, SpeechWiring* speech, speech::ProgressTicker& ticker,
                                 std::function<bool()> exiting)
    : frame_(frame), speech_(speech), ticker_(ticker), exiting_(std::move(exiting)), pages_(frame) {}

PageSettings MainWindowShell::pageSettings() { return ReadPageSettings(Settings()); }

// Working values only: the file keeps the option as the user set it.
void MainWindowShell::setWorkingImageSource(int value) { Settings().workingImageSource.store(value); }
void MainWindowShell::setWorkingDcOcr(int value) { Settings().DCOCR.store(value); }

bool MainWindowShell::readingActive() {
  if (speech_ == nullptr) return false;
  const speech::SpeechEngine& engine = speech_->engine();
  return engine.SpeakingFlag() == 1 || engine.PausedFlag() == 1;
}

bool MainWindowShell::exiting() { return exiting_ && exiting_(); }

void MainWindowShell::setStatusText(const std::string& utf8) {
  frame_.setStatusText(QString::fromStdString(utf8));
}

void MainWindowShell::showReady() {
  if (!exiting()) frame_.setStatusText("Ready");
}

void MainWindowShell::showProgress(int percent) { frame_.showProgress(percent); }

void MainWindowShell::startTicker() {
  // The recognition run cleared the work-done flag when it began and sets it
  // when it ends; the ticker stops at the tick after that, even when the run
  // ended before this queued start.
  ticker_.Start(speech::kRecognitionTickTimer, false);
}

void MainWindowShell::playTick() {
  if (speech_ != nullptr) speech_->cues().PlayFile("tick.wav");
}

void MainWindowShell::messageBox(const std::string& utf8) { frame_.messageBox(QString::fromStdString(utf8)); }

void MainWindowShell::announce(const std::string& utf8) { frame_.Say(utf8); }

void MainWindowShell::startReading(const std::string& latin1) {
  if (speech_ != nullptr) speech_->engine().StartReading(latin1);
}

void MainWindowShell::showPage(kit::ImgHandle page, const std::string& caption, bool replaceLast) {
  pages_.Show(std::move(page), caption, replaceLast);
}

void MainWindowShell::showText(const std::string& latin1) { ShowRecognisedText(latin1); }

// The program has no camera preview dialog of its own yet: the camera room
// that opens one hides and shows it here.
// The growing page's reading is the speech engine's; these run on the
// recognition thread (the engine takes them on its own command thread).
bool MainWindowShell::readsGrowingPages() { return speech_ != nullptr; }
void MainWindowShell::startGrowingReading() {
  if (speech_ != nullptr) speech_->engine().StartReadingGrowingPage();
  // The voice takes over from the ticker (a timer of the GUI thread).
  QMetaObject::invokeMethod(&frame_, [this] { ticker_.Stop(); }, Qt::QueuedConnection);
}
void MainWindowShell::pageTextGrew() {
  if (speech_ != nullptr) speech_->engine().PageTextGrew();
}
void MainWindowShell::pageTextComplete() {
  if (speech_ != nullptr) speech_->engine().PageTextComplete();
}

void MainWindowShell::cameraPreview(bool show) {
  if (frame_.services.showCameraPreviewWindow) frame_.services.showCameraPreviewWindow(show);
}

void MainWindowShell::activateMainWindow() {
  if (frame_.isMinimized()) frame_.showNormal();
  frame_.raise();
  frame_.activateWindow();
}

}  // namespace pagora
