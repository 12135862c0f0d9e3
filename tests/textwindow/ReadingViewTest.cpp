// The reading view of the text window: large print in the reader's colours,
// the spoken word marked and kept in view, following a real reading (the
// synthesiser into the memory sink) through pause and word steps.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/Settings.h"
#include "speech/MemoryAudioOut.h"
#include "speech/SpeechEngine.h"
#include "textwindow/TextWindow.h"

using namespace pagora;
using namespace std::chrono_literals;

namespace {

QString Marked(const TextWindow& window) {
  const auto [start, length] = window.ReadingMark();
  return start < 0 ? QString() : window.Text().mid(start, length);
}

// What the editor paints over the text (the mark is one of these).
QStringList Painted(const TextWindow& window) {
  QStringList texts;
  for (const auto& s : window.Editor()->extraSelections()) texts << s.cursor.selectedText();
  return texts;
}

QAction* FindAction(QWidget& window, const QString& text) {
  for (QAction* a : window.findChildren<QAction*>())
    if (a->text() == text) return a;
  return nullptr;
}

template <typename Pred>
bool SpinUntil(Pred pred, int ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace

TEST(ReadingViewStyle, ColoursAndSizeApplyInTheViewOnly) {
  TextWindow window;
  window.ReplaceText("Some text");
  const int editSize = window.FontPointSize();
  const QPalette system = window.Editor()->palette();
  struct Case {
    int scheme;
    QColor text, base;
  } cases[] = {
      {TextWindow::SystemColours, system.color(QPalette::Text), system.color(QPalette::Base)},
      {TextWindow::WhiteOnBlack, Qt::white, Qt::black},
      {TextWindow::YellowOnBlack, Qt::yellow, Qt::black},
      {TextWindow::BlackOnYellow, Qt::black, Qt::yellow},
      {7, system.color(QPalette::Text), system.color(QPalette::Base)},  // a stored value out of range
  };
  window.SetReadingView(true);
  EXPECT_EQ(window.FontPointSize(), TextWindow::kDefaultReadingPoints);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    window.SetReadingColours(c.scheme);
    EXPECT_EQ(window.Editor()->palette().color(QPalette::Text), c.text);
    EXPECT_EQ(window.Editor()->palette().color(QPalette::Base), c.base);
  }
  window.SetReadingColours(TextWindow::YellowOnBlack);
  window.SetReadingPointSize(200);  // clamped as zoom is
  EXPECT_EQ(window.FontPointSize(), 96);
  window.SetReadingPointSize(30);
  window.SetReadingView(false);
  EXPECT_EQ(window.FontPointSize(), editSize);
  EXPECT_EQ(window.Editor()->palette().color(QPalette::Base), system.color(QPalette::Base));
  window.SetReadingView(true);
  EXPECT_EQ(window.FontPointSize(), 30);
  EXPECT_EQ(window.Editor()->palette().color(QPalette::Text), QColor(Qt::yellow));
}

TEST(ReadingViewStyle, MenuAndZoomChangeTheViewAndTellTheProgram) {
  TextWindow window;
  std::vector<std::tuple<bool, int, int>> told;
  window.onReadingStyleChanged = [&](bool on, int points, int colours) { told.emplace_back(on, points, colours); };
  QAction* view = FindAction(window, "&Reading View");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->shortcut(), QKeySequence("Ctrl+R"));
  const int editSize = window.FontPointSize();
  view->trigger();
  EXPECT_TRUE(window.ReadingView());
  FindAction(window, "Zoom &In")->trigger();  // Ctrl+plus
  EXPECT_EQ(window.ReadingPointSize(), 26);
  FindAction(window, "&Black on Yellow")->trigger();
  FindAction(window, "Zoom &Out")->trigger();
  FindAction(window, "Zoom &Out")->trigger();
  view->trigger();
  EXPECT_EQ(window.FontPointSize(), editSize);  // zoom in the view left the editing size alone
  using T = std::tuple<bool, int, int>;
  EXPECT_EQ(told, (std::vector<T>{T{true, 24, 0}, T{true, 26, 0}, T{true, 26, 3}, T{true, 24, 3},
                                  T{true, 22, 3}, T{false, 22, 3}}));
  // Outside the view zoom is the editor's own, and nothing is told.
  FindAction(window, "Zoom &In")->trigger();
  EXPECT_EQ(window.FontPointSize(), editSize + 2);
  EXPECT_EQ(told.size(), 6u);
}

