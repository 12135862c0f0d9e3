// The document camera's road, from the shutter to the first audio sample of
// the reading, on an 8 MP page photo shown by a camera (a GStreamer pipeline
// decoding the photo and repeating it as a live source), with delay 0:
//
//  - CameraRoad/stages: the stages one after another as F1's camera flow
//    runs them (still copied from the double buffer and made a kit page,
//    cleaned = PrepareCameraStill, orientation = FindPageOrientation,
//    recognition = the recognition thread to its hand-off, speech start =
//    StartReading to the first sample written to the sink), each a counter
//    in milliseconds.
//  - CameraRoad/whole: the same still handed to the real page-ready entry
//    (ReadingPipeline::OnPageReady, accessible mode) until the first sample,
//    read as F1 reads it: from the first recognised piece on.
//  - CaptureCycles: 100 starts and stops of the capture, each with a still,
//    counting threads, file descriptors and capture pipelines before and after.
//
// Run on two cores: taskset -c 0,1 build/bench/bench_camera
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "acquire/camera/CCameraDS.h"
#include "acquire/camera/CameraStill.h"
#include "base/Settings.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/PipelineShell.h"
#include "pipeline/PreparePage.h"
#include "pipeline/ReadingPipeline.h"
#include "pipeline/Recognition.h"
#include "pipeline/RecognisedText.h"
#include "speech/MemoryAudioOut.h"
#include "speech/SpeechEngine.h"

