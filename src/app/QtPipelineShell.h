// The pipeline's shell for the main window: every visible effect a page job
// asks for is queued to the GUI thread in the order asked, so the worker
// never waits for the window and the window never waits for a page. Page
// windows open through the image documents of the host.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <string>

#include "acquire/DocumentHost.h"
#include "pipeline/PipelineShell.h"

namespace pagora {

class CImdemoDoc;

// What the shell forwards to other rooms. Members may be empty (the effect
// is then dropped). All but readingActive are called on the GUI thread;
// readingActive on any thread.
struct PipelineShellHooks {
  std::function<void(const std::string& utf8)> announce;
  std::function<void(const std::string& latin1)> startReading;
  std::function<bool()> readingActive;
  // The reading of a growing page; called on the recognition thread.
  std::function<void()> startGrowingReading;
  std::function<void()> pageTextGrew;
  std::function<void()> pageTextComplete;
  std::function<void(const std::string& latin1)> showText;
  std::function<void()> startTicker;
  std::function<void()> stopTicker;
  std::function<void()> playTick;
  std::function<void(bool show)> cameraPreview;
  std::function<void()> activateMainWindow;
  std::function<bool()> exiting;
};

class QtPipelineShell : public PipelineShell {
 public:
  // Create on the GUI thread. HOST must outlive the shell.
  QtPipelineShell(DocumentHost& host, PipelineShellHooks hooks);
  ~QtPipelineShell() override;

  void setStatusText(const std::string& utf8) override;
  void showReady() override;
  void showProgress(int percent) override;
  void messageBox(const std::string& utf8) override;
  void announce(const std::string& utf8) override;
  void startReading(const std::string& latin1) override;
  bool readingActive() override;
  bool readsGrowingPages() override { return static_cast<bool>(hooks_.startGrowingReading); }
  void startGrowingReading() override { Call(hooks_.startGrowingReading); }
  void pageTextGrew() override { Call(hooks_.pageTextGrew); }
  void pageTextComplete() override { Call(hooks_.pageTextComplete); }
  void showPage(kit::ImgHandle page, const std::string& caption, bool replaceLast) override;
  void showText(const std::string& latin1) override;
  void startTicker() override;
  void stopTicker() override;
  void playTick() override;
  void cameraPreview(bool show) override;
  void activateMainWindow() override;
  bool exiting() override;

  // The page window opened last in accessible mode (GUI thread).
  CImdemoDoc* lastAccessiblePage() const;

 private:
  void OnGui(std::function<void()> work);
  static void Call(const std::function<void()>& f) {
    if (f) f();
  }

  DocumentHost& host_;
  PipelineShellHooks hooks_;
  QObject context_;  // lives on the GUI thread; queued calls run in its name
  QPointer<QObject> lastAccessible_;
  std::atomic<int> lastPercent_{-1};
};

}  // namespace pagora
