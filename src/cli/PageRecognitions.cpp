/*
 * Recognises each page on its own detached thread and returns the results through futures queued
 * in submission order. Submit moves a page into a Job, RunJob fulfils the Job's promise, and
 * HandBackOldest runs the page's callback on the thread that called Submit or Finish. The
 * destructor runs no callbacks, so Finish must come first.
 */
#include "cli/PageRecognitions.h"

#include <omp.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "pipeline/RecognisedText.h"
#include "pipeline/Recognition.h"

namespace pagora {

namespace {

constexpr std::size_t kStackSize = 32u * 1024u * 1024u;

struct Job {
  std::promise<PageText> promise;
  PixPtr image;
  std::string code;
  std::string folder;
};

void* RunJob(void* arg) {
  std::unique_ptr<Job> job(static_cast<Job*>(arg));
  // The pages themselves fill the cores.
  omp_set_max_active_levels(0);
  PageText out;
  std::string utf8;
  out.ran = RecogniseWithTesseract(job->image.get(), job->code, job->folder, utf8, &out.installed);
  job->image.reset();
  if (out.ran) out.latin1 = BufferTextOf(utf8);
  // A detached thread cannot be joined, so this promise is the only sign that the page is done.
  job->promise.set_value(std::move(out));
  return nullptr;
}

}  // namespace

std::string BufferTextOf(const std::string& utf8) {
  std::string text = NarrowToLatin1(CleanRecognisedText(utf8), kRecognisedTextLimit);
  if (!text.empty()) text += '\n';
  return text;
}

int ParallelPageRecognition::UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

ParallelPageRecognition::ParallelPageRecognition(int inFlight) : inFlight_(std::max(1, inFlight)) {}

ParallelPageRecognition::~ParallelPageRecognition() {
  for (Pending& p : pending_) p.result.wait();
}

void ParallelPageRecognition::HandBackOldest() {
  // Taken off the queue before its callback runs, so the callback's page no longer counts as
  // pending.
  Pending oldest = std::move(pending_.front());
  pending_.pop_front();
  const PageText text = oldest.result.get();
  if (oldest.done) oldest.done(text);
}

// With inFlight_ 4 and four pages pending, a fifth waits for the first, even if the third is
// already done.
void ParallelPageRecognition::Submit(PixPtr image, const std::string& code, const std::string& folder,
                                     std::function<void(const PageText&)> done) {
  while (int(pending_.size()) >= inFlight_) HandBackOldest();
  auto job = std::make_unique<Job>();
  job->image = std::move(image);
  job->code = code;
  job->folder = folder;
  // Taken before the thread starts, because RunJob deletes the job, promise included, when it
  // ends.
  std::future<PageText> result = job->promise.get_future();
  pthread_attr_t attr;
  bool started = false;
  if (pthread_attr_init(&attr) == 0) {
    pthread_attr_setstacksize(&attr, kStackSize);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    started = pthread_create(&thread, &attr, RunJob, job.get()) == 0;
    pthread_attr_destroy(&attr);
  }
  if (started) {
    job.release();  // the thread owns it
  } else {
    RunJob(job.release());  // no thread to be had: here and now
  }
  pending_.push_back({std::move(result), std::move(done)});
}

void ParallelPageRecognition::Finish() {
  while (!pending_.empty()) HandBackOldest();
}

}  // namespace pagora
