// A 300 dpi page (8087_054.3B.tif, 2560 x 3300, 1 bit) recognised to the end:
//  - StartRecognition with Tesseract's OpenMP limited to one thread in the
//    recognition thread (what the program does),
//  - the same without the limit,
//  - the tesseract command on the same 1-bit image with the same trained
//    data, --oem 2 --psm 3, run with OMP_THREAD_LIMIT=1 (the peer).
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "pipeline/RecognisedText.h"
#include "pipeline/Recognition.h"

extern char** environ;

namespace {

const std::filesystem::path kTessdata = std::filesystem::path(PAGORA_SOURCE_DIR) / "data/tessdata";
const std::string kPage = std::string(PAGORA_TESTDATA) + "/8087_054.3B.tif";

struct BenchPage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> kitBits;  // kit layout
  std::string png;                    // the same 1-bit page for the command
};

const BenchPage& Page() {
  static BenchPage page = [] {
    BenchPage p;
    PIX* read = pixRead(kPage.c_str());
    PIX* one = pixConvertTo1(read, 128);
    pixDestroy(&read);
    p.width = pixGetWidth(one);
    p.height = pixGetHeight(one);
    p.png = (std::filesystem::temp_directory_path() / "pagora-bench-page.png").string();
    pixWrite(p.png.c_str(), one, IFF_PNG);
    // Kit layout: paper bits set, bottom row first, bytes in file order.
    PIX* kit = pixInvert(nullptr, one);
    pixFlipTB(kit, kit);
    pixEndianByteSwap(kit);
    const std::size_t bytes = static_cast<std::size_t>(pixGetWpl(kit)) * 4 * p.height;
    p.kitBits.resize(bytes);
    std::memcpy(p.kitBits.data(), pixGetData(kit), bytes);
    pixDestroy(&kit);
    pixDestroy(&one);
    return p;
  }();
  return page;
}

// CPU seconds used so far by this process (WHO = RUSAGE_SELF) or by its
// waited-for children (RUSAGE_CHILDREN): on a shared machine the CPU time of
// a run is steadier than its wall time.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The text stays in the recognised text buffer; nothing is shown.
struct DiscardingOutlet : pagora::RecognitionOutlet {
  void recognitionStarted() override {}
  void pageText(const std::string&) override {}
  void filePageText(const std::string&) override {}
  void readPage(const std::string&, bool) override {}
  bool readsGrowingPages() override { return false; }  // read at its end
  void startGrowingReading() override {}
  void pageTextGrew() override {}
  void pageTextComplete() override {}
  void recognitionFailed(const std::string&, pagora::Mode) override {}
};

void RunProgram(const BenchPage& page) {
  static DiscardingOutlet outlet;
  pagora::SetTessdataFolder(kTessdata);
  if (!pagora::StartRecognition(page.kitBits.data(), page.width, page.height, {1, 1}, outlet)) std::abort();
  pagora::WaitForRecognitionIdle();
}

void BM_StartRecognition(benchmark::State& state) {
  const BenchPage& page = Page();
  pagora::SetLimitTesseractThreads(state.range(0) != 0);
  std::size_t size = 0;
  const double cpuBefore = CpuSeconds(RUSAGE_SELF);
  for (auto _ : state) {
    RunProgram(page);
    size = pagora::recognisedTextBuffer().Text().size();
  }
  state.counters["cpu_s_per_page"] =
      (CpuSeconds(RUSAGE_SELF) - cpuBefore) / static_cast<double>(state.iterations());
  if (size < 1000) state.SkipWithError("page text missing: is the trained data installed?");
  state.counters["text_bytes"] = static_cast<double>(size);
  pagora::SetLimitTesseractThreads(true);
}
BENCHMARK(BM_StartRecognition)
    ->ArgName("omp_limited")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_TesseractCommand(benchmark::State& state) {
  const BenchPage& page = Page();
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "OMP_THREAD_LIMIT=", 17) != 0) envStrings.emplace_back(*e);
  }
  envStrings.emplace_back("OMP_THREAD_LIMIT=1");
  std::vector<char*> env;
  for (auto& s : envStrings) env.push_back(s.data());
  env.push_back(nullptr);
  std::vector<std::string> args = {"tesseract",      page.png,   "stdout", "--tessdata-dir",
                                   kTessdata.string(), "-l", "eng", "--oem", "2", "--psm", "3"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "tesseract", &actions, nullptr, argv.data(), env.data()) != 0) {
      state.SkipWithError("tesseract command not found");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("tesseract command failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.counters["cpu_s_per_page"] =
      (CpuSeconds(RUSAGE_CHILDREN) - cpuBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
