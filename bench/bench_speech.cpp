// Speech latency through the real engine and the real espeak-ng voice, into a
// sink that timestamps the first sample each stream is handed:
//  - StartReading of a 16 KB page text until its first sample reaches the
//    sink (target: under 150 ms);
//  - an Announce made while that page is being synthesised until its first
//    sample reaches the sink (target: under 150 ms);
//  - the same announcement with nothing else speaking, for comparison.
// The sink either takes every sample at once, so that the reading
// synthesises flat out and an announcement meets the synthesiser at its
// busiest, or plays like the sound server: in real time behind a 400 ms
// buffer (the program's PulseAudio target latency), so that the reading
// waits in its writes once the buffer is full.
// Each repetition is one latency (manual time); read the median aggregate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "speech/AudioOut.h"
#include "speech/SpeechEngine.h"
#include "speech/Synthesizer.h"

namespace {

using Clock = std::chrono::steady_clock;
using pagora::speech::AudioFormat;
using pagora::speech::AudioOut;
using pagora::speech::AudioStream;

// What happened to one stream.
struct StreamLog {
  std::string name;
  Clock::time_point firstSample{};  // zero until the first non-empty write
  Clock::time_point flushed{};      // zero until the synthesis has ended
  size_t samples = 0;
  int samplesPerSecond = 0;
  bool cut = false;
};

class StampingAudioOut : public AudioOut {
 public:
  // BUFFERSECONDS 0: takes everything at once; otherwise plays in real time
  // behind a buffer of that length.
  explicit StampingAudioOut(double bufferSeconds = 0) : bufferSeconds_(bufferSeconds) {}

  std::unique_ptr<AudioStream> OpenStream(const AudioFormat& format, std::string_view name) override {
    std::lock_guard lock(mutex_);
    logs_.push_back(std::make_shared<StreamLog>());
    logs_.back()->name = std::string(name);
    logs_.back()->samplesPerSecond = format.sampleRate * format.channels;
    return std::make_unique<Stream>(*this, logs_.back());
  }

  size_t StreamCount() const {
    std::lock_guard lock(mutex_);
    return logs_.size();
  }

  // The first stream named NAME opened at or after index FROM, once it has
  // had its first sample (waits for it, up to 10 s). Null on timeout.
  std::shared_ptr<StreamLog> WaitFirstSample(std::string_view name, size_t from) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<StreamLog> found;
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (size_t i = from; i < logs_.size(); ++i)
        if (logs_[i]->name == name && logs_[i]->firstSample != Clock::time_point{}) {
          found = logs_[i];
          return true;
        }
      return false;
    });
    return found;
  }

  StreamLog Snapshot(const std::shared_ptr<StreamLog>& log) const {
    std::lock_guard lock(mutex_);
    return *log;
  }

 private:
  class Stream : public AudioStream {
   public:
    Stream(StampingAudioOut& out, std::shared_ptr<StreamLog> log) : out_(out), log_(std::move(log)) {}
    bool Write(std::span<const int16_t> samples) override {
      const Clock::time_point now = Clock::now();
      std::unique_lock lock(out_.mutex_);
      if (log_->cut) return false;
      if (!samples.empty() && log_->firstSample == Clock::time_point{}) log_->firstSample = now;
      log_->samples += samples.size();
      out_.changed_.notify_all();
      if (out_.bufferSeconds_ > 0 && log_->samplesPerSecond > 0) {
        // Playback started with the first sample; return once what is left
        // to play fits into the buffer.
        const double ahead = double(log_->samples) / log_->samplesPerSecond - out_.bufferSeconds_;
        const auto until = log_->firstSample + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(ahead));
        out_.changed_.wait_until(lock, until, [&] { return log_->cut; });
      }
      return !log_->cut;
    }
    void Flush() override {
      std::lock_guard lock(out_.mutex_);
      log_->flushed = Clock::now();
    }
    bool Drain() override {
      std::lock_guard lock(out_.mutex_);
      return !log_->cut;
    }
    void SetPaused(bool) override {}
    void Cut() override {
      std::lock_guard lock(out_.mutex_);
      log_->cut = true;
      out_.changed_.notify_all();
    }

   private:
    StampingAudioOut& out_;
    std::shared_ptr<StreamLog> log_;
  };

  const double bufferSeconds_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<StreamLog>> logs_;
};

constexpr size_t kPageBytes = 16382;  // the most a recognised page holds
constexpr const char* kAnnouncement = "Page two of three. Processing.";

