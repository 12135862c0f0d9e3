// The whole `pagora read FILE --text OUT` process beside the tesseract
// command on the same 300 dpi A4 page with the same trained data
// (`tesseract FILE OUT --oem 2 --psm 3 --tessdata-dir DIR`, OMP_THREAD_LIMIT=1).
// Wall time is what a user waits for; the children's CPU time is reported
// as a counter because the machine is shared.
//
// pagora runs with a fresh configuration folder, i.e. the settings a new
// pagora.ini holds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kTessdata = fs::path(PAGORA_SOURCE_DIR) / "data" / "tessdata";
const fs::path kPagora = fs::path(PAGORA_BINARY_DIR) / "src" / "app" / "pagora";
const fs::path kWork = fs::temp_directory_path() / ("pagora-bench-read-" + std::to_string(::getpid()));

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs ARGS (no shell) with EXTRA added to the environment, standard output
// and error discarded. Returns the exit status, or -1.
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& x : extra)
      if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
    if (!replaced) envStrings.push_back(entry);
  }
  envStrings.insert(envStrings.end(), extra.begin(), extra.end());
  std::vector<char*> env, argv;
  for (std::string& s : envStrings) env.push_back(s.data());
  env.push_back(nullptr);
  std::vector<std::string> argCopy = args;
  for (std::string& s : argCopy) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Measure(benchmark::State& state, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const fs::path& out) {
  double cpu = 0;
  for (auto _ : state) {
    std::error_code ec;
    fs::remove(out, ec);
    const double before = ChildCpuSeconds();
    const int status = Spawn(args, env);
    cpu += ChildCpuSeconds() - before;
    if (status != 0 || !fs::exists(out) || fs::file_size(out) == 0) {
      state.SkipWithError("the process failed or wrote no text");
      break;
    }
  }
  state.counters["child_cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_PagoraRead(benchmark::State& state, const std::string& page) {
  const fs::path out = kWork / "pagora.txt";
  Measure(state, {kPagora.string(), "read", page, "--text", out.string()},
          {"XDG_CONFIG_HOME=" + (kWork / "config").string(), "QT_QPA_PLATFORM=offscreen"}, out);
}

// A multi-page file: PAGES_AT_ONCE pages at once (0: one per usable core, as
// a user runs it; 1: one page after another, the peer).
void BM_PagoraReadFile(benchmark::State& state, const std::string& file, int pagesAtOnce) {
  const fs::path out = kWork / "pagora-file.txt";
  std::vector<std::string> env{"XDG_CONFIG_HOME=" + (kWork / "config").string(), "QT_QPA_PLATFORM=offscreen"};
  if (pagesAtOnce > 0) env.push_back("PAGORA_PAGES_AT_ONCE=" + std::to_string(pagesAtOnce));
  Measure(state, {kPagora.string(), "read", file, "--text", out.string()}, env, out);
}

void BM_TesseractCommand(benchmark::State& state, const std::string& page) {
  const fs::path base = kWork / "tesseract";
  Measure(state,
          {"/usr/bin/tesseract", page, base.string(), "--oem", "2", "--psm", "3", "--tessdata-dir",
           kTessdata.string()},
          {"OMP_THREAD_LIMIT=1"}, base.string() + ".txt");
}

}  // namespace

int main(int argc, char** argv) {
  fs::create_directories(kWork / "config");
  for (const char* name : {"linn.png", "8087_054.3B.tif"}) {
    const std::string page = std::string(PAGORA_TESTDATA) + "/" + name;
    benchmark::RegisterBenchmark((std::string("PagoraRead/") + name).c_str(), BM_PagoraRead, page)
        ->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark((std::string("TesseractCommand/") + name).c_str(), BM_TesseractCommand, page)
        ->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  // 20 pages; run it alone with `--benchmark_filter=PagoraReadFile` under
  // `taskset -c 0,1` for the two-core figures.
  const std::string cardinal = std::string(PAGORA_TESTDATA) + "/cardinal.pdf";
  benchmark::RegisterBenchmark("PagoraReadFile/cardinal.pdf/one_after_another", BM_PagoraReadFile, cardinal, 1)
      ->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("PagoraReadFile/cardinal.pdf/pages_at_once", BM_PagoraReadFile, cardinal, 0)
      ->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(kWork, ec);
  return 0;
}
