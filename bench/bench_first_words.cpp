// From a page in memory to the first words heard, recognised by pieces,
// beside the whole-page recognition of the same page in the same run.
//
// For every A4/letter 300 dpi scan and camera photo of the shared test data,
// from the page in memory (the file read, as the page-ready entry has the
// still): the end of cleaning (PreparePage), orientation (FindPageOrientation
// and what follows it), layout, the first piece, and the first sample the
// speech engine hands to the sound output (the real espeak-ng, reading the
// growing page). Then:
//  - stalls: how often the voice, playing in real time from its first
//    sample, would reach the end of what has been recognised before the
//    page is done (each piece's arrival against the time the sound of all
//    pieces before it takes);
//  - the time to the last piece against one whole-page recognition of the
//    same image;
//  - the same pages one after another, whole page each, against by pieces.
// Medians and the worst over the pages. Run it on two cores:
//
//     taskset -c 0,1 build/bench/bench_first_words [--pages N]
#include <leptonica/allheaders.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquire/imagingkit/ImagingKit.h"
#include "base/Language.h"
#include "base/Settings.h"
#include "enhance/WorkImages.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/PieceRecognition.h"
#include "pipeline/PreparePage.h"
#include "pipeline/RecognisedText.h"
#include "pipeline/Recognition.h"
#include "speech/MemoryAudioOut.h"
#include "speech/SpeechEngine.h"
#include "speech/Synthesizer.h"
#include "speech/TextWidening.h"
#include "speech/Voices.h"

using namespace pagora;
using Clock = std::chrono::steady_clock;

namespace {

const std::filesystem::path kTessdata = std::filesystem::path(PAGORA_SOURCE_DIR) / "data/tessdata";

struct BenchPage {
  const char* file;
  int language;  // Language bit
  const char* kind;
};

const std::vector<BenchPage> kPages = {
    {"8087_054.3B.tif", 1, "scan"},   {"pageseg1.tif", 1, "scan"},     {"pageseg3.tif", 1, "scan"},
    {"feyn.tif", 1, "scan"},          {"linn.png", 1, "scan"},         {"masks.pdf", 8, "scan"},
    {"epson.pdf", 1, "scan"},         {"1555.003.jpg", 8, "photo"},    {"cat.007.jpg", 4, "photo"},
    {"cavalerie.29.jpg", 4, "photo"}, {"zanotti-78.jpg", 1, "photo"},  {"pedante.079.jpg", 16, "photo"},
    {"breviar.38.150.jpg", 1, "photo"}, {"binding-example.45.jpg", 1, "photo"},
    {"boston_cooking_a.jpg", 1, "photo"}, {"linguistics_thesis_a.jpg", 1, "photo"},
};

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The upright 1-bit page of FILE as `pagora read` makes it, and the times
// its stages ended.
struct Prepared {
  PixPtr image;
  double cleaned = 0, oriented = 0;
};

Prepared Prepare(const std::string& path, const PageSettings& s, Clock::time_point start) {
  Prepared out;
  kit::ImgHandle file = kit::ImgOpenFile(path, 24, 240);
  if (!file) return out;
  kit::ImgHandle page = kit::ImgCopy(file.get(), 0, 0, nullptr, kit::kCopyExact);
  if (page && kit::ImgInfo(page.get()).bitCount == 32) page = kit::ImgRaiseDepth(page.get(), 24);
  WorkingPage wp;
  if (PreparePage(page.get(), PageCaller::OcrCommand, s, wp) != PrepareStatus::Ok) return out;
  out.cleaned = Ms(start, Clock::now());
  OrientationResult o = FindPageOrientation(wp, s);
  if (o.failed || !o.found) return out;
  kit::KitImage* upright = o.turned ? o.turned.get() : wp.page.get();
  AfterOrientation(upright, s);
  const kit::ImageInfo info = kit::ImgInfo(upright);
  out.image = ConvertKitBitsToPix(kit::ImgPixels(upright), info.width, info.height);
  out.oriented = Ms(start, Clock::now());
  return out;
}

struct Result {
  std::string file;
  const char* kind = "";
  double cleaned = 0, oriented = 0, layout = 0, firstPiece = 0, firstAudio = 0, lastPiece = 0, whole = 0;
  int stalls = 0;
  std::size_t pieces = 0;
};

// The first sample written to any stream.
class FirstSample : public speech::AudioOut {
 public:
  explicit FirstSample(speech::AudioOut& inner) : inner_(inner) {}
  std::unique_ptr<speech::AudioStream> OpenStream(const speech::AudioFormat& f, std::string_view n) override {
    struct S : speech::AudioStream {
      std::unique_ptr<speech::AudioStream> in;
      FirstSample* owner;
      bool Write(std::span<const int16_t> s) override {
        {
          std::lock_guard lock(owner->mutex_);
          if (owner->first_ == Clock::time_point{} && !s.empty()) owner->first_ = Clock::now();
        }
        return in->Write(s);
      }
      void Flush() override { in->Flush(); }
      bool Drain() override { return in->Drain(); }
      void SetPaused(bool p) override { in->SetPaused(p); }
      void Cut() override { in->Cut(); }
    };
    auto s = std::make_unique<S>();
    s->in = inner_.OpenStream(f, n);
    s->owner = this;
    if (!s->in) return nullptr;
    return s;
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    first_ = {};
  }
  Clock::time_point First() {
    std::lock_guard lock(mutex_);
    return first_;
  }