// Real page text (ground truth of the test pages), ISO 8859-1, repeated to
// 16 KB and cut at a space.
const std::string& PageText() {
  static const std::string text = [] {
    std::string utf8;
    for (const char* name : {"8087_054.3B.gt.txt", "linn.ref.txt", "feyn-fract.gt.txt", "lucasta-frag.gt.txt"}) {
      std::ifstream in(std::string(PAGORA_TESTDATA) + "/" + name, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      utf8 += s.str() + "\n";
    }
    std::string latin1;
    for (size_t i = 0; i < utf8.size();) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      if (c < 0x80) {
        latin1.push_back(char(c));
        ++i;
      } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
        const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        if (cp < 256) latin1.push_back(char(cp));
        i += 2;
      } else {
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
      }
    }
    std::string page;
    while (page.size() < kPageBytes) page += latin1;
    page.resize(kPageBytes);
    page.resize(page.rfind(' '));
    return page;
  }();
  return text;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// espeak-ng starts on first use; that start-up is not what is measured.
void WarmUp(pagora::speech::SpeechEngine& engine, StampingAudioOut& sink) {
  pagora::speech::CountVoices();
  const size_t before = sink.StreamCount();
  engine.Announce("Ready.");
  sink.WaitFirstSample("Pagora announcement", before);
  engine.StartReading(PageText());
  sink.WaitFirstSample("Pagora reading", before);
  engine.StopReading();
  engine.WaitIdle();
}

void BM_ReadingFirstSample(benchmark::State& state) {
  StampingAudioOut sink;
  pagora::speech::SpeechEngine engine(sink, nullptr, {});
  WarmUp(engine, sink);
  for (auto _ : state) {
    const size_t before = sink.StreamCount();
    const Clock::time_point start = Clock::now();
    engine.StartReading(PageText());
    const auto reading = sink.WaitFirstSample("Pagora reading", before);
    if (!reading) {
      state.SkipWithError("the reading gave no sound");
      break;
    }
    state.SetIterationTime(Seconds(start, sink.Snapshot(reading).firstSample));
    engine.StopReading();
    engine.WaitIdle();
  }
  state.counters["page_bytes"] = double(PageText().size());
}

constexpr double kServerBufferSeconds = 0.4;

void BM_AnnounceDuringReading(benchmark::State& state) {
  StampingAudioOut sink(state.range(1) ? kServerBufferSeconds : 0.0);
  pagora::speech::SpeechEngine engine(sink, nullptr, {});
  WarmUp(engine, sink);
  const auto offset = std::chrono::milliseconds(state.range(0));
  for (auto _ : state) {
    const size_t before = sink.StreamCount();
    engine.StartReading(PageText());
    const auto reading = sink.WaitFirstSample("Pagora reading", before);
    if (!reading) {
      state.SkipWithError("the reading gave no sound");
      break;
    }
    std::this_thread::sleep_for(offset);  // well into the page's synthesis
    const Clock::time_point start = Clock::now();
    engine.Announce(kAnnouncement);
    const auto announcement = sink.WaitFirstSample("Pagora announcement", before);
    if (!announcement) {
      state.SkipWithError("the announcement gave no sound");
      break;
    }
    const StreamLog page = sink.Snapshot(reading);
    if (page.flushed != Clock::time_point{}) {
      state.SkipWithError("the page was synthesised before the announcement came");
      break;
    }
    state.SetIterationTime(Seconds(start, sink.Snapshot(announcement).firstSample));
    engine.StopReading();
    engine.WaitIdle();
  }
}

void BM_AnnounceIdle(benchmark::State& state) {
  StampingAudioOut sink;
  pagora::speech::SpeechEngine engine(sink, nullptr, {});
  WarmUp(engine, sink);
  for (auto _ : state) {
    const size_t before = sink.StreamCount();
    const Clock::time_point start = Clock::now();
    engine.Announce(kAnnouncement);
    const auto announcement = sink.WaitFirstSample("Pagora announcement", before);
    if (!announcement) {
      state.SkipWithError("the announcement gave no sound");
      break;
    }
    state.SetIterationTime(Seconds(start, sink.Snapshot(announcement).firstSample));
  }
}

// One measurement per repetition, so that the aggregates are taken over
// single latencies: the median is the figure to read, p90 and max show the
// tail (an announcement can arrive just as a long piece of the page starts).
double Percentile(const std::vector<double>& values, double p) {
  std::vector<double> v = values;
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5))];
}

void Latency(benchmark::internal::Benchmark* b) {
  b->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(40)
      ->ComputeStatistics("p90", [](const std::vector<double>& v) { return Percentile(v, 0.9); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) { return Percentile(v, 1.0); });
}

}  // namespace

BENCHMARK(BM_ReadingFirstSample)->Apply(Latency);
// after_ms 30: during the short first piece; 300: among the long later
// pieces (flat out) or while the reading waits on the buffer (paced).
BENCHMARK(BM_AnnounceDuringReading)
    ->ArgNames({"after_ms", "paced"})
    ->Args({30, 0})
    ->Args({300, 0})
    ->Args({30, 1})
    ->Args({300, 1})
    ->Apply(Latency);
BENCHMARK(BM_AnnounceIdle)->Apply(Latency);

BENCHMARK_MAIN();
