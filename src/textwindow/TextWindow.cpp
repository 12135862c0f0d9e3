/*
 * Shows the page text in an editable window and marks in it the word being spoken. Menu commands
 * act on the editor or go out through the callback members, which may be unset. BeginReading
 * locates the page in the text, ShowReadingWord turns word offsets into a marked range, and
 * TextEdited drops both when an edit changes the length, so a page must be in the window before
 * its reading begins. ApplyReadingStyle and ApplyMark redraw from the stored fields, which
 * therefore have to be set first. The document's modified flag decides whether RequestExit asks
 * about saving.
 */
#include "textwindow/TextWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QScrollBar>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QStatusBar>
#include <QTextBlock>
#include <algorithm>

#include "textwindow/SpellHighlighter.h"

namespace pagora {

namespace {
// Zoom, the reading size and the default taken from the system font are all clamped to this range.
constexpr int kMinPoints = 6;
constexpr int kMaxPoints = 96;
}  // namespace

// The editor is made first because the highlighter, the edit connection and the menus all need it.
TextWindow::TextWindow(QWidget* parent) : QMainWindow(parent, Qt::Window) {
  setWindowTitle(tr("Pagora Text Window"));
  setAccessibleName(tr("Pagora Text Window"));
  editor_ = new QPlainTextEdit(this);
  editor_->setAccessibleName(tr("Recognised text"));
  editor_->setAccessibleDescription(tr("The text of the page; it can be edited"));
  editor_->setTabChangesFocus(false);
  QFont font = editor_->font();
  // A system font of 10 points gives a default of 12. A font sized in pixels reports -1 here, and
  // the default then stays at the member's initial 12.
  if (font.pointSize() > 0) defaultPointSize_ = std::clamp(font.pointSize() + 2, kMinPoints, kMaxPoints);
  font.setPointSize(defaultPointSize_);
  editor_->setFont(font);
  setCentralWidget(editor_);
  editPointSize_ = defaultPointSize_;
  // Taken before any reading scheme is applied, so that leaving the view or choosing the system
  // colours can bring it back.
  editPalette_ = editor_->palette();
  highlighter_ = new SpellHighlighter(editor_->document());
  connect(editor_->document(), &QTextDocument::contentsChange, this, &TextWindow::TextEdited);
  BuildMenus();
  // The first call creates the bar, so it takes its room now instead of shrinking the editor when
  // the first message comes.
  statusBar();
}

TextWindow::~TextWindow() = default;

void TextWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  QAction* save = file->addAction(tr("&Save as Text..."), this, &TextWindow::AskSaveText);
  save->setShortcut(QKeySequence::Save);
  QAction* mp3 = file->addAction(tr("Make an &MP3 of this Text"), this, &TextWindow::MakeMp3);
  mp3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  QAction* book = file->addAction(tr("Save as a &Talking Book..."), this, &TextWindow::MakeBook);
  book->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
  file->addSeparator();
  QAction* exit = file->addAction(tr("E&xit"), this, &TextWindow::RequestExit);
  exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  QAction* undo = edit->addAction(tr("&Undo"), editor_, &QPlainTextEdit::undo);
  undo->setShortcut(QKeySequence::Undo);
  edit->addSeparator();
  QAction* copy = edit->addAction(tr("&Copy"), editor_, &QPlainTextEdit::copy);
  copy->setShortcut(QKeySequence::Copy);
  QAction* all = edit->addAction(tr("Select &All"), editor_, &QPlainTextEdit::selectAll);
  all->setShortcut(QKeySequence::SelectAll);
  edit->addSeparator();
  QAction* find = edit->addAction(tr("&Find..."), this, &TextWindow::AskFind);
  find->setShortcut(QKeySequence::Find);
  QAction* again = edit->addAction(tr("Find &Next"), this, [this] {
    // Without an earlier search there is nothing to repeat, so the command asks for the text
    // first.
    if (lastFind_.isEmpty()) {
      AskFind();
    } else {
      FindNext(lastFind_);
    }
  });
  // Not F3: that key is the program's camera or scanner key in every window.
  again->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));

  QMenu* view = menuBar()->addMenu(tr("&View"));
  QAction* in = view->addAction(tr("Zoom &In"), this, &TextWindow::ZoomIn);
  in->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  QAction* out = view->addAction(tr("Zoom &Out"), this, &TextWindow::ZoomOut);
  out->setShortcut(QKeySequence::ZoomOut);
  QAction* reset = view->addAction(tr("&Normal Size"), this, &TextWindow::ZoomReset);
  reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  view->addSeparator();
  // Runs only when the user triggers the action: the setChecked call in SetReadingView does not
  // emit this signal, so there is no loop. It is also why a view set by the program is not
  // reported back to it.
  readingViewAction_ = view->addAction(tr("&Reading View"), this, [this](bool on) {
    SetReadingView(on);
    ReadingStyleChanged();
  });
  readingViewAction_->setCheckable(true);
  readingViewAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  readingViewAction_->setStatusTip(
      tr("Large print in the reading colours, the word being read marked (Ctrl+R)"));
  QMenu* colours = view->addMenu(tr("Reading &Colours"));
  auto* group = new QActionGroup(this);
  const QString names[] = {tr("&System Colours"), tr("&White on Black"), tr("&Yellow on Black"),
                           tr("&Black on Yellow")};
  // The scheme value indexes the names here and later colourActions_, so the names, the enum and
  // the order of appending must agree.
  for (int scheme = SystemColours; scheme <= BlackOnYellow; ++scheme) {
    QAction* a = colours->addAction(names[scheme], this, [this, scheme] {
      SetReadingColours(scheme);
      ReadingStyleChanged();
    });
    a->setCheckable(true);
    a->setChecked(scheme == readingColours_);
    // An action group is exclusive by default, so ticking one colour scheme clears the others.
    group->addAction(a);
    colourActions_.append(a);
  }
}

