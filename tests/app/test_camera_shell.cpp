// The document camera in the program: F1 in accessible mode reads a page
// photo shown by a camera aloud into a real PulseAudio null sink (started
// here), through the real GStreamer, K-OCR, Tesseract and espeak-ng; the
// countdown's ticks and the still's second; a camera unplugged during the
// countdown; no camera; F7 with the real count; the preview's dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QScrollBar>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "../acquire/camera/TestCameras.h"
#include "RunPagora.h"
#include "acquire/camera/CCameraDS.h"
#include "app/CDocCamPreviewDlg.h"
#include "app/CImdemoApp.h"
#include "app/CMainFrame.h"
#include "app/CameraDialogs.h"
#include "app/CameraWiring.h"
#include "app/SpeechWiring.h"
#include "base/CommandIds.h"
#include "base/Settings.h"
#include "pipeline/RecognisedText.h"
#include "speech/SpeechEngine.h"

// Tests plug fake cameras, write a pagora.ini and start the whole application inside this process
// through Start, which hooks its speech, cue and still callbacks so that the fixture's fields
// record what happened. Commands are then dispatched to the application, and the QTRY macros run
// the Qt event loop until the recorded state reaches the expected one or a time limit passes. The
// sound server and its folder are shared by the whole suite, while the configuration folder, the
// application and the records belong to one test. Cameras meant to be there from the beginning are
// plugged before Start, and the application is destroyed before they are unplugged.
extern char** environ;

