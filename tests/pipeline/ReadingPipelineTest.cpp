// Whole pages through the reading pipeline: real pages from the shared test
// data, the real K-OCR, Tesseract and speech engine, and the real Qt shell
// with page windows in a bare document area under the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <sstream>

#include "KitPage.h"
#include "acquire/imagingkit/KitQt.h"
#include "acquire/CImageObj.h"
#include "acquire/CImdemoDoc.h"
#include "acquire/DocumentHost.h"
#include "base/Catalogue.h"
#include "base/Settings.h"
#include "pipeline/PageOrientation.h"
#include "app/PageWindows.h"
#include "app/QtPipelineShell.h"
#include "cli/ReadCommand.h"
#include "pipeline/NeuralWarp.h"
#include "pipeline/ReadingPipeline.h"
#include "pipeline/Recognition.h"
#include "speech/MemoryAudioOut.h"
#include "speech/SpeechEngine.h"

using namespace pagora;
namespace fs = std::filesystem;

namespace {

const std::string kData = PAGORA_TESTDATA;
const fs::path kTessdata = fs::path(PAGORA_SOURCE_DIR) / "data" / "tessdata";

class Host : public DocumentHost {
 public:
  Host() {
    area.resize(1200, 900);
    area.show();
  }
  QMdiArea* mdiArea() override { return &area; }
  QWidget* dialogParent() override { return &area; }
  void setStatusText(const QString& text) override { status.append(text); }
  void showProgress(int percent) override { progress.append(percent); }
  void messageBox(const QString& text) override { messages.append(text); }
  void say(Message message) override { said.push_back(message); }
  std::vector<Message> said;

  QStringList Captions() const {
    QStringList out;
    for (QMdiSubWindow* w : area.subWindowList()) out << w->windowTitle();
    return out;
  }

  QMdiArea area;
  QStringList status;
  QList<int> progress;
  QStringList messages;
};

// What the shell forwarded to speech and the text window, in order.
struct Effects {
  std::mutex mutex;
  std::vector<std::string> shown;      // text window hand-overs
  std::vector<std::string> announced;
  std::vector<std::string> readings;   // readings started (8-bit)
  std::vector<int> pagesDoneAtShow;    // MultiPageCounter at each hand-over
  int ticks = 0;                       // "tick.wav" asked for
};

// The GUI side of the shell: the real page windows, status bar and message
// boxes of the host, the real speech engine, and a record of what went to
// speech and the text window. The settings are the program's record.
class RecordingShell : public PipelineShell {
 public:
  // ENGINE is the fixture's: a test may put another engine there.
  RecordingShell(Host& host, Effects& effects, std::unique_ptr<speech::SpeechEngine>& engine)
      : host_(host), effects_(effects), engine_(engine), pages_(host) {}

  PageSettings pageSettings() override { return ReadPageSettings(Settings()); }
  void setWorkingImageSource(int value) override { Settings().workingImageSource = value; }
  void setWorkingDcOcr(int value) override { Settings().DCOCR = value; }
  void setStatusText(const std::string& utf8) override { host_.setStatusText(QString::fromStdString(utf8)); }
  void showReady() override { host_.setStatusText("Ready"); }
  void showProgress(int percent) override { host_.showProgress(percent); }
  void startTicker() override {
    if (onTicker) onTicker();
  }
  void playTick() override {
    std::lock_guard lock(effects_.mutex);
    ++effects_.ticks;
  }
  void messageBox(const std::string& utf8) override { host_.messageBox(QString::fromStdString(utf8)); }
  void announce(const std::string& utf8) override {
    std::lock_guard lock(effects_.mutex);
    effects_.announced.push_back(utf8);
  }
  void startReading(const std::string& latin1) override {
    {
      std::lock_guard lock(effects_.mutex);
      effects_.readings.push_back(latin1);
    }
    engine_->StartReading(latin1);
  }
  bool readingActive() override { return engine_->SpeakingFlag() == 1; }
  // Pages are read at their end here: the readings list then holds each
  // page's whole text (the growing reading has tests of its own).
  bool readsGrowingPages() override { return false; }
  void startGrowingReading() override {}
  void pageTextGrew() override {}
  void pageTextComplete() override {}
  void showPage(kit::ImgHandle page, const std::string& caption, bool replaceLast) override {
    pages_.Show(std::move(page), caption, replaceLast);
  }
  void showText(const std::string& latin1) override {
    std::lock_guard lock(effects_.mutex);
    effects_.shown.push_back(latin1);
    effects_.pagesDoneAtShow.push_back(MultiPageCounter().load());
  }
  void cameraPreview(bool) override {}
  void activateMainWindow() override {}
  bool exiting() override { return false; }