TEST(ReadingViewMark, PlacesWordsInTheNewestCopyOfThePage) {
  TextWindow window;
  const QString page = "Cats sleep.\nDogs run fast!";
  window.InsertText(page + "\n");
  window.InsertText(page);  // the page recognised again, below the first
  window.SetReadingView(true);
  window.BeginReading(page);
  window.ShowReadingWord(12, 4);
  EXPECT_EQ(window.ReadingMark(), std::make_pair(int(page.size()) + 1 + 12, 4));
  EXPECT_EQ(Marked(window), "Dogs");
  EXPECT_EQ(Painted(window), QStringList{"Dogs"});

  // The view off hides the mark but keeps the place; on again shows it.
  window.SetReadingView(false);
  EXPECT_TRUE(Painted(window).isEmpty());
  window.SetReadingView(true);
  EXPECT_EQ(Painted(window), QStringList{"Dogs"});

  // A reading of something that is not the page takes the mark away.
  window.BeginReading(QString());
  EXPECT_EQ(window.ReadingMark().first, -1);
  window.ShowReadingWord(0, 4);
  EXPECT_TRUE(Painted(window).isEmpty());
  // So does a page the window does not hold.
  window.BeginReading("Another page.");
  window.ShowReadingWord(0, 7);
  EXPECT_EQ(window.ReadingMark().first, -1);
}

TEST(ReadingViewMark, AnEditTakesTheMarkAwayUntilTheNextReading) {
  TextWindow window;
  const QString page = "One two three four.";
  window.ReplaceText(page);
  window.SetReadingView(true);
  window.BeginReading(page);
  window.ShowReadingWord(4, 3);
  ASSERT_EQ(Marked(window), "two");

  QTextCursor cursor(window.Editor()->document());
  cursor.insertText("Zero ");  // the text moves under the reading
  EXPECT_EQ(window.ReadingMark().first, -1);
  window.ShowReadingWord(8, 5);  // the rest of the old reading is not placed
  EXPECT_EQ(window.ReadingMark().first, -1);
  EXPECT_TRUE(Painted(window).isEmpty());

  // An edit of the same length is caught by the next word.
  window.BeginReading(page);
  window.ShowReadingWord(4, 3);
  ASSERT_EQ(Marked(window), "two");
  cursor.setPosition(5 + 8);
  cursor.setPosition(5 + 13, QTextCursor::KeepAnchor);
  cursor.insertText("THREE");
  window.ShowReadingWord(8, 5);
  EXPECT_EQ(window.ReadingMark().first, -1);

  // The next reading finds the page where it is now.
  window.ReplaceText("Zero " + page);
  window.BeginReading(page);
  window.ShowReadingWord(14, 4);
  EXPECT_EQ(Marked(window), "four");
}

TEST(ReadingViewMark, KeepsTheWordInViewWithoutMovingTheCaretOrTheFocus) {
  TextWindow window;
  window.resize(500, 300);
  window.show();
  QString page;
  for (int i = 0; i < 200; ++i) page += QString("Line %1 of the page.\n").arg(i);
  page += "The last words.";
  window.ReplaceText(page);
  window.SetReadingView(true);
  window.Editor()->setFocus();
  QApplication::processEvents();
  const int caret = window.Editor()->textCursor().position();
  QWidget* focus = QApplication::focusWidget();
  window.BeginReading(page);
  const int last = int(page.lastIndexOf("words"));
  window.ShowReadingWord(last, 5);
  QApplication::processEvents();
  auto inView = [&](int position) {
    QTextCursor at(window.Editor()->document());
    at.setPosition(position);
    const QRect r = window.Editor()->cursorRect(at);
    return r.top() >= 0 && r.bottom() <= window.Editor()->viewport()->height();
  };
  EXPECT_TRUE(inView(last));
  EXPECT_GT(window.Editor()->verticalScrollBar()->value(), 0);
  // Back to the top (a replay): scrolled back.
  window.ShowReadingWord(0, 4);
  EXPECT_TRUE(inView(0));
  EXPECT_EQ(window.Editor()->textCursor().position(), caret);
  EXPECT_EQ(QApplication::focusWidget(), focus);
}