namespace pagora {
namespace {

using namespace std::chrono_literals;
namespace ct = camera::testing;

// Starts a program found through PATH and returns at once with its pid, or -1 when it could not be
// started. The caller must end and reap the child. ARGV is taken by value because posix_spawnp
// wants writable char pointers, which point into these strings.
pid_t Spawn(std::vector<std::string> argv, const std::string& outPath = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number directly, and pid means nothing after a failure.
  return rc == 0 ? pid : -1;
}

// Every Latin-1 byte is the code point of the same number, so two UTF-8 bytes are always enough.
// For example 0xE9 (e acute) gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
std::string Latin1ToUtf8(const std::string& latin1) {
  std::string out;
  // The unsigned type matters: as a signed char 0xE9 would be negative, pass the test below and be
  // copied unconverted.
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Static members hold the server shared by the suite; the others start fresh for each test, since
// GoogleTest builds a new fixture object every time.
class CameraShell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ct::RegisterTestCameras();
    // A private sound server with a null sink, in its own runtime folder.
    runtime_ = fs::temp_directory_path() / ("pagora-campulse-" + std::to_string(::getpid()));
    fs::create_directories(runtime_);
    // The runtime folder must be private to its owner, as XDG_RUNTIME_DIR requires.
    fs::permissions(runtime_, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    // With -n no default script is loaded, so the server has just these two modules. It stays in
    // the foreground so that pulse_ is the server's own pid, and it does not exit while no client
    // is connected.
    pulse_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
                    "module-native-protocol-unix", "-L", "module-null-sink sink_name=test"});
    // Waits up to 150 x 100 ms = 15 s for the server's socket to appear, and not at all when the
    // spawn failed.
    for (int i = 0; i < 150 && pulse_ > 0; ++i) {
      if (fs::exists(runtime_ / "pulse" / "native")) break;
      std::this_thread::sleep_for(100ms);
    }
    // The sink is listed after the protocol module, so the socket alone does not show that the
    // sink is there yet.
    std::this_thread::sleep_for(300ms);
  }
  static void TearDownTestSuite() {
    // Reaping the server before the folder is removed keeps it from still using the files in it.
    if (pulse_ > 0) {
      ::kill(pulse_, SIGTERM);
      ::waitpid(pulse_, nullptr, 0);
    }
    fs::remove_all(runtime_);
  }
  void SetUp() override {
    if (pulse_ <= 0) GTEST_SKIP() << "pulseaudio could not be started";
    // The pid and the test's name keep runs that happen side by side out of each other's settings.
    config_ = fs::temp_directory_path() /
              ("pagora-camshell-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same pid would bring old settings into this
    // test.
    fs::remove_all(config_);
    fs::create_directories(config_ / "pagora");
    fs::permissions(config_, fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    // The application goes first, so that unplugging the cameras cannot reach it any more; the
    // folder with its settings goes last.
    app_.reset();
    ct::UnplugAll();
    fs::remove_all(config_);
  }
  void Start(const std::string& ini) {
    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before the application is initialised.
    std::ofstream(config_ / "pagora" / "pagora.ini") << ini;
    app_ = std::make_unique<CImdemoApp>();
    app_->setProgramFolder(PAGORA_BINARY_DIR "/src/app");
    ASSERT_TRUE(app_->InitInstance());
    FrameServices& s = app_->mainFrame()->services;
    auto real = s.announce;
    // Records each announcement and then passes it on to the real one, so that tests can check the
    // words while speech still runs.
    s.announce = [this, real](const std::string& text) {
      spoken_.push_back(text);
      if (real) real(text);
    };
    s.openHelpDocument = [] {};
    // Counts each opened preview and hooks it right then, before its countdown can play a cue or
    // take a still.
    app_->camera()->previewOpened = [this](CDocCamPreviewDlg& d) {
      ++previews_;
      d.cuePlayed = [this](const char* file, qint64 ms) { cues_.emplace_back(file, ms); };
      // Keeps the time of the still and saves its picture, which the reading test hands to the
      // command line program.
      d.stillTaken = [this](const kit::KitImage* still, qint64 ms) {
        stillMs_ = ms;
        kit::SaveOptions options;
        kit::ImgSave(const_cast<kit::KitImage*>(still), (config_ / "still.png").string(), "PNG", options,
                     kit::kSaveUseLastPath);
      };
    };
  }
  // Matches a whole announcement exactly, not a part of one.
  bool Said(const std::string& text) const {
    return std::find(spoken_.begin(), spoken_.end(), text) != spoken_.end();
  }

  static inline fs::path runtime_;
  static inline pid_t pulse_ = -1;
  fs::path config_;
  std::unique_ptr<CImdemoApp> app_;
  std::vector<std::string> spoken_;
  std::vector<std::pair<std::string, qint64>> cues_;
  // Stays -1 until a still is taken, so >= 0 means one was.
  qint64 stillMs_ = -1;
  int previews_ = 0;
};

TEST_F(CameraShell, F1ReadsThePagePhotoAloudAfterThreeTicks) {
  ct::Plug(ct::PageCamera("Doc cam", PAGORA_TESTDATA "/cavalerie.29.jpg", 929, 1252, {{"device.serial", "D1"}}));
  // GammaMenu is the capture delay in seconds: 3 gives ticks at seconds 1, 2 and 3 and the still
  // at second 4.
  Start("[Pagora]\nTextWindow=0\nTWUVC=0\nGammaMenu=3\nVOL=0\n");
  ASSERT_FALSE(app_->speech()->silent()) << "the null sink's server is not reached";
  // What reaches the null sink is recorded from its monitor.
  const std::string recording = (config_ / "sink.raw").string();
  // The recorder listens to the monitor of the sink named test and starts before the command, so
  // that the beginning of the speech is not missed. Its sample format must match the decoding
  // further down.
  const pid_t parec = Spawn({"parec", "-d", "test.monitor", "--format=s16le", "--rate=22050", "--channels=1"},
                            recording);
  app_->dispatch(cmd::kScanRecogniseRead);
  EXPECT_TRUE(Said("reed from document camera"));
  QTRY_COMPARE_WITH_TIMEOUT(previews_, 1, 8000);
  // Three ticks a second apart, the still at the fourth second.
  QTRY_VERIFY_WITH_TIMEOUT(stillMs_ >= 0, 15000);
  std::vector<std::string> names;
  for (auto& [n, ms] : cues_) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"tick.wav", "tick.wav", "tick.wav", "shutter.wav"}));
  // The expected times are 1000, 2000 and 3000 ms. The size check prevents reading past the end
  // when fewer cues came, as the comparison above does not stop the test.
  for (size_t i = 0; i < 3 && i < cues_.size(); ++i) EXPECT_NEAR(cues_[i].second, 1000 * (i + 1), 300) << i;
  EXPECT_NEAR(stillMs_, 4000, 400);
  // The dialog closes by itself after the still; the page is read aloud.
  speech::SpeechEngine& engine = app_->speech()->engine();
  QTRY_VERIFY_WITH_TIMEOUT(app_->camera()->preview() == nullptr, 5000);
  QTRY_VERIFY_WITH_TIMEOUT(engine.SpeakingFlag() == 1, 90000);
  // The command line reads the same still to the same text.
  const ProgramRun read = RunPagora({"read", "--camera-still", (config_ / "still.png").string()}, config_);
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_NE(read.out.find("CHAPITRE"), std::string::npos) << read.out;
  // The reading begins with the page's first lines and goes on into the
  // rest as it is recognised: what is read is the whole page once complete.
  QTRY_COMPARE_WITH_TIMEOUT(Latin1ToUtf8(recognisedTextBuffer().Text()), read.out, 90000);
  ::kill(parec, SIGTERM);
  ::waitpid(parec, nullptr, 0);
  // And it was heard: the sink's monitor holds sound, not silence.
  std::ifstream in(recording, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  size_t loud = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Joins two little-endian bytes into a signed sample: 0x0C, 0xFE becomes 0xFE0C = -500, which
    // is just not loud. Going through uint8_t stops a negative low byte from overwriting the high
    // one.
    const int16_t v = int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    if (v > 500 || v < -500) ++loud;
  }
  // 1000 samples at 22050 Hz are about 45 ms of sound.
  EXPECT_GT(loud, 1000u) << bytes.size() << " bytes recorded";
  engine.StopReading();
}

