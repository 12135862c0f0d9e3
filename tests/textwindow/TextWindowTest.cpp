/*
 * Drives a TextWindow through its methods, menu actions and callbacks, and checks what the editor
 * then holds: text, cursor, font size and spelling underlines. Each test builds its own window, so
 * no text or zoom carries over from one to the next. Most tests set the text first, then act, then
 * read the result straight back, since these calls finish before they return. The spelling tests
 * need the dictionaries installed on the machine, and one of them changes the process environment
 * for a while. main creates the one QApplication that the windows depend on.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>

#include "textwindow/SpellDictionary.h"
#include "textwindow/SpellHighlighter.h"
#include "textwindow/TextWindow.h"

using namespace pagora;

namespace {

// The words of the text that carry the spelling underline, in order.
QStringList MarkedWords(const TextWindow& window) {
  // Qt's syntax highlighters put their formats in each block's layout, not in the document's
  // character formats, so a cursor's charFormat() would not show the underline.
  QStringList words;
  const QTextDocument* doc = window.Editor()->document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
      if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline) {
        // The range counts from the start of its block, so it is cut from the block's text and not
        // from the whole document.
        words << block.text().mid(range.start, range.length);
      }
    }
  }
  return words;
}

// Matches the whole label, ampersand and trailing dots included, so a changed mnemonic makes it
// return null. Tests that trigger the result directly rely on the label being exact.
QAction* FindAction(QWidget& window, const QString& text) {
  for (QAction* a : window.findChildren<QAction*>()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

struct SpellCase {
  // The value handed to SwitchDictionary, which chooses the dictionary before the text is set.
  int languageBit;
  QString text;
  QStringList marked;
};

// GoogleTest finds this by argument-dependent lookup and prints the case with it, so it has to
// stay in the same namespace as SpellCase.
void PrintTo(const SpellCase& c, std::ostream* os) {
  *os << c.languageBit << ": " << c.text.toStdString();
}

class Spelling : public testing::TestWithParam<SpellCase> {};

// Compares the complete list, so a correct word that gets underlined fails as surely as a wrong
// one that is missed. In the first case only "brwn" may be marked: "it's" and "1990" must pass
// untouched.
TEST_P(Spelling, MarksOnlyUnknownWords) {
  TextWindow window;
  ASSERT_TRUE(window.SwitchDictionary(GetParam().languageBit));
  window.ReplaceText(GetParam().text);
  EXPECT_EQ(MarkedWords(window), GetParam().marked) << GetParam().text.toStdString();
}

// One case per kind of dictionary: UTF-8 Hunspell, ISO 8859-1 Hunspell
// (Norwegian: words with ø must reach it in its own encoding), and voikko.
INSTANTIATE_TEST_SUITE_P(
    Languages, Spelling,
    testing::Values(
        SpellCase{1, "The quick brwn fox, it's 1990.", {"brwn"}},
        SpellCase{8, "Der Hund läuft über die Strasze.", {"Strasze"}},
        SpellCase{4, "L'homme est très fatiguéé.", {"fatiguéé"}},
        SpellCase{512, "Min søster bor på gården xqzø.", {"xqzø"}},
        SpellCase{2048, "Kissa istuu pöydällä kissaxq.", {"kissaxq"}},
        SpellCase{1024, "De hond loopt naar huiss.", {"huiss"}}));

// A failed switch must also drop the marks of the dictionary before it. The two English
// misspellings lose their underline although the text itself is not set again.
TEST(TextWindowSpelling, LanguageWithoutDictionaryMarksNothing) {
  TextWindow window;
  ASSERT_TRUE(window.SwitchDictionary(1));
  window.ReplaceText("Thiss is wrng.");
  EXPECT_EQ(MarkedWords(window).size(), 2);
  EXPECT_FALSE(window.SwitchDictionary(3));
  EXPECT_TRUE(MarkedWords(window).isEmpty());
}

// All three variables point at an empty folder, so no search path can supply a dictionary. They
// are unset before the last check, which shows that the lookup reads the environment anew at each
// call and that later tests can find dictionaries again.
TEST(TextWindowSpelling, NoDictionaryWhereTheSearchPathHasNone) {
  QTemporaryDir empty;
  qputenv("DICPATH", empty.path().toUtf8());
  qputenv("XDG_DATA_HOME", empty.path().toUtf8());
  qputenv("XDG_DATA_DIRS", empty.path().toUtf8());
  EXPECT_EQ(OpenSpellDictionary(1), nullptr);
  qunsetenv("XDG_DATA_DIRS");
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("DICPATH");
  EXPECT_NE(OpenSpellDictionary(1), nullptr);
}

TEST(TextWindowEditing, InsertsAtTheCursorAndAtAPlace) {
  TextWindow window;
  window.InsertText("first line\n");
  window.InsertText("second\n");
  EXPECT_EQ(window.Text(), "first line\nsecond\n");
  window.InsertTextAt("NEW ", 1, 0);
  EXPECT_EQ(window.Text(), "first line\nNEW second\n");
  // The text ends in a newline, so the last line is the empty one after it and the "!" lands
  // there, not behind "second".
  window.InsertTextAt("!", 99, 99);  // past the end: clamped to the last line
  EXPECT_EQ(window.Text(), "first line\nNEW second\n!");
  // Latin-1 text as the recognition hands it over.
  window.ReplaceText(QString::fromLatin1("caf\xE9 \xE0 la cr\xE8me"));
  EXPECT_EQ(window.Text(), QString::fromUtf8("café à la crème"));
}

// The separator leaves one blank line on either side of the stars whether or not the earlier page
// ended in a newline: "one\n" gains one newline before the blank line's end, "one" gains two.
TEST(TextWindowEditing, RecognisedPagesAreAppendedApart) {
  struct Case {
    QStringList pages;
    // Only "start" has an effect; an empty string leaves the cursor where the last append put it.
    QString cursorAt;  // the user's cursor is left here before the next page
    QString expected;
  } cases[] = {
      {{"one\n"}, "", "one\n"},
      {{"one\n", "two\n"}, "", "one\n\n* * *\n\ntwo\n"},
      {{"one", "two"}, "", "one\n\n* * *\n\ntwo"},           // no final newline
      {{"  \n", "two"}, "", "  \ntwo"},                        // blank: nothing to part from
      {{"one\n", "two\n"}, "start", "one\n\n* * *\n\ntwo\n"}, // at the end, not the cursor
  };
  for (const Case& c : cases) {
    TextWindow window;
    for (const QString& page : c.pages) {
      if (c.cursorAt == "start") window.Editor()->moveCursor(QTextCursor::Start);
      window.AppendRecognition(page);
    }
    EXPECT_EQ(window.Text(), c.expected) << c.pages.join("|").toStdString();
    // Each append leaves the cursor at the very end, even when it stood at the start before.
    EXPECT_EQ(window.Editor()->textCursor().position(), window.Text().size());
  }
}

TEST(TextWindowEditing, FindNextHasAKeyOfItsOwn) {
  // F3 belongs to the program (camera or scanner); Find Next is Ctrl+G.
  TextWindow window;
  QAction* findNext = nullptr;
  for (QAction* a : window.findChildren<QAction*>()) {
    EXPECT_FALSE(a->shortcuts().contains(QKeySequence(Qt::Key_F3))) << a->text().toStdString();
    // text() returns a copy, so removing the ampersand here leaves the menu's own label alone.
    if (a->text().remove('&') == "Find Next") findNext = a;
  }
  ASSERT_NE(findNext, nullptr);
  EXPECT_EQ(findNext->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
}

TEST(TextWindowExit, AsksOnlyAboutTheUsersUnsavedEdits) {
  using Answer = TextWindow::UnsavedAnswer;
  struct Case {
    bool userEdits;
    // In the first case the answer is Cancel on purpose: if the window did ask, the exit would be
    // stopped and both counts would be wrong.
    Answer answer;
    bool asked, ended;
  } cases[] = {
      {false, Answer::Cancel, false, true},   // only recognised text: ends at once
      {true, Answer::Cancel, true, false},    // the edit stays, the program runs on
      {true, Answer::Discard, true, true},
  };
  for (const Case& c : cases) {
    TextWindow window;
    window.AppendRecognition("page one\n");
    if (c.userEdits) {
      window.Editor()->moveCursor(QTextCursor::End);
      // Text put in through the editor counts as the user's edit, while AppendRecognition alone
      // leaves nothing to ask about.
      window.Editor()->insertPlainText("my note");
    }
    int asked = 0, ended = 0;
    window.askUnsaved = [&] { ++asked; return c.answer; };
    window.onExit = [&] { ++ended; };
    // close() delivers its event before it returns, so both counters can be read on the next line.
    window.close();  // the window's close button, as its Exit command
    EXPECT_EQ(asked, c.asked ? 1 : 0) << c.userEdits << int(c.answer);
    EXPECT_EQ(ended, c.ended ? 1 : 0) << c.userEdits << int(c.answer);
  }
  // Saved edits are not asked about again.
  QTemporaryDir dir;
  TextWindow window;
  window.Editor()->insertPlainText("typed");
  EXPECT_TRUE(window.HasUnsavedEdits());
  ASSERT_TRUE(window.SaveText(dir.filePath("t.txt")));
  EXPECT_FALSE(window.HasUnsavedEdits());
}

TEST(TextWindowEditing, ZoomStaysWithinLargePrintLimits) {
  TextWindow window;
  const int normal = window.FontPointSize();
  window.ZoomIn();
  EXPECT_EQ(window.FontPointSize(), normal + 2);
  // A step is 2 points, so 100 steps ask for 200, more than the whole span from 6 to 96; the limit
  // is reached from any starting size in that span.
  for (int i = 0; i < 100; ++i) window.ZoomIn();
  EXPECT_EQ(window.FontPointSize(), 96);
  for (int i = 0; i < 100; ++i) window.ZoomOut();
  EXPECT_EQ(window.FontPointSize(), 6);
  window.ZoomReset();
  EXPECT_EQ(window.FontPointSize(), normal);
  // The menu carries it, with the standard keys.
  QAction* in = FindAction(window, "Zoom &In");
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(in->shortcuts().contains(QKeySequence(QKeySequence::ZoomIn)));
  in->trigger();
  EXPECT_EQ(window.FontPointSize(), normal + 2);
}

TEST(TextWindowEditing, FindWrapsAroundAndReportsAMiss) {
  TextWindow window;
  window.ReplaceText("alpha beta\ngamma beta");
  ASSERT_TRUE(window.FindNext("beta"));
  // Positions count the newline as one character: "alpha beta" fills 0 to 9, the newline is 10,
  // "gamma" starts at 11 and the second "beta" at 17.
  EXPECT_EQ(window.Editor()->textCursor().selectionStart(), 6);
  ASSERT_TRUE(window.FindNext("beta"));
  EXPECT_EQ(window.Editor()->textCursor().selectionStart(), 17);
  ASSERT_TRUE(window.FindNext("beta"));  // wraps to the first
  EXPECT_EQ(window.Editor()->textCursor().selectionStart(), 6);
  EXPECT_FALSE(window.FindNext("delta"));
}

TEST(TextWindowEditing, SavesTheTextAsUtf8) {
  QTemporaryDir dir;
  TextWindow window;
  window.ReplaceText(QString::fromUtf8("Grüße\nzweite Zeile"));
  const QString path = dir.filePath("page.txt");
  ASSERT_TRUE(window.SaveText(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows. The exact comparison also rules out a byte order mark at the front.
  EXPECT_EQ(file.readAll(), QByteArray("Gr\xC3\xBC\xC3\x9F" "e\nzweite Zeile"));
  // Missing folders are not created; the save reports failure instead.
  EXPECT_FALSE(window.SaveText(dir.filePath("no/such/folder/page.txt")));
}

TEST(TextWindowCallbacks, Mp3OfTheSelectionOrTheWholeTextAndExit) {
  TextWindow window;
  window.ReplaceText("one two\nthree");
  QString asked;
  int exits = 0;
  window.onMakeMp3 = [&](const QString& text) { asked = text; };
  window.onExit = [&] { ++exits; };
  QAction* mp3 = FindAction(window, "Make an &MP3 of this Text");
  ASSERT_NE(mp3, nullptr);
  mp3->trigger();
  EXPECT_EQ(asked, "one two\nthree");
  QTextCursor c = window.Editor()->textCursor();
  c.setPosition(4);
  // Characters 4 to 13 cross the line break. Qt's selectedText() gives U+2029 there, so the
  // callback must receive it turned back into a newline.
  c.setPosition(13, QTextCursor::KeepAnchor);
  window.Editor()->setTextCursor(c);
  mp3->trigger();
  EXPECT_EQ(asked, "two\nthree");
  FindAction(window, "E&xit")->trigger();
  EXPECT_EQ(exits, 1);
  window.close();  // closing the window ends the program the same way
  // Each way out calls the callback afresh; the Exit command does not use it up for a later close.
  EXPECT_EQ(exits, 2);
}

TEST(TextWindowCallbacks, TalkingBookOfTheSelectionOrTheWholeText) {
  TextWindow window;
  window.ReplaceText("page one\fpage two");
  QString asked;
  int calls = 0;
  window.onMakeBook = [&](const QString& text) {
    asked = text;
    ++calls;
  };
  QAction* book = FindAction(window, "Save as a &Talking Book...");
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
  book->trigger();
  EXPECT_EQ(asked, "page one\fpage two");  // the form feed parts the pages
  QTextCursor c = window.Editor()->textCursor();
  c.setPosition(0);
  // The first page fills positions 0 to 7 and the form feed is at 8, so this selection stops just
  // before it.
  c.setPosition(8, QTextCursor::KeepAnchor);
  window.Editor()->setTextCursor(c);
  book->trigger();
  EXPECT_EQ(asked, "page one");
  EXPECT_EQ(calls, 2);
}

TEST(TextWindowAccessibility, EditorAndWindowAreNamed) {
  TextWindow window;
  EXPECT_EQ(window.windowTitle(), "Pagora Text Window");
  EXPECT_FALSE(window.Editor()->accessibleName().isEmpty());
  EXPECT_FALSE(window.Editor()->isReadOnly());
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs this binary without the tests' environment: never
  // look for a display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt picks its platform while this object is constructed, so the variable must be set by now.
  // The object must also outlive every widget the tests make.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
