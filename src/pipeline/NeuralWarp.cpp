#include "pipeline/NeuralWarp.h"

#include "base/Log.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/DataPaths.h"
#include "base/WorkingFolder.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/PreparePage.h"

extern char** environ;

const pagora::LogCategory lcNeuralWarp{"pagora.pipeline.neuralwarp"};

namespace pagora {
namespace fs = std::filesystem;
namespace {

// VALUE rounded up to a multiple of M, minus M (the crop the dewarp sizes use).
int RoundUpLess(int value, int m) { return (value + m - 1) / m * m - m; }

void Report(const ProgressSink& sink, int percent) {
  if (sink) sink(kStageOcr, percent);
}

// Clears the dewarp flag however a run ends.
struct DewarpFlagScope {
  DewarpFlagScope() { DewarpFlag().store(1); }
  ~DewarpFlagScope() { DewarpFlag().store(0); }
};

// The loaded dewarped page as a 1-bit page: whole cut at WIDTH x HEIGHT,
// 8-bit and colour pages reduced to two colours. None for other depths.
kit::ImgHandle BilevelOf(const kit::KitImage* cut, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  switch (kit::ImgInfo(cut).bitCount) {
    case 1: return CropTo(cut, width, height);
    case 8: {
      kit::ImgHandle grey = CropTo(cut, width, height);
      return grey ? kit::ImgReduceColours(grey.get(), 2, 0) : kit::ImgHandle();
    }
    case 24: {
      kit::ImgHandle grey = kit::ImgReduceColours(cut, 256, kit::kReduceGrey);
      if (grey) grey = CropTo(grey.get(), width, height);
      return grey ? kit::ImgReduceColours(grey.get(), 2, 0) : kit::ImgHandle();
    }
    default: return {};
  }
}

// Runs the program on the saved page; the loaded result, or none.
kit::ImgHandle RunOnSavedPage(const WarpScratch& scratch, const DewarpRun& run, const ProgressSink& sink) {
  StageScope stage(kStageOcr);
  const ExternalResult r =
      RunExternal(run.program, {"Zbx3Rtg.png", "img1.png", "0", "0"}, scratch.dir(), run.steps, run.step, sink,
                  run.tick, run.cancel);
  switch (r.kind) {
    case ExternalResult::NotStarted:
      LogWarning(lcNeuralWarp) << "the dewarp program" << run.program.string()
                               << "could not be started:" << std::strerror(r.code);
      break;
    case ExternalResult::Cancelled: break;
    case ExternalResult::TimedOut: LogWarning(lcNeuralWarp) << "the dewarp program did not finish in time"; break;
    case ExternalResult::Killed: LogWarning(lcNeuralWarp) << "the dewarp program ended by signal" << r.code; break;
    case ExternalResult::Exited:
      if (r.code != 0) LogDebug(lcNeuralWarp) << "the dewarp program made no page, status" << r.code;
      break;
  }
  std::error_code ec;
  if (r.kind != ExternalResult::Exited || r.code != 0 || !fs::is_regular_file(scratch.output(), ec)) return {};
  return kit::ImgLoadFile(scratch.output().string());
}

}  // namespace

DewarpRun DefaultDewarpRun() {
  DewarpRun run;
  if (const char* env = std::getenv("PAGORA_DEWARP"); env != nullptr && *env != 0)
    run.program = env;
  else
    run.program = FindDataPath(DataItem::DewarpProgram) / "pagora-dewarp";
  run.folder = FindWorkingFolder().path;
  return run;
}

ExternalResult RunExternal(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd,
                           int steps, std::chrono::milliseconds step, const ProgressSink& sink,
                           const std::function<void()>& tick, const std::atomic<bool>* cancel) {
  ExternalResult result;
  std::vector<std::string> words;
  words.push_back(program.string());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  // posix_spawn, not posix_spawnp: the program is the file named, never one
  // found along PATH.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.code = rc;
    return result;
  }

  using Clock = std::chrono::steady_clock;
  const auto slice = std::min<std::chrono::milliseconds>(step, std::chrono::milliseconds(20));
  int secondsSinceReset = 0;
  int status = 0;
  for (int i = 0; i < steps; ++i) {
    const auto end = Clock::now() + step;
    while (Clock::now() < end) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid || (done < 0 && errno != EINTR)) {
        if (done == pid && WIFEXITED(status)) {
          result.kind = ExternalResult::Exited;
          result.code = WEXITSTATUS(status);
        } else {
          result.kind = ExternalResult::Killed;
          result.code = done == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        return result;
      }
      if (cancel != nullptr && cancel->load()) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.kind = ExternalResult::Cancelled;
        return result;
      }
      std::this_thread::sleep_for(std::min<Clock::duration>(slice, end - Clock::now()));
    }
    ++secondsSinceReset;
    Report(sink, 10 * secondsSinceReset);
    if (tick) tick();
    if (secondsSinceReset == 10) {
      secondsSinceReset = 0;
      Report(sink, 0);
    }
  }
  // Out of time: the child goes, and is reaped so that no zombie is left.
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.kind = ExternalResult::TimedOut;
  return result;
}

WarpScratch::WarpScratch(const fs::path& workingFolder) {
  // A folder of its own (mode 0700, a name nobody can guess ahead) for every
  // run: nobody can plant a file under the names the program is given, and
  // two runs at once never share files.
  std::string templ = (workingFolder / "nwarp-XXXXXX").string();
  if (::mkdtemp(templ.data()) != nullptr) dir_ = templ;
}

