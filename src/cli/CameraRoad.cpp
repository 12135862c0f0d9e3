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
// messages go to standard error.
class StillShell : public PipelineShell {
 public:
  explicit StillShell(const char* command) : command_(command) {}
  void setStatusText(const std::string&) override {}
  void messageBox(const std::string& utf8) override { std::fprintf(stderr, "%s: %s\n", command_, utf8.c_str()); }
  void announce(const std::string& utf8) override { std::fprintf(stderr, "%s: %s\n", command_, utf8.c_str()); }
  void startReading(const std::string& latin1) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = latin1;
  }
  bool readingActive() override { return false; }
  void showPage(kit::ImgHandle, const std::string&, bool) override {}
  void showText(const std::string& latin1) override { startReading(latin1); }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  const char* command_;
  std::mutex mutex_;
  std::string text_;
};

}  // namespace

std::string ReadCameraStill(kit::ImgHandle still, int language, const char* command) {
  LoadSettings(Settings(), SettingsFilePath());
  if (language != 0) Settings().Language = language;
  Settings().TextWindow = 0;
  SetLogRule("pagora.recognition.warning=false");
  StillShell shell(command);
  ReadingPipeline pipeline(shell);
  SetCapturedImage(std::move(still));
  CaptureSource().store(1);
  pipeline.OnPageReady({});
  pipeline.WaitIdle();
  return shell.text();
}

}  // namespace pagora
