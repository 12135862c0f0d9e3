#include "textwindow/TextWindow.h"

#include <QAction>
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
constexpr int kMinPoints = 6;
constexpr int kMaxPoints = 96;
}  // namespace

TextWindow::TextWindow(QWidget* parent) : QMainWindow(parent, Qt::Window) {
  setWindowTitle(tr("Pagora Text Window"));
  setAccessibleName(tr("Pagora Text Window"));
  editor_ = new QPlainTextEdit(this);
  editor_->setAccessibleName(tr("Recognised text"));
  editor_->setAccessibleDescription(tr("The text of the page; it can be edited"));
  editor_->setTabChangesFocus(false);
  QFont font = editor_->font();
  if (font.pointSize() > 0) defaultPointSize_ = std::clamp(font.pointSize() + 2, kMinPoints, kMaxPoints);
  font.setPointSize(defaultPointSize_);
  editor_->setFont(font);
  setCentralWidget(editor_);
  highlighter_ = new SpellHighlighter(editor_->document());
  BuildMenus();
  statusBar();
}

TextWindow::~TextWindow() = default;

void TextWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  QAction* save = file->addAction(tr("&Save as Text..."), this, &TextWindow::AskSaveText);
  save->setShortcut(QKeySequence::Save);
  QAction* mp3 = file->addAction(tr("Make an &MP3 of this Text"), this, &TextWindow::MakeMp3);
  mp3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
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
}

void TextWindow::InsertText(const QString& text) {
  editor_->textCursor().insertText(text);
  editor_->ensureCursorVisible();
}

void TextWindow::AppendRecognition(const QString& text) {
  QTextCursor cursor(editor_->document());
  cursor.movePosition(QTextCursor::End);
  // Each page's text stands apart from the one before it.
  const QString before = Text();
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
      if (HasUnsavedEdits()) return;  // not saved: the text stays
    }
  }
  if (onExit) onExit();
}

void TextWindow::InsertTextAt(const QString& text, int line, int column) {
  QTextDocument* doc = editor_->document();
  QTextBlock block = doc->findBlockByNumber(std::clamp(line, 0, doc->blockCount() - 1));
  QTextCursor cursor(block);
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                      std::clamp(column, 0, block.length() - 1));
  cursor.insertText(text);
  editor_->setTextCursor(cursor);
}

void TextWindow::ReplaceText(const QString& text) {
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
  lastFind_ = text;
  if (editor_->find(text)) return true;
  QTextCursor start = editor_->textCursor();
  start.movePosition(QTextCursor::Start);
  editor_->setTextCursor(start);
  if (editor_->find(text)) return true;
  statusBar()->showMessage(tr("\"%1\" was not found.").arg(text), 5000);
  return false;
}

bool TextWindow::SaveText(const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
      file.write(Text().toUtf8()) < 0 || !file.commit()) {
    statusBar()->showMessage(tr("The text could not be saved: %1").arg(file.errorString()));
    return false;
  }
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
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  if (onMakeMp3) onMakeMp3(text);
}

void TextWindow::SetPointSize(int points) {
  QFont font = editor_->font();
  font.setPointSize(std::clamp(points, kMinPoints, kMaxPoints));
  editor_->setFont(font);
  statusBar()->showMessage(tr("Text size %1 points").arg(font.pointSize()), 3000);
}

void TextWindow::ZoomIn() { SetPointSize(FontPointSize() + 2); }
void TextWindow::ZoomOut() { SetPointSize(FontPointSize() - 2); }
void TextWindow::ZoomReset() { SetPointSize(defaultPointSize_); }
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
    event->ignore();
    RequestExit();
  } else {
    QMainWindow::closeEvent(event);
  }
}

}  // namespace pagora