void TextWindow::InsertText(const QString& text) {
  // A selection is replaced by the text, as it would be by typing.
  editor_->textCursor().insertText(text);
  editor_->ensureCursorVisible();
}

void TextWindow::AppendRecognition(const QString& text) {
  // A cursor of its own, so that text the user has selected is not overwritten.
  QTextCursor cursor(editor_->document());
  cursor.movePosition(QTextCursor::End);
  // Each page's text stands apart from the one before it.
  const QString before = Text();
  // Text "abc" is followed by a line end, the separator line and an empty line; "abc" with its own
  // line end gets no second one. A window holding only white space gets no separator.
  if (!before.trimmed().isEmpty()) {
    cursor.insertText(QStringLiteral("%1\n%2\n\n")
                          .arg(before.endsWith('\n') ? "" : "\n", QLatin1String(kPageSeparator)));
  }
  cursor.insertText(text);
  editor_->setTextCursor(cursor);
  editor_->ensureCursorVisible();
  // A recognised page can be read again; only the user's edits are asked about.
  editor_->document()->setModified(false);
}

bool TextWindow::HasUnsavedEdits() const { return editor_->document()->isModified(); }

void TextWindow::RequestExit() {
  if (HasUnsavedEdits()) {
    UnsavedAnswer answer = UnsavedAnswer::Cancel;
    // A replacement for the message box, which lets the exit path run without a dialog.
    if (askUnsaved) {
      answer = askUnsaved();
    } else {
      const auto button = QMessageBox::question(
          this, tr("Pagora Text Window"), tr("The text was changed. Save it before ending?"),
          QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
      answer = button == QMessageBox::Save      ? UnsavedAnswer::Save
               : button == QMessageBox::Discard ? UnsavedAnswer::Discard
                                                : UnsavedAnswer::Cancel;
    }
    if (answer == UnsavedAnswer::Cancel) return;
    if (answer == UnsavedAnswer::Save) {
      AskSaveText();
      // AskSaveText returns nothing, so the modified flag tells the outcome: only a completed save
      // clears it, while a cancelled dialog or a failed write leaves it set.
      if (HasUnsavedEdits()) return;  // not saved: the text stays
    }
  }
  if (onExit) onExit();
}

void TextWindow::InsertTextAt(const QString& text, int line, int column) {
  QTextDocument* doc = editor_->document();
  QTextBlock block = doc->findBlockByNumber(std::clamp(line, 0, doc->blockCount() - 1));
  QTextCursor cursor(block);
  // A block's length counts its line end, so the last column is length - 1: for "abc" the length
  // is 4 and column 9 becomes 3, just after the "c".
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                      std::clamp(column, 0, block.length() - 1));
  cursor.insertText(text);
  editor_->setTextCursor(cursor);
}

