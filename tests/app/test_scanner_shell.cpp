// The scanner in the window, with SANE's own backends: F1 in accessible mode
// scans a real page through the file reader and reads it aloud into a
// PulseAudio null sink, as `pagora read` reads the same image; each failure
// is shown or spoken in the user's language; "Set Scanner" lists the
// scanners and remembers the choice by name; Escape cancels a scan.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <signal.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "../acquire/scanner/SaneRig.h"
#include "RunPagora.h"
#include "acquire/scanner/ScannerSettings.h"
#include "app/CImdemoApp.h"
#include "app/CMainFrame.h"
#include "app/ScannerDialog.h"
#include "base/CommandIds.h"
#include "base/Settings.h"
#include "pipeline/RecognisedText.h"

using namespace pagora;
using pagora::scanner::testing::SaneConfig;

namespace {

std::string Latin1ToUtf8(const std::string& latin1) {
  std::string out;
  // The bytes are read as unsigned; with a signed char, everything above 0x7F would be negative
  // and pass as ASCII.
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      // A Latin-1 byte from 0x80 up becomes two bytes: the top two bits go into the first and the
      // low six into the second. For é, 0xE9, that gives 0xC3 and 0xA9.
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

QStringList PageWindows(CMainFrame& frame) {
  QStringList titles;
  for (QMdiSubWindow* w : frame.mdiArea()->subWindowList()) titles << w->windowTitle();
  return titles;
}

// A private PulseAudio server with a null sink "test" for this process.
class NullSink {
 public:
  // Starts the server as a child process and waits until its socket appears. The two environment
  // variables are set before the fork, so the server and the later clients in this process agree
  // on the socket's place, and an inherited PULSE_SERVER cannot lead them elsewhere.
  explicit NullSink(const fs::path& runtime) {
    fs::create_directories(runtime);
    // The XDG rules ask for a runtime folder that only its owner can enter.
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    pid_ = ::fork();
    // The child silences its output and becomes the server. If the program cannot be started it
    // leaves through _exit, so that it does not carry on as a second copy of the test.
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
               "module-native-protocol-unix", "-L", "module-null-sink sink_name=test", nullptr);
      ::_exit(127);
    }
    // Up to 150 waits of 100 ms, 15 seconds in all. If the server did not start, the loop runs to
    // its end and up() returns false.
    for (int i = 0; i < 150 && !fs::exists(runtime / "pulse" / "native"); ++i) QTest::qWait(100);
    up_ = fs::exists(runtime / "pulse" / "native");
  }
  ~NullSink() {
    // The recorder is a client of the server, so it is ended first.
    StopRecording();
    // The guard matters: kill with -1, the value before or after a failed fork, would signal every
    // process the user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool up() const { return up_; }
  // Records the sink's monitor into FILE until StopRecording.
  void Record(const fs::path& file) {
    // The recorder's standard output is the file, which receives bare 16-bit little-endian mono
    // samples without a header.
    recorder_ = ::fork();
    if (recorder_ == 0) {
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::execlp("parec", "parec", "-d", "test.monitor", "--raw", "--format=s16le", "--channels=1", nullptr);
      ::_exit(127);
    }
  }
  void StopRecording() {
    if (recorder_ > 0) {
      ::kill(recorder_, SIGTERM);
      ::waitpid(recorder_, nullptr, 0);
      // The reset makes a second call do nothing; the destructor calls this again after a test has
      // already stopped the recording.
      recorder_ = -1;
    }
  }

 private:
  pid_t pid_ = -1, recorder_ = -1;
  bool up_ = false;
};

class ScannerShell : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("pagora-scanner-shell-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    config_ = root_ / "config";
    fs::create_directories(config_ / "pagora");
    fs::permissions(config_ / "pagora", fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    Stop();
    fs::remove_all(root_);
  }
  // The page windows close before the program goes (as the user closes them).
  void Stop() {
    // Called by tests and again by TearDown, so it must accept that no app is left.
    if (!app_) return;
    app_->mainFrame()->mdiArea()->closeAllSubWindows();
    // Gives the event loop a moment to finish closing the windows before the app that owns them is
    // destroyed.
    QTest::qWait(50);
    app_.reset();
  }

  void Start(const std::string& ini, bool captureSpeech = true) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // InitInstance runs.
    std::ofstream(config_ / "pagora" / "pagora.ini") << ini;
    app_ = std::make_unique<CImdemoApp>();
    app_->setProgramFolder(PAGORA_BINARY_DIR "/src/app");
    ASSERT_TRUE(app_->InitInstance());
    CMainFrame& f = *app_->mainFrame();
    // Keeps a test from opening the help document.
    f.services.openHelpDocument = [] {};
    if (captureSpeech) f.services.announce = [this](const std::string& text) { spoken_.push_back(text); };
    else {
      // The real function is copied before the member is replaced. Calling through the member
      // inside the lambda would make it call itself without end.
      auto real = f.services.announce;
      f.services.announce = [this, real](const std::string& text) {
        spoken_.push_back(text);
        if (real) real(text);
      };
    }
  }
  // Opening the stream empties the file, so each call replaces the earlier scanner settings
  // completely.
  void ScannerIni(const std::string& text) { std::ofstream(config_ / "pagora" / "scanner.ini") << text; }