  // Run on the GUI thread when a recognition run asks for its ticker.
  std::function<void()> onTicker;

 private:
  Host& host_;
  Effects& effects_;
  std::unique_ptr<speech::SpeechEngine>& engine_;
  PageWindows pages_;
};

class Pipeline : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = {Settings().TextWindow.load(), Settings().DBUG.load(), Settings().Language.load(),
              Settings().workingImageSource.load(), Settings().DCOCR.load()};
    Settings().TextWindow = 1;
    Settings().DBUG = 0;
    Settings().Language = 1;
    Settings().workingImageSource = 0;  // scanner type: the kit's reduction
    SetTessdataFolder(kTessdata);
    ConfigureKocrData();
    CaptureSource() = 0;
    audio_ = std::make_unique<speech::MemoryAudioOut>(20.0);
    engine_ = std::make_unique<speech::SpeechEngine>(*audio_, nullptr, speech::SpeechHooks{});
    gui_ = std::make_unique<RecordingShell>(host_, effects_, engine_);
    shell_ = std::make_unique<QtPipelineShell>(*gui_);
    pipeline_ = std::make_unique<ReadingPipeline>(*shell_);
  }

  void TearDown() override {
    Settle();
    pipeline_.reset();
    shell_.reset();
    gui_.reset();
    engine_.reset();
    host_.area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settings().TextWindow = saved_[0];
    Settings().DBUG = saved_[1];
    Settings().Language = saved_[2];
    Settings().workingImageSource = saved_[3];
    Settings().DCOCR = saved_[4];
  }

  // Runs the window's event loop until every page job, its recognition and
  // its readings are done and their effects have reached the window.
  void Settle(int timeoutMs = 120000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (pipeline_->worker().Outstanding() == 0 && WorkDoneFlag().load() == 1 && PageGate().load() == 1 &&
          pipeline_->readings().Idle())
        break;
      QThread::msleep(5);
    }
    WaitForRecognitionIdle();
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
  }

  // A page as a scanner hands it over: a bitmap (Qt reads no TIFF here, so
  // the kit reads the file and gives its bitmap).
  static kit::ImgHandle Bitmap(const char* name) {
    kit::ImgHandle file = kit::ImgLoadFile(kData + "/" + name);
    return kit::ImgFromBitmap(kit::ImgToQImage(file.get()));
  }

  std::vector<std::string> Shown() {
    std::lock_guard lock(effects_.mutex);
    return effects_.shown;
  }

  Host host_;
  Effects effects_;
  std::unique_ptr<speech::MemoryAudioOut> audio_;
  std::unique_ptr<speech::SpeechEngine> engine_;
  std::unique_ptr<RecordingShell> gui_;
  std::unique_ptr<QtPipelineShell> shell_;
  std::unique_ptr<ReadingPipeline> pipeline_;
  std::array<int, 5> saved_{};
};

const std::string kPhototest = ReadTextFile(kData + "/phototest.gt.txt");

