// The serial worker every queue of the program runs on: order, one job at a
// time, stopping with jobs still waiting, superseding, and jobs that throw.
#include "base/SerialWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace pagora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A job that holds the worker until released (or stopped), so a test can
// queue behind it.
struct Gate {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released{release.get_future().share()};
};

TEST(SerialWorker, RunsJobsOneAtATimeInPostedOrder) {
  SerialWorker worker;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(worker.Post([&, i] {
      if (++inside > 1) overlapped = true;
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      --inside;
    }));
  }
  worker.WaitIdle();
  EXPECT_FALSE(overlapped.load());
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[size_t(i)], i);
  EXPECT_EQ(worker.Outstanding(), 0u);
  EXPECT_TRUE(worker.Idle());
}

TEST(SerialWorker, AJobPostedFromTheWorkerRunsAfterTheCurrentOne) {
  SerialWorker worker;
  std::vector<int> order;  // touched only on the worker
  worker.Post([&] {
    EXPECT_TRUE(worker.OnWorker());
    worker.Post([&] { order.push_back(2); });
    order.push_back(1);
  });
  worker.WaitIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(worker.OnWorker());
}

TEST(SerialWorker, StoppingDropsWaitingJobsAndStopsTheRunningOne) {
  std::atomic<int> later{0};
  std::atomic<bool> sawStop{false};
  Gate gate;
  Clock::time_point stopAsked;
  {
    SerialWorker worker;
    worker.Post([&](std::stop_token stop) {
      gate.entered.set_value();
      // Would sleep ten seconds unless stopped.
      sawStop = !SleepFor(stop, 10s);
    });
    for (int i = 0; i < 5; ++i) worker.Post([&] { ++later; });
    gate.entered.get_future().wait();
    EXPECT_EQ(worker.Outstanding(), 6u);
    stopAsked = Clock::now();
  }  // the destructor stops and joins
  EXPECT_LT(Clock::now() - stopAsked, 2s);
  EXPECT_TRUE(sawStop.load());
  EXPECT_EQ(later.load(), 0);
}

TEST(SerialWorker, AStoppedWorkerRefusesJobsAndIsIdle) {
  SerialWorker worker;
  std::atomic<int> ran{0};
  worker.StopAndJoin();
  EXPECT_FALSE(worker.Post([&] { ++ran; }));
  EXPECT_FALSE(worker.Post(SerialWorker::Job{}));
  worker.Replace([&](std::stop_token) { ++ran; });
  worker.WaitIdle();  // returns at once
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(worker.StopToken().stop_requested());
}

TEST(SerialWorker, AJobThatThrowsDoesNotEndTheWorker) {
  SerialWorker worker;
  std::atomic<int> after{0};
  worker.Post([] { throw std::runtime_error("broken page"); });
  worker.Post([] { throw 42; });  // not even an exception type
  worker.Post([&] { ++after; });
  worker.WaitIdle();
  EXPECT_EQ(after.load(), 1);
  EXPECT_TRUE(worker.Post([&] { ++after; }));
  worker.WaitIdle();
  EXPECT_EQ(after.load(), 2);
}

TEST(SerialWorker, ReplaceSupersedesTheRunningAndTheWaitingJobs) {
  SerialWorker worker;
  Gate gate;
  std::atomic<bool> firstStopped{false};
  std::atomic<int> dropped{0};
  std::atomic<bool> newestStopped{true};
  std::atomic<int> newest{0};
  worker.Post([&](std::stop_token stop) {
    gate.entered.set_value();
    firstStopped = !SleepFor(stop, 10s);
  });
  worker.Post([&] { ++dropped; });
  worker.Post([&] { ++dropped; });
  gate.entered.get_future().wait();
  const auto asked = Clock::now();
  worker.Replace([&](std::stop_token stop) {
    // A fresh token: the stop meant for the job before is not this one's.
    newestStopped = stop.stop_requested();
    ++newest;
  });
  worker.WaitIdle();
  EXPECT_LT(Clock::now() - asked, 2s);
  EXPECT_TRUE(firstStopped.load());
  EXPECT_EQ(dropped.load(), 0);
  EXPECT_EQ(newest.load(), 1);
  EXPECT_FALSE(newestStopped.load());
  EXPECT_FALSE(worker.StopToken().stop_requested());

  // With nothing running, Replace only drops and queues.
  std::atomic<int> ran{0};
  worker.Replace({});
  worker.Replace([&](std::stop_token) { ++ran; });
  worker.WaitIdle();
  EXPECT_EQ(ran.load(), 1);
}

TEST(SerialWorker, WaitIdleWaitsForTheRunningJob) {
  SerialWorker worker;
  std::atomic<bool> done{false};
  worker.Post([&] {
    std::this_thread::sleep_for(50ms);
    done = true;
  });
  worker.WaitIdle();
  EXPECT_TRUE(done.load());
}

TEST(SerialWorker, SleepForRunsItsTimeUnlessStopped) {
  std::stop_source source;
  const auto start = Clock::now();
  EXPECT_TRUE(SleepFor(source.get_token(), 30ms));
  EXPECT_GE(Clock::now() - start, 30ms);
  source.request_stop();
  const auto again = Clock::now();
  EXPECT_FALSE(SleepFor(source.get_token(), 10s));
  EXPECT_LT(Clock::now() - again, 1s);
}

}  // namespace
}  // namespace pagora
