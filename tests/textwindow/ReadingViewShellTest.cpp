// The reading view in the running program: the real editor component loaded
// from beside the program, its view set from pagora.ini, the user's changes
// written back at once, and the program's reading marked in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <vector>

#include "app/CImdemoApp.h"
#include "acquire/CImdemoDoc.h"
#include "app/CMainFrame.h"
#include "base/Settings.h"
#include "pipeline/RecognisedText.h"
#include "app/TextWindowBinding.h"

namespace fs = std::filesystem;
using namespace pagora;

namespace {

QAction* FindAction(QWidget& window, const QString& text) {
  for (QAction* a : window.findChildren<QAction*>())
    if (a->text() == text) return a;
  return nullptr;
}

QStringList Painted(const QPlainTextEdit& editor) {
  QStringList texts;
  for (const auto& s : editor.extraSelections()) texts << s.cursor.selectedText();
  return texts;
}

}  // namespace

TEST(ReadingViewShell, StoredViewAppliesChangesAreRememberedAndTheReadingIsMarked) {
  const fs::path config = fs::temp_directory_path() / ("pagora-readview-" + std::to_string(::getpid()));
  fs::remove_all(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  fs::create_directories(config / "pagora");
  const fs::path ini = config / "pagora" / "pagora.ini";
  std::ofstream(ini) << "[Pagora]\nTextWindow=1\nReadView=1\nReadViewPoints=30\nReadViewColours=2\n";

  auto app = std::make_unique<CImdemoApp>();
  app->setProgramFolder(PAGORA_BINARY_DIR "/src/app");  // the editor component is built there
  ASSERT_TRUE(app->InitInstance());
  CMainFrame* frame = app->mainFrame();
  frame->services.announce = [](const std::string&) {};
  frame->LayoutWindows(QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728));
  QWidget* text = frame->textWindow();
  ASSERT_NE(text, nullptr);
  auto* editor = text->findChild<QPlainTextEdit*>();
  ASSERT_NE(editor, nullptr);
  QApplication::processEvents();

  // As stored: the view on, 30 points, yellow on black.
  EXPECT_EQ(editor->font().pointSize(), 30);
  EXPECT_EQ(editor->palette().color(QPalette::Text), QColor(Qt::yellow));
  EXPECT_EQ(editor->palette().color(QPalette::Base), QColor(Qt::black));
  QAction* view = FindAction(*text, "&Reading View");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isChecked());

  // The program's reading of the page it showed is marked, word by word.
  const std::string page = "Cats sleep. Dogs run fast!";
  ShowRecognisedText(page);
  recognisedTextBuffer().Set(page);
  frame->services.startReading(page);
  QElapsedTimer timer;
  timer.start();
  while (Painted(*editor) != QStringList{"fast"} && timer.elapsed() < 20000) QTest::qWait(10);
  EXPECT_EQ(Painted(*editor), QStringList{"fast"});

  // Each change of the user is written at once.
  FindAction(*text, "&Black on Yellow")->trigger();
  FindAction(*text, "Zoom &In")->trigger();
  EXPECT_EQ(ReadSetting(ini, "ReadViewColours", -1), 3);
  EXPECT_EQ(ReadSetting(ini, "ReadViewPoints", -1), 32);
  EXPECT_EQ(ReadSetting(ini, "ReadView", -1), 1);
  view->trigger();
  EXPECT_EQ(ReadSetting(ini, "ReadView", -1), 0);
  EXPECT_TRUE(Painted(*editor).isEmpty());
  // And read back as a start-up reads it.
  SettingsRecord stored;
  LoadSettings(stored, ini);
  EXPECT_EQ(stored.ReadView, 0);
  EXPECT_EQ(stored.ReadViewPoints, 32);
  EXPECT_EQ(stored.ReadViewColours, 3);

  app.reset();
  fs::remove_all(config);
}

// Accessible mode with the view on, as a low-vision user runs it: a page file
// opened is recognised, shown in the text window beside the page and read
// aloud, and the view marks the words as the voice reaches them.
TEST(ReadingViewShell, InAccessibleModeAnOpenedPageIsShownAndFollowedAsItIsRead) {
  const fs::path config = fs::temp_directory_path() / ("pagora-readview-a-" + std::to_string(::getpid()));
  fs::remove_all(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  fs::create_directories(config / "pagora");
  std::ofstream(config / "pagora" / "pagora.ini") << "[Pagora]\nTextWindow=0\nReadView=1\nAutoOCR=1\nLanguage=1\n";

  auto app = std::make_unique<CImdemoApp>();
  app->setProgramFolder(PAGORA_BINARY_DIR "/src/app");
  ASSERT_TRUE(app->InitInstance());
  CMainFrame* frame = app->mainFrame();
  frame->LayoutWindows(QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 728));
  QWidget* text = frame->textWindow();
  ASSERT_NE(text, nullptr);
  auto* editor = text->findChild<QPlainTextEdit*>();
  ASSERT_NE(editor, nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(text->isVisible());

  ASSERT_NE(CImdemoDoc::OpenFile(*frame, PAGORA_TESTDATA "/phototest.tif", 240), nullptr);
  QElapsedTimer timer;
  timer.start();
  while (!editor->toPlainText().contains("quick brown") && timer.elapsed() < 60000) QTest::qWait(20);
  const QString page = editor->toPlainText();
  ASSERT_TRUE(page.contains("quick brown")) << page.toStdString();

  // The marks follow the voice forward through the page's own words.
  std::vector<int> marked;
  QString lastWord;
  while (marked.size() < 4 && timer.elapsed() < 90000) {
    const auto selections = editor->extraSelections();
    if (!selections.isEmpty()) {
      const QTextCursor& c = selections.first().cursor;
      if (marked.empty() || c.selectionStart() != marked.back()) {
        marked.push_back(c.selectionStart());
        lastWord = c.selectedText();
        EXPECT_EQ(page.mid(c.selectionStart(), c.selectionEnd() - c.selectionStart()), lastWord);
      }
    }
    QTest::qWait(5);
  }
  ASSERT_EQ(marked.size(), 4u) << "words marked: " << marked.size();
  EXPECT_TRUE(std::is_sorted(marked.begin(), marked.end()));
  EXPECT_FALSE(lastWord.trimmed().isEmpty());

  app.reset();
  fs::remove_all(config);
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
