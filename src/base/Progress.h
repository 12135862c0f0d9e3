// Progress of long processing steps.
//
// A step sets the program-wide processing stage, reports percentages through
// a ProgressSink and sets the stage back to 0 when it ends. Filters and the
// imaging kit take a sink as a plain callback so that they stay free of any
// GUI; the main window's sink paints the status-bar bar, the command line's
// and the tests' sinks record or ignore the reports.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace pagora {

// The stage codes whose texts the status bar shows.
enum ProcessingStage : int {
  kStageNone = 0,
  kStagePreprocessing = 1,
  kStageBinarizing = 2,
  kStageSharpening = 3,
  kStageDenoise = 4,
  kStageDeskew = 5,
  kStageDewarp = 6,
  kStagePageOfPages = 7,
  kStageSuperResolution = 8,
  kStageEnhanceEdges = 9,
  kStageBackground = 10,
  kStageMagnify = 11,
  kStageOcr = 12,
  kStageSpeaking = 13,
};

// The current stage (written by the step that runs, read by the display).
std::atomic<int>& CurrentProcessingStage();

// The dewarp flag: 1 while a Neural Warp run is in progress; stage 12 then
// reads "Dewarping..." instead of "OCR Processing...".
std::atomic<int>& DewarpFlag();

// The `work-done flag`: a background step (a recognition run, an external
// program's wait) clears it when it begins and sets it to 1 when it has
// finished, from its own thread; the progress ticker stops at its next tick
// when it sees 1, and clears it. One flag for every step and the ticker.
std::atomic<int>& WorkDoneFlag();

// Receives (stage, percent 0..100). Must be cheap and thread-safe: filters
// call it from their worker loop.
using ProgressSink = std::function<void(int stage, int percent)>;

// Sets the stage for the life of a step and back to 0 at its end.
class StageScope {
 public:
  explicit StageScope(int stage) { CurrentProcessingStage().store(stage); }
  ~StageScope() { CurrentProcessingStage().store(kStageNone); }
  StageScope(const StageScope&) = delete;
  StageScope& operator=(const StageScope&) = delete;
};

// The status-bar text of a stage ("" for a stage that shows nothing). PAGE
// and PAGECOUNT serve stage 7, DEWARPING (or the dewarp flag) stage 12.
std::string ProgressStageText(int stage, int page = 0, int pageCount = 0, bool dewarping = false);

}  // namespace pagora
