/*
 * Plays queued texts in order on one thread. Enqueue and Replace change the queue under the mutex
 * and wake Run, which starts a text, then polls until it has sounded and gone silent, or is
 * interrupted, before taking the next.
 */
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

// thread_ is declared last, so the mutex, conditions and flags exist before Run uses them.
ReadingQueue::ReadingQueue(std::function<void(const std::string&, int)> start,
                           std::function<bool()> active)
    : start_(std::move(start)), active_(std::move(active)), thread_([this] { Run(); }) {}

ReadingQueue::~ReadingQueue() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    texts_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void ReadingQueue::Enqueue(std::string text, int language) {
  if (text.empty()) return;
  {
    std::lock_guard lock(mutex_);
    texts_.push_back({std::move(text), language});
  }
  wake_.notify_all();
}

void ReadingQueue::Replace(std::string text, int language) {
  {
    std::lock_guard lock(mutex_);
    texts_.clear();
    // An empty text still clears the queue and ends the current wait.
    if (!text.empty()) texts_.push_back({std::move(text), language});
    interrupt_ = true;
  }
  wake_.notify_all();
}

void ReadingQueue::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return texts_.empty() && !busy_; });
}

bool ReadingQueue::Idle() {
  std::lock_guard lock(mutex_);
  return texts_.empty() && !busy_;
}

void ReadingQueue::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !texts_.empty(); });
    if (stop_) break;
    Reading reading = std::move(texts_.front());
    texts_.pop_front();
    // Set under the same lock as the pop, or WaitIdle could return before this reading starts.
    busy_ = true;
    // Clears the interrupt of a Replace whose text was just popped; left set, it would end that
    // reading's own wait.
    interrupt_ = false;
    lock.unlock();
    if (start_) start_(reading.text, reading.language);
    // Wait for the reading to begin, then to end; a replacing reading ends
    // the wait at once.
    const auto started = std::chrono::steady_clock::now();
    bool sounding = false;
    lock.lock();
    while (!stop_ && !interrupt_) {
      lock.unlock();
      const bool active = active_ && active_();
      lock.lock();
      if (active) sounding = true;
      // Silence counts as the end once sound was seen, otherwise only after 3000 ms.
      if (!active && (sounding || std::chrono::steady_clock::now() - started > kStartGrace)) break;
      wake_.wait_for(lock, kPoll, [this] { return stop_ || interrupt_; });
    }
    busy_ = false;
    if (texts_.empty()) idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

}  // namespace pagora
