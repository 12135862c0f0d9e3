// Page readings one after another: each queued text is read once the reading
// before it has ended, so a blind user hears every page of a multi-page file
// to its end instead of only the first seconds of each. A replacing reading
// (a new single page) drops what is queued and starts at once.
#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "base/SerialWorker.h"

namespace pagora {

class ReadingQueue {
 public:
  // START begins a reading (replacing any); ACTIVE tells whether one is
  // sounding or paused. Both are called from the queue's own thread.
  ReadingQueue(std::function<void(const std::string&)> start, std::function<bool()> active);
  // Drops the queued readings; a reading being waited for is not waited for.
  ~ReadingQueue() = default;
  ReadingQueue(const ReadingQueue&) = delete;
  ReadingQueue& operator=(const ReadingQueue&) = delete;

  // Reads TEXT after every reading queued before it has ended. Empty texts
  // are skipped.
  void Enqueue(std::string text);
  // Drops the queued readings and starts TEXT now.
  void Replace(std::string text);
  // Blocks until nothing is queued and the last reading has ended.
  void WaitIdle();
  // Whether nothing is queued and no reading is being waited for.
  bool Idle();

 private:
  // One queued reading: starts TEXT, then waits until it has ended (or STOP:
  // the queue ends or a replacing reading comes).
  void Read(const std::string& text, std::stop_token stop);

  std::function<void(const std::string&)> start_;
  std::function<bool()> active_;
  SerialWorker worker_;  // last: its jobs use the members above
};

}  // namespace pagora