TEST_F(CameraShell, UnplugDuringTheCountdownIsAnnouncedAndNoStillIsTaken) {
  GstDevice* d = ct::Plug(ct::PatternCamera("Doc cam", "video/x-raw,width=320,height=240,framerate=10/1",
                                            {{"device.serial", "U1"}}));
  // A delay of 5 puts the still at the sixth second, which leaves time to unplug during the
  // countdown.
  Start("[Pagora]\nTextWindow=0\nTWUVC=0\nGammaMenu=5\nVOL=0\n");
  app_->dispatch(cmd::kScanRecogniseRead);
  QTRY_COMPARE_WITH_TIMEOUT(previews_, 1, 8000);
  // Waiting for a picture makes sure that a running capture is what gets unplugged.
  QTRY_VERIFY_WITH_TIMEOUT(app_->camera()->preview() && app_->camera()->preview()->hasPicture(), 10000);
  ct::Unplug(d);
  const auto unplugged = std::chrono::steady_clock::now();
  QTRY_VERIFY_WITH_TIMEOUT(Said("Please plug in a camera"), 3000);
  EXPECT_LT(std::chrono::steady_clock::now() - unplugged, 1500ms);
  QTRY_VERIFY_WITH_TIMEOUT(app_->camera()->preview() == nullptr, 3000);
  QTest::qWait(5000);  // the rest of the countdown: nothing more happens
  EXPECT_EQ(stillMs_, -1);
  EXPECT_EQ(app_->camera()->camera().state(), camera::CaptureState::Stopped);
  const auto ending = std::chrono::steady_clock::now();
  // Destroying the application here times its shutdown after a lost camera; the reset in TearDown
  // then finds nothing to do.
  app_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - ending, 5s);
}

