// Neural Warp: a curved page (an open book under the camera) flattened by the
// separate dewarp program `pagora-dewarp IN.png OUT.png 0 0`. The page goes
// to the program through scratch files in a private folder of its own inside
// the working folder; the program runs as a child with an argument vector
// (no shell) and a bounded wait, and whatever it leaves is deleted when the
// run ends. A missing, failing or slow program leaves the page as it was.
//
// Threads: everything here blocks for up to the whole wait; call it off the
// GUI thread (the page worker, the Image menu's worker, the command line).
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "acquire/imagingkit/ImagingKit.h"
#include "base/Progress.h"

namespace pagora {

struct PageSettings;

// Where and how long a run goes.
struct DewarpRun {
  std::filesystem::path program;  // the dewarp program
  std::filesystem::path folder;   // the working folder (scratch files go below it)
  int steps = 60;                 // the wait: at most STEPS polls of STEP each
  std::chrono::milliseconds step{1000};
  std::function<void()> tick;     // after every waited step (the tick sound in accessible mode)
  const std::atomic<bool>* cancel = nullptr;  // set: the program is ended and no page made
};

// The program: PAGORA_DEWARP in the environment when set, else
// "pagora-dewarp" in the folder FindDataPath finds for it (beside pagora).
// The folder: the working folder.
DewarpRun DefaultDewarpRun();

// The outcome of one external program run.
struct ExternalResult {
  enum Kind { Exited, NotStarted, TimedOut, Killed, Cancelled } kind = NotStarted;
  int code = 0;  // exit status (Exited), errno (NotStarted), signal (Killed)
};

// Starts PROGRAM with ARGS (argument vector, no shell) in CWD, stdin from
// /dev/null, and waits at most STEPS x STEP. After every step that timed out
// progress stage 12 shows 10 x the seconds since the last reset (reset after
// every tenth second) through SINK, and TICK runs. A child still running at
// the end, or when CANCEL is set, is killed and reaped.
ExternalResult RunExternal(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::filesystem::path& cwd, int steps, std::chrono::milliseconds step,
                           const ProgressSink& sink = {}, const std::function<void()>& tick = {},
                           const std::atomic<bool>* cancel = nullptr);

// The scratch files of a run, in a fresh private folder below the working
// folder; the destructor deletes them and the folder.
class WarpScratch {
 public:
  explicit WarpScratch(const std::filesystem::path& workingFolder);
  ~WarpScratch();
  WarpScratch(const WarpScratch&) = delete;
  WarpScratch& operator=(const WarpScratch&) = delete;
  bool ok() const { return !dir_.empty(); }
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path input() const { return dir_ / "Zbx3Rtg.png"; }
  std::filesystem::path output() const { return dir_ / "img1.png"; }

 private:
  std::filesystem::path dir_;
};

// Writes the 1-bit PAGE as the run's "Zbx3Rtg.png" (PNG, compressed) and
// shows stage 12 at 10.
bool SaveWarpInput(kit::KitImage* page, const WarpScratch& scratch, const ProgressSink& sink = {});

enum class DewarpVariant { Command, Recognition };

// Runs the dewarp program on the saved page and builds the result: the A x B
// centre cut of "img1.png", reduced to 1 bit (the command variant also cut to
// whole words and rows and straightened with AnalysePage in LANGUAGE). None
// when the program made no page or the result cannot be read.
kit::ImgHandle DewarpSavedPage(int a, int b, DewarpVariant variant, const WarpScratch& scratch,
                               const DewarpRun& run, int language, bool accessible,
                               const ProgressSink& sink = {});

// The "Neural Warp" command: the page prepared as the image commands prepare
// it, turned upright by the orientation search, dewarped and straightened.
// None when nothing was made (no program, no improvement, a time-out).
kit::ImgHandle NeuralWarpCommand(const kit::KitImage* source, const PageSettings& settings,
                                 const DewarpRun& run, const ProgressSink& sink = {});

// Neural Warp of the reading road: UPRIGHT (the 1-bit page the orientation
// search found upright) is dewarped in place; its size is kept. False, with
// the page unchanged, when no dewarped page was made.
bool NeuralWarpInPlace(kit::KitImage* upright, const DewarpRun& run, const ProgressSink& sink = {});

// The camera procedure: the still thresholded as the image commands do it,
// turned upright, dewarped. FOUNDTEXT tells whether any turn showed text.
// None when nothing was made.
kit::ImgHandle NeuralWarpStill(const kit::KitImage* still, const PageSettings& settings, const DewarpRun& run,
                               bool* foundText, const ProgressSink& sink = {});

}  // namespace pagora