 private:
  speech::AudioOut& inner_;
  std::mutex mutex_;
  Clock::time_point first_{};
};

// Samples of the sound of LATIN1 in the voice of LANGUAGE.
std::size_t SoundLength(const std::string& latin1, int language) {
  std::size_t samples = 0;
  speech::SynthesizeText(speech::WidenLatin1(latin1), speech::VoiceParamsFor(language),
                         [&](std::span<const int16_t> s, std::span<const speech::SpeechMark>) {
                           samples += s.size();
                           return true;
                         },
                         nullptr);
  return samples;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t limit = kPages.size();
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--pages") == 0) limit = std::min(limit, std::size_t(std::atoi(argv[i + 1])));
  // One OpenMP thread for Tesseract here too, as in the program's
  // recognition threads: the whole page is measured as the program runs it.
  omp_set_max_active_levels(0);
  SetTessdataFolder(kTessdata);
  ConfigureKocrData();
  Settings().VOL = 0;
  PageSettings s = ReadPageSettings(Settings());
  speech::MemoryAudioOut memory(0.0, false);
  FirstSample audio(memory);
  speech::SpeechHooks hooks;
  hooks.pageText = [] { return recognisedTextBuffer().Text(); };
  speech::SpeechEngine engine(audio, nullptr, hooks);

  std::vector<Result> results;
  double wholeSerial = 0, piecesSerial = 0;
  for (std::size_t n = 0; n < limit; ++n) {
    const BenchPage& bp = kPages[n];
    Result r;
    r.file = bp.file;
    r.kind = bp.kind;
    s.language = bp.language;
    Settings().Language = bp.language;
    const LanguageInfo* lang = FindLanguage(bp.language);
    const std::string code(lang->ocrCode);
    // The engines hold this language's data before the page, as in the
    // program, where they are started once.
    WarmRecognitionPool(code, kTessdata);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    const std::string path = std::string(PAGORA_TESTDATA) + "/" + bp.file;
    const Clock::time_point start = Clock::now();
    Prepared p = Prepare(path, s, start);
    if (!p.image) {
      std::fprintf(stderr, "%s: nothing to read\n", bp.file);
      continue;
    }
    r.cleaned = p.cleaned;
    r.oriented = p.oriented;
    audio.Reset();
    std::vector<std::pair<Clock::time_point, std::string>> arrivals;  // each piece's text
    std::string before;
    bool started = false;
    PieceTimings t;
    RecognisePiecesIntoBuffer(
        p.image.get(), code, kTessdata,
        [&] {
          const std::string now = recognisedTextBuffer().Text();
          arrivals.emplace_back(Clock::now(), now.substr(before.size()));
          before = now;
          if (!started && !now.empty()) {
            started = true;
            engine.StartReadingGrowingPage();
          } else if (started) {
            engine.PageTextGrew();
          }
        },
        &t);
    engine.PageTextComplete();
    engine.WaitIdle();
    // Let the first sample come.
    for (int i = 0; i < 200 && audio.First() == Clock::time_point{}; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    engine.StopReading();
    engine.WaitIdle();
    r.layout = Ms(start, t.start) + t.layout;
    r.firstPiece = Ms(start, t.start) + t.firstPiece;
    r.lastPiece = t.lastPiece;
    r.pieces = t.pieces;
    const Clock::time_point first = audio.First();
    r.firstAudio = first == Clock::time_point{} ? -1 : Ms(start, first);
    // The voice from its first sample on, in real time: it reaches the end
    // of the pieces before K when their sound has played.
    double heard = 0;  // ms of sound of the pieces so far
    bool voiceStarted = false;
    for (const auto& [at, text] : arrivals) {
      if (voiceStarted && Ms(first, at) > heard) ++r.stalls;
      if (!text.empty()) voiceStarted = true;
      heard += 1000.0 * double(SoundLength(text, bp.language)) / speech::kSynthSampleRate;
    }
    // The whole page, one recognition, on the same image.
    std::string text;
    const Clock::time_point w = Clock::now();
    RecogniseWithTesseract(p.image.get(), code, kTessdata, text);
    r.whole = Ms(w, Clock::now());
    wholeSerial += r.whole;
    piecesSerial += r.lastPiece;
    results.push_back(r);
    std::fprintf(stderr, "%s done\n", bp.file);
  }

  std::printf("%-26s %-5s %7s %7s %7s %7s %7s %7s %6s %7s %7s\n", "page", "kind", "cleaned", "orient",
              "layout", "1st pc", "1st snd", "pieces", "stalls", "last pc", "whole");
  std::vector<double> cleaned, oriented, layout, firstPiece, firstAudio, ratio;
  int stalls = 0;
  for (const Result& r : results) {
    std::printf("%-26s %-5s %7.0f %7.0f %7.0f %7.0f %7.0f %7zu %6d %7.0f %7.0f\n", r.file.c_str(), r.kind,
                r.cleaned, r.oriented, r.layout, r.firstPiece, r.firstAudio, r.pieces, r.stalls, r.lastPiece,
                r.whole);
    cleaned.push_back(r.cleaned);
    oriented.push_back(r.oriented);
    layout.push_back(r.layout);
    firstPiece.push_back(r.firstPiece);
    firstAudio.push_back(r.firstAudio);
    ratio.push_back(r.lastPiece / std::max(1.0, r.whole));
    stalls += r.stalls;
  }
  auto row = [](const char* name, const std::vector<double>& v) {
    std::printf("%-34s median %7.0f  worst %7.0f\n", name, Median(v),
                v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
  };
  std::printf("\nms from the page in memory to the end of each stage:\n");
  row("cleaning", cleaned);
  row("orientation", oriented);
  row("layout", layout);
  row("first piece", firstPiece);
  row("first audio sample", firstAudio);
  std::printf("stalls over all pages: %d\n", stalls);
  std::printf("last piece / whole-page recognition: median %.2f, worst %.2f\n", Median(ratio),
              ratio.empty() ? 0.0 : *std::max_element(ratio.begin(), ratio.end()));
  std::printf("sum over the pages: whole-page recognition %.0f ms, by pieces to the last piece %.0f ms (ratio %.2f)\n",
              wholeSerial, piecesSerial, piecesSerial / std::max(1.0, wholeSerial));
  SetTessdataFolder({});
  return 0;
}
