// The program's binding of the editor component, with the real component.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <filesystem>
#include <thread>

#include "pipeline/RecognisedText.h"
#include "app/TextWindowBinding.h"

using namespace pagora;
namespace fs = std::filesystem;

namespace {

// Written by the shell callbacks that Binding installs, except for exiting, which goes the other
// way: a test sets it and the binding reads it through shell.exiting.
struct ShellLog {
  std::vector<std::array<int, 4>> placed;
  int activated = 0;
  int mp3 = 0;
  int exits = 0;
  bool exiting = false;
};

// The main window lives for the whole suite, while each test installs a new shell, loads the
// component and asks for the text window again. Clearing the editor in SetUp gives every test an
// empty text to compare against.
class Binding : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    main_ = new QWidget;
    main_->setGeometry(0, 0, 300, 200);
  }
  static void TearDownTestSuite() {
    delete main_;  // the text window is its child
    main_ = nullptr;
  }
  void SetUp() override {
    log_ = ShellLog{};
    TextWindowShell shell;
    shell.placeMainWindow = [this](int x, int y, int w, int h) { log_.placed.push_back({x, y, w, h}); };
    shell.activateMainWindow = [this] { ++log_.activated; };
    shell.startMp3Export = [this] { ++log_.mp3; };
    shell.exitProgram = [this] { ++log_.exits; };
    shell.exiting = [this] { return log_.exiting; };
    SetTextWindowShell(shell);
    ASSERT_EQ(LoadTextWindowComponent(PAGORA_EDITOR_FOLDER).result, EditorLoadResult::Loaded);
    ASSERT_EQ(CreateTextWindow(400, 50, 500, 600, main_, 1), "");
    window_ = static_cast<QWidget*>(TextWindowHandle());
    editor_ = window_->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor_, nullptr);
    editor_->clear();
  }
  // The shell's lambdas capture this fixture, so they must be replaced before it is destroyed, or
  // a later callback would use a dangling pointer.
  void TearDown() override { SetTextWindowShell({}); }

  static QWidget* main_;
  QWidget* window_ = nullptr;
  QPlainTextEdit* editor_ = nullptr;
  ShellLog log_;
};
QWidget* Binding::main_ = nullptr;

// Uses no fixture and stands ahead of the Binding tests, because its last check expects that no
// text window has been created yet.
TEST(BindingLoad, MissingLibraryAndForeignLibraryGiveTheirMessages) {
  QTemporaryDir dir;
  EXPECT_EQ(LoadTextWindowComponent(dir.path().toStdString()).message,
            "Unable to Load Editor DLL error - 2");
  // A loadable library that is not the editor: no TerVerify.
  const fs::path foreign = fs::path(dir.path().toStdString()) / "pagora-editor.so";
  Dl_info info{};
  // dladdr gives the path of the loaded file that holds qVersion. Linked under the editor's file
  // name, it gets past the missing-file error and fails only as a foreign library.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&qVersion), &info), 0);
  fs::create_symlink(info.dli_fname, foreign);
  const EditorLoad load = LoadTextWindowComponent(dir.path().toStdString());
  EXPECT_EQ(load.result, EditorLoadResult::NotTheEditor);
  EXPECT_EQ(load.message, "Error Loading Editor");
  EXPECT_FALSE(HasTextWindow());
}

TEST_F(Binding, RecognisedTextArrivesWithItsReplacements) {
  // Each tilde becomes a space, and three semicolons come out as a space and one semicolon.
  ShowRecognisedText("a~~b;;;c\n");
  EXPECT_EQ(editor_->toPlainText(), "a  b ;c\n");
  EXPECT_EQ(log_.activated, 1);
  log_.exiting = true;
  ShowRecognisedText("x");
  EXPECT_EQ(log_.activated, 1);  // the ending program's window is left alone
  EXPECT_EQ(editor_->toPlainText(), "a  b ;c\n\n* * *\n\nx");  // pages kept apart
}

