#include "base/SerialWorker.h"

#include <exception>

#include "base/Log.h"

namespace pagora {
namespace {
const LogCategory lcWorker{"pagora.worker"};
}  // namespace

SerialWorker::SerialWorker() : thread_([this](std::stop_token stop) { Run(stop); }) {}

SerialWorker::~SerialWorker() { StopAndJoin(); }

bool SerialWorker::Post(Job job) {
  if (!job) return false;
  {
    std::lock_guard lock(mutex_);
    if (finished_ || thread_.get_stop_token().stop_requested()) return false;
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
  return true;
}

bool SerialWorker::Post(std::function<void()> job) {
  if (!job) return false;
  return Post(Job([job = std::move(job)](std::stop_token) { job(); }));
}

void SerialWorker::Replace(Job job) {
  std::deque<Job> dropped;
  std::stop_source running;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(jobs_);
    if (running_) running = current_;
    if (job && !finished_ && !thread_.get_stop_token().stop_requested()) jobs_.push_back(std::move(job));
  }
  // Outside the lock: the running job's stop callbacks and the dropped jobs'
  // captures may themselves use the worker.
  running.request_stop();
  changed_.notify_all();
}

void SerialWorker::Stop() {
  // The loop's stop callback drops the waiting jobs and stops the running one.
  thread_.request_stop();
}

void SerialWorker::StopAndJoin() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

void SerialWorker::WaitIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return finished_ || (jobs_.empty() && !running_); });
}

std::size_t SerialWorker::Outstanding() const {
  std::lock_guard lock(mutex_);
  return jobs_.size() + (running_ ? 1 : 0);
}

void SerialWorker::Run(std::stop_token stop) {
  // Runs on the thread that asks for the stop (or here, when it came first).
  std::stop_callback onStop(stop, [this] {
    std::deque<Job> dropped;
    std::stop_source running;
    {
      std::lock_guard lock(mutex_);
      dropped.swap(jobs_);
      running = current_;
    }
    running.request_stop();
    changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, stop, [this] { return !jobs_.empty(); });
    if (stop.stop_requested()) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    current_ = std::stop_source();
    const std::stop_token jobStop = current_.get_token();
    running_ = true;
    lock.unlock();
    try {
      job(jobStop);
    } catch (const std::exception& e) {
      LogWarning(lcWorker) << "a job ended with an exception:" << e.what();
    } catch (...) {
      LogWarning(lcWorker) << "a job ended with an exception";
    }
    job = nullptr;  // its captures (page images, texts) go before the next job starts
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
  std::deque<Job> left;
  left.swap(jobs_);
  finished_ = true;
  lock.unlock();
  changed_.notify_all();
}

bool SleepFor(std::stop_token stop, std::chrono::milliseconds duration) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace pagora
