// The shell: window layout, command routing, language commands and the F9
// cycle, on a real main frame (offscreen).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <map>
#include <QElapsedTimer>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <vector>

#include "acquire/ImageFiles.h"
#include "app/CImdemoApp.h"
#include "app/CMainFrame.h"
#include "base/CommandIds.h"
#include "base/Language.h"
#include "base/Settings.h"
#include "base/WindowLayout.h"
#include "pipeline/Recognition.h"

namespace fs = std::filesystem;
using namespace pagora;

TEST(WindowLayout, FollowsScreenWidthAndMode) {
  struct Case {
    int w, h, panel;
    bool graphical;
    WindowRect main;
    bool textVisible;
  } cases[] = {
      {1366, 768, 40, true, {0, 0, 683, 728}, true},
      {1399, 900, 0, true, {0, 0, 699, 900}, true},
      {1920, 1080, 40, true, {100, 135, 864, 810}, true},
      {1400, 1050, 30, true, {100, 131, 630, 787}, true},
      {1366, 768, 40, false, {0, 0, 1366, 728}, false},
      {1920, 1080, 48, false, {0, 0, 1920, 1032}, false},
  };
  for (const Case& c : cases) {
    WindowLayout l = ComputeWindowLayout(c.w, c.h, c.panel, c.graphical);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(l.main, c.main);
    EXPECT_EQ(l.textVisible, c.textVisible);
    // The text window sits directly beside the main window, the same size.
    EXPECT_EQ(l.text, (WindowRect{c.main.x + c.main.width, c.main.y, c.main.width, c.main.height}));
  }
}

namespace {

// Records which target saw a command, and handles the ids it was given.
struct RecordingTarget : CommandTarget {
  RecordingTarget(std::string name, std::vector<int> ids, std::vector<std::string>& log)
      : name(std::move(name)), ids(std::move(ids)), log(log) {}
  bool onCommand(int id) override {
    // Logged before the decision, so targets that refuse the id show up too.
    log.push_back(name + ":" + std::to_string(id));
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  std::optional<CommandState> commandState(int id) const override {
    // No value means the question goes on to the next target. The second flag is true for doc
    // alone, so a test can tell whose answer came back.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return std::nullopt;
    return CommandState{true, name == "doc"};
  }
  std::string name;
  std::vector<int> ids;
  // Shared by the targets of one test, which makes the order of calls between them visible; the
  // vector must outlive them.
  std::vector<std::string>& log;
};

}  // namespace

TEST(CommandRouting, FirstHandlerInChainOrderWins) {
  std::vector<std::string> log;
  RecordingTarget view("view", {1}, log), doc("doc", {1, 2}, log), frame("frame", {2, 3}, log),
      app("app", {4}, log);
  std::vector<CommandTarget*> chain{&view, &doc, &frame, &app};

  // Both view and doc accept 1, so a log with view alone proves that routing stops at the first
  // taker.
  EXPECT_TRUE(RouteCommand(chain, 1));
  EXPECT_EQ(log, (std::vector<std::string>{"view:1"}));
  log.clear();
  EXPECT_TRUE(RouteCommand(chain, 3));
  EXPECT_EQ(log, (std::vector<std::string>{"view:3", "doc:3", "frame:3"}));
  log.clear();
  EXPECT_FALSE(RouteCommand(chain, 9));
  EXPECT_EQ(log.size(), 4u);

  EXPECT_EQ(QueryCommandState(chain, 2), (CommandState{true, true}));   // the document's answer
  EXPECT_EQ(QueryCommandState(chain, 9), (CommandState{false, false})); // nobody: disabled
  // A null entry in the chain must be skipped, not called.
  std::vector<CommandTarget*> noView{nullptr, &frame, &app};
  EXPECT_TRUE(RouteCommand(noView, 4));
}

namespace {

// Starts the program inside the test process and replaces some of its services with recorders. The
// recorders capture the fixture, which outlives the program because each test holds that in a
// local variable.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = fs::temp_directory_path() / ("pagora-shell-" + std::to_string(::getpid()));
    fs::remove_all(config_);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(config_); }

