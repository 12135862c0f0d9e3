#include "pipeline/ReadingQueue.h"

#include <chrono>

namespace pagora {
namespace {
using namespace std::chrono_literals;
// How long a started reading may take to begin sounding before it counts as
// ended (an empty or failed reading never sounds).
constexpr auto kStartGrace = 3000ms;
constexpr auto kPoll = 50ms;
}  // namespace

ReadingQueue::ReadingQueue(std::function<void(const std::string&)> start, std::function<bool()> active)
    : start_(std::move(start)), active_(std::move(active)) {}

void ReadingQueue::Enqueue(std::string text) {
  if (text.empty()) return;
  worker_.Post([this, text = std::move(text)](std::stop_token stop) { Read(text, stop); });
}

void ReadingQueue::Replace(std::string text) {
  if (text.empty()) {
    worker_.Replace({});
    return;
  }
  worker_.Replace([this, text = std::move(text)](std::stop_token stop) { Read(text, stop); });
}

void ReadingQueue::WaitIdle() { worker_.WaitIdle(); }

bool ReadingQueue::Idle() { return worker_.Idle(); }

void ReadingQueue::Read(const std::string& text, std::stop_token stop) {
  if (start_) start_(text);
  // Wait for the reading to begin, then to end; a replacing reading ends
  // the wait at once.
  const auto started = std::chrono::steady_clock::now();
  bool sounding = false;
  while (!stop.stop_requested()) {
    const bool active = active_ && active_();
    if (active) sounding = true;
    if (!active && (sounding || std::chrono::steady_clock::now() - started > kStartGrace)) break;
    SleepFor(stop, kPoll);
  }
}

}  // namespace pagora
