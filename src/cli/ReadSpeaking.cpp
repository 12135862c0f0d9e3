/*
 * Times and speaks pages for the read command. The audio wrapper passes everything through to the
 * real output and notes the moment of the first sample, the timings turn stage ends into one
 * printed line, and the speaker lets a speech engine follow the recognised text buffer while it
 * grows.
 */
#include "cli/ReadSpeaking.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "pipeline/RecognisedText.h"

namespace pagora {

class FirstSampleAudioOut::Stream : public speech::AudioStream {
 public:
  Stream(std::unique_ptr<speech::AudioStream> inner, std::atomic<std::int64_t>& first)
      : inner_(std::move(inner)), first_(first) {}
  bool Write(std::span<const int16_t> samples) override {
    // The time is taken before the inner write, so a write that blocks does not delay it. Empty
    // writes do not count. The exchange succeeds only while the value is still 0, so when two
    // streams write at once the first one's time stays.
    if (!samples.empty() && first_.load() == 0) {
      std::int64_t none = 0;
      first_.compare_exchange_strong(none, std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return inner_->Write(samples);
  }
  void Flush() override { inner_->Flush(); }
  bool Drain() override { return inner_->Drain(); }
  void SetPaused(bool paused) override { inner_->SetPaused(paused); }
  void Cut() override { inner_->Cut(); }

 private:
  std::unique_ptr<speech::AudioStream> inner_;
  std::atomic<std::int64_t>& first_;
};

// A failed open is passed on as null instead of being wrapped. The stream keeps a reference to
// firstSample_, so this object must outlive the streams it opens.
std::unique_ptr<speech::AudioStream> FirstSampleAudioOut::OpenStream(const speech::AudioFormat& format,
                                                                     std::string_view name) {
  auto inner = inner_.OpenStream(format, name);
  if (!inner) return nullptr;
  return std::make_unique<Stream>(std::move(inner), firstSample_);
}

std::optional<std::chrono::steady_clock::time_point> FirstSampleAudioOut::FirstSample() const {
  const std::int64_t ticks = firstSample_.load();
  if (ticks == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
}

std::string PageTimings::Line(const std::string& file, int page) const {
  std::string line = "timings " + file + " page " + std::to_string(page) + ":";
  bool first = true;
  auto marks = marks_;
  // MarkAt can add a time earlier than marks already held, so a copy is sorted; stages with equal
  // times keep the order they were marked in.
  std::stable_sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  for (const auto& [stage, at] : marks) {
    // Counted from the page's start, not from the stage before: an end 140.5 ms after the start
    // prints as 141 ms.
    const long ms = std::lround(std::chrono::duration<double, std::milli>(at - start_).count());
    line += (first ? " " : ", ") + stage + " " + std::to_string(ms) + " ms";
    first = false;
  }
  return line;
}

GrowingPageSpeaker::GrowingPageSpeaker(speech::AudioOut& audio, const SettingsRecord& record, int language) {
  // The engine speaks with the program's settings record; this run's own
  // voice goes there (nothing of it is saved).
  Settings().Language.store(language);
  Settings().VOL.store(record.VOL.load());
  Settings().RATE.store(record.RATE.load());
  speech::SpeechHooks hooks;
  hooks.pageText = [] { return recognisedTextBuffer().Text(); };
  engine_ = std::make_unique<speech::SpeechEngine>(audio, nullptr, std::move(hooks));
}

GrowingPageSpeaker::~GrowingPageSpeaker() = default;

void GrowingPageSpeaker::Start() {
  started_.store(true);
  engine_->StartReadingGrowingPage();
}
void GrowingPageSpeaker::Grew() { engine_->PageTextGrew(); }
void GrowingPageSpeaker::Complete() { engine_->PageTextComplete(); }

// Polls every 20 ms until the engine reports neither speech nor a growing page, so Complete() has
// to be called for a page begun with Start().
void GrowingPageSpeaker::WaitForEnd() {
  engine_->WaitIdle();
  while (engine_->SpeakingFlag() == 1 || engine_->PageGrowing())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace pagora
