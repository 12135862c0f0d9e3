// The text window: an editor of the page text beside the page image, with
// its own menu (save as text, copy, select all, find, zoom for large print,
// an MP3 of the text, exit) and the spelling of the interface language
// marked in the text.
//
// A GUI-thread object. The editor component's entry points drive it; the
// program sees it only through those (EditorComponent.h).
#pragma once

#include <QMainWindow>
#include <QPlainTextEdit>
#include <functional>
#include <utility>

namespace pagora {

class SpellHighlighter;

class TextWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit TextWindow(QWidget* parent = nullptr);
  ~TextWindow() override;

  // Inserts TEXT at the cursor and leaves the cursor after it.
  void InsertText(const QString& text);
  // Adds a recognised page's TEXT at the end, after a separator line when
  // the window already holds text, and leaves the cursor after it.
  void AppendRecognition(const QString& text);
  static constexpr const char* kPageSeparator = "* * *";
  // Inserts TEXT at LINE and COLUMN (0-based, clamped to the text).
  void InsertTextAt(const QString& text, int line, int column);
  // Replaces the whole text (the undo history starts anew).
  void ReplaceText(const QString& text);
  QString Text() const;

  // Follows the language of LANGUAGE_BIT; returns whether it has a
  // dictionary (without one nothing is marked).
  bool SwitchDictionary(int languageBit);
  const SpellHighlighter* Highlighter() const { return highlighter_; }

  // Finds TEXT after the cursor, wrapping round to the start once; selects
  // it and returns true, or returns false and tells so in the status bar.
  bool FindNext(const QString& text);
  // Writes the text as UTF-8 to PATH; false (and a status message) on error.
  bool SaveText(const QString& path);

  // Large print: each step is two points of the editor font, between 6 and
  // 96 points.
  void ZoomIn();
  void ZoomOut();
  void ZoomReset();
  int FontPointSize() const;

  // The reading view: the same text in large print with the reader's
  // colours, the word being spoken marked and kept in view. The text stays
  // editable; an edit takes the mark away until the next reading.
  enum ReadingColours { SystemColours = 0, WhiteOnBlack, YellowOnBlack, BlackOnYellow };
  static constexpr int kDefaultReadingPoints = 24;
  void SetReadingView(bool on);
  bool ReadingView() const { return readingView_; }
  // Font size of the reading view (clamped as zoom is); in the view, zoom
  // in and out change it.
  void SetReadingPointSize(int points);
  int ReadingPointSize() const { return readingPoints_; }
  // One of ReadingColours; other values are the system colours.
  void SetReadingColours(int scheme);
  int ReadingColourScheme() const { return readingColours_; }

  // A reading began. PAGE is the page text it is a part of (empty when it is
  // not of the page): words are then placed by their offset in PAGE, which
  // is looked for in the window's text.
  void BeginReading(const QString& page);
  // The word at OFFSET, LENGTH characters, of the page is being spoken.
  void ShowReadingWord(int offset, int length);
  // The marked word as a range of the window's text; {-1, 0} when none.
  std::pair<int, int> ReadingMark() const { return {markStart_, markLength_}; }

  QPlainTextEdit* Editor() const { return editor_; }

  // Called after the window was resized / moved (screen geometry), when the
  // user asks for an MP3 of the text (the text, or the selection), and when
  // the user ends the program from this window.
  std::function<void(const QRect&)> onResized;
  std::function<void(const QRect&)> onMoved;
  std::function<void(const QString&)> onMakeMp3;
  // The user asks for the text (or the selection) as a talking book.
  std::function<void(const QString&)> onMakeBook;
  std::function<void()> onExit;
  // The user turned the reading view on or off, or changed its size or its
  // colours (for the program to remember).
  std::function<void(bool on, int points, int colours)> onReadingStyleChanged;

  // The user's answer when the program is to end with text edited since
  // it was last saved or put there by the program.
  enum class UnsavedAnswer { Save, Discard, Cancel };
  std::function<UnsavedAnswer()> askUnsaved;  // a message box unless replaced
  // True when the user changed the text since the last save or hand-over.
  bool HasUnsavedEdits() const;
  // Ends the program from this window, after asking about unsaved edits;
  // the answer Cancel (or a save that fails or is cancelled) keeps it running.
  void RequestExit();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void AskSaveText();
  void AskFind();
  void MakeMp3();
  void MakeBook();
  void SetPointSize(int points);
  void ApplyReadingStyle();
  void ApplyMark();
  void ClearMark();
  void KeepMarkInView();
  void ReadingStyleChanged();
  void TextEdited(int position, int removed, int added);

  QPlainTextEdit* editor_ = nullptr;
  SpellHighlighter* highlighter_ = nullptr;
  QString lastFind_;
  int defaultPointSize_ = 12;
  int editPointSize_ = 12;  // the editor's size outside the reading view

  bool readingView_ = false;
  int readingPoints_ = kDefaultReadingPoints;
  int readingColours_ = SystemColours;
  QPalette editPalette_;
  QAction* readingViewAction_ = nullptr;
  QList<QAction*> colourActions_;

  // Where the page being read lies in the window's text (-1: not found),
  // and the word marked, as a range of the window's text.
  QString readingPage_;
  int pageStart_ = -1;
  int markStart_ = -1;
  int markLength_ = 0;
};

}  // namespace pagora