TEST_F(Binding, InsertFromARecognitionThreadReachesTheGuiThread) {
  // The byte E9 is é in the eight-bit text. The join ensures the insert is already queued when the
  // editor is checked, and processEvents then carries it out.
  std::thread worker([] { ShowRecognisedText(std::string("caf\xE9 page\n")); });
  worker.join();
  EXPECT_EQ(editor_->toPlainText(), "");  // queued, not touched from the thread
  QApplication::processEvents();
  EXPECT_EQ(editor_->toPlainText(), QString::fromUtf8("café page\n"));
}

TEST_F(Binding, ClearLeavesExactlyOneEmptyLine) {
  ShowRecognisedText("one\ntwo\nthree\n");
  ASSERT_TRUE(ClearTextWindow());
  EXPECT_EQ(editor_->document()->blockCount(), 1);
  EXPECT_EQ(editor_->toPlainText(), "");
  EXPECT_EQ(window_->windowTitle(), "Pagora Text Window");
}

TEST_F(Binding, SpellingFollowsTheLanguage) {
  editor_->setPlainText("Hund und Katze");
  EXPECT_TRUE(SwitchTextWindowDictionary(8));
  // The refused number stands between two accepted ones, so the last call also shows that a
  // refusal does not block later switches.
  EXPECT_FALSE(SwitchTextWindowDictionary(3));
  EXPECT_TRUE(SwitchTextWindowDictionary(1));
}

// After the reset, the first size call and the first location call are swallowed; the second of
// each moves the main window. Its x is the text window's x less the width, 400 - 500 = -100 and
// 420 - 500 = -80, with the other values passed on unchanged.
TEST_F(Binding, FirstPlacementCallbacksLeaveTheMainWindowAlone) {
  ResetTextWindowFirstCalls();
  TextWindowSizeCallback(400, 50, 500, 600);
  TextWindowLocationCallback(400, 50, 500, 600);
  EXPECT_TRUE(log_.placed.empty());
  TextWindowSizeCallback(400, 50, 500, 600);
  TextWindowLocationCallback(420, 60, 500, 600);
  ASSERT_EQ(log_.placed.size(), 2u);
  EXPECT_EQ(log_.placed[0], (std::array<int, 4>{-100, 50, 500, 600}));
  EXPECT_EQ(log_.placed[1], (std::array<int, 4>{-80, 60, 500, 600}));
  EXPECT_EQ(log_.mp3, 0);
}

TEST_F(Binding, Mp3RequestPutsTheWindowTextInTheBuffer) {
  editor_->setPlainText(QString::fromUtf8("Grüße “quoted” text"));
  // Zeroed so that the 1 checked below can only come from this trigger.
  TextWindowRequestFlag() = 0;
  QAction* mp3 = nullptr;
  for (QAction* a : window_->findChildren<QAction*>()) {
    if (a->text() == "Make an &MP3 of this Text") mp3 = a;
  }
  ASSERT_NE(mp3, nullptr);
  mp3->trigger();
  EXPECT_EQ(log_.mp3, 1);
  EXPECT_EQ(TextWindowRequestFlag().load(), 1);
  // The literal is split after DF because a hex escape would otherwise take the following e as
  // another digit.
  EXPECT_EQ(recognisedTextBuffer().Text(), "Gr\xFC\xDF" "e \"quoted\" text");
  // A later plain move is only a move.
  TextWindowLocationCallback(1, 2, 3, 4);
  EXPECT_EQ(log_.mp3, 1);
}

TEST_F(Binding, LongWindowTextIsCutToTheBuffer) {
  editor_->setPlainText(QString(20000, QLatin1Char('w')));
  for (QAction* a : window_->findChildren<QAction*>()) {
    if (a->text() == "Make an &MP3 of this Text") a->trigger();
  }
  EXPECT_EQ(recognisedTextBuffer().Text().size(), kRecognisedTextBufferSize - 1);
}

TEST_F(Binding, ExitFromTheTextWindowEndsTheProgram) {
  for (QAction* a : window_->findChildren<QAction*>()) {
    if (a->text() == "E&xit") a->trigger();
  }
  EXPECT_EQ(log_.exits, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs this binary without the tests' environment: never
  // look for a display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
