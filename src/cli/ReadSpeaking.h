// What `pagora read --speak` and `--timings` add to the page loop: the page
// read aloud from its first recognised piece on, as the accessible mode
// reads a page, and the time each stage of a page's run ended.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Settings.h"
#include "pipeline/Recognition.h"
#include "speech/AudioOut.h"
#include "speech/SpeechEngine.h"

namespace pagora {

// An audio output that notes when the first sample of the current page was
// handed to it (to the sound server behind it).
class FirstSampleAudioOut : public speech::AudioOut {
 public:
  explicit FirstSampleAudioOut(speech::AudioOut& inner) : inner_(inner) {}
  std::unique_ptr<speech::AudioStream> OpenStream(const speech::AudioFormat& format,
                                                  std::string_view name) override;
  bool Discards() const override { return inner_.Discards(); }
  // Forgets the first sample noted (a new page begins).
  void Reset() { firstSample_.store(0); }
  // When the first sample since Reset was written; nothing before it was.
  std::optional<std::chrono::steady_clock::time_point> FirstSample() const;

 private:
  class Stream;
  speech::AudioOut& inner_;
  std::atomic<std::int64_t> firstSample_{0};  // steady clock ticks, 0 = none yet
};

// The end of each stage of one page's run, for --timings.
class PageTimings {
 public:
  using Clock = std::chrono::steady_clock;
  void Start() {
    start_ = Clock::now();
    marks_.clear();
  }
  void Mark(const std::string& stage) { marks_.emplace_back(stage, Clock::now()); }
  void MarkAt(const std::string& stage, Clock::time_point at) { marks_.emplace_back(stage, at); }
  Clock::time_point Begun() const { return start_; }
  // "timings FILE page P: prepared 140 ms, oriented 250 ms, ..." in the
  // order the stages ended.
  std::string Line(const std::string& file, int page) const;

 private:
  Clock::time_point start_{};
  std::vector<std::pair<std::string, Clock::time_point>> marks_;
};

// Reads each page aloud while it is recognised by pieces: the voice starts
// with the first piece in the recognised text buffer and goes on into the
// next ones (SpeechEngine's growing page), with the voice, volume and rate
// of RECORD in LANGUAGE.
class GrowingPageSpeaker {
 public:
  GrowingPageSpeaker(speech::AudioOut& audio, const SettingsRecord& record, int language);
  ~GrowingPageSpeaker();
  // The reading of a page recognised by pieces: it starts with the first
  // piece in the recognised text buffer, goes on with each next one, and
  // ends with the page (called on the recognition thread).
  void Start();
  void Grew();
  void Complete();
  // Before a page: forgets whether the last one was read.
  void NewPage() { started_.store(false); }
  // Whether the reading of this page began (it had text).
  bool Started() const { return started_.load(); }
  // Waits until the page's reading has played to its end.
  void WaitForEnd();

 private:
  std::unique_ptr<speech::SpeechEngine> engine_;
  std::atomic<bool> started_{false};
};

}  // namespace pagora