TEST_F(CameraShell, F1AgainDuringTheCountdownTakesNoSecondStill) {
  ct::Plug(ct::PatternCamera("Doc cam", "video/x-raw,width=320,height=240,framerate=10/1", {{"device.serial", "T"}}));
  Start("[Pagora]\nTextWindow=0\nTWUVC=0\nGammaMenu=2\nVOL=0\n");
  app_->dispatch(cmd::kScanRecogniseRead);
  QTRY_COMPARE_WITH_TIMEOUT(previews_, 1, 8000);
  app_->dispatch(cmd::kScanRecogniseRead);  // while the first one counts down
  QTRY_VERIFY_WITH_TIMEOUT(stillMs_ >= 0, 10000);
  // With a delay of 2 a second countdown would need about 3 s, so a wrongly started one would show
  // within this wait.
  QTest::qWait(4000);
  EXPECT_EQ(previews_, 1);
  // Counts shutter cues because stillMs_ keeps only the latest still and could not reveal a second
  // one.
  EXPECT_EQ(std::count_if(cues_.begin(), cues_.end(), [](auto& c) { return c.first == "shutter.wav"; }), 1);
}

TEST_F(CameraShell, NoCameraSaysSoAndF1DoesNothingMore) {
  Start("[Pagora]\nTextWindow=0\nTWUVC=0\nGammaMenu=0\nVOL=0\n");
  EXPECT_EQ(app_->mainFrame()->services.cameraCount(), 0);
  app_->dispatch(cmd::kScanRecogniseRead);
  QTRY_VERIFY_WITH_TIMEOUT(Said("Please plug in a camera"), 8000);
  QTest::qWait(300);
  EXPECT_EQ(app_->camera()->preview(), nullptr);
  EXPECT_EQ(stillMs_, -1);
  EXPECT_TRUE(app_->state(cmd::kDocCam).enabled);
}

TEST_F(CameraShell, DocCamWithoutCameraInGraphicalModeShowsTheMessageAndAnEmptyPreview) {
  Start("[Pagora]\nTextWindow=1\n");
  QString boxText;
  // The message box is modal: read and close it as a user would.
  QTimer closer;
  // The timer also fires inside the box's own event loop, so the box gets closed even if dispatch
  // does not return before that.
  closer.setInterval(50);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxText = box->text();
      box->accept();
    }
  });
  closer.start();
  app_->dispatch(cmd::kDocCam);
  QTRY_VERIFY_WITH_TIMEOUT(!boxText.isEmpty(), 5000);
  EXPECT_EQ(boxText, "Please Plug WebCam or Document Camera into USB Port!");
  ASSERT_NE(app_->camera()->preview(), nullptr) << "the preview stays, without a picture";
  EXPECT_FALSE(app_->camera()->preview()->hasPicture());
  EXPECT_TRUE(spoken_.empty());
  app_->camera()->preview()->close();
}

TEST_F(CameraShell, F7CountsTheRealCamerasAndTheChoiceFollowsIt) {
  const std::string caps = "video/x-raw,width=160,height=120,framerate=5/1";
  // Both cameras share one name, so only the serial can tell them apart.
  ct::Plug(ct::PatternCamera("USB Camera", caps, {{"device.serial", "A"}}));
  ct::Plug(ct::PatternCamera("USB Camera", caps, {{"device.serial", "B"}}));
  Start("[Pagora]\nTextWindow=0\nUVCCAM=1\nVOL=0\n");
  EXPECT_EQ(app_->mainFrame()->services.cameraCount(), 2);
  // Two cameras with index 1 chosen: the next choice wraps round to 0. The spoken number counts
  // from one, so index 0 is announced as camera 1.
  app_->dispatch(cmd::kSelectCamera);
  EXPECT_EQ(ReadSetting("UVCCAM", -1), 0);
  QTRY_VERIFY_WITH_TIMEOUT(Said("select camera 1"), 3000);
  app_->dispatch(cmd::kSelectCamera);
  EXPECT_EQ(ReadSetting("UVCCAM", -1), 1);
  // The preview opens the camera F7 chose, and remembers who it is.
  app_->dispatch(cmd::kDocCam);
  QTRY_VERIFY_WITH_TIMEOUT(app_->camera()->preview() && app_->camera()->preview()->hasPicture(), 10000);
  EXPECT_EQ(app_->camera()->camera().capturing().identity, "serial:B");
  EXPECT_EQ(camera::LoadCameraChoice().identity, "serial:B");
  app_->camera()->preview()->close();
}