  // A started program with the given settings file.
  std::unique_ptr<CImdemoApp> Start(const std::string& ini) {
    fs::create_directories(config_ / "pagora");
    std::ofstream(config_ / "pagora" / "pagora.ini") << ini;
    auto app = std::make_unique<CImdemoApp>();
    app->setProgramFolder(PAGORA_BINARY_DIR "/src/app");  // the editor component is built there
    EXPECT_TRUE(app->InitInstance());
    // Set after InitInstance, so anything announced during that call would not be recorded.
    app->mainFrame()->services.announce = [this](const std::string& text) { spoken_.push_back(text); };
    app->mainFrame()->services.setTextWindowLanguage = [this](int bit) { dictionary_.push_back(bit); };
    app->mainFrame()->services.openHelpDocument = [this] { ++helpOpened_; };
    return app;
  }

  fs::path config_;
  std::vector<std::string> spoken_;
  std::vector<int> dictionary_;
  int helpOpened_ = 0;
};

}  // namespace

TEST_F(Shell, RoutesThroughActiveTargetsBeforeTheFrame) {
  auto app = Start("[Pagora]\n");
  std::vector<std::string> log;
  RecordingTarget view("view", {}, log), doc("doc", {cmd::kOcr, cmd::kNew}, log);
  app->setActiveTargetsProvider([&] { return std::vector<CommandTarget*>{&view, &doc}; });
  EXPECT_TRUE(app->dispatch(cmd::kNew));  // Ctrl+N with a document runs its recognition
  // The view sees the command first and declines, then the document takes it; 57600 is the value
  // of cmd::kNew.
  EXPECT_EQ(log, (std::vector<std::string>{"view:57600", "doc:57600"}));
  log.clear();
  // A language command passes the view and the document on to the frame.
  EXPECT_TRUE(app->dispatch(FindLanguage(8)->menuCommand));
  EXPECT_EQ(log.size(), 2u);
  app->setActiveTargetsProvider(nullptr);
  EXPECT_FALSE(app->dispatch(cmd::kNew));  // no document: nobody handles it
  EXPECT_FALSE(app->state(cmd::kOcr).enabled);
}

TEST_F(Shell, LanguageCommandSetsChecksStoresAndSwitchesTheDictionary) {
  auto app = Start("[Pagora]\nLanguage=1\n");
  const int dutchCommand = FindLanguage(1024)->menuCommand;
  EXPECT_TRUE(app->dispatch(dutchCommand));
  EXPECT_EQ(Settings().Language, 1024);
  // The second argument differs from the expected value, so a fallback handed straight back would
  // fail here.
  EXPECT_EQ(ReadSetting("Language", 0), 1024);
  EXPECT_EQ(dictionary_, std::vector<int>{1024});
  EXPECT_TRUE(spoken_.empty());
  for (const LanguageInfo& l : Languages()) {
    QAction* a = app->mainFrame()->actionFor(l.menuCommand);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->isChecked(), l.bit == 1024) << l.englishName;
    EXPECT_EQ(a->text().toStdString(), l.englishName);
  }
}

TEST_F(Shell, NextLanguageCyclesOnlyInAccessibleMode) {
  auto app = Start("[Pagora]\nTextWindow=1\nLanguage=1\n");
  app->dispatch(cmd::kNextLanguage);
  EXPECT_EQ(Settings().Language, 1);  // graphical mode: nothing
  EXPECT_TRUE(spoken_.empty());
  // The old program must go first: an assignment alone would construct the new one while the old
  // one still lived.
  app.reset();

  app = Start("[Pagora]\nTextWindow=0\nLanguage=1\n");
  std::vector<std::string> expected;
  // Eleven presses go once round the eleven languages: the first expects entry 1, the last (10 +
  // 1) % 11 = entry 0, where the cycle began.
  for (int i = 0; i < 11; ++i) {
    app->dispatch(cmd::kNextLanguage);
    expected.push_back(std::string(Languages()[(i + 1) % 11].englishName));
  }
  EXPECT_EQ(Settings().Language, 1);  // the value changes at once
  EXPECT_TRUE(dictionary_.empty());   // F9 does not switch the dictionary
  // Each name is followed by two quiet seconds before the next is spoken.
  auto names = [&] {
    std::vector<std::string> n;
    for (const auto& s : spoken_)
      if (s != "Ready") n.push_back(s);
    return n;
  };
  QElapsedTimer waited;
  waited.start();
  QTRY_COMPARE_WITH_TIMEOUT(names().size(), size_t(11), 30000);
  // Eleven names have ten gaps of two seconds, about 20 seconds in all; the bound allows one
  // second of slack.
  EXPECT_GE(waited.elapsed(), 19000);
  EXPECT_EQ(names(), expected);
  QTRY_COMPARE_WITH_TIMEOUT(ReadSetting("Language", 0), 1, 5000);
  app.reset();

  app = Start("[Pagora]\nTextWindow=0\nLanguage=2\n");
  app->dispatch(cmd::kNextLanguage);
  // Value 2 is followed by value 1, so the cycle goes by table order, not by number. The name is
  // checked without waiting: as the first one in this program, it must be spoken at once.
  EXPECT_EQ(Settings().Language, 1);
  EXPECT_EQ(spoken_.back(), "English");
}