// Scanned pages in every turn arrive at the page-ready entry and are read
// upright; each opens its own numbered page window.
TEST_F(Pipeline, ScannedPagesInEveryTurnAreRecognised) {
  const char* files[] = {"phototest.tif", "phototest-rotated-R.png", "phototest-rotated-L.png",
                         "phototest-rotated-180.png"};
  for (const char* f : files) pipeline_->OnPageReady(Bitmap(f));
  Settle();
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 4u);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const double cer = CharacterErrorRate(shown[i], kPhototest);
    EXPECT_LT(cer, 0.03) << files[i] << "\n" << shown[i];
  }
  EXPECT_EQ(host_.Captions().size(), 4);
  for (int n = 1; n <= 4; ++n)
    EXPECT_TRUE(host_.Captions().join("|").contains(QString("Scanned Image%1").arg(n))) << host_.Captions().join("|").toStdString();
  EXPECT_EQ(pipeline_->scannedPageCounter(), 4);
  EXPECT_EQ(host_.status.count("Ready"), 4);
  EXPECT_TRUE(host_.messages.isEmpty());
  ASSERT_NE(PipelineImage(), nullptr);
  EXPECT_EQ(kit::ImgInfo(PipelineImage()).bitCount, 1);
}

// The window keeps answering while a page is worked on: its timers run.
TEST_F(Pipeline, WindowKeepsRunningWhileAPageIsRecognised) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  pipeline_->OnPageReady(Bitmap("phototest-rotated-180.png"));
  QElapsedTimer clock;
  clock.start();
  Settle();
  const qint64 elapsed = clock.elapsed();
  EXPECT_GT(ticks, int(elapsed / 10 / 4)) << "elapsed " << elapsed << " ms";
  EXPECT_EQ(Shown().size(), 1u);
}