namespace {

// A real reading into the memory sink, its places given to the window the
// way the component gives them (queued to the window's thread).
class FollowsAReading : public testing::Test {
 protected:
  void SetUp() override {
    Settings().TextWindow = 0;
    Settings().Language = 1;
    Settings().VOL = 0;
    audio_ = std::make_unique<speech::MemoryAudioOut>(4.0);
    speech::SpeechHooks hooks;
    hooks.pageText = [this] {
      std::lock_guard lock(mutex_);
      return page_;
    };
    hooks.readingPlace = [this](const speech::ReadingPlace& place) {
      TextWindow* w = &window_;
      if (place.kind == speech::ReadingPlace::Kind::Start) {
        const QString page = QString::fromLatin1(place.page.data(), qsizetype(place.page.size()));
        QMetaObject::invokeMethod(w, [w, page] { w->BeginReading(page); }, Qt::QueuedConnection);
      } else {
        const int offset = int(place.offset), length = int(place.length);
        QMetaObject::invokeMethod(w, [this, w, offset, length] {
          w->ShowReadingWord(offset, length);
          marks_ << Marked(*w);  // the marks as they arrive
        }, Qt::QueuedConnection);
      }
    };
    engine_ = std::make_unique<speech::SpeechEngine>(*audio_, nullptr, std::move(hooks));
    window_.SetReadingView(true);
  }
  void TearDown() override {
    engine_.reset();
    Settings().TextWindow = 1;
  }
  void SetPage(const std::string& latin1) {
    std::lock_guard lock(mutex_);
    page_ = latin1;
  }
  bool ReadingPlayed() {
    auto streams = audio_->Streams();
    return !streams.empty() && streams.back().name == "Pagora reading" &&
           streams.back().playedFrames == streams.back().samples.size() && engine_->SpeakingFlag() == 0;
  }

  std::mutex mutex_;
  std::string page_;
  TextWindow window_;
  QStringList marks_;
  std::unique_ptr<speech::MemoryAudioOut> audio_;
  std::unique_ptr<speech::SpeechEngine> engine_;
};

}  // namespace

TEST_F(FollowsAReading, TheMarkGoesOverTheWordsInOrderAndHoldsInAPause) {
  const std::string page = "Earlier text.\nThe caf\xe9 opens at nine. Tea is served all day long in our garden.";
  window_.ReplaceText("A page read before.\n" + QString::fromLatin1(page.c_str()));
  SetPage(page);
  engine_->ReadFromStart();
  ASSERT_TRUE(SpinUntil([&] { return marks_.size() >= 4; }));
  engine_->TogglePause("Pause", "Continue");
  ASSERT_TRUE(SpinUntil([&] { return engine_->PausedFlag() == 1; }));
  QApplication::processEvents();
  const QStringList held = marks_;
  const QString heldWord = Marked(window_);
  SpinUntil([] { return false; }, 400);
  EXPECT_EQ(marks_, held);  // nothing moves during the pause
  EXPECT_EQ(Marked(window_), heldWord);
  EXPECT_EQ(Painted(window_), QStringList{heldWord});
  engine_->TogglePause("Pause", "Continue");
  const QStringList words{"Earlier", "text", "The", QString::fromLatin1("caf\xe9"), "opens",
                          "at", "nine", "Tea", "is", "served", "all", "day", "long", "in",
                          "our", "garden"};
  ASSERT_TRUE(SpinUntil([&] { return marks_.size() == words.size(); })) << marks_.join("|").toStdString();
  EXPECT_EQ(marks_, words);
  EXPECT_EQ(window_.ReadingMark().first, int(window_.Text().lastIndexOf("garden")));
}

TEST_F(FollowsAReading, AWordStepMovesTheMarkToTheNextWord) {
  const std::string page = "Cats sleep. Dogs run fast!";
  window_.ReplaceText(QString::fromLatin1(page.c_str()));
  SetPage(page);
  engine_->ReadNextSentence();
  engine_->ReadNextSentence();
  // The second sentence silences the first at once, so only its own words
  // are sure to be marked.
  ASSERT_TRUE(SpinUntil([&] { return marks_.size() >= 3 && ReadingPlayed(); }));
  EXPECT_EQ(marks_.mid(marks_.size() - 3), (QStringList{"Dogs", "run", "fast"}));
  for (const char* expected : {"Dogs", "run", "fast"}) {
    marks_.clear();
    engine_->ReadNextWord();
    ASSERT_TRUE(SpinUntil([&] { return !marks_.isEmpty() && ReadingPlayed(); })) << expected;
    EXPECT_EQ(marks_, QStringList{expected});
    // The mark stays on the word once it has been said.
    EXPECT_EQ(Painted(window_), QStringList{expected});
  }
  EXPECT_EQ(window_.ReadingMark().first, 21);
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