TEST_F(Shell, LayoutUsesTheInjectedScreen) {
  auto app = Start("[Pagora]\nTextWindow=1\n");
  CMainFrame* frame = app->mainFrame();
  frame->LayoutWindows(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040));
  EXPECT_EQ(frame->lastLayout().main, (WindowRect{100, 135, 864, 810}));
  Settings().TextWindow = 0;
  frame->LayoutWindows(QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728));
  EXPECT_EQ(frame->lastLayout().main, (WindowRect{0, 0, 1366, 728}));
  EXPECT_FALSE(frame->lastLayout().textVisible);
  // With the reading view on, accessible mode keeps the text window beside
  // the page, as graphical mode lays them out.
  Settings().ReadView = 1;
  frame->LayoutWindows(QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728));
  EXPECT_EQ(frame->lastLayout().main, (WindowRect{0, 0, 683, 728}));
  EXPECT_TRUE(frame->lastLayout().textVisible);
  Settings().ReadView = 0;
}

TEST_F(Shell, TextWindowSitsBesideTheMainWindowAndLeadsIt) {
  auto app = Start("[Pagora]\nTextWindow=1\n");
  CMainFrame* frame = app->mainFrame();
  frame->LayoutWindows(QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728));
  QWidget* text = frame->textWindow();
  ASSERT_NE(text, nullptr);  // the real editor component, loaded from beside the program
  QTRY_VERIFY_WITH_TIMEOUT(!frame->layoutSettling(), 4000);
  auto beside = [&] {
    // Outer frames: the title bars and borders are part of what the user sees.
    QRect m = frame->frameGeometry(), t = text->frameGeometry();
    return t.x() == m.x() + m.width() && t.y() == m.y() && t.size() == m.size();
  };
  EXPECT_TRUE(text->isVisible());
  EXPECT_EQ(frame->frameGeometry(), QRect(0, 0, 683, 728));
  EXPECT_TRUE(beside()) << frame->frameGeometry().x() << " " << text->frameGeometry().x();

  // The user moves the text window: the main window follows to its left,
  // and the pair comes to rest.
  text->move(900, 20);
  QTest::qWait(300);
  QRect t = text->frameGeometry();
  EXPECT_EQ(frame->frameGeometry().topLeft(), QPoint(t.x() - t.width(), t.y()));
  EXPECT_GE(t.x(), 900);  // where the user put it (plus the frame's border)
  QRect settled = frame->frameGeometry();
  QTest::qWait(300);
  EXPECT_EQ(frame->frameGeometry(), settled);
  EXPECT_TRUE(beside());

  // Accessible mode hides it.
  app->dispatch(cmd::kAccessibleMode);
  EXPECT_FALSE(text->isVisible());
}

TEST_F(Shell, AccessibleModeSwitchStoresModeAndDelay) {
  auto app = Start("[Pagora]\nTextWindow=1\n");
  QAction* mode = app->mainFrame()->actionFor(cmd::kAccessibleMode);
  EXPECT_FALSE(mode->isChecked());
  app->dispatch(cmd::kAccessibleMode);
  EXPECT_EQ(Settings().TextWindow, 0);
  EXPECT_EQ(ReadSetting("TextWindow", 1), 0);
  // Entering accessible mode sets the delay to 10 and opens the help document; leaving it sets the
  // delay back to 0.
  EXPECT_EQ(Settings().captureDelay, 10);
  EXPECT_TRUE(mode->isChecked());
  EXPECT_EQ(spoken_.back(), "Accessible Mode");
  EXPECT_EQ(helpOpened_, 1);
  app->dispatch(cmd::kAccessibleMode);
  EXPECT_EQ(Settings().captureDelay, 0);
  EXPECT_EQ(spoken_.back(), "Graphical Mode");
}

