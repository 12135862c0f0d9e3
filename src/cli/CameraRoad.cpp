/*
 * Runs one still through the reading pipeline without a window and returns the last text the
 * pipeline delivered. The still and its source number are set before the page-ready entry is
 * called, and the text is fetched only after WaitIdle.
 */
#include "cli/CameraRoad.h"

#include <cstdio>
#include <mutex>

#include "base/Log.h"
#include "base/Settings.h"
#include "cli/CommandShell.h"
#include "pipeline/ReadingPipeline.h"

namespace pagora {
namespace {

// F1's road without a window: the reading is the page's text.
class StillShell : public CommandShell {
 public:
  using CommandShell::CommandShell;
  void startReading(const std::string& latin1) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = latin1;
  }
  void showText(const std::string& latin1) override { startReading(latin1); }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

}  // namespace

std::string ReadCameraStill(kit::ImgHandle still, int language, const char* command) {
  SetLogRule("pagora.recognition.warning=false");
  SettingsRecord settings;
  LoadSettings(settings, SettingsFilePath());
  if (language != 0) settings.Language = language;
  settings.TextWindow = 0;  // F1's road: accessible mode
  // The shell keeps a reference to settings and the pipeline is built on the shell, so this order
  // of declaration destroys each user before what it uses.
  StillShell shell(command, settings);
  ReadingPipeline pipeline(shell);
  SetCapturedImage(std::move(still));
  CaptureSource().store(1);
  pipeline.OnPageReady({});
  pipeline.WaitIdle();
  return shell.text();
}

}  // namespace pagora