// The user presses F9 and Ctrl+Q after a page arrived: while it waits for the
// worker, or while it is being recognised. The page keeps the language and
// the mode it arrived with: it is recognised in English (only English data is
// installed, so a run in the new language would fail and say so) and read
// aloud, not put into the text window.
TEST_F(Pipeline, SettingsChangedAfterThePageArrivedDoNotChangeItsLanguageOrMode) {
  const fs::path folder = fs::temp_directory_path() / ("pagora-eng-only-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::create_symlink(kTessdata / "eng.traineddata", folder / "eng.traineddata");
  SetTessdataFolder(folder);
  auto changeSettings = [] {
    Settings().Language = 1024;  // Dutch
    Settings().TextWindow = 1;
  };
  for (const bool duringRecognition : {false, true}) {
    SCOPED_TRACE(duringRecognition ? "while it is recognised" : "while it waits");
    Settings().Language = 1;
    Settings().TextWindow = 0;
    {
      std::lock_guard lock(effects_.mutex);
      effects_.readings.clear();
    }
    gui_->onTicker = duringRecognition ? std::function<void()>(changeSettings) : nullptr;
    pipeline_->OnPageReady(Bitmap("phototest.tif"));
    if (!duringRecognition) changeSettings();
    Settle();
    EXPECT_EQ(Settings().Language.load(), 1024);  // the change did happen
    std::lock_guard lock(effects_.mutex);
    EXPECT_TRUE(effects_.announced.empty()) << effects_.announced.front();
    EXPECT_TRUE(effects_.shown.empty());
    ASSERT_EQ(effects_.readings.size(), 1u);
    EXPECT_NE(effects_.readings[0].find("quick brown dog"), std::string::npos) << effects_.readings[0];
  }
  gui_->onTicker = nullptr;
  EXPECT_TRUE(host_.messages.isEmpty()) << host_.messages.join("|").toStdString();
  SetTessdataFolder(kTessdata);
  fs::remove_all(folder);
}

// A blank page: graphical mode shows the box, accessible mode says so; the
// page window opens all the same and nothing is recognised.
TEST_F(Pipeline, BlankPageTakesTheNoTextRoad) {
  for (int textWindow : {1, 0}) {
    SCOPED_TRACE(textWindow);
    Settings().TextWindow = textWindow;
    const int windowsBefore = int(host_.Captions().size());
    KitPage blank = BlankKitPage(640, 480);
    pipeline_->OnPageReady(kit::ImgFromRows(640, 480, 1, blank.bits.data()));
    Settle();
    EXPECT_TRUE(Shown().empty());
    if (textWindow == 1) {
      EXPECT_EQ(host_.messages, QStringList{"Unable To Detect Text"});
    } else {
      std::lock_guard lock(effects_.mutex);
      ASSERT_EQ(effects_.announced.size(), 1u);
      EXPECT_EQ(effects_.announced[0], LocalText(Message::NoTextFound, 1));
    }
    EXPECT_EQ(int(host_.Captions().size()), windowsBefore + 1);
  }
}

// K-OCR without its data files: a scanned page of print is not taken for a
// page without text; graphical mode shows why in a box, accessible mode says
// it; nothing is recognised and the page window still opens.
TEST_F(Pipeline, MissingKocrDataIsToldNotTakenForNoText) {
  const fs::path empty = fs::temp_directory_path() / ("pagora-pipeline-no-kocr-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  ::setenv("PAGORA_KOCR_DATA", empty.c_str(), 1);
  ConfigureKocrData();
  for (int textWindow : {1, 0}) {
    SCOPED_TRACE(textWindow);
    Settings().TextWindow = textWindow;
    host_.messages.clear();
    {
      std::lock_guard lock(effects_.mutex);
      effects_.announced.clear();
    }
    const int windowsBefore = int(host_.Captions().size());
    pipeline_->OnPageReady(Bitmap("phototest.tif"));
    Settle();
    EXPECT_TRUE(Shown().empty());
    std::vector<std::string> told;
    if (textWindow == 1) {
      for (const QString& m : host_.messages) told.push_back(m.toStdString());
    } else {
      std::lock_guard lock(effects_.mutex);
      told = effects_.announced;
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("quick recogniser"), std::string::npos) << told[0];
    EXPECT_NE(told[0], "Unable To Detect Text");
    EXPECT_NE(told[0], LocalText(Message::NoTextFound, 1));
    EXPECT_EQ(int(host_.Captions().size()), windowsBefore + 1);
  }
  ::unsetenv("PAGORA_KOCR_DATA");
  ConfigureKocrData();
  fs::remove_all(empty);
}

// Page-ready without a bitmap and without a captured image, and a page that
// is smaller than one crop step: nothing recognised, no crash, the user told
// of the second.
TEST_F(Pipeline, MissingAndTinyPages) {
  pipeline_->OnPageReady({});
  KitPage tiny = BlankKitPage(20, 20);
  SetKitInk(tiny, 5, 5);
  pipeline_->OnPageReady(kit::ImgFromRows(20, 20, 1, tiny.bits.data()));
  Settle();
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(host_.messages, QStringList{"Unable To Detect Text"});
  EXPECT_EQ(pipeline_->scannedPageCounter(), 0);
}

// A dark camera still in accessible debug mode: the light level is read, the
// page window replaces the one before (only one open), and the page is read.
TEST_F(Pipeline, DarkCameraStillGivesLightLevelAndOneWindow) {
  Settings().TextWindow = 0;
  Settings().DBUG = 1;
  for (const char* f : {"1555.003.jpg", "phototest-rotated-L.png"}) {
    CaptureSource() = 1;
    SetCapturedImage(kit::ImgLoadFile(kData + "/" + f));
    pipeline_->OnPageReady({});
    Settle();
    EXPECT_EQ(CaptureSource().load(), 0);
    EXPECT_FALSE(HasCapturedImage());
  }
  std::vector<std::string> readings;
  {
    std::lock_guard lock(effects_.mutex);
    readings = effects_.readings;
  }
  ASSERT_GE(readings.size(), 2u);
  EXPECT_EQ(readings[0].rfind("light level is ", 0), 0u) << readings[0];
  const int level = std::stoi(readings[0].substr(15));
  EXPECT_LT(level, 130);
  // The second still's text was read aloud after its own light level.
  EXPECT_NE(readings.back().find("quick brown"), std::string::npos) << readings.back();
  EXPECT_EQ(host_.Captions().size(), 1) << host_.Captions().join("|").toStdString();
  EXPECT_TRUE(host_.Captions()[0].contains("Scanned Image2"));
  EXPECT_EQ(Settings().workingImageSource.load(), 1);
}

// Camera stills in graphical mode: black-and-white with and without
// recognition on capture, and colour capture (shown upright, nothing read).
TEST_F(Pipeline, GraphicalCameraStills) {
  struct Case {
    int bwType, dcOcr;
    bool recognised;
    int shownBits;
  };
  const Case cases[] = {{1, 1, true, 1}, {1, 0, false, 1}, {0, 1, false, 0}};
  int windows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bwType * 10 + c.dcOcr);
    Settings().BWTYPE = c.bwType;
    Settings().DCOCR = c.dcOcr;
    effects_.shown.clear();
    kit::ImgHandle still = kit::ImgLoadFile(kData + "/phototest-rotated-L.png");
    const kit::ImageInfo stillInfo = kit::ImgInfo(still.get());
    CaptureSource() = 1;
    SetCapturedImage(std::move(still));
    pipeline_->OnPageReady({});
    Settle();
    ++windows;
    EXPECT_EQ(int(host_.Captions().size()), windows);
    EXPECT_EQ(Shown().size(), c.recognised ? 1u : 0u);
    if (c.recognised) {
      EXPECT_LT(CharacterErrorRate(Shown()[0], kPhototest), 0.03);
    }
    // The page shown is upright (landscape) whatever was read.
    const kit::ImageInfo shown = kit::ImgInfo(PipelineImage());
    EXPECT_GT(shown.width, shown.height);
    EXPECT_EQ(shown.bitCount, c.shownBits ? c.shownBits : stillInfo.bitCount);
  }
  Settings().BWTYPE = 1;
}

