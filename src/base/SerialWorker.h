// One thread that runs jobs one after another, in the order they were posted.
// The page worker, the reading queue, the speech commands and the sound cues
// are each one of these, so that posting, cancelling and ending work the same
// way everywhere.
//
// Each job gets a stop token. It is requested when the worker stops (the
// destructor, Stop) and when Replace supersedes the running job; a job that
// waits or loops checks it (SleepFor) and ends early. Jobs not yet started
// when the worker stops are dropped, never run: an ending program must not
// begin new work. A job that throws ends there; the worker logs it and goes
// on with the next job.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace pagora {

class SerialWorker {
 public:
  using Job = std::function<void(std::stop_token)>;

  SerialWorker();
  // Stop(), then waits for the running job to end and joins the thread.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Queues JOB and returns at once; any thread, the worker too (the job then
  // runs after the current one). False, queueing nothing, once the worker
  // stops or for an empty job.
  bool Post(Job job);
  bool Post(std::function<void()> job);

  // Drops every job not yet started, requests stop of the running one and
  // queues JOB (none: only the dropping and the stop), so that the newest
  // request is the next to run.
  void Replace(Job job);

  // Refuses new jobs, drops the waiting ones and requests stop of the running
  // one. Returns at once; the destructor (or StopAndJoin) waits for it.
  void Stop();
  // Stop(), then waits until the thread has ended. Not from the worker.
  void StopAndJoin();

  // Blocks until every job posted so far has ended or been dropped. Not from
  // the worker.
  void WaitIdle();
  // Jobs waiting or running.
  std::size_t Outstanding() const;
  bool Idle() const { return Outstanding() == 0; }
  // Whether the calling thread is the worker.
  bool OnWorker() const { return std::this_thread::get_id() == thread_.get_id(); }
  // Requested once the worker stops (not by Replace).
  std::stop_token StopToken() const { return thread_.get_stop_token(); }

 private:
  void Run(std::stop_token stop);

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Job> jobs_;
  std::stop_source current_;  // of the running job
  bool running_ = false;
  bool finished_ = false;
  std::jthread thread_;  // last: its loop uses everything above
};

// Waits FOR, or less when STOP is requested first. Returns whether the whole
// time passed (false: stop was requested).
bool SleepFor(std::stop_token stop, std::chrono::milliseconds duration);

}  // namespace pagora
