// What the reading pipeline asks of the window around it. The page worker
// calls these from its own thread, one after another in the order the page
// flow gives its visible effects; an implementation hands each to the GUI
// thread without waiting for it (queued calls keep the order), so the worker
// never blocks on the window and the window never waits for a page.
#pragma once

#include <string>

#include "acquire/imagingkit/ImagingKit.h"

namespace pagora {

class PipelineShell {
 public:
  virtual ~PipelineShell() = default;
  // The first status-bar pane, UTF-8 ("Ready", "Page 2 of 3"; empty clears).
  virtual void setStatusText(const std::string& utf8) = 0;
  // "Ready" in the status bar, unless the program is ending.
  virtual void showReady() {
    if (!exiting()) setStatusText("Ready");
  }
  // The progress display of the current processing stage at PERCENT.
  virtual void showProgress(int percent) { (void)percent; }
  // A message box owned by the main window (graphical mode's failures).
  virtual void messageBox(const std::string& utf8) = 0;
  // A short spoken prompt (accessible mode's failures and warnings).
  virtual void announce(const std::string& utf8) = 0;
  // Starts reading LATIN1 aloud, replacing any reading in progress.
  virtual void startReading(const std::string& latin1) = 0;
  // Whether a reading is sounding (or paused) now. Any thread.
  virtual bool readingActive() = 0;
  // The reading of a page whose text still grows in the recognised text
  // buffer (recognition by pieces): whether this shell can read one, its
  // start at the first piece, each next piece, and the page's end. Called on
  // the recognition thread and acted on at once (no queue: the voice must
  // not wait for the window). A shell that cannot reads the page at its end.
  virtual bool readsGrowingPages() { return false; }
  virtual void startGrowingReading() {}
  virtual void pageTextGrew() {}
  virtual void pageTextComplete() {}
  // Opens a page window for PAGE captioned CAPTION ("Scanned Image3"),
  // maximised, and makes it the pipeline image. With REPLACELAST the page
  // window opened last this way is closed first and the new one remembered
  // (accessible mode keeps one page window).
  virtual void showPage(kit::ImgHandle page, const std::string& caption, bool replaceLast) = 0;
  // Graphical mode's text hand-over: LATIN1 goes into the text window.
  virtual void showText(const std::string& latin1) = 0;
  // The recognition progress ticker (timer 4106) starts / its run ended.
  virtual void startTicker() {}
  virtual void stopTicker() {}
  // One "tick.wav" (a waited second of an external step in accessible mode).
  virtual void playTick() {}
  // Hides or shows the camera preview dialog again (camera pages).
  virtual void cameraPreview(bool show) { (void)show; }
  // Shows and activates the main window (keyboard focus to it).
  virtual void activateMainWindow() {}
  // Whether the program is ending ("Ready" is not shown then).
  virtual bool exiting() { return false; }
};

}  // namespace pagora