// NWarp 1: a curled camera still is flattened, opens as "Dewarped Image" and
// is read (graphical mode with recognition on capture, accessible mode).
// When the dewarp program makes nothing the still takes the ordinary road.
TEST_F(Pipeline, NeuralWarpCameraStills) {
  const std::string curled = (fs::temp_directory_path() / ("pagora-nwarp-still-" + std::to_string(::getpid()) + ".png")).string();
  const std::string curl = std::string("'") + DEWARP_CURL + "' '" + kData + "/8087_054.3B.tif' '" + curled + "' 0.15";
  ASSERT_EQ(std::system(curl.c_str()), 0);
  const std::string truth = ReadTextFile(kData + "/8087_054.3B.gt.txt");
  struct Case {
    int textWindow;
    bool programThere;
    const char* caption;
  };
  const Case cases[] = {{1, true, "Dewarped Image"}, {0, true, "Dewarped Image"}, {1, false, "Scanned Image"}};
  Settings().workingNWarp = 1;
  Settings().DCOCR = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.textWindow) + (c.programThere ? " with the program" : " without it"));
    Settings().TextWindow = c.textWindow;
    if (!c.programThere) qputenv("PAGORA_DEWARP", "/nonexistent/pagora-dewarp");
    {
      std::lock_guard lock(effects_.mutex);
      effects_.shown.clear();
      effects_.readings.clear();
    }
    host_.area.closeAllSubWindows();
    CaptureSource() = 1;
    SetCapturedImage(kit::ImgLoadFile(curled));
    pipeline_->OnPageReady({});
    Settle();
    qunsetenv("PAGORA_DEWARP");
    EXPECT_EQ(pipeline_->cameraDewarpFlag(), 0);
    EXPECT_EQ(DewarpFlag().load(), 0);
    const QStringList captions = host_.Captions();
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_TRUE(captions.last().startsWith(c.caption)) << captions.join("|").toStdString();
    std::string text;
    {
      std::lock_guard lock(effects_.mutex);
      if (c.textWindow == 1 && !effects_.shown.empty()) text = effects_.shown.back();
      if (c.textWindow == 0 && !effects_.readings.empty()) text = effects_.readings.back();
    }
    EXPECT_LT(CharacterErrorRate(text, truth), c.programThere ? 0.12 : 0.3) << text.substr(0, 200);
  }
  Settings().workingNWarp = 0;
  std::error_code ec;
  fs::remove(curled, ec);
}

