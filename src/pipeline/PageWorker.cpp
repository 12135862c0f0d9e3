/*
 * Runs posted jobs one at a time on its own thread, with one mutex guarding the queue and both
 * flags. Post wakes the thread, and the thread signals idle_ once the queue is empty and the last
 * job has ended.
 */
#include "pipeline/PageWorker.h"

namespace pagora {

PageWorker::PageWorker() : thread_([this] { Run(); }) {}

PageWorker::~PageWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void PageWorker::Post(std::function<void()> job) {
  if (!job) return;
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void PageWorker::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

std::size_t PageWorker::Outstanding() const {
  std::lock_guard lock(mutex_);
  return jobs_.size() + (running_ ? 1 : 0);
}

void PageWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) break;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    // Released while the job runs, so the job itself can call Post or Outstanding without a
    // deadlock.
    lock.unlock();
    job();
    job = nullptr;  // the job's captures (its page images) go before the next starts
    lock.lock();
    running_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
  running_ = false;
  idle_.notify_all();
}

}  // namespace pagora
