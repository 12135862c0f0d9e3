#include "cli/CameraRoad.h"

#include <cstdio>
#include <mutex>

#include "base/Log.h"
#include "base/Settings.h"
#include "pipeline/PipelineShell.h"
#include "pipeline/ReadingPipeline.h"

namespace pagora {
namespace {

// The pipeline's effects without a window: the reading is kept, prompts and
// messages go to standard error. The page's settings come from a record of
// the command's own (pagora.ini as the program would read it), never from the
// program's settings.
class StillShell : public PipelineShell {
 public:
  StillShell(const char* command, int language) : command_(command) {
    LoadSettings(settings_, SettingsFilePath());
    if (language != 0) settings_.Language = language;
    settings_.TextWindow = 0;  // F1's road: accessible mode
  }
  PageSettings pageSettings() override { return ReadPageSettings(settings_); }
  void setWorkingImageSource(int value) override { settings_.workingImageSource = value; }
  void setWorkingDcOcr(int value) override { settings_.DCOCR = value; }
  bool readsGrowingPages() override { return false; }  // read at its end
  void startGrowingReading() override {}
  void pageTextGrew() override {}
  void pageTextComplete() override {}
  void setStatusText(const std::string&) override {}
  void showReady() override {}
  void showProgress(int) override {}
  void startTicker() override {}
  void playTick() override {}
  void messageBox(const std::string& utf8) override { std::fprintf(stderr, "%s: %s\n", command_, utf8.c_str()); }
  void announce(const std::string& utf8) override { std::fprintf(stderr, "%s: %s\n", command_, utf8.c_str()); }
  void startReading(const std::string& latin1) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = latin1;
  }
  bool readingActive() override { return false; }
  void showPage(kit::ImgHandle, const std::string&, bool) override {}
  void showText(const std::string& latin1) override { startReading(latin1); }
  void cameraPreview(bool) override {}
  void activateMainWindow() override {}
  bool exiting() override { return false; }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  const char* command_;
  SettingsRecord settings_;
  std::mutex mutex_;
  std::string text_;
};

}  // namespace

std::string ReadCameraStill(kit::ImgHandle still, int language, const char* command) {
  SetLogRule("pagora.recognition.warning=false");
  StillShell shell(command, language);
  ReadingPipeline pipeline(shell);
  SetCapturedImage(std::move(still));
  CaptureSource().store(1);
  pipeline.OnPageReady({});
  pipeline.WaitIdle();
  return shell.text();
}

}  // namespace pagora