// While the dewarp program works on a camera still or a page of the "[OCR]"
// command, each waited second ticks in accessible mode, never in graphical.
TEST_F(Pipeline, TheDewarpWaitTicksInAccessibleModeOnly) {
  const fs::path slow = fs::temp_directory_path() / ("pagora-slow-dewarp-" + std::to_string(::getpid()));
  {
    std::ofstream script(slow);
    script << "#!/bin/sh\nsleep 2.5\nexit 1\n";
  }
  fs::permissions(slow, fs::perms::owner_all);
  qputenv("PAGORA_DEWARP", slow.c_str());
  Settings().workingNWarp = 1;
  for (int textWindow : {0, 1}) {
    SCOPED_TRACE(textWindow);
    Settings().TextWindow = textWindow;
    {
      std::lock_guard lock(effects_.mutex);
      effects_.ticks = 0;
    }
    host_.area.closeAllSubWindows();
    CaptureSource() = 1;
    SetCapturedImage(kit::ImgLoadFile(kData + "/phototest.tif"));
    pipeline_->OnPageReady({});
    Settle();
    {
      std::lock_guard lock(effects_.mutex);
      if (textWindow == 0) {
        EXPECT_GE(effects_.ticks, 2) << "camera still";
      } else {
        EXPECT_EQ(effects_.ticks, 0) << "camera still";
      }
      effects_.ticks = 0;
    }
    // The "[OCR]" command on a page with Neural Warp for opened pages.
    Settings().NW = 1;
    pipeline_->RecognizeCurrentImage(kit::ImgLoadFile(kData + "/phototest.tif"));
    Settle();
    Settings().NW = 0;
    std::lock_guard lock(effects_.mutex);
    if (textWindow == 0) {
      EXPECT_GE(effects_.ticks, 2) << "[OCR]";
    } else {
      EXPECT_EQ(effects_.ticks, 0) << "[OCR]";
    }
  }
  qunsetenv("PAGORA_DEWARP");
  Settings().workingNWarp = 0;
  fs::remove(slow);
}

// A three-page file opened with AutoOCR: the whole text is handed over once,
// after the last page's recognition has finished.
TEST_F(Pipeline, MultiPageFileHandsOverAfterTheLastPage) {
  const std::string path = kData + "/multi-page-images.tiff";
  const int before = MultiPageCounter().load();
  kit::ImgHandle first = kit::ImgLoadFile(path);
  pipeline_->RecognizeOpenedFile(path, 3, 240, std::move(first));
  Settle(300000);
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  for (int p = 1; p <= 3; ++p)
    EXPECT_NE(shown[0].find("Page " + std::to_string(p)), std::string::npos) << shown[0];
  std::lock_guard lock(effects_.mutex);
  EXPECT_EQ(effects_.pagesDoneAtShow[0] - before, 3);
  EXPECT_TRUE(host_.status.contains("Page 3 of 3"));
}

