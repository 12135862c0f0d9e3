// What the reading pipeline asks of the program around it: the one door from
// the page road to the window (the GUI), to the tests' recording shells, and
// to anything else that runs pages. Every member is pure, so a shell that
// leaves one out does not build, instead of silently dropping the effect.
//
// The page worker calls these from its own thread, one after another in the
// order the page flow gives its visible effects; an implementation hands each
// to the GUI thread without waiting for it (queued calls keep the order), so
// the worker never blocks on the window and the window never waits for a
// page. The settings members are the exception: they are called at the
// pipeline's entries, as a page arrives, and answer at once.
#pragma once

#include <string>

#include "acquire/imagingkit/ImagingKit.h"
#include "pipeline/PreparePage.h"

namespace pagora {

class PipelineShell {
 public:
  virtual ~PipelineShell() = default;

  // ---- Settings: only the shell reads and writes the settings record ----
  // The settings snapshot of a page arriving now; the page's run reads
  // nothing else of the settings, whatever changes while it waits or runs.
  virtual PageSettings pageSettings() = 0;
  // A camera page arrived: the working binarization type (`ImageSource`)
  // becomes VALUE (1, camera type) for this page and later ones.
  virtual void setWorkingImageSource(int value) = 0;
  // The "[OCR]" command ran: the working `DCOCR` becomes VALUE (0: later
  // camera stills are only shown until the option is set again).
  virtual void setWorkingDcOcr(int value) = 0;

  // ---- Status bar ----
  // The first status-bar pane, UTF-8 ("Page 2 of 3"; empty clears).
  virtual void setStatusText(const std::string& utf8) = 0;
  // "Ready" in the status bar, unless the program is ending.
  virtual void showReady() = 0;
  // The progress display of the current processing stage at PERCENT.
  virtual void showProgress(int percent) = 0;
  // The recognition progress ticker (timer 4106) starts; it stops by itself
  // at the tick after the run sets the work-done flag.
  virtual void startTicker() = 0;
  // One "tick.wav" (a waited second of an external step in accessible mode).
  virtual void playTick() = 0;

  // ---- Messages and speech ----
  // A message box owned by the main window (graphical mode's failures).
  virtual void messageBox(const std::string& utf8) = 0;
  // A short spoken prompt (accessible mode's failures and warnings).
  virtual void announce(const std::string& utf8) = 0;
  // Starts reading LATIN1 aloud, replacing any reading in progress, in the
  // voice of the language set when the reading starts.
  virtual void startReading(const std::string& latin1) = 0;
  // Whether a reading is sounding (or paused) now. Any thread.
  virtual bool readingActive() = 0;

  // ---- The reading of a page whose text still grows ----
  // Recognition by pieces puts a page into the recognised text buffer piece
  // by piece: whether this shell can read such a page from its first piece
  // on, its start at the first piece (the voice takes over from the ticker),
  // each next piece, and the page's end. Called on the recognition thread
  // and acted on at once (no queue: the voice must not wait for the window).
  // A shell that cannot (false) is handed the page at its end, as always.
  virtual bool readsGrowingPages() = 0;
  virtual void startGrowingReading() = 0;
  virtual void pageTextGrew() = 0;
  virtual void pageTextComplete() = 0;

  // ---- Windows ----
  // Opens a page window for PAGE captioned CAPTION ("Scanned Image3"),
  // maximised, and makes it the pipeline image. With REPLACELAST the page
  // window opened last this way is closed first and the new one remembered
  // (accessible mode keeps one page window).
  virtual void showPage(kit::ImgHandle page, const std::string& caption, bool replaceLast) = 0;
  // The text hand-over: LATIN1 goes into the text window.
  virtual void showText(const std::string& latin1) = 0;
  // Hides or shows the camera preview dialog again (camera pages).
  virtual void cameraPreview(bool show) = 0;
  // Shows and activates the main window (keyboard focus to it).
  virtual void activateMainWindow() = 0;
  // Whether the program is ending ("Ready" is not shown then). Any thread.
  virtual bool exiting() = 0;
};

}  // namespace pagora