  // Turns a test image into an 8-bit grey PNM file that the pnm backend can deliver as a scanned
  // page, and returns its path. The conversion gives a second PIX, so both are destroyed.
  std::string PagePnm(const std::string& name) {
    PIX* pix = pixRead((std::string(PAGORA_TESTDATA) + "/" + name).c_str());
    PIX* grey = pixConvertTo8(pix, 0);
    const std::string path = (root_ / (name + ".pgm")).string();
    pixWrite(path.c_str(), grey, IFF_PNM);
    pixDestroy(&grey);
    pixDestroy(&pix);
    return path;
  }

  // Looks for the exact text anywhere in the list, because other announcements may come before or
  // after it.
  bool Spoke(const std::string& text) const {
    return std::find(spoken_.begin(), spoken_.end(), text) != spoken_.end();
  }

  fs::path root_, config_;
  std::unique_ptr<CImdemoApp> app_;
  std::vector<std::string> spoken_;
};

}  // namespace

TEST_F(ScannerShell, F1WithTheScannerReadsTheScannedPageAloudAsPagoraReadReadsIt) {
  NullSink sink(root_ / "runtime");
  if (!sink.up()) GTEST_SKIP() << "pulseaudio could not be started";
  SaneConfig sane("pnm\n", "");
  const std::string pnm = PagePnm("lucasta-frag.jpg");
  ScannerIni("[Scanner]\nDevice=pnm:0\n[Options]\nfilename=" + pnm + "\n");
  // The command-line run reads the same file as the scanner will deliver, so its output is the
  // expected text.
  const ProgramRun read = RunPagora({"read", pnm}, config_);
  ASSERT_EQ(read.exitCode, 0) << read.err;
  // Rules out a comparison that would hold merely because both sides recognised little or nothing.
  ASSERT_GT(read.out.size(), 200u);

  // Accessible mode with the scanner as source. The false argument lets the announcements through
  // to the real voice as well as recording them.
  Start("[Pagora]\nTextWindow=0\nTWUVC=1\nRATE=450\n", false);
  sink.Record(root_ / "sink.raw");
  app_->dispatch(cmd::kScanRecogniseRead);
  // No waiting here: the prompt must already have been announced when dispatch returns.
  EXPECT_EQ(spoken_.back(), "reed from scanner");
  // The prompt has its three seconds, then the page is scanned, shown and read.
  QTRY_VERIFY_WITH_TIMEOUT(PageWindows(*app_->mainFrame()).contains("Scanned Image1"), 30000);
  // The reading begins with the page's first lines and goes on into the rest
  // as it is recognised: the whole page is there once it is complete.
  QTRY_COMPARE_WITH_TIMEOUT(Latin1ToUtf8(recognisedTextBuffer().Text()), read.out, 60000);
  // The reading sounds into the sink.
  QTest::qWait(3000);
  // Stopping waits for the recorder to end, so the file is complete when it is read.
  sink.StopRecording();
  std::ifstream raw(root_ / "sink.raw", std::ios::binary);
  std::vector<char> samples((std::istreambuf_iterator<char>(raw)), {});
  std::size_t loud = 0;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    // The low byte comes first. The casts to unsigned keep a low byte above 0x7F from spreading
    // its sign over the high one: 0x18 and 0xFC join to 0xFC18, which is -1000 and just not loud.
    const int16_t v = int16_t(std::uint8_t(samples[i]) | (std::uint8_t(samples[i + 1]) << 8));
    if (v > 1000 || v < -1000) ++loud;
  }
  EXPECT_GT(loud, 1000u) << samples.size() << " bytes recorded";
}

TEST_F(ScannerShell, FailuresAreSpokenInAccessibleModeInTheUsersLanguage) {
  // A small bed, so the test backend's reader ends by itself before the
  // failure (see the command-line test of the failures).
  SaneConfig sane("test\n", "geometry_max 20\n");
  struct Case {
    const char* status;
    int language;
    const char* spoken;
  } cases[] = {
      {"SANE_STATUS_JAMMED", 4, "Le papier est coincé dans le scanner. Dégagez le papier et numérisez à nouveau."},
      {"SANE_STATUS_NO_DOCS", 8,
       "Im Dokumenteneinzug liegt keine Seite. Legen Sie die Seiten ein und scannen Sie erneut."},
      {"SANE_STATUS_COVER_OPEN", 2048, "Skannerin kansi on auki. Sulje kansi ja skannaa uudelleen."},
      {"SANE_STATUS_IO_ERROR", 1, "The scanner could not be reached. Check its cable and power, then scan again."},
  };
  for (const Case& c : cases) {
    // The test backend returns the named status when the page is read, so each failure arises on
    // demand.
    ScannerIni(std::string("[Scanner]\nDevice=test:0\n[Options]\nread-return-value=") + c.status + "\n");
    // Without this, a sentence spoken in an earlier case could satisfy the wait of a later one.
    spoken_.clear();
    Start("[Pagora]\nTextWindow=0\nTWUVC=1\nLanguage=" + std::to_string(c.language) + "\n");
    app_->dispatch(cmd::kScanImage);
    QTRY_VERIFY_WITH_TIMEOUT(Spoke(c.spoken), 15000);
    EXPECT_TRUE(PageWindows(*app_->mainFrame()).isEmpty()) << c.status;
    // The app must be gone before the next Start, which builds the new one before letting go of
    // the old.
    Stop();
  }
}

