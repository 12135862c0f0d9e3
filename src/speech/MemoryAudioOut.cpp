/*
 * Simulates audio playback against the clock and can keep the samples written for later
 * inspection. OpenStream makes a record that the stream fills and Streams copies out. No thread
 * does the playing: the play position moves when a stream method brings it up to date. One mutex
 * and one condition variable serve all streams of a sink. A pace above 0 plays at that multiple of
 * real time; otherwise sound counts as played once written.
 */
#include "speech/MemoryAudioOut.h"

#include <algorithm>

namespace pagora::speech {

class MemoryAudioOut::Stream : public AudioStream {
 public:
  Stream(std::shared_ptr<Shared> shared, std::shared_ptr<StreamRecord> record, double pace,
         bool keep)
      : shared_(std::move(shared)), record_(std::move(record)), pace_(pace), keep_(keep) {
    capacityFrames_ = static_cast<size_t>(kBufferSeconds * record_->format.sampleRate);
    lastUpdate_ = Clock::now();
  }

  ~Stream() override {
    // The last Advance settles how much was played by the time of closing. A kept record outlives
    // the stream and shows this final state.
    std::lock_guard lock(shared_->mutex);
    Advance(Clock::now());
    record_->closed = true;
    shared_->changed.notify_all();
  }

  bool Write(std::span<const int16_t> samples) override {
    const size_t channels = static_cast<size_t>(std::max(record_->format.channels, 1));
    std::unique_lock lock(shared_->mutex);
    if (record_->firstWrite == Clock::time_point{} && !samples.empty()) {
      record_->firstWrite = Clock::now();
    }
    size_t done = 0;
    while (done < samples.size()) {
      // Tested again after each wait, so a cut ends a blocked Write; samples taken before it stay
      // in the record.
      if (record_->cut) return false;
      Advance(Clock::now());
      size_t take = samples.size() - done;
      if (pace_ > 0) {
        // Space is counted in frames but TAKE in samples: 100 free frames in stereo admit at most
        // 200 samples, and the loop waits for room for the rest. Without a pace the whole
        // remainder is taken in one pass.
        const size_t buffered = writtenFrames_ - record_->playedFrames;
        const size_t space = buffered < capacityFrames_ ? capacityFrames_ - buffered : 0;
        if (space == 0) {
          WaitForPlayback(lock);
          continue;
        }
        take = std::min(take, space * channels);
      }
      if (keep_) {
        record_->samples.insert(record_->samples.end(), samples.begin() + done,
                                samples.begin() + done + take);
      }
      writtenFrames_ += take / channels;
      done += take;
      // Without a pace nothing is ever left to play, so Drain returns at once even while paused.
      if (pace_ <= 0) record_->playedFrames = writtenFrames_;
      shared_->changed.notify_all();
    }
    return true;
  }

  // Nothing to do, as there is no pre-buffer to fill before playback starts.
  void Flush() override {}

  bool Drain() override {
    std::unique_lock lock(shared_->mutex);
    for (;;) {
      if (record_->cut) return false;
      Advance(Clock::now());
      if (record_->playedFrames >= writtenFrames_) return true;
      WaitForPlayback(lock);
    }
  }

  void SetPaused(bool paused) override {
    std::lock_guard lock(shared_->mutex);
    // The time up to now is counted under the old state before it changes; afterwards, it would be
    // lost on pausing or counted as playing on resuming.
    Advance(Clock::now());
    record_->paused = paused;
    shared_->changed.notify_all();
  }

  void Cut() override {
    std::lock_guard lock(shared_->mutex);
    if (record_->cut) return;
    // Has to come before the flag is set, because Advance no longer moves the position of a cut
    // stream.
    Advance(Clock::now());
    record_->cut = true;
    record_->cutAt = Clock::now();
    shared_->changed.notify_all();
  }

 private:
  // Moves the play position on by the time passed. Caller holds the mutex.
  void Advance(Clock::time_point now) {
    if (pace_ > 0 && !record_->paused && !record_->cut) {
      const double seconds = std::chrono::duration<double>(now - lastUpdate_).count();
      // The fraction of a frame is carried over: 5 ms at 22050 Hz and pace 1 is 110.25 frames, so
      // 110 are played and 0.25 waits for the next call. Dropping it each time would make playback
      // run slow.
      const double frames = seconds * record_->format.sampleRate * pace_ + carry_;
      const auto whole = static_cast<size_t>(frames);
      carry_ = frames - static_cast<double>(whole);
      record_->playedFrames = std::min(writtenFrames_, record_->playedFrames + whole);
      // Having caught up with the writer, the stream drops the fraction, so idle time is not
      // credited to sound written later.
      if (record_->playedFrames == writtenFrames_) carry_ = 0;
    }
    // Moved on even while paused or cut, so that time spent paused is not played in one jump on
    // resuming.
    lastUpdate_ = now;
  }

  // Sleeps until some sound has played or the stream changed state.
  void WaitForPlayback(std::unique_lock<std::mutex>& lock) {
    // The wait releases the mutex, which lets SetPaused and Cut in. A paused stream depends on
    // their notification, with 50 ms as a fallback; a playing one must wake by itself, since
    // nothing notifies when time alone has freed space.
    if (record_->paused || pace_ <= 0) {
      shared_->changed.wait_for(lock, std::chrono::milliseconds(50));
      return;
    }
    shared_->changed.wait_for(lock, std::chrono::milliseconds(5));
  }

  // Shared ownership lets a stream go on working after its MemoryAudioOut is destroyed.
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<StreamRecord> record_;
  double pace_;
  bool keep_;
  size_t capacityFrames_ = 0;
  size_t writtenFrames_ = 0;
  double carry_ = 0;
  Clock::time_point lastUpdate_;
};

MemoryAudioOut::MemoryAudioOut(double pace, bool keepSamples)
    : pace_(pace), keepSamples_(keepSamples), shared_(std::make_shared<Shared>()) {}

MemoryAudioOut::~MemoryAudioOut() = default;

std::unique_ptr<AudioStream> MemoryAudioOut::OpenStream(const AudioFormat& format,
                                                        std::string_view name) {
  auto record = std::make_shared<StreamRecord>();
  record->name = std::string(name);
  record->format = format;
  record->opened = Clock::now();
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->refusing) return nullptr;
    // Without keepSamples_ the record belongs to the stream alone: Streams does not list it and
    // the list does not grow.
    if (keepSamples_) shared_->records.push_back(record);
  }
  return std::make_unique<Stream>(shared_, record, pace_, keepSamples_);
}

// Copies the records themselves, not the pointers, so the caller can read them without the mutex
// while streams carry on.
std::vector<MemoryAudioOut::StreamRecord> MemoryAudioOut::Streams() const {
  std::lock_guard lock(shared_->mutex);
  std::vector<StreamRecord> copy;
  copy.reserve(shared_->records.size());
  for (const auto& record : shared_->records) copy.push_back(*record);
  return copy;
}

void MemoryAudioOut::SetRefusing(bool refusing) {
  std::lock_guard lock(shared_->mutex);
  shared_->refusing = refusing;
}

void MemoryAudioOut::FailOpenStreams() {
  std::lock_guard lock(shared_->mutex);
  for (const auto& record : shared_->records) {
    // Records already closed or cut are passed over, which preserves the time of an earlier cut.
    if (!record->closed && !record->cut) {
      record->cut = true;
      record->cutAt = Clock::now();
    }
  }
  shared_->changed.notify_all();
}

}  // namespace pagora::speech
