// The pipeline's shell across threads: every visible effect a page job asks
// for on its worker (or a recognition run on its thread) is queued to the GUI
// thread in the order asked and done there by the shell that lives on it (the
// main window's, a test's), so the worker never waits for the window and the
// window never waits for a page. What must answer at once (the settings
// snapshot and working values, whether a reading sounds, whether the program
// is ending) is asked of that shell directly: its implementation of those
// members must be safe on any thread.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <string>

#include "pipeline/PipelineShell.h"

namespace pagora {

class QtPipelineShell : public PipelineShell {
 public:
  // Create on the GUI thread. ONGUI must outlive this shell.
  explicit QtPipelineShell(PipelineShell& onGui);
  ~QtPipelineShell() override;

  PageSettings pageSettings() override;
  void setWorkingImageSource(int value) override;
  void setWorkingDcOcr(int value) override;
  void setStatusText(const std::string& utf8) override;
  void showReady() override;
  void showProgress(int percent) override;
  void startTicker() override;
  void playTick() override;
  void messageBox(const std::string& utf8) override;
  void announce(const std::string& utf8) override;
  void startReading(const std::string& latin1) override;
  // Acted on at once, on the recognition thread: the voice must not wait
  // for the window's queue.
  bool readsGrowingPages() override;
  void startGrowingReading() override;
  void pageTextGrew() override;
  void pageTextComplete() override;
  bool readingActive() override;
  void showPage(kit::ImgHandle page, const std::string& caption, bool replaceLast) override;
  void showText(const std::string& latin1) override;
  void cameraPreview(bool show) override;
  void activateMainWindow() override;
  bool exiting() override;

 private:
  void OnGui(std::function<void()> work);

  PipelineShell& gui_;
  QObject context_;  // lives on the GUI thread; queued calls run in its name
  std::atomic<int> lastPercent_{-1};
};

}  // namespace pagora
