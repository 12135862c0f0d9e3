// The main window's side of the pipeline's shell, on the GUI thread (the
// QtPipelineShell in front of it brings each call there): the status bar,
// message boxes and page windows of the frame, its voice, the text window,
// the progress ticker and the tick of the sound cues, and the program's
// settings record, which only the shell writes.
#pragma once

#include <functional>

#include "app/PageWindows.h"
#include "pipeline/PipelineShell.h"

namespace pagora {

class CMainFrame;
class SpeechWiring;
namespace speech {
class ProgressTicker;
}

class MainWindowShell : public PipelineShell {
 public:
  // FRAME, SPEECH (null: no voice) and TICKER must outlive the shell.
  // EXITING tells whether the program is ending (any thread).
  MainWindowShell(CMainFrame& frame, SpeechWiring* speech, speech::ProgressTicker& ticker,
                  std::function<bool()> exiting);

  // Any thread.
  PageSettings pageSettings() override;
  void setWorkingImageSource(int value) override;
  void setWorkingDcOcr(int value) override;
  bool readingActive() override;
  bool exiting() override;

  // GUI thread.
  void setStatusText(const std::string& utf8) override;
  void showReady() override;
  void showProgress(int percent) override;
  void startTicker() override;
  void playTick() override;
  void messageBox(const std::string& utf8) override;
  void announce(const std::string& utf8) override;
  void startReading(const std::string& latin1) override;
  bool readsGrowingPages() override;
  void startGrowingReading() override;
  void pageTextGrew() override;
  void pageTextComplete() override;
  void showPage(kit::ImgHandle page, const std::string& caption, bool replaceLast) override;
  void showText(const std::string& latin1) override;
  void cameraPreview(bool show) override;
  void activateMainWindow() override;

 private:
  CMainFrame& frame_;
  SpeechWiring* speech_;
  speech::ProgressTicker& ticker_;
  std::function<bool()> exiting_;
  PageWindows pages_;
};

}  // namespace pagora
