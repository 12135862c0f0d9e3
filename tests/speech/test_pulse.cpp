// Speech and cues through a real PulseAudio server into its null sink "test",
// recorded from the sink's monitor with parec. Starts a private server of its
// own (other tests may be sounding on the test script's) and stops it at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/Settings.h"
#include "speech/PulseAudioOut.h"
#include "speech/SoundCues.h"
#include "speech/SpeechEngine.h"
#include "WaitFor.h"

extern char** environ;

// ThreadSanitizer build: libpulse creates some of its mutexes lazily in its
// main-loop thread and publishes them with its own (uninstrumented) atomics,
// so the first lock from another thread looks like a race inside
// pa_mutex_lock. Our own shared state is still checked.
extern "C" const char* __tsan_default_suppressions() { return "race:pa_mutex_lock\n"; }

namespace pagora::speech {
namespace {

using namespace std::chrono_literals;

// Starts ARGV (found on PATH) with its standard output on OUTFD (or
// /dev/null when -1). Returns the pid, or -1.
pid_t Spawn(std::vector<std::string> argv, int outFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The output of a short command, "" when it fails.
std::string Capture(std::vector<std::string> argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = Spawn(std::move(argv), fds[1]);
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while (pid > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return out;
}

bool ServerHasTestSink() {
  if (!PulseAudioOut::Connect()) return false;
  return Capture({"pactl", "list", "short", "sinks"}).find("\ttest\t") != std::string::npos;
}

class PulseAudioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Always a private server, with its own runtime folder: it cannot meet
    // the user's, and no other test's sounds reach its sink.
    runtime_ = std::filesystem::temp_directory_path() / ("pagora-pulse-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    daemon_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
                     "module-native-protocol-unix", "-L", "module-null-sink sink_name=test"});
    if (daemon_ < 0) {
      why_ = "pulseaudio could not be started";
      return;
    }
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (!ServerHasTestSink()) {
      if (std::chrono::steady_clock::now() > end || ::waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
        why_ = "pulseaudio started but never served a null sink";
        return;
      }
      std::this_thread::sleep_for(100ms);
    }
  }
  static void TearDownTestSuite() {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
      daemon_ = -1;
    }
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
  }
  void SetUp() override {
    if (!why_.empty()) GTEST_SKIP() << why_;
    Settings().TextWindow = 0;
    Settings().Language = 1;
    Settings().VOL = 0;
  }
  void TearDown() override { Settings().TextWindow = 1; }

  static inline pid_t daemon_ = -1;
  static inline std::filesystem::path runtime_;
  static inline std::string why_;
};

// Records the null sink's monitor as 22050 Hz mono while it lives.
class MonitorRecorder {
 public:
  MonitorRecorder() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = Spawn({"parec", "-d", "test.monitor", "--raw", "--format=s16le", "--rate=22050",
                  "--channels=1", "--latency-msec=20"},
                 fds[1]);
    ::close(fds[1]);
    fd_ = fds[0];
    reader_ = std::thread([this] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
        std::lock_guard lock(mutex_);
        bytes_.append(buffer, size_t(n));
      }
    });
  }
  ~MonitorRecorder() { Stop(); }
  bool Started() const { return pid_ > 0; }
  size_t Samples() {
    std::lock_guard lock(mutex_);
    return bytes_.size() / 2;
  }
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_), fd_ = -1;
  }
  // Root mean square of samples [from, to).
  double Rms(size_t from, size_t to) {
    std::lock_guard lock(mutex_);
    to = std::min(to, bytes_.size() / 2);
    if (from >= to) return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
      int16_t s;
      std::memcpy(&s, bytes_.data() + 2 * i, 2);
      sum += double(s) * s;
    }
    return std::sqrt(sum / double(to - from));
  }
  // Seconds of 50 ms windows louder than THRESHOLD.
  double LoudSeconds(double threshold) {
    const size_t total = Samples();
    double loud = 0;
    for (size_t at = 0; at + 1102 <= total; at += 1102) {
      if (Rms(at, at + 1102) > threshold) loud += 0.05;
    }
    return loud;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string bytes_;
};

TEST_F(PulseAudioTest, AReadingAndACueAreHeardOnTheSinkAndPauseSilencesIt) {
  std::string error;
  auto audio = PulseAudioOut::Connect(&error);
  ASSERT_TRUE(audio) << error;
  SoundCues cues(*audio);
  SpeechEngine engine(*audio, &cues, {});

  MonitorRecorder recorder;
  ASSERT_TRUE(recorder.Started());
  ASSERT_TRUE(WaitFor([&] { return recorder.Samples() > 2205; }, 10s)) << "parec records nothing";
  const size_t quietEnd = recorder.Samples();
  EXPECT_LT(recorder.Rms(0, quietEnd), 50.0);  // the sink is silent before we play

  engine.StartReading("This reading goes into the null sink of a real sound server, and is "
                      "paused for a second half way through its words.");
  ASSERT_TRUE(WaitFor([&] { return recorder.Rms(quietEnd, recorder.Samples()) > 300; }, 5s));
  std::this_thread::sleep_for(1s);
  engine.TogglePause("Pause", "Continue");
  engine.WaitIdle();  // the pause word and 1000 ms
  ASSERT_EQ(engine.PausedFlag(), 1);
  std::this_thread::sleep_for(200ms);
  const size_t pausedFrom = recorder.Samples();
  std::this_thread::sleep_for(700ms);
  const size_t pausedTo = recorder.Samples();
  EXPECT_LT(recorder.Rms(pausedFrom, pausedTo), 50.0) << "sound while paused";
  engine.TogglePause("Pause", "Continue");
  engine.WaitIdle();
  const size_t resumedAt = recorder.Samples();
  ASSERT_TRUE(WaitFor([&] { return recorder.Rms(resumedAt, recorder.Samples()) > 300; }, 5s))
      << "no sound after continuing";

  // The reading to its end, then a cue.
  ASSERT_TRUE(WaitFor([&] {
    const size_t n = recorder.Samples();
    return n > resumedAt + 11025 && recorder.Rms(n - 11025, n) < 50;
  }, 30s));
  const size_t cueFrom = recorder.Samples();
  ASSERT_TRUE(cues.PlayFile("shutter.wav"));
  cues.WaitIdle();
  std::this_thread::sleep_for(500ms);
  EXPECT_GT(recorder.Rms(cueFrom, recorder.Samples()), 100.0) << "the shutter was not heard";
  recorder.Stop();
  // Several seconds of speech in all (the exact length depends on the voice).
  EXPECT_GT(recorder.LoudSeconds(300), 3.0);
}

}  // namespace
}  // namespace pagora::speech
