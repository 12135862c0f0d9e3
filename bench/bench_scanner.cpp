// The scanner: from "Scan Image" to sane_start for the remembered scanner
// (opened by name), beside a scan that lists to find its scanner and the
// bare sane_open of the same device; and how long the device list takes with
// the stock configuration (its network-probing backends) and without them,
// whole and local devices only. The device lists run in child processes:
// SANE reads its configuration folder once per process.
//
//   build/bench/bench_scanner
#include <benchmark/benchmark.h>
#include <sane/sane.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "acquire/scanner/SaneScanner.h"

namespace fs = std::filesystem;
using namespace pagora::scanner;
using Clock = std::chrono::steady_clock;

namespace {

// The backends of the stock dll.conf that look for scanners on the network.
const char* const kNetworkBackends[] = {"net", "magicolor", "epson2", "pixma", "escl", "kodakaio",
                                        "epsonds", "dell1600n_net"};

fs::path TempFolder(const char* stem) {
  std::string p = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  return ::mkdtemp(p.data()) ? fs::path(p) : fs::path();
}

// Seconds of sane_get_devices in a child process with SANE_CONFIG_DIR set to
// CONFIG (empty: the stock folders), local devices only or all.
double ListSecondsInChild(const std::string& config, bool localOnly, int* count) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (config.empty()) ::unsetenv("SANE_CONFIG_DIR");
    else ::setenv("SANE_CONFIG_DIR", config.c_str(), 1);
    SANE_Int version;
    sane_init(&version, nullptr);
    const SANE_Device** list = nullptr;
    const auto start = Clock::now();
    sane_get_devices(&list, localOnly ? SANE_TRUE : SANE_FALSE);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    int n = 0;
    while (list && list[n]) ++n;
    const std::string out = std::to_string(s) + " " + std::to_string(n);
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);  // no sane_exit: its time is not the list's
  }
  ::close(fds[1]);
  char buf[64] = {};
  (void)!::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  std::istringstream in(buf);
  double s = -1;
  in >> s >> *count;
  return s;
}

// The stock dll.conf without its network-probing backends; the other
// backends' own settings still come from /etc/sane.d (the trailing colon).
std::string ConfigWithoutNetworkBackends() {
  static const std::string dir = [] {
    const fs::path d = TempFolder("pagora-bench-sane-local");
    std::ifstream in("/etc/sane.d/dll.conf");
    std::ofstream out(d / "dll.conf");
    for (std::string line; std::getline(in, line);) {
      bool network = false;
      for (const char* b : kNetworkBackends) network = network || line == b;
      if (!network) out << line << "\n";
    }
    fs::create_directories(d / "dll.d");
    return d.string() + ":";
  }();
  return dir;
}

void DeviceList(benchmark::State& state, bool stock, bool localOnly) {
  const std::string config = stock ? std::string() : ConfigWithoutNetworkBackends();
  int count = 0;
  for (auto _ : state) {
    const double s = ListSecondsInChild(config, localOnly, &count);
    state.SetIterationTime(s);
  }
  state.counters["devices"] = count;
}
BENCHMARK_CAPTURE(DeviceList, stock_all, true, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DeviceList, stock_local_only, true, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DeviceList, without_network_backends_all, false, false)
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// From the scan request to the Starting state (sane_start is the call right
// after it), with the page's settings applied on the way, under the stock
// configuration: the remembered scanner ("test:0", which the dll backend
// loads by its name) against a scan that must find its scanner first (the
// local devices, then the whole list with its network probes). A request
// that ends before it starts (no scanner found) is timed to its end. Each
// run is a fresh process (a room's first scan, as after "Scan Image" in a
// program just started); the scan is cancelled afterwards.
double ScanToStartInChild(const char* device, bool* started) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    double seconds = -1;
    int begun = 0;
    {
      SaneScanner room;
      ScanRequest r;
      r.device = device;
      const auto start = Clock::now();
      const int id = room.Scan(r);
      for (;;) {
        std::optional<ScanEvent> e = room.WaitEvent(std::chrono::seconds(30));
        if (!e) break;
        if (e->request != id) continue;
        const bool isStart = e->kind == ScanEvent::Kind::State && e->state == ScanState::Starting;
        if (isStart || e->kind == ScanEvent::Kind::Finished) {
          seconds = std::chrono::duration<double>(Clock::now() - start).count();
          begun = isStart;
          break;
        }
      }
      room.Cancel();
    }
    const std::string out = std::to_string(seconds) + " " + std::to_string(begun);
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  char buf[64] = {};
  (void)!::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  std::istringstream in(buf);
  double s = -1;
  int begun = 0;
  in >> s >> begun;
  *started = begun == 1;
  return s;
}

void ScanToStart(benchmark::State& state, const char* device) {
  double started = 0, runs = 0;
  for (auto _ : state) {
    bool begun = false;
    state.SetIterationTime(ScanToStartInChild(device, &begun));
    started += begun;
    runs += 1;
  }
  state.counters["started"] = runs > 0 ? started / runs : 0;
}
BENCHMARK_CAPTURE(ScanToStart, remembered_by_name, "test:0")
    ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanToStart, first_found, "")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The peer: sane_open and sane_close of the same device on the bench's own
// thread, the floor of any scan of a remembered scanner.
void BareOpen(benchmark::State& state) {
  SANE_Int version;
  sane_init(&version, nullptr);
  double opened = 0, runs = 0;
  for (auto _ : state) {
    SANE_Handle h = nullptr;
    if (sane_open("test:0", &h) == SANE_STATUS_GOOD && h) {
      opened += 1;
      sane_close(h);
    }
    runs += 1;
  }
  state.counters["opened"] = opened / runs;
  sane_exit();
}
BENCHMARK(BareOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
