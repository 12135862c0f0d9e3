// Page readings one after another: each queued text is read once the reading
// before it has ended, so a blind user hears every page of a multi-page file
// to its end instead of only the first seconds of each. A replacing reading
// (a new single page) drops what is queued and starts at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace pagora {

class ReadingQueue {
 public:
  // START begins a reading of a text in a language (replacing any); ACTIVE
  // tells whether one is sounding or paused. Both are called from the
  // queue's own thread.
  ReadingQueue(std::function<void(const std::string& text, int language)> start,
               std::function<bool()> active);
  ~ReadingQueue();
  ReadingQueue(const ReadingQueue&) = delete;
  ReadingQueue& operator=(const ReadingQueue&) = delete;

  // Reads TEXT in LANGUAGE (the page's) after every reading queued before it
  // has ended. Empty texts are skipped.
  void Enqueue(std::string text, int language);
  // Drops the queued readings and starts TEXT in LANGUAGE now.
  void Replace(std::string text, int language);
  // Blocks until nothing is queued and the last reading has ended.
  void WaitIdle();
  // Whether nothing is queued and no reading is being waited for.
  bool Idle();

 private:
  void Run();

  struct Reading {
    std::string text;
    int language = 1;
  };
  std::function<void(const std::string&, int)> start_;
  std::function<bool()> active_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Reading> texts_;
  bool busy_ = false;
  bool interrupt_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace pagora
