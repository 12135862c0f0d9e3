// An audio sink that keeps what it is given, for tests and headless runs.
//
// With a PACE of 0 it takes everything at once (the discard sink and speech
// that is only measured). With a pace of N > 0 it plays like a device running
// N times faster than real time: it holds at most kBufferSeconds of sound,
// consumes it at N times the sample rate, stops consuming while paused and
// drops the rest when cut off. Each stream's record tells what was written,
// what was played, and when.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "speech/AudioOut.h"

namespace pagora::speech {

class MemoryAudioOut : public AudioOut {
 public:
  using Clock = std::chrono::steady_clock;

  // What happened to one stream. Read it through Streams() (a copy).
  struct StreamRecord {
    std::string name;
    AudioFormat format;
    std::vector<int16_t> samples;        // everything written, in order
    size_t playedFrames = 0;             // frames consumed so far
    bool cut = false;
    bool paused = false;
    bool closed = false;
    Clock::time_point opened{};
    Clock::time_point firstWrite{};      // zero until the first write
    Clock::time_point cutAt{};
  };

  static constexpr double kBufferSeconds = 0.25;

  explicit MemoryAudioOut(double pace = 0.0, bool keepSamples = true);
  ~MemoryAudioOut() override;

  std::unique_ptr<AudioStream> OpenStream(const AudioFormat& format,
                                          std::string_view name) override;
  bool Discards() const override { return !keepSamples_; }

  // A snapshot of every stream opened so far, in opening order.
  std::vector<StreamRecord> Streams() const;

  // Refuses new streams from now on (a server that went away).
  void SetRefusing(bool refusing);

  // Ends every open stream as a lost server would: their writes and drains
  // fail from now on.
  void FailOpenStreams();

 private:
  class Stream;
  struct Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<StreamRecord>> records;
    bool refusing = false;
  };
  double pace_;
  bool keepSamples_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace pagora::speech
