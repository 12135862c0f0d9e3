// The progress ticker: while a background step runs, one tick a second (a
// "tick.wav" in accessible mode) and a progress display that runs from 10 to
// 90 percent in ten seconds and starts again. The step sets the work-done flag
// when it ends; the next tick stops the ticker.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "base/Progress.h"

class QTimer;

namespace pagora::speech {

class SoundCues;

// The `work-done flag` the ticker watches is base's WorkDoneFlag.
using pagora::WorkDoneFlag;

// The timer numbers the ticker runs under (both are handled alike).
constexpr int kRecognitionTickTimer = 4106;
constexpr int kExternalStepTickTimer = 4097;

// Where the ticker shows itself (on the thread that owns the ticker).
struct TickerDisplay {
  std::function<void(const std::string&)> statusText;  // the first status-bar pane
  std::function<void(int percent)> progress;           // the progress display
};

class ProgressTicker {
 public:
  // CUES may be null (no sound). Create and use the ticker on a thread that
  // runs a Qt event loop (the GUI thread).
  ProgressTicker(SoundCues* cues, TickerDisplay display);
  ~ProgressTicker();
  ProgressTicker(const ProgressTicker&) = delete;
  ProgressTicker& operator=(const ProgressTicker&) = delete;

  // Resets the tick count, clears the work-done flag and ticks every 1000 ms
  // under TIMERNUMBER until the flag is seen. Starting again restarts it.
  // A step on another thread clears the flag itself when it begins and asks
  // for the ticker through a queued call: it passes CLEARWORKDONE false, so
  // that a step that ended before the ticker started still stops it.
  void Start(int timerNumber = kRecognitionTickTimer, bool clearWorkDone = true);

  // One tick: stops when the work-done flag is set (clearing it and the
  // status text); otherwise counts, plays "tick.wav" in accessible mode
  // (`TextWindow` 0), blanks the status text after the tenth tick and shows
  // 10 times the count in percent.
  void Tick();

  // Stops at once, without waiting for the work-done flag (the voice took
  // over: the page is being read while the rest is recognised).
  void Stop();

  bool Running() const { return running_; }
  int TimerNumber() const { return timerNumber_; }
  int TickCount() const { return tickCount_; }

 private:
  SoundCues* cues_;
  TickerDisplay display_;
  std::unique_ptr<QTimer> timer_;
  bool running_ = false;
  int timerNumber_ = 0;
  int tickCount_ = 0;
};

}  // namespace pagora::speech