namespace {

namespace fs = std::filesystem;
using namespace pagora;
using Clock = std::chrono::steady_clock;

const fs::path kWork = fs::temp_directory_path() / ("pagora-bench-camera-" + std::to_string(::getpid()));
const std::string kPhoto = std::string(PAGORA_TESTDATA) + "/boston_cooking_a.jpg";  // 3264 x 2448

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Entries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// A camera showing the photo, started and settled.
struct PhotoCamera {
  camera::CCameraDS cam;
  explicit PhotoCamera(const fs::path& conf) : cam(conf) {
    cam.RefreshCameras();
    cam.StartCapture(0);
  }
  bool Still(camera::Frame& f) { return cam.TakeStill(f, 60000); }
};

fs::path WriteConf(const std::string& line) {
  fs::create_directories(kWork);
  const fs::path conf = kWork / "cameras.conf";
  std::ofstream(conf) << line << "\n";
  return conf;
}

// The time of the first sample written to any stream of AUDIO after START.
Clock::time_point FirstSample(const speech::MemoryAudioOut& audio, Clock::time_point after) {
  for (int i = 0; i < 20000; ++i) {
    for (const auto& s : audio.Streams())
      if (s.firstWrite != Clock::time_point{} && s.firstWrite >= after && !s.samples.empty()) return s.firstWrite;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return Clock::time_point{};
}

// The photo shown as a live camera.
fs::path PhotoConf() {
  return WriteConf("Photo = filesrc location=" + kPhoto +
                   " ! jpegdec ! videoconvert ! imagefreeze is-live=true ! capsfilter caps=video/x-raw,framerate=5/1");
}

void Setup() {
  Settings().TextWindow = 0;  // accessible mode: the page is read aloud
  Settings().Language = 1;
  ConfigureKocrData();
}

void BM_CameraRoadStages(benchmark::State& state) {
  Setup();
  PhotoCamera photo(PhotoConf());
  camera::Frame frame;
  if (!photo.Still(frame)) {
    state.SkipWithError("the camera gave no still");
    return;
  }
  speech::MemoryAudioOut audio(0.0);
  speech::SpeechEngine engine(audio, nullptr, {});
  // The recognition's hand-off: the moment the page is ready to be read.
  struct HandOffClock : RecognitionOutlet {
    std::mutex m;
    std::condition_variable cv;
    bool handed = false;
    Clock::time_point handedAt;
    void recognitionStarted() override {}
    bool readsGrowingPages() override { return false; }
    void startGrowingReading() override {}
    void pageTextGrew() override {}
    void pageTextComplete() override {}
    void pageText(const std::string&) override {}
    void filePageText(const std::string&) override {}
    void readPage(const std::string&, bool) override {
      std::lock_guard<std::mutex> lock(m);
      handedAt = Clock::now();
      handed = true;
      cv.notify_all();
    }
    void recognitionFailed(const std::string&, Mode) override {}
  } outlet;
  SettingsRecord record;
  record.TextWindow = 0;
  record.Language = 1;
  double decoded = 0, cleaned = 0, orientation = 0, recognition = 0, speech = 0;
  int n = 0;
  for (auto _ : state) {
    const auto shutter = Clock::now();
    camera::Frame f;
    photo.cam.TakeStill(f, 0);
    kit::ImgHandle still = camera::StillToKitImage(f);
    const auto t1 = Clock::now();
    const PageSettings s = ReadPageSettings(record);
    WorkingPage wp;
    if (PrepareCameraStill(still.get(), s, false, wp) != PrepareStatus::Ok) {
      state.SkipWithError("the still could not be prepared");
      break;
    }
    const auto t2 = Clock::now();
    recognisedTextBuffer().Clear();
    OrientationResult o = FindPageOrientation(wp, s, true);
    const auto t3 = Clock::now();
    if (!o.found) {
      state.SkipWithError("no text found on the still");
      break;
    }
    kit::KitImage* upright = o.turned ? o.turned.get() : wp.page.get();
    const kit::ImageInfo info = kit::ImgInfo(upright);
    outlet.handed = false;
    StartRecognition(kit::ImgPixels(upright), info.width, info.height, {s.language, 0, 0}, outlet);
    {
      std::unique_lock<std::mutex> lock(outlet.m);
      outlet.cv.wait(lock, [&] { return outlet.handed; });
    }
    WaitForRecognitionIdle();
    const auto t4 = outlet.handedAt;
    engine.StartReading(recognisedTextBuffer().Text());
    const auto t5 = FirstSample(audio, t4);
    engine.StopReading();
    engine.WaitIdle();
    decoded += Ms(t1 - shutter);
    cleaned += Ms(t2 - t1);
    orientation += Ms(t3 - t2);
    recognition += Ms(t4 - t3);
    speech += Ms(t5 - t4);
    ++n;
    state.SetIterationTime(std::chrono::duration<double>(t5 - shutter).count());
  }
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["still_ms"] = benchmark::Counter(decoded, avg);
  state.counters["cleaned_ms"] = benchmark::Counter(cleaned, avg);
  state.counters["orientation_ms"] = benchmark::Counter(orientation, avg);
  state.counters["recognition_ms"] = benchmark::Counter(recognition, avg);
  state.counters["speech_start_ms"] = benchmark::Counter(speech, avg);
  state.counters["still_w"] = frame.width;
  state.counters["still_h"] = frame.height;
}

// The shell of the whole road: the reading goes to the engine.
class TimingShell : public PipelineShell {
 public:
  explicit TimingShell(speech::SpeechEngine& engine) : engine_(engine) {
    settings_.TextWindow = 0;  // accessible mode: the page is read aloud
    settings_.Language = 1;
  }
  PageSettings pageSettings() override { return ReadPageSettings(settings_); }
  void setWorkingImageSource(int value) override { settings_.workingImageSource = value; }
  void setWorkingDcOcr(int value) override { settings_.DCOCR = value; }
  // As F1 reads a page: from its first recognised piece on.
  bool readsGrowingPages() override { return true; }
  void startGrowingReading() override {
    readingAt = Clock::now();
    engine_.StartReadingGrowingPage();
  }
  void pageTextGrew() override { engine_.PageTextGrew(); }
  void pageTextComplete() override { engine_.PageTextComplete(); }
  void showReady() override {}
  void showProgress(int) override {}
  void startTicker() override {}
  void playTick() override {}
  void cameraPreview(bool) override {}
  void activateMainWindow() override {}
  bool exiting() override { return false; }
  void setStatusText(const std::string&) override {}
  void messageBox(const std::string&) override {}
  void announce(const std::string&) override {}
  void startReading(const std::string& latin1) override {
    readingAt = Clock::now();
    engine_.StartReading(latin1);
  }
  bool readingActive() override { return engine_.SpeakingFlag() == 1; }
  void showPage(kit::ImgHandle, const std::string&, bool) override {}
  void showText(const std::string&) override {}
  std::atomic<Clock::time_point> readingAt{};

 private:
  speech::SpeechEngine& engine_;
  SettingsRecord settings_;
};

void BM_CameraRoadWhole(benchmark::State& state) {
  Setup();
  PhotoCamera photo(PhotoConf());
  camera::Frame frame;
  if (!photo.Still(frame)) {
    state.SkipWithError("the camera gave no still");
    return;
  }
  speech::MemoryAudioOut audio(0.0);
  speech::SpeechHooks hooks;
  hooks.pageText = [] { return recognisedTextBuffer().Text(); };  // the growing page
  speech::SpeechEngine engine(audio, nullptr, hooks);
  TimingShell shell(engine);
  ReadingPipeline pipeline(shell);
  double handOffMs = 0;
  for (auto _ : state) {
    const auto shutter = Clock::now();
    camera::Frame f;
    photo.cam.TakeStill(f, 0);
    SetCapturedImage(camera::StillToKitImage(f));
    CaptureSource().store(1);
    pipeline.OnPageReady({});
    const auto first = FirstSample(audio, shutter);
    if (first == Clock::time_point{}) {
      state.SkipWithError("nothing was read aloud");
      break;
    }
    handOffMs += Ms(shell.readingAt.load() - shutter);
    state.SetIterationTime(std::chrono::duration<double>(first - shutter).count());
    // The reading plays out at the sink's own speed (no pacing).
    pipeline.WaitIdle();
    engine.WaitIdle();
  }
  state.counters["to_reading_ms"] = benchmark::Counter(handOffMs, benchmark::Counter::kAvgIterations);
}

void BM_CaptureCycles(benchmark::State& state) {
  camera::CCameraDS cam(WriteConf("Pattern = videotestsrc is-live=true ! video/x-raw,width=640,height=480,framerate=30/1"));
  cam.RefreshCameras();
  auto cycle = [&] {
    camera::Frame f;
    cam.StartCapture(0);
    const bool ok = cam.TakeStill(f, 10000);
    cam.StopCapture();
    return cam.WaitStopped(camera::CCameraDS::kStopLimit) && ok;
  };
  cycle();  // GStreamer's own one-time threads and plugins
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int threads = Entries("/proc/self/task"), fds = Entries("/proc/self/fd");
  const int pipelines = camera::CCameraDS::LivePipelines();
  int failed = 0, threadsMid = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      failed += cycle() ? 0 : 1;
      // Halfway, to tell a thread GStreamer keeps from one leaked per cycle.
      if (i == 49) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        threadsMid = Entries("/proc/self/task");
      }
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  state.counters["threads_before"] = threads;
  state.counters["threads_after_50"] = threadsMid;
  state.counters["threads_after"] = Entries("/proc/self/task");
  state.counters["fds_before"] = fds;
  state.counters["fds_after"] = Entries("/proc/self/fd");
  state.counters["pipelines_before"] = pipelines;
  state.counters["pipelines_after"] = camera::CCameraDS::LivePipelines();
  state.counters["failed_cycles"] = failed;
}

}  // namespace

BENCHMARK(BM_CameraRoadStages)->Name("CameraRoad/stages")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CameraRoadWhole)->Name("CameraRoad/whole")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CaptureCycles)->Name("CaptureCycles/100")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(kWork, ec);
  return 0;
}