// Closing the program while a multi-page file is recognised: the pipeline
// ends at once (its stop time is recorded), no page after the one being read
// is recognised, and no text is handed over (neither the pages done nor the
// stopped one).
TEST_F(Pipeline, EndingDuringAMultiPageFileStopsIt) {
  const std::string path = kData + "/multi-page-images.tiff";
  const int before = MultiPageCounter().load();
  pipeline_->RecognizeOpenedFile(path, 3, 240, kit::ImgLoadFile(path));
  QElapsedTimer clock;
  clock.start();
  while (MultiPageCounter().load() == before && clock.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  ASSERT_GT(MultiPageCounter().load(), before) << "no page was recognised";
  // Stopped at once: a page is being recognised now, and with pages
  // recognised ahead a later wait could see the small file's last page begun.
  const int recognisedAtEnd = MultiPageCounter().load();
  ASSERT_LT(recognisedAtEnd - before, 3) << "the file was read before it could be stopped";
  clock.restart();
  pipeline_.reset();
  const qint64 took = clock.elapsed();
  RecordProperty("stop_ms", QString::number(took).toStdString());
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  EXPECT_EQ(MultiPageCounter().load(), recognisedAtEnd);
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(host_.messages.isEmpty());
  EXPECT_EQ(WorkDoneFlag().load(), 1);
  EXPECT_EQ(PageGate().load(), 1);
  pipeline_ = std::make_unique<ReadingPipeline>(*shell_);  // for the tear-down
}

// In accessible mode the pages are read one after another, none cut short by
// the next.
TEST_F(Pipeline, AccessibleMultiPageReadingsAreQueued) {
  Settings().TextWindow = 0;
  // Real-time playback: a page's reading lasts longer than the next page's
  // recognition, so a reading that does not wait would cut the one before.
  engine_.reset();
  audio_ = std::make_unique<speech::MemoryAudioOut>(1.0);
  engine_ = std::make_unique<speech::SpeechEngine>(*audio_, nullptr, speech::SpeechHooks{});
  const std::string path = kData + "/multi-page-images.tiff";
  pipeline_->RecognizeOpenedFile(path, 3, 240, kit::ImgLoadFile(path));
  Settle(300000);
  int readingStreams = 0;
  for (const auto& s : audio_->Streams()) {
    if (s.name != "Pagora reading") continue;
    ++readingStreams;
    EXPECT_GT(s.samples.size(), 22050u);  // more than a second of speech
    EXPECT_GE(s.playedFrames, s.samples.size()) << "a page's reading was cut off by the next";
  }
  EXPECT_EQ(readingStreams, 3);
  std::lock_guard lock(effects_.mutex);
  ASSERT_EQ(effects_.readings.size(), 3u);
  for (int p = 0; p < 3; ++p)
    EXPECT_NE(effects_.readings[std::size_t(p)].find("Page " + std::to_string(p + 1)), std::string::npos);
}

// The pages of a file recognised ahead give the text window, the readings
// and the page gate's hand-overs exactly what one page after another gives
// (PAGORA_PAGES_AT_ONCE=1): the same pages, the same text, in page order.
TEST_F(Pipeline, PagesRecognisedAheadKeepTheOrderOfOnePageAfterAnother) {
  struct FileCase {
    const char* file;
    int pages;
    int textWindow;  // 1 graphical (collected text), 0 accessible (readings)
  };
  for (const FileCase& c : {FileCase{"multipage.pdf", 6, 1}, FileCase{"multi-page-images.tiff", 3, 0}}) {
    SCOPED_TRACE(c.file);
    Settings().TextWindow = c.textWindow;
    const std::string path = kData + "/" + c.file;
    std::vector<int> handedOver;  // pages through the gate, per run
    auto run = [&](const char* pagesAtOnce) {
      if (pagesAtOnce != nullptr)
        setenv("PAGORA_PAGES_AT_ONCE", pagesAtOnce, 1);
      else
        unsetenv("PAGORA_PAGES_AT_ONCE");
      {
        std::lock_guard lock(effects_.mutex);
        effects_.shown.clear();
        effects_.readings.clear();
        effects_.pagesDoneAtShow.clear();
      }
      const int before = MultiPageCounter().load();
      pipeline_->RecognizeOpenedFile(path, c.pages, 240, kit::ImgLoadFile(path));
      Settle(600000);
      unsetenv("PAGORA_PAGES_AT_ONCE");
      // Pages where the orientation search finds no text are not recognised.
      handedOver.push_back(MultiPageCounter().load() - before);
      std::lock_guard lock(effects_.mutex);
      return c.textWindow == 1 ? effects_.shown : effects_.readings;
    };
    const std::vector<std::string> oneAfterAnother = run("1");
    const std::vector<std::string> ahead = run(nullptr);
    ASSERT_EQ(oneAfterAnother.size(), c.textWindow == 1 ? 1u : std::size_t(c.pages));
    EXPECT_EQ(ahead, oneAfterAnother);
    ASSERT_EQ(handedOver.size(), 2u);
    EXPECT_EQ(handedOver[0], handedOver[1]);
    EXPECT_GE(handedOver[1], c.textWindow == 1 ? 3 : c.pages);
    if (c.textWindow == 0) {
      for (int p = 0; p < c.pages; ++p)
        EXPECT_NE(ahead[std::size_t(p)].find("Page " + std::to_string(p + 1)), std::string::npos) << ahead[std::size_t(p)];
    } else {
      EXPECT_GT(ahead[0].size(), 1000u) << ahead[0];
    }
  }
}

// The "[OCR]" command and paste on a turned page; a single-page file opened
// with AutoOCR gives the quick recogniser's own text.
TEST_F(Pipeline, CommandPasteAndSinglePageOpen) {
  kit::ImgHandle turned = kit::ImgLoadFile(kData + "/phototest-rotated-R.png");
  const int bits = kit::ImgInfo(turned.get()).bitCount;
  pipeline_->RecognizeCurrentImage(std::move(turned));
  pipeline_->RecognizePasted(kit::ImgLoadFile(kData + "/phototest.tif"));
  pipeline_->RecognizeOpenedFile(kData + "/phototest.tif", 1, 240, kit::ImgLoadFile(kData + "/phototest.tif"));
  Settle();
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_LT(CharacterErrorRate(shown[0], kPhototest), 0.03) << shown[0];
  EXPECT_LT(CharacterErrorRate(shown[1], kPhototest), 0.03) << shown[1];
  // The quick recogniser reads roughly; it still has to be this page.
  EXPECT_LT(CharacterErrorRate(shown[2], kPhototest), 0.5) << shown[2];
  EXPECT_EQ(Settings().DCOCR.load(), 0);
  // The command leaves the flag up after a colour page, for the next still.
  EXPECT_EQ(pipeline_->cameraDewarpFlag(), bits == 24 ? 1 : 0) << bits;
  EXPECT_TRUE(host_.Captions().isEmpty());      // none of these opens a page window
}

TEST_F(Pipeline, UnsupportedDepthIsToldOnOpen) {
  std::vector<std::uint8_t> rows(std::size_t(((640 * 4 + 31) / 32) * 4) * 480, 0x77);
  pipeline_->RecognizeOpenedFile("", 1, 240, kit::ImgFromRows(640, 480, 4, rows.data()));
  Settle();
  EXPECT_EQ(host_.messages, QStringList{"Unsupported Pixel Depth - Try 32/24/8/1 Bits per Pixel"});
  EXPECT_TRUE(Shown().empty());
}

// The command line runs the same road on files and prints the text.
TEST(ReadCommand, PrintsTheTextOfEveryFileAndTellsFailures) {
  SetTessdataFolder(kTessdata);
  struct Case {
    std::vector<std::string> args;
    int status;
    int pages;  // texts expected on standard output
  };
  const Case cases[] = {
      {{kData + "/phototest-rotated-180.png"}, 0, 1},
      {{"--text", "-", kData + "/missing.png", kData + "/phototest.tif"}, 1, 1},
      {{"--speak"}, 2, 0},
      {{kData + "/phototest.tif", "--text-only"}, 2, 0},
      {{kData + "/phototest.tif", "--language", "xx"}, 2, 0},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const int status = RunReadCommand(c.args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status) << c.args[0];
    if (c.pages == 0) {
      EXPECT_TRUE(out.empty()) << out;
    } else {
      EXPECT_LT(CharacterErrorRate(out, kPhototest), 0.03) << out;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