WarpScratch::~WarpScratch() {
  if (dir_.empty()) return;
  std::error_code ec;
  // Zbzcg01.png is no file of ours; a program that leaves it (or anything
  // else) behind still gets it deleted.
  fs::remove_all(dir_, ec);
}

bool SaveWarpInput(kit::KitImage* page, const WarpScratch& scratch, const ProgressSink& sink) {
  if (!scratch.ok() || page == nullptr) return false;
  kit::SaveOptions options;
  options.set("COMPRESS", "ON");
  const bool saved = kit::ImgSave(page, scratch.input().string(), "PNG", options, kit::kSaveUseLastPath);
  Report(sink, 10);
  return saved;
}

kit::ImgHandle DewarpSavedPage(int a, int b, DewarpVariant variant, const WarpScratch& scratch, const DewarpRun& run,
                               int language, bool accessible, const ProgressSink& sink) {
  kit::ImgHandle loaded = RunOnSavedPage(scratch, run, sink);
  if (!loaded || a <= 0 || b <= 0) return {};
  const kit::ImageInfo info = kit::ImgInfo(loaded.get());
  // Centre cut of a x b (the kit clips a rectangle partly outside the page).
  // The command centres on the loaded page's word and row crop. The reading
  // road centres on the page itself: it hands in a page already cut to whole
  // words, and the program keeps the size, so the page comes back whole
  // instead of losing its right and bottom edges to a second crop.
  const bool command = variant == DewarpVariant::Command;
  const int w1 = command ? RoundUpLess(info.width, 32) : info.width;
  const int h1 = command ? RoundUpLess(info.height, 8) : info.height;
  const kit::Rect centre{(w1 - a) / 2, (h1 - b) / 2, a, b};
  kit::ImgHandle cut = kit::ImgCopy(loaded.get(), 0, 0, &centre, kit::kCopyExact);
  loaded.reset();
  if (!cut) return {};
  const kit::ImageInfo c = kit::ImgInfo(cut.get());
  if (!command) return BilevelOf(cut.get(), c.width, c.height);
  kit::ImgHandle page = BilevelOf(cut.get(), RoundUpLess(c.width, 32), RoundUpLess(c.height, 8));
  if (page) StraightenColumns(page.get(), language, 0, accessible);
  return page;
}

kit::ImgHandle NeuralWarpCommand(const kit::KitImage* source, const PageSettings& settings, const DewarpRun& run,
                                 const ProgressSink& sink) {
  CommandPage page;
  if (PrepareCommandPage(source, settings, page, sink) != PrepareStatus::Ok) return {};
  OrientationResult o = FindOrientation(page.bilevel.get(), settings.language, settings.singleCol,
                                        settings.flowLayout);
  // The size of the document's page, turned as the search turned it.
  kit::ImageInfo turned = kit::ImgInfo(source);
  if (o.found && (o.angle == 9000 || o.angle == 27000)) std::swap(turned.width, turned.height);
  const int a = RoundUpLess(turned.width, 32), b = turned.height;
  kit::KitImage* upright = o.found && o.turned ? o.turned.get() : page.bilevel.get();

  DewarpFlagScope flag;
  kit::ImgHandle result;
  {
    WarpScratch scratch(run.folder);
    if (SaveWarpInput(upright, scratch, sink))
      result = DewarpSavedPage(a, b, DewarpVariant::Command, scratch, run, settings.language,
                               settings.accessible(), sink);
  }
  return result;
}

bool NeuralWarpInPlace(kit::KitImage* upright, const DewarpRun& run, const ProgressSink& sink) {
  const kit::ImageInfo info = kit::ImgInfo(upright);
  std::uint8_t* rows = kit::ImgPixels(upright);
  if (rows == nullptr || info.bitCount != 1) return false;
  DewarpFlagScope flag;
  kit::ImgHandle flat;
  {
    WarpScratch scratch(run.folder);
    if (SaveWarpInput(upright, scratch, sink))
      flat = DewarpSavedPage(info.width, info.height, DewarpVariant::Recognition, scratch, run, 0, false, sink);
  }
  const kit::ImageInfo f = kit::ImgInfo(flat.get());
  if (!flat || f.width != info.width || f.height != info.height || f.bitCount != 1) return false;
  std::memcpy(rows, kit::ImgPixels(flat.get()), std::size_t(info.stride()) * std::size_t(info.height));
  kit::ImgPixelsChanged(upright);
  return true;
}

kit::ImgHandle NeuralWarpStill(const kit::KitImage* still, const PageSettings& settings, const DewarpRun& run,
                               bool* foundText, const ProgressSink& sink) {
  if (foundText) *foundText = false;
  CommandPage page;
  if (PrepareCommandPage(still, settings, page, sink) != PrepareStatus::Ok) return {};
  OrientationResult o = FindOrientation(page.bilevel.get(), settings.language, settings.singleCol,
                                        settings.flowLayout, true);
  if (foundText) *foundText = o.found;
  kit::ImgHandle upright = o.found && o.turned ? std::move(o.turned) : std::move(page.bilevel);
  if (!NeuralWarpInPlace(upright.get(), run, sink)) return {};
  return upright;
}

}  // namespace pagora