void TextWindow::ReplaceText(const QString& text) {
  // Setting plain text also clears the undo history, so the user cannot undo back into the
  // previous text.
  editor_->setPlainText(text);
  editor_->document()->setModified(false);
}

QString TextWindow::Text() const { return editor_->toPlainText(); }

bool TextWindow::SwitchDictionary(int languageBit) {
  highlighter_->SetDictionary(OpenSpellDictionary(languageBit));
  return highlighter_->Dictionary() != nullptr;
}

bool TextWindow::FindNext(const QString& text) {
  if (text.isEmpty()) return false;
  // Remembered before the search, so that Find Next and the Find dialog offer it even when it was
  // not found.
  lastFind_ = text;
  if (editor_->find(text)) return true;
  // Nothing after the cursor: search once more from the start of the document.
  QTextCursor start = editor_->textCursor();
  start.movePosition(QTextCursor::Start);
  editor_->setTextCursor(start);
  if (editor_->find(text)) return true;
  statusBar()->showMessage(tr("\"%1\" was not found.").arg(text), 5000);
  return false;
}

bool TextWindow::SaveText(const QString& path) {
  // QSaveFile writes to a temporary file and puts it in place of PATH only on commit, so a failed
  // write leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
      file.write(Text().toUtf8()) < 0 || !file.commit()) {
    statusBar()->showMessage(tr("The text could not be saved: %1").arg(file.errorString()));
    return false;
  }
  // Only after the commit, because RequestExit takes a cleared flag as proof that the text was
  // saved.
  editor_->document()->setModified(false);
  statusBar()->showMessage(tr("Saved %1").arg(path), 5000);
  return true;
}

void TextWindow::AskSaveText() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Save as Text"), QString(),
                                                    tr("Text files (*.txt);;All files (*)"));
  if (!path.isEmpty()) SaveText(path);
}

void TextWindow::AskFind() {
  bool ok = false;
  const QString text =
      QInputDialog::getText(this, tr("Find"), tr("Find what:"), QLineEdit::Normal, lastFind_, &ok);
  if (ok && !text.isEmpty()) FindNext(text);
}

void TextWindow::MakeMp3() {
  const QTextCursor cursor = editor_->textCursor();
  // The selection if there is one; QTextCursor gives paragraph separators.
  QString text = cursor.hasSelection() ? cursor.selectedText() : Text();
  // A selection separates its lines with U+2029, while Text() already uses line feeds; after this
  // both look the same to the receiver.
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  if (onMakeMp3) onMakeMp3(text);
}

void TextWindow::MakeBook() {
  const QTextCursor cursor = editor_->textCursor();
  QString text = cursor.hasSelection() ? cursor.selectedText() : Text();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  if (onMakeBook) onMakeBook(text);
}

// Sets the size outside the reading view. It need not update editPointSize_, since SetReadingView
// reads the font's size when the view is turned on.
void TextWindow::SetPointSize(int points) {
  QFont font = editor_->font();
  // At 95 points a step up gives 96, not 97, and the message shows the size after clamping.
  font.setPointSize(std::clamp(points, kMinPoints, kMaxPoints));
  editor_->setFont(font);
  statusBar()->showMessage(tr("Text size %1 points").arg(font.pointSize()), 3000);
}

// In the reading view zoom changes the reading size, which is remembered.
void TextWindow::ZoomIn() {
  if (!readingView_) return SetPointSize(FontPointSize() + 2);
  SetReadingPointSize(readingPoints_ + 2);
  ReadingStyleChanged();
}
void TextWindow::ZoomOut() {
  if (!readingView_) return SetPointSize(FontPointSize() - 2);
  SetReadingPointSize(readingPoints_ - 2);
  ReadingStyleChanged();
}
void TextWindow::ZoomReset() {
  if (!readingView_) return SetPointSize(defaultPointSize_);
  SetReadingPointSize(kDefaultReadingPoints);
  ReadingStyleChanged();
}

