// The MP3 export of a 700-word page on one core (the process and the encoder
// it starts are pinned to CPU 0), beside its peer in the same run: the lame
// encoder alone on the same speech.
//  - Export: the page text to a finished MP3 file (speech into the 48 kHz
//    stereo WAV, lame, the wait for its end, the copy into place), without
//    the spoken prompts' fixed pauses (3 + 4 + 3 s in the window);
//  - SpeakToWav: the speech alone;
//  - LameAlone: the peer, lame with the export's command on the same WAV.
// Counters: the speech's length in seconds, the MP3's bytes, and its size
// per hour of speech in MB. Read the median aggregate.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "speech/Mp3Export.h"
#include "speech/Mp3ExportJob.h"

namespace {
namespace fs = std::filesystem;
using namespace pagora::speech;

// 700 words of real page text (the ground truth of a test page, repeated).
std::string SevenHundredWords() {
  std::ifstream in(std::string(PAGORA_TESTDATA) + "/phototest.gt.txt");
  std::stringstream all;
  all << in.rdbuf();
  std::istringstream words(all.str());
  std::vector<std::string> list;
  for (std::string w; words >> w;) list.push_back(w);
  std::string text;
  for (size_t i = 0; i < 700; ++i) text += list[i % list.size()] + (i % 12 == 11 ? ".\n" : " ");
  return text;
}

fs::path Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("pagora-bench-mp3-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

Mp3ExportRequest Request() {
  Mp3ExportRequest r;
  r.latin1 = SevenHundredWords();
  r.speakProgress = false;
  r.finishedWaitMs = 0;
  r.workFolder = Folder();
  const char* path = std::getenv("PATH");
  r.pathList = path ? path : "/usr/bin:/bin";
  r.outputFile = Folder() / "page.mp3";
  return r;
}

void Report(benchmark::State& state, uint64_t frames, uintmax_t bytes) {
  const double seconds = double(frames) / 48000;
  state.counters["speech_s"] = seconds;
  state.counters["mp3_bytes"] = double(bytes);
  state.counters["MB_per_hour"] = seconds > 0 ? double(bytes) / seconds * 3600 / 1e6 : 0;
}

void Export(benchmark::State& state) {
  const Mp3ExportRequest r = Request();
  Mp3ExportResult result;
  for (auto _ : state) {
    result = RunMp3Export(r, {}, nullptr);
    if (result.status != Mp3ExportStatus::Done) state.SkipWithError(result.error.c_str());
  }
  Report(state, result.frames, fs::file_size(r.outputFile));
}

void SpeakToWavOnly(benchmark::State& state) {
  const Mp3ExportRequest r = Request();
  uint64_t frames = 0;
  for (auto _ : state) {
    std::string error;
    if (!SpeakToWav(r, Folder() / "page.wav", nullptr, &frames, &error)) state.SkipWithError(error.c_str());
  }
  Report(state, frames, 0);
}

void LameAlone(benchmark::State& state) {
  const Mp3ExportRequest r = Request();
  uint64_t frames = 0;
  std::string error;
  if (!SpeakToWav(r, Folder() / "peer.wav", nullptr, &frames, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto lame = FindEncoder("", r.pathList);
  if (!lame) {
    state.SkipWithError("no lame on PATH");
    return;
  }
  const EncoderCommand c =
      BuildExportCommand(lame->string(), (Folder() / "peer.wav").string(), (Folder() / "peer.mp3").string());
  for (auto _ : state) {
    EncoderProcess p;
    int code = 0;
    if (!p.Start(c.arguments, &code)) state.SkipWithError("lame does not start");
    p.WaitFor(600000);
  }
  Report(state, frames, fs::file_size(Folder() / "peer.mp3"));
}

// One core for the program and everything it starts.
[[maybe_unused]] const bool pinned = [] {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}();

BENCHMARK(Export)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(SpeakToWavOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(LameAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
