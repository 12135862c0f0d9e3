// The pages of a `pagora read` run recognised several at a time, one per
// core, while the next page is prepared, and handed back in page order.
//
// Each page is recognised whole, on an engine of its own created for it, as
// a single run recognises it (the same text to the byte), on a thread with a
// 32 MB stack and one OpenMP thread.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "enhance/WorkImages.h"

namespace pagora {

// What one page's recognition gave.
struct PageText {
  bool ran = false;             // the engine loaded its data and ran
  std::string latin1;           // as the recognised text buffer would hold it
  std::vector<std::string> installed;  // when not ran: the languages found
};

// The page's text as a run leaves it in the recognised text buffer: UTF8
// cleaned, narrowed and cut to fit, and a line feed when not empty.
std::string BufferTextOf(const std::string& utf8);

class ParallelPageRecognition {
 public:
  // At most IN_FLIGHT pages are recognised at once (at least one).
  explicit ParallelPageRecognition(int inFlight);
  // Waits for the pages still being recognised (without handing them back).
  ~ParallelPageRecognition();
  ParallelPageRecognition(const ParallelPageRecognition&) = delete;
  ParallelPageRecognition& operator=(const ParallelPageRecognition&) = delete;

  // Starts recognising IMAGE with the trained data of CODE in FOLDER. When
  // as many pages are in flight already, first waits for the oldest and hands
  // it to its DONE (on the calling thread, in the order the pages were given).
  void Submit(PixPtr image, const std::string& code, const std::string& folder,
              std::function<void(const PageText&)> done);
  // Hands back every page still in flight, in order.
  void Finish();

  // The cores this process may run on.
  static int UsableCores();

 private:
  struct Pending {
    std::future<PageText> result;
    std::function<void(const PageText&)> done;
  };
  void HandBackOldest();

  int inFlight_;
  std::deque<Pending> pending_;
};

}  // namespace pagora

namespace pagora {

// Items handed from one producer thread to one consumer in the order they
// were made, at most CAPACITY ahead: the pages of a run prepared while the
// ones before them are recognised.
template <class T>
class AheadQueue {
 public:
  explicit AheadQueue(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}

  // Producer: waits for room; false (ITEM dropped) once the consumer gave up.
  bool Push(T item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return items_.size() < capacity_ || abandoned_; });
    if (abandoned_) return false;
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }
  // Producer: nothing more comes.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // Consumer: the next item; false when the producer closed and all were taken.
  bool Pop(T& item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    changed_.notify_all();
    return true;
  }
  // Consumer: takes no more; the producer's next Push fails.
  void Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    items_.clear();
    changed_.notify_all();
  }
  bool Abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> items_;
  bool closed_ = false;
  bool abandoned_ = false;
};

}  // namespace pagora