// ---- the reading view ------------------------------------------------------

namespace {
// Text and background of a scheme; invalid colours: the system's own.
std::pair<QColor, QColor> SchemeColours(int scheme) {
  switch (scheme) {
    case TextWindow::WhiteOnBlack: return {Qt::white, Qt::black};
    case TextWindow::YellowOnBlack: return {Qt::yellow, Qt::black};
    case TextWindow::BlackOnYellow: return {Qt::black, Qt::yellow};
    default: return {QColor(), QColor()};
  }
}
}  // namespace

void TextWindow::SetReadingView(bool on) {
  if (on == readingView_) return;
  // Must be read before the style is applied, which overwrites the font size. The early return
  // above matters too: turning the view on twice would otherwise store the reading size as the
  // editing size.
  if (on) editPointSize_ = FontPointSize();
  readingView_ = on;
  if (readingViewAction_) readingViewAction_->setChecked(on);
  ApplyReadingStyle();
  // The larger font moves the lines, so a mark kept while the view was off may now be out of
  // sight.
  if (on) KeepMarkInView();
}

void TextWindow::SetReadingPointSize(int points) {
  readingPoints_ = std::clamp(points, kMinPoints, kMaxPoints);
  // Outside the view the size is only stored, and is used when the view is next turned on.
  if (readingView_) ApplyReadingStyle();
}

void TextWindow::SetReadingColours(int scheme) {
  readingColours_ = scheme >= SystemColours && scheme <= BlackOnYellow ? scheme : SystemColours;
  // Needed when the scheme is set by the program rather than from the menu; the ticks then follow
  // readingColours_.
  for (int i = 0; i < colourActions_.size(); ++i) colourActions_[i]->setChecked(i == readingColours_);
  if (readingView_) ApplyReadingStyle();
}

void TextWindow::ApplyReadingStyle() {
  QFont font = editor_->font();
  // Starts from the saved palette, not the current one, so that no colour of the previous scheme
  // remains.
  QPalette palette = editPalette_;
  if (readingView_) {
    font.setPointSize(readingPoints_);
    const auto [text, base] = SchemeColours(readingColours_);
    if (text.isValid()) {
      // The disabled group keeps its system colours.
      for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, base);
        // A selection is the scheme turned round, as the spoken word is.
        palette.setColor(group, QPalette::Highlight, text);
        palette.setColor(group, QPalette::HighlightedText, base);
      }
    }
  } else {
    font.setPointSize(editPointSize_);
  }
  editor_->setFont(font);
  editor_->setPalette(palette);
  // After setPalette, because the mark takes its colours from the editor's palette.
  ApplyMark();
  if (readingView_) statusBar()->showMessage(tr("Reading text size %1 points").arg(readingPoints_), 3000);
}

// Called from the menu and zoom commands, not from the setters, so the program hears of the user's
// changes but not of the values it sets itself.
void TextWindow::ReadingStyleChanged() {
  if (onReadingStyleChanged) onReadingStyleChanged(readingView_, readingPoints_, readingColours_);
}

void TextWindow::BeginReading(const QString& page) {
  readingPage_ = page;
  pageStart_ = -1;
  if (!page.isEmpty()) {
    // The newest copy of the page: pages are added to the window one by one.
    const QString text = Text();
    pageStart_ = text.lastIndexOf(page);
    if (pageStart_ < 0) {
      // The window keeps no line end after the last line.
      QString trimmed = page;
      while (!trimmed.isEmpty() && trimmed.back().isSpace()) trimmed.chop(1);
      if (!trimmed.isEmpty()) pageStart_ = text.lastIndexOf(trimmed);
    }
  }
  // The place stays where it was until the first word is spoken, unless the
  // reading is elsewhere.
  if (pageStart_ < 0) ClearMark();
}

