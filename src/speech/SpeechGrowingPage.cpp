// The reading of a page whose text is still arriving, piece by piece, from
// the recognition: the voice starts with the first piece and goes on into
// each next one as it arrives, on the same stream, so that the listener
// hears one reading of the page.
#include <algorithm>
#include <chrono>

#include "speech/SpeechEngine.h"
#include "speech/SpeechReading.h"
#include "speech/Synthesizer.h"
#include "speech/TextWidening.h"

namespace pagora::speech {

namespace {
// How often a reading waiting for the next piece looks whether it was
// stopped (a stop does not wake the wait itself).
constexpr auto kStopLook = std::chrono::milliseconds(20);
}  // namespace

void SpeechEngine::StartReadingGrowingPage() {
  {
    std::lock_guard lock(growMutex_);
    pageGrowing_ = true;
  }
  Post([this] {
    growingCursor_ = true;
    DoStartGrowingReading();
  });
}

void SpeechEngine::PageTextGrew() {
  std::lock_guard lock(growMutex_);
  grew_.notify_all();
}

void SpeechEngine::PageTextComplete() {
  std::lock_guard lock(growMutex_);
  pageGrowing_ = false;
  grew_.notify_all();
}

bool SpeechEngine::PageGrowing() const {
  std::lock_guard lock(growMutex_);
  return pageGrowing_;
}

std::string SpeechEngine::PageTextNow() const {
  std::string page = hooks_.pageText ? hooks_.pageText() : std::string();
  const size_t zero = page.find('\0');
  if (zero != std::string::npos) page.resize(zero);
  return page;
}

bool SpeechEngine::WaitForPageText(size_t length, const std::atomic<bool>* stop) {
  std::unique_lock lock(growMutex_);
  for (;;) {
    if (!pageGrowing_) return true;
    lock.unlock();
    const bool longer = PageTextNow().size() > length;
    const bool quit = commands_.StopToken().stop_requested();  // the engine ends
    lock.lock();
    if (longer) return true;
    if (quit || (stop != nullptr && stop->load())) return false;
    grew_.wait_for(lock, kStopLook);
  }
}

void SpeechEngine::DoStartGrowingReading() {
  if (paused_.load()) {
    paused_ = 0;
    DoStopReading();
  }
  DoStopReading();
  speaking_ = 1;
  const std::string page = PageTextNow();
  {
    std::lock_guard lock(textMutex_);
    currentText_ = page;
  }
  const bool placed = static_cast<bool>(hooks_.readingPlace);
  if (placed) {
    ReadingPlace start;
    start.page = page;
    hooks_.readingPlace(start);
  }
  const VoiceParams params = CurrentVoiceParams();
  std::unique_ptr<AudioStream> stream;
  if (VoiceExists(params.voice)) stream = audio_.OpenStream({kSynthSampleRate, 1}, "Pagora reading");
  if (!stream) {
    speaking_ = 0;
    return;
  }
  reading_ = std::make_unique<Reading>();
  reading_->stream = std::move(stream);
  reading_->thread = std::thread(&SpeechEngine::GrowingReadingBody, this, reading_.get(), params, placed);
}

void SpeechEngine::GrowingReadingBody(Reading* reading, VoiceParams params, bool placed) {
  size_t spoken = 0;  // bytes of the page read so far
  bool ok = true;
  size_t written = 0;
  for (;;) {
    std::string page = PageTextNow();
    if (page.size() > spoken) {
      const size_t offset = spoken;
      const std::string piece = page.substr(spoken);
      spoken = page.size();
      {
        std::lock_guard lock(textMutex_);
        if (!reading->stop.load()) currentText_ = page;
      }
      written = 0;
      auto consume = [&](std::span<const int16_t> samples, std::span<const SpeechMark> marks) {
        const size_t first = written;
        written += samples.size();
        return WritePlaced(*reading, samples, marks, first, placed ? std::optional<size_t>(offset) : std::nullopt);
      };
      if (SynthesizeText(WidenLatin1(piece), params, consume, &reading->stop) != SynthStatus::Ok) {
        ok = false;
        break;
      }
      // What is written plays while the next piece is awaited.
      reading->stream->Flush();
      continue;
    }
    if (!PageGrowing() || !WaitForPageText(spoken, &reading->stop)) break;
  }
  if (ok && !reading->stop.load()) reading->stream->Drain();
  std::lock_guard lock(flagMutex_);
  if (!reading->stop.load()) speaking_ = 0;
}

}  // namespace pagora::speech