// A value other than 0 or 1 (a hand-edited file) is the accessible mode in
// every command, and the mode switch leaves it for the graphical mode.
TEST_F(Shell, AStrayModeValueIsTheAccessibleMode) {
  auto app = Start("[Pagora]\nTextWindow=2\nLanguage=1\n");
  EXPECT_TRUE(app->mainFrame()->actionFor(cmd::kAccessibleMode)->isChecked());
  EXPECT_EQ(Settings().captureDelay, 10);
  app->dispatch(cmd::kNextLanguage);
  EXPECT_EQ(Settings().Language, 4);  // F9 acts only in accessible mode
  app->dispatch(cmd::kAccessibleMode);
  EXPECT_EQ(Settings().TextWindow, 1);
  EXPECT_EQ(ReadSetting("TextWindow", 0), 1);
  // Spoken after the language's quiet time.
  QTRY_COMPARE_WITH_TIMEOUT(spoken_.back(), std::string("Graphical Mode"), 5000);
}

TEST_F(Shell, HelpDocumentOpensOnceAfterStartOnlyInAccessibleMode) {
  auto app = Start("[Pagora]\nTextWindow=1\n");
  // Longer than the delay of about a second, so a count of 0 means the document was not merely
  // late.
  QTest::qWait(1300);
  EXPECT_EQ(helpOpened_, 0);
  app.reset();
  app = Start("[Pagora]\nTextWindow=0\n");
  EXPECT_EQ(helpOpened_, 0);  // about a second after the window shows
  QTRY_COMPARE_WITH_TIMEOUT(helpOpened_, 1, 3000);
  // Waits past another full delay to catch a timer that repeats.
  QTest::qWait(1200);
  EXPECT_EQ(helpOpened_, 1);
}

TEST_F(Shell, AccessibleKeysSpeakThenAct) {
  auto app = Start("[Pagora]\nTextWindow=0\nTWUVC=0\n");
  int captures = 0, scans = 0, powerOffs = 0, ended = -1;
  FrameServices& s = app->mainFrame()->services;
  s.captureFromCamera = [&] { ++captures; };
  s.scanPage = [&] { ++scans; };
  s.requestPowerOff = [&] { ++powerOffs; return true; };
  // Only notes the code, so the test goes on; -1 means not called, because 0 is an expected code.
  s.endProcess = [&](int code) { ended = code; };

  app->dispatch(cmd::kScanRecogniseRead);
  EXPECT_EQ(spoken_.back(), "reed from document camera");
  EXPECT_EQ(captures, 0);  // not before the prompt has had its three seconds
  QTRY_COMPARE_WITH_TIMEOUT(captures, 1, 5000);

  app->dispatch(cmd::kCameraOrScanner);  // F3: now the scanner
  // TWUVC must be stored as soon as dispatch returns, while the announcement may come later and is
  // polled for.
  EXPECT_EQ(ReadSetting("TWUVC", 0), 1);
  QTRY_COMPARE_WITH_TIMEOUT(spoken_.back(), std::string("TWAIN Scanner"), 3000);
  app->dispatch(cmd::kScanRecogniseRead);
  QTRY_COMPARE_WITH_TIMEOUT(scans, 1, 6000);

  app->dispatch(cmd::kShutDown);  // Shutdown 0: end without touching the computer
  EXPECT_EQ(powerOffs, 0);
  EXPECT_EQ(ended, 0);
  Settings().Shutdown = 1;
  // Reset, or the 0 from the first shutdown would satisfy the last check.
  ended = -1;
  app->dispatch(cmd::kShutDown);
  EXPECT_EQ(powerOffs, 1);
  EXPECT_EQ(ended, 0);
}

TEST_F(Shell, AccessibleKeysDoNothingInGraphicalMode) {
  auto app = Start("[Pagora]\nTextWindow=1\n");
  bool acted = false;
  FrameServices& s = app->mainFrame()->services;
  s.captureFromCamera = s.scanPage = s.togglePause = s.openHelpDocument = [&] { acted = true; };
  s.endProcess = [&](int) { acted = true; };
  s.saveTalkingBook = [&] { acted = true; };
  // The save-to-player command keeps the program's own service: it does
  // nothing at all in graphical mode, not even the not-plugged-in prompt.
  for (int id : {cmd::kScanRecogniseRead, cmd::kTogglePause, cmd::kHelp, cmd::kShutDown,
                 cmd::kNextLanguage, cmd::kDebugMode, cmd::kSaveTalkingBook, cmd::kSaveToPlayer})
    EXPECT_TRUE(app->dispatch(id)) << id;
  QTest::qWait(100);
  EXPECT_FALSE(acted);
  EXPECT_TRUE(spoken_.empty());
  EXPECT_EQ(Settings().DBUG, 0);
}