TEST_F(CameraShell, PreviewEscTakesAStillOnceAndTheDialogsKeepTheirRules) {
  ct::Plug(ct::PatternCamera("Doc cam", "video/x-raw,width=160,height=120,framerate=10/1", {{"device.serial", "E"}}));
  // Accessible mode: the pattern holds no text, which is then said, not boxed.
  Start("[Pagora]\nTextWindow=0\nGammaMenu=1\nVOL=0\n");
  app_->dispatch(cmd::kDocCam);
  QTRY_VERIFY_WITH_TIMEOUT(app_->camera()->preview() && app_->camera()->preview()->hasPicture(), 10000);
  CDocCamPreviewDlg* dlg = app_->camera()->preview();
  EXPECT_EQ(dlg->windowTitle(), "DocCam Image Preview");
  QStringList menu;
  for (QAction* a : dlg->menu()->actions()) menu << a->text();
  // Compares order, mnemonic marks and the trailing spaces too.
  EXPECT_EQ(menu, (QStringList{"&Select a Camera", "&Doccam Options", "&Time Delay", "&Image Options",
                                "[Scan Image]  "}));
  // Esc twice: one countdown, one still; the preview stays open.
  QTest::keyClick(dlg, Qt::Key_Escape);
  QTest::keyClick(dlg, Qt::Key_Escape);
  // Escape normally closes a Qt dialog; here it has to start the countdown instead.
  EXPECT_TRUE(dlg->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(stillMs_ >= 0, 5000);
  EXPECT_NEAR(stillMs_, 2000, 400);  // one tick, then the still
  // Long enough for a second countdown of 2 s to show itself, had the second Esc started one.
  QTest::qWait(3000);
  EXPECT_EQ(std::count_if(cues_.begin(), cues_.end(), [](auto& c) { return c.first == "shutter.wav"; }), 1);
  EXPECT_EQ(std::count_if(cues_.begin(), cues_.end(), [](auto& c) { return c.first == "tick.wav"; }), 1);
  // The page went its way; the preview goes on (shown again after the page).
  QTRY_VERIFY_WITH_TIMEOUT(app_->camera()->preview() && app_->camera()->preview()->isVisible(), 30000);
  QTest::qWait(2000);
  EXPECT_TRUE(app_->camera()->preview() && app_->camera()->preview()->isVisible());

  // The capture delay: OK stores, Cancel does not.
  {
    CCaptureDelayDlg delay(dlg);
    EXPECT_EQ(delay.windowTitle(), "Capture Time Delay");
    delay.bar()->setValue(25);  // clamped
    EXPECT_EQ(delay.value(), 20);
    delay.bar()->setValue(7);
    delay.accept();
    // OK must reach both the stored setting and the live value in memory.
    EXPECT_EQ(ReadSetting("GammaMenu", -1), 7);
    EXPECT_EQ(Settings().captureDelay.load(), 7);
    CCaptureDelayDlg cancelled(dlg);
    cancelled.bar()->setValue(2);
    cancelled.reject();
    EXPECT_EQ(ReadSetting("GammaMenu", -1), 7);
  }
  // The camera choice: nothing selected keeps the dialog open.
  {
    int stored = -1;
    // The initial index -1 means that nothing is selected, and the callback receives the chosen
    // index. Both entries read the same, so the index is the only thing that identifies a camera.
    CSwitchCameraDlg sw({"Doc cam", "Doc cam"}, -1, [&](int i) { stored = i; }, dlg);
    EXPECT_EQ(sw.windowTitle(), "Please Select a Camera");
    sw.accept();
    EXPECT_EQ(stored, -1);
    sw.list()->setCurrentIndex(1);
    sw.accept();
    EXPECT_EQ(stored, 1);
  }
  // Camera-page options: Neural Warp and its two rivals; Cancel keeps all.
  {
    // Both rivals start switched on, so that the click on 7055 has something to clear.
    Settings().AutoSuper = 1;
    Settings().EXTRACT_WEBCAM = 1;
    Settings().NWarp = 0;
    WebcamImageDlg opts(dlg);
    EXPECT_EQ(opts.windowTitle(), "DocCam Image Options");
    opts.box(7055)->click();
    EXPECT_TRUE(opts.box(7055)->isChecked());
    EXPECT_FALSE(opts.box(7019)->isChecked());
    EXPECT_FALSE(opts.box(7028)->isChecked());
    opts.box(7019)->click();
    EXPECT_FALSE(opts.box(7055)->isChecked());
    // 7032 and 7033 exclude each other: exactly one of them is checked after the click.
    opts.box(7032)->click();
    EXPECT_NE(opts.box(7032)->isChecked(), opts.box(7033)->isChecked());
    opts.reject();
    EXPECT_EQ(Settings().AutoSuper.load(), 1);
    EXPECT_EQ(Settings().NWarp.load(), 0);
    // A new dialog starts again from the unchanged settings, so one click on 7055 switches it on
    // and both rivals off.
    WebcamImageDlg again(dlg);
    again.box(7055)->click();
    again.removalBar()->setValue(99);
    again.accept();
    EXPECT_EQ(ReadSetting("NWarp", -1), 1);
    EXPECT_EQ(ReadSetting("AutoSuper", -1), 0);
    EXPECT_EQ(ReadSetting("EXTRACT_WEBCAM", -1), 0);
    EXPECT_EQ(ReadSetting("SRBACK", -1), 99);
  }
  // The device's own controls: a slider sets the control; Cancel puts it back.
  {
    // The dialog reaches the camera only through these two functions; each control is passed as
    // minimum, maximum and value, in that order.
    CameraControlDoor door;
    camera::CCameraDS& cam = app_->camera()->camera();
    door.list = [&] {
      std::vector<std::pair<std::string, std::vector<int>>> out;
      for (const auto& c : cam.Controls()) out.push_back({c.name, {c.minimum, c.maximum, c.value}});
      return out;
    };
    door.set = [&](const std::string& n, int v) { return cam.SetControl(n, v); };
    // Asks the camera afresh on every call, so it shows what the device holds and not what the
    // slider shows; -12345 stands for a control that was not found.
    auto value = [&](const std::string& n) {
      for (const auto& c : cam.Controls())
        if (c.name == n) return c.value;
      return -12345;
    };
    CamConfigDlg controls(door, dlg);
    EXPECT_EQ(controls.windowTitle(), "Doccam Options");
    ASSERT_GE(controls.controlCount(), 1);
    const int before = value("BRIGHTNESS");
    int index = -1;
    for (int i = 0; i < controls.controlCount(); ++i)
      if (controls.bar(i)->accessibleName() == "brightness") index = i;
    ASSERT_GE(index, 0);
    // Moving the slider takes effect on the device at once, before OK, which is why Cancel has to
    // restore the old value.
    controls.bar(index)->setValue(controls.bar(index)->maximum());
    EXPECT_EQ(value("BRIGHTNESS"), controls.bar(index)->maximum());
    controls.reject();
    EXPECT_EQ(value("BRIGHTNESS"), before);
  }
  // Closing the main window with the preview open ends cleanly.
  app_->mainFrame()->close();
  const auto ending = std::chrono::steady_clock::now();
  app_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - ending, 5s);
}

}  // namespace
}  // namespace pagora

// The tests need a QApplication that outlives them all, hence an own main. The platform is set
// before it is constructed, because Qt reads it then; a platform chosen by the caller is kept,
// otherwise no display is needed.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
