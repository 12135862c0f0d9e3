// The serial page worker: one thread that runs page jobs one after another in
// the order they were posted. A page that arrives while another runs waits
// its turn; two page jobs never run at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pagora {

class PageWorker {
 public:
  PageWorker();
  // Drops the jobs not yet started, lets the running one end, joins.
  ~PageWorker();
  PageWorker(const PageWorker&) = delete;
  PageWorker& operator=(const PageWorker&) = delete;

  // Queues JOB and returns at once. Any thread, including the worker itself
  // (the job then runs after the current one).
  void Post(std::function<void()> job);
  // Blocks until every job posted so far has ended. Not from the worker.
  void WaitIdle();
  // Jobs waiting or running.
  std::size_t Outstanding() const;
  // Whether the calling thread is the worker.
  bool OnWorker() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace pagora
