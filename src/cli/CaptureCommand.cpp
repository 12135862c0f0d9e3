/*
 * Takes one still from a camera, then saves it, writes its text or speaks it as the arguments ask.
 * The arguments are checked before the cameras are listed, and the camera, the sound and the
 * recognition data are settled before capture starts. Camera events set shared flags, which the
 * countdown and the wait for the still poll. The still is saved before it is moved into the
 * reading road. A failed output sets the exit status but does not keep the remaining outputs from
 * being tried.
 */
#include "cli/CaptureCommand.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "acquire/camera/CCameraDS.h"
#include "acquire/camera/CameraStill.h"
#include "base/Catalogue.h"
#include "base/IniText.h"
#include "base/Log.h"
#include "base/SafeOutputFile.h"
#include "base/Settings.h"
#include "cli/CameraRoad.h"
#include "cli/CommandText.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/Recognition.h"
#include "speech/AudioOut.h"
#include "speech/SoundCues.h"
#include "speech/SpeechEngine.h"
#include "speech/Voices.h"
#include "speech/TextWidening.h"

namespace pagora {
namespace {

using namespace std::chrono_literals;

void CaptureHelp() {
  std::printf(
      "Usage: pagora capture [--list] [--camera N|NAME] [--delay S] [--still OUT.png] [--text OUT|-] [--speak]\n"
      "Takes one still from the document camera, as the preview does, and reads it as F1 does.\n\n"
      "Options:\n"
      "  --list          list the cameras: index, name, identity, largest size\n"
      "  --camera N|NAME the camera by its index in the list or its name (default: the one in use)\n"
      "  --delay S       count S seconds down first (0 to 20; ticks with --speak)\n"
      "  --still OUT.png save the still as PNG\n"
      "  --text OUT|-    write the text read on the still to OUT (\"-\": standard output)\n"
      "  --speak         read the text aloud\n"
      "  -h, --help      show this help\n\n"
      "Extra cameras are declared in cameras.conf beside pagora.ini, one a line: NAME = PIPELINE.\n\n"
      "%s",
      kExitStatusHelp);
}

int WrongUse(const std::string& why) {
  std::fprintf(stderr,
               "pagora capture: %s\nusage: pagora capture [--list] [--camera N|NAME] [--delay S] "
               "[--still OUT.png] [--text OUT|-] [--speak]\n",
               why.c_str());
  return 2;
}

}  // namespace

int RunCaptureCommand(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    CaptureHelp();
    return 0;
  }
  bool list = false, speak = false, wantText = false;
  std::optional<std::string> cameraArg;
  std::string stillOut, textOut;
  int delay = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Hands out the next argument and moves i onto it, so the loop does not read a value as an
    // option. At the end of the list it gives nothing and leaves i alone. Whatever follows is
    // taken as the value: "--delay --speak" is refused because "--speak" is no number.
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      (void)what;
      return args[++i];
    };
    if (a == "--list") {
      list = true;
    } else if (a == "--speak") {
      speak = true;
    } else if (a == "--camera") {
      cameraArg = value("camera");
      if (!cameraArg || cameraArg->empty()) return WrongUse("--camera needs an index or a name");
    } else if (a == "--delay") {
      auto v = value("delay");
      if (!v) return WrongUse("--delay needs a number of seconds");
      std::optional<int> n = ParseIniInteger(*v);
      if (!n || *n < 0 || *n > 20) return WrongUse("--delay takes 0 to 20 seconds, not '" + *v + "'");
      delay = *n;
    } else if (a == "--still") {
      auto v = value("still");
      if (!v || v->empty()) return WrongUse("--still needs a file name");
      stillOut = *v;
    } else if (a == "--text") {
      auto v = value("text");
      if (!v || v->empty()) return WrongUse("--text needs a file name or -");
      textOut = *v;
      wantText = true;
    } else {
      return WrongUse("unknown argument '" + a + "'");
    }
  }
  // A run that names no output writes the text to standard output. Listing is left out because it
  // returns before any still is taken.
  if (!list && stillOut.empty() && !wantText && !speak) {
    wantText = true;
    textOut = "-";
  }
  if (!stillOut.empty() && wantText && stillOut == textOut) return WrongUse("the still and the text cannot share a file");

  // The run's settings are pagora.ini's, in this process only: nothing is written.
  SettingsRecord record;
  LoadSettings(record, SettingsFilePath());
  camera::CCameraDS cam(camera::CamerasConfPath());
  cam.SetProblemReporter([](const std::string& p) { std::fprintf(stderr, "pagora capture: %s\n", p.c_str()); });
  const std::vector<camera::CameraInfo> cameras = cam.RefreshCameras();
  if (list) {
    if (cameras.empty()) std::fprintf(stderr, "pagora capture: no camera found\n");
    for (size_t i = 0; i < cameras.size(); ++i) {
      const auto& c = cameras[i];
      const std::string size =
          c.largest.width > 0 ? std::to_string(c.largest.width) + "x" + std::to_string(c.largest.height) : "-";
      std::printf("%zu\t%s\t%s\t%s\n", i, c.name.c_str(), c.identity.empty() ? "-" : c.identity.c_str(),
                  size.c_str());
    }
    // printf may only have filled the buffer, so the flush is what shows whether the list could be
    // written.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const int language = record.Language.load();
  if (cameras.empty()) {
    std::fprintf(stderr, "pagora capture: %s\n", LocalText(Message::PleasePlugInCamera, language).c_str());
    return 1;
  }
  int index = -1;
  if (cameraArg) {
    std::optional<int> n = ParseIniInteger(*cameraArg);
    // A number within the list is an index; anything else goes on to the search by name. With two
    // cameras, "1" picks the second, while "7" is looked up as a camera called 7. The search stops
    // at the first match because index is then no longer negative.
    if (n && *n >= 0 && *n < int(cameras.size())) index = *n;
    for (size_t i = 0; index < 0 && i < cameras.size(); ++i)
      if (cameras[i].name == *cameraArg) index = int(i);
    if (index < 0) {
      std::fprintf(stderr, "pagora capture: no camera '%s' (pagora capture --list shows them)\n",
                   cameraArg->c_str());
      return 1;
    }
  } else {
    // The identities are gathered in the order of cameras, because the index chosen from them is
    // used on that list below.
    std::vector<std::string> ids;
    for (const auto& c : cameras) ids.push_back(c.identity);
    const camera::StoredChoice choice = camera::LoadCameraChoice();
    index = camera::ChooseCamera(ids, choice.identity, choice.index, record.UVCCAM.load());
  }

  // The cues are built on *audio, so audio is declared first and destroyed last.
  std::unique_ptr<speech::AudioOut> audio;
  std::unique_ptr<speech::SoundCues> cues;
  if (speak) {
    audio = speech::OpenDefaultAudioOut();
    // Tested before the capture, so a run that could not speak ends without opening the camera.
    if (audio->Discards()) {
      std::fprintf(stderr, "pagora capture: no audio server answers, so nothing can be spoken\n");
      return 1;
    }
    cues = std::make_unique<speech::SoundCues>(*audio);
  }
  if (wantText || speak) {
    ConfigureKocrData();
    // Also tested ahead of the capture: a run that only saves the still skips this and needs no
    // recognition data.
    if (auto problem = TrainedDataProblem(language, TessdataFolder(), false)) {
      std::fprintf(stderr, "pagora capture: %s\n", problem->c_str());
      return 1;
    }
  }

  // The capture, told through flags the countdown watches.
  struct Watch {
    std::atomic<bool> opened{false}, gone{false};
    std::mutex m;
    std::string why;
  };
  // Shared with the callback by value, because the camera's thread may outlive this function when
  // it does not stop in time. The callback's own pointer then keeps the flags alive.
  auto watch = std::make_shared<Watch>();
  cam.StartCapture(index, [watch](camera::CaptureEvent e, const std::string& detail) {
    using camera::CaptureEvent;
    if (e == CaptureEvent::Opened) watch->opened = true;
    if (e == CaptureEvent::OpenFailed || e == CaptureEvent::Unplugged || e == CaptureEvent::Failed) {
      // The reason is stored before gone is set, so a loop that sees gone finds the reason already
      // in place.
      std::lock_guard<std::mutex> lock(watch->m);
      watch->why = detail;
      watch->gone = true;
    }
  });
  std::fprintf(stderr, "camera %d: %s\n", index, cameras[size_t(index)].name.c_str());
  // Stops the camera before reading the reason, and returns 1 so that callers can return its
  // result directly. When time runs out without an event the reason is empty, and the colon before
  // it is left out too.
  auto failed = [&]() {
    cam.StopCapture();
    cam.WaitStopped(camera::CCameraDS::kStopLimit);
    std::lock_guard<std::mutex> lock(watch->m);
    std::fprintf(stderr, "pagora capture: %s gave no still%s%s\n", cameras[size_t(index)].name.c_str(),
                 watch->why.empty() ? "" : ": ", watch->why.c_str());
    return 1;
  };
  // The countdown runs while the camera opens and settles, a tick a second.
  for (int s = 0; s < delay; ++s) {
    // Looked at before each second's wait, so a camera lost early ends the run at the next tick
    // and not after the whole countdown.
    if (watch->gone.load()) return failed();
    if (cues) cues->PlayFile("tick.wav");
    std::this_thread::sleep_for(1s);
  }
  camera::Frame frame;
  // The 30 seconds start after the countdown, so a long delay does not use them up. The steady
  // clock is not moved by changes to the system time.
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!cam.TakeStill(frame, 100)) {
    // Reached after each try that gave no still, so a lost camera or a passed limit is noticed
    // between tries.
    if (watch->gone.load() || std::chrono::steady_clock::now() > end) return failed();
  }
  if (cues) cues->PlayFile("shutter.wav");
  cam.StopCapture();
  // A slow stop is only reported, since the still is already in frame and the run can go on with
  // it.
  if (!cam.WaitStopped(camera::CCameraDS::kStopLimit))
    std::fprintf(stderr, "pagora capture: the camera did not stop in time; its thread is left to end\n");

  kit::ImgHandle still = camera::StillToKitImage(frame);
  if (!still) {
    std::fprintf(stderr, "pagora capture: %s\n", KitFailure("the still could not be made").c_str());
    return 1;
  }
  int status = 0;
  if (!stillOut.empty()) {
    kit::SaveOptions options;
    if (!kit::ImgSave(still.get(), stillOut, "PNG", options, kit::kSaveUseLastPath)) {
      std::fprintf(stderr, "pagora capture: %s\n", KitFailure(stillOut + " cannot be written").c_str());
      status = 1;
    }
  }
  // Without text or speech the run ends here, with status telling whether the still was saved.
  if (!wantText && !speak) return status;

  // The road of F1, in this process only.
  const std::string latin1 = ReadCameraStill(std::move(still), 0, "pagora capture");
  if (wantText) {
    const std::string utf8 = Latin1ToUtf8(latin1);
    if (textOut == "-") {
      // A short count or a failed flush both mean lost text; fwrite alone can succeed by filling
      // the buffer.
      if (std::fwrite(utf8.data(), 1, utf8.size(), stdout) != utf8.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "pagora capture: standard output cannot be written\n");
        status = 1;
      }
    } else {
      SafeOutputFile out;
      // The chain stops at the first step that fails, so Commit is reached only after the whole
      // text was written.
      if (!out.Open(textOut) || !out.Write(utf8.data(), utf8.size()) || !out.Commit()) {
        std::fprintf(stderr, "pagora capture: %s: %s\n", textOut.c_str(), out.Error().c_str());
        status = 1;
      }
    }
  }
  // A page without text is not a failure: nothing is spoken and the status stays as it was.
  if (speak && !latin1.empty()) {
    // Lets the shutter sound finish before the voice starts on the same audio output.
    if (cues) cues->WaitIdle();
    if (!speech::SpeakAndWait(*audio, speech::WidenLatin1(latin1), speech::VoiceParamsFrom(record, language))) {
      std::fprintf(stderr, "pagora capture: the text could not be spoken\n");
      status = 1;
    }
  }
  return status;
}

}  // namespace pagora
