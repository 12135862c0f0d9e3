/*
 * Turns a one-second timer into a repeating progress display. Start resets the count and arms the
 * timer, and each timeout runs Tick until the shared work-done flag or Stop ends the run. Either
 * display callback may be empty, so each is tested before use.
 */
#include "speech/ProgressTicker.h"

#include <QTimer>

#include "base/Settings.h"
#include "speech/SoundCues.h"

namespace pagora::speech {

ProgressTicker::ProgressTicker(SoundCues* cues, TickerDisplay display)
    : cues_(cues), display_(std::move(display)), timer_(std::make_unique<QTimer>()) {
  timer_->setInterval(1000);
  timer_->callOnTimeout([this] { Tick(); });
}

// Defined here because the header only forward-declares QTimer, and unique_ptr needs the full type
// to delete it.
ProgressTicker::~ProgressTicker() = default;

void ProgressTicker::Start(int timerNumber, bool clearWorkDone) {
  tickCount_ = 0;
  if (clearWorkDone) WorkDoneFlag().store(0);
  timerNumber_ = timerNumber;
  running_ = true;
  timer_->start();
}

void ProgressTicker::Stop() {
  if (!running_) return;
  timer_->stop();
  running_ = false;
  if (display_.statusText) display_.statusText("");
}

void ProgressTicker::Tick() {
  if (!running_) return;
  if (WorkDoneFlag().exchange(0) == 1) {
    timer_->stop();
    running_ = false;
    if (display_.statusText) display_.statusText("");
    return;
  }
  ++tickCount_;
  if (ModeOf(Settings()) == Mode::Accessible && cues_) cues_->PlayFile("tick.wav");
  // Counts 1 to 9 show 10 to 90 percent; the tenth tick wraps the count to 0.
  if (tickCount_ > 9) {
    tickCount_ = 0;
    if (display_.statusText) display_.statusText(std::string(25, ' '));
    if (display_.progress) display_.progress(0);
  }
  if (display_.progress) display_.progress(10 * tickCount_);
}

}  // namespace pagora::speech