TEST_F(Shell, PasteFollowsTheClipboardWithoutOpeningTheMenu) {
  auto app = Start("[Pagora]\nTextWindow=1\n");
  QAction* paste = app->mainFrame()->actionFor(cmd::kPaste);
  ASSERT_NE(paste, nullptr);
  QApplication::clipboard()->clear();
  QTRY_VERIFY_WITH_TIMEOUT(!paste->isEnabled(), 2000);
  // Another program copies an image: Ctrl+V works at once.
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  QApplication::clipboard()->setImage(image);
  QTRY_VERIFY_WITH_TIMEOUT(paste->isEnabled(), 2000);
  QApplication::clipboard()->setText("just text");
  QTRY_VERIFY_WITH_TIMEOUT(!paste->isEnabled(), 2000);
}

TEST_F(Shell, EachKeyHasOneCommandInEachWindow) {
  auto app = Start("[Pagora]\nTextWindow=1\n");
  CMainFrame* frame = app->mainFrame();
  QWidget* text = frame->textWindow();
  ASSERT_NE(text, nullptr);
  // Which of the two windows an action belongs to (the text window is a
  // child of the frame).
  auto windowOf = [&](QObject* o) -> QWidget* {
    for (; o; o = o->parent())
      if (o == text || o == frame) return static_cast<QWidget*>(o);
    return nullptr;
  };
  // The keys live in a window: its own actions plus the program-wide ones.
  auto keysIn = [&](QWidget* window) {
    std::map<QString, QStringList> owners;
    for (QAction* a : frame->findChildren<QAction*>()) {
      if (windowOf(a) != window && a->shortcutContext() != Qt::ApplicationShortcut) continue;
      for (const QKeySequence& k : a->shortcuts()) owners[k.toString()] << a->text();
    }
    return owners;
  };
  for (QWidget* window : {static_cast<QWidget*>(frame), text}) {
    for (const auto& [key, names] : keysIn(window))
      EXPECT_EQ(names.size(), 1) << key.toStdString() << ": " << names.join(", ").toStdString();
  }
  // F3 reaches the program's camera-or-scanner key from the text window too.
  EXPECT_EQ(keysIn(text)[QKeySequence(Qt::Key_F3).toString()].size(), 1);
  EXPECT_EQ(keysIn(text)[QKeySequence(Qt::CTRL | Qt::Key_G).toString()].size(), 1);
}

// Closing the main window while a multi-page file opened with AutoOCR is
// recognised: the program's objects go at once (the recognition and the page
// job stop instead of reading the file to its end; the stop time is
// recorded), and no later page is recognised.
TEST_F(Shell, ClosingTheWindowDuringARecognitionEndsPromptly) {
  SetTessdataFolder(fs::path(PAGORA_SOURCE_DIR) / "data" / "tessdata");
  auto app = Start("[Pagora]\nTextWindow=1\nLanguage=1\nAutoOCR=1\n");
  const int before = MultiPageCounter().load();
  OpenDroppedFiles(*app->mainFrame(), {QString(PAGORA_TESTDATA "/multi-page-images.tiff")});
  QElapsedTimer clock;
  clock.start();
  while (MultiPageCounter().load() == before && clock.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(2);
  }
  ASSERT_GT(MultiPageCounter().load(), before) << "the file was not recognised";
  const int atClose = MultiPageCounter().load();
  ASSERT_LT(atClose - before, 3) << "the file was read before the window could be closed";
  clock.restart();
  app->mainFrame()->close();
  QCoreApplication::processEvents();
  app.reset();  // as the program does when its event loop has ended
  const qint64 took = clock.elapsed();
  RecordProperty("stop_ms", QString::number(took).toStdString());
  EXPECT_EQ(MultiPageCounter().load(), atClose);
  SetTessdataFolder({});
}

int main(int argc, char** argv) {
  // Listing the tests (ctest's discovery) must work without a display too.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // One instance serves all tests, and it removes Qt's own options from argv before GoogleTest
  // reads the rest.
  QApplication qt(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