// Places a word by adding its offset to the page's start: with pageStart_ 20, offset 5 and length
// 4 the range is 25 to 29. The range is marked only if the window holds the same word there.
void TextWindow::ShowReadingWord(int offset, int length) {
  if (pageStart_ < 0 || offset < 0 || length <= 0) return;
  const QString word = readingPage_.mid(offset, length);
  const int start = pageStart_ + offset;
  QTextCursor check(editor_->document());
  // The character count includes the final block end, so count - 1 is the last valid position.
  // Clamping keeps the check within a text that has become shorter.
  check.setPosition(std::min(start, editor_->document()->characterCount() - 1));
  check.setPosition(std::min(start + static_cast<int>(word.size()),
                             editor_->document()->characterCount() - 1),
                    QTextCursor::KeepAnchor);
  if (word.isEmpty() || check.selectedText() != word) {
    // The text has changed under the reading: no mark until the next one.
    pageStart_ = -1;
    ClearMark();
    return;
  }
  markStart_ = start;
  // The word's own size, since a length reaching past the page's end was cut short by mid().
  markLength_ = static_cast<int>(word.size());
  if (!readingView_) return;  // kept for when the view is turned on
  ApplyMark();
  KeepMarkInView();
}

void TextWindow::ClearMark() {
  if (markStart_ < 0) return;
  // Reset before ApplyMark, which then finds no mark and sets an empty list.
  markStart_ = -1;
  markLength_ = 0;
  ApplyMark();
}

void TextWindow::ApplyMark() {
  QList<QTextEdit::ExtraSelection> marks;
  if (readingView_ && markStart_ >= 0) {
    // A format over the text, not the cursor: the mark never moves the
    // caret or the focus, so a screen reader hears nothing of it.
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(editor_->document());
    mark.cursor.setPosition(markStart_);
    mark.cursor.setPosition(markStart_ + markLength_, QTextCursor::KeepAnchor);
    const QPalette& p = editor_->palette();
    // Text and background change places, so the mark stands out in the system colours as well as
    // in each scheme.
    mark.format.setBackground(p.color(QPalette::Text));
    mark.format.setForeground(p.color(QPalette::Base));
    marks.append(mark);
  }
  // Replaces the whole list, so the previous word loses its mark, and an empty list removes it.
  editor_->setExtraSelections(marks);
}

void TextWindow::KeepMarkInView() {
  if (!readingView_ || markStart_ < 0) return;
  QTextCursor at(editor_->document());
  at.setPosition(markStart_);
  QTextCursor end(editor_->document());
  end.setPosition(markStart_ + markLength_);
  const int height = editor_->viewport()->height();
  // cursorRect is in viewport coordinates: a top below 0 is above the visible part. If the whole
  // word is visible nothing scrolls, so the text does not jump at every word.
  if (editor_->cursorRect(at).top() >= 0 && editor_->cursorRect(end).bottom() <= height) return;
  // Out of sight: bring its line to the upper third, so the next lines are
  // seen coming. The bar counts lines; each step is checked.
  QScrollBar* bar = editor_->verticalScrollBar();
  // In a viewport 300 pixels high this scrolls down until the word's top is at 100 or less, or the
  // bar is at its end.
  while (editor_->cursorRect(at).top() > height / 3 && bar->value() < bar->maximum())
    bar->setValue(bar->value() + 1);
  // Handles a word above the visible part, and a step of the first loop that went too far.
  while (editor_->cursorRect(at).top() < 0 && bar->value() > bar->minimum())
    bar->setValue(bar->value() - 1);
}

void TextWindow::TextEdited(int /*position*/, int removed, int added) {
  // Equal counts are also what a change of marking (spelling) reports; an
  // edit of that kind is caught when the next word does not match.
  if (removed == added) return;
  // Text put in by the program arrives here too, not only typing. Page start and mark are plain
  // numbers that do not move with the text, so they are dropped rather than left pointing at other
  // words.
  pageStart_ = -1;
  ClearMark();
}
int TextWindow::FontPointSize() const { return editor_->font().pointSize(); }

void TextWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (onResized) onResized(geometry());
}

void TextWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (onMoved) onMoved(geometry());
}

void TextWindow::closeEvent(QCloseEvent* event) {
  // Closing the text window ends the program, as its Exit command does.
  if (onExit) {
    // The window stays open while RequestExit asks, so the answer Cancel leaves everything as it
    // was. Without an exit callback only this window closes, and no question is asked.
    event->ignore();
    RequestExit();
  } else {
    QMainWindow::closeEvent(event);
  }
}

}  // namespace pagora