TEST_F(ScannerShell, AFailureIsAMessageBoxInGraphicalMode) {
  SaneConfig sane("test\n", "");
  // Only the test backend is configured, so this device name cannot be opened.
  ScannerIni("[Scanner]\nDevice=nosuchbackend:0\n");
  Start("[Pagora]\nTextWindow=1\n");
  QString shown;
  QTimer poll;
  // The box is modal and holds up the user interface until it is closed. The timer keeps firing in
  // the box's own event loop, notes the text and accepts it, and so it must be running before the
  // scan is dispatched.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  poll.start(50);
  app_->dispatch(cmd::kScanImage);
  QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 15000);
  EXPECT_EQ(shown.toStdString(), "No scanner was found. Check that the scanner is connected and switched on.");
  EXPECT_TRUE(spoken_.empty());
}

TEST_F(ScannerShell, SetScannerListsTheScannersAndRemembersTheChoiceByName) {
  SaneConfig sane("test\npnm\n", "");
  // The filename option does nothing for the listing; it is there to show that saving a new choice
  // keeps the other entries.
  ScannerIni("[Scanner]\nDevice=pnm:1\n[Options]\nfilename=/nowhere.pnm\n");
  Start("[Pagora]\nTextWindow=1\n");
  EXPECT_TRUE(app_->state(cmd::kSetScanner).enabled);
  EXPECT_TRUE(app_->state(cmd::kScanImage).enabled);
  app_->dispatch(cmd::kSetScanner);
  ScannerDialog* dialog = app_->mainFrame()->findChild<ScannerDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Set Scanner");
  // Two scanners from each of the two backends. The list fills while the dialog is open, hence the
  // wait.
  QTRY_COMPARE_WITH_TIMEOUT(dialog->list()->count(), 4, 10000);
  QTRY_VERIFY_WITH_TIMEOUT(dialog->status()->text().contains("found"), 10000);
  // The remembered scanner is the one selected.
  EXPECT_EQ(dialog->selectedName(), "pnm:1");
  // The row is found by the device name stored with the item, as the visible text also holds the
  // description and the order is not fixed here.
  for (int i = 0; i < dialog->list()->count(); ++i)
    if (dialog->list()->item(i)->data(Qt::UserRole).toString() == "test:1") dialog->list()->setCurrentRow(i);
  EXPECT_TRUE(dialog->list()->currentItem()->text().contains("frontend-tester (test:1)"));
  dialog->accept();
  // Accepting the dialog saves the choice, and reading the file anew shows what was stored, not
  // what the dialog remembers.
  const scanner::ScannerChoice choice = scanner::ReadScannerSettings(config_ / "pagora" / "scanner.ini");
  EXPECT_EQ(choice.device, "test:1");
  // The rest of the file stays.
  ASSERT_EQ(choice.options.size(), 1u);
  EXPECT_EQ(choice.options[0].second, "/nowhere.pnm");
}

TEST_F(ScannerShell, EscapeCancelsTheScanAndNothingIsShownOrSaid) {
  SaneConfig sane("test\n", "geometry_max 300\n");
  // The read delay keeps the page coming slowly enough for Escape to arrive while the scan is
  // still running.
  ScannerIni("[Scanner]\nDevice=test:0\n[Options]\nread-delay=yes\nread-delay-duration=200000\n");
  Start("[Pagora]\nTextWindow=0\nTWUVC=1\n");
  app_->dispatch(cmd::kScanImage);
  CMainFrame& frame = *app_->mainFrame();
  // Escape is sent only once the scan has reached its first page; earlier there might be nothing
  // to cancel.
  QTRY_VERIFY_WITH_TIMEOUT(frame.statusText().startsWith("Scanning page 1..."), 10000);
  QTest::keyClick(&frame, Qt::Key_Escape);
  QTRY_COMPARE_WITH_TIMEOUT(frame.statusText(), QString("Ready"), 2000);
  // A page or message arriving late gets half a second to show up before its absence is checked.
  QTest::qWait(500);
  EXPECT_TRUE(PageWindows(frame).isEmpty());
  // Only the program's own "Ready" of its first activation.
  for (const std::string& said : spoken_) EXPECT_EQ(said, "Ready");
}

int main(int argc, char** argv) {
  // Qt reads this variable when the QApplication is built, so it must be set before. A value
  // already present is kept, which allows a run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
