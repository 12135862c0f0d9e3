// The editor component's entry points: the C functions the program looks up
// by name after loading this library (see textwindow/EditorComponent.h).
#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "textwindow/EditorComponent.h"
#include "textwindow/TextWindow.h"

// C linkage keeps the names unmangled and default visibility keeps them in the library's dynamic
// symbol table even when a build hides symbols; lookup by name needs both.
#define PAGORA_EDITOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using pagora::TextWindow;

// The entry points and the window's hooks share this one state, possibly from different threads.
// They copy what they need under the mutex and call out only after releasing it: std::mutex is not
// recursive, so a callback that came back through an entry point such as TerGetTxtStr would
// otherwise lock it twice.
struct ComponentState {
  std::mutex mutex;  // guards everything below
  // Turns null when the window is destroyed, so WindowOf stops accepting the old handle and
  // TerCreateWindowAlt can make a new window.
  QPointer<TextWindow> window;
  TerScreenCallback sizeCallback = nullptr;
  TerScreenCallback locationCallback = nullptr;
  TerExitCallback exitCallback = nullptr;
  TerReadingViewCallback readingViewCallback = nullptr;
  TerBookCallback bookCallback = nullptr;
  QByteArray mp3Text;      // the text of a pending MP3 request (UTF-8)
  bool mp3Pending = false;
  char* handedOut = nullptr;  // given by TerGetTxtStr, freed by TerFreeTxtStr
};

// Built on the first call; C++ guarantees a single initialisation even when several threads arrive
// together.
ComponentState& State() {
  static ComponentState s;
  return s;
}

// Compares the handle with the stored window without dereferencing it, so a null or foreign
// pointer just gives null.
TextWindow* WindowOf(void* handle) {
  std::lock_guard lock(State().mutex);
  TextWindow* w = State().window.data();
  return (w != nullptr && w == handle) ? w : nullptr;
}

// The member pointer picks the callback, which is read at each event; the program may therefore
// register or replace it before or after the window is made.
void CallScreen(TerScreenCallback ComponentState::*which, const QRect& r) {
  TerScreenCallback callback;
  {
    std::lock_guard lock(State().mutex);
    callback = State().*which;
  }
  if (callback != nullptr) callback(r.x(), r.y(), r.width(), r.height());
}

}  // namespace

PAGORA_EDITOR_EXPORT int TerVerify(void) { return 1; }

PAGORA_EDITOR_EXPORT void* TerCreateWindowAlt(int x, int y, int width, int height, int /*style*/,
                                               void* parent, int /*reserved*/, int languageBit,
                                               unsigned char* status) {
  if (status != nullptr) *status = 0;
  // Qt allows widgets only on the application's thread. Without an application, or on another
  // thread, the caller gets null and a status of 0.
  if (qApp == nullptr || QThread::currentThread() != qApp->thread()) return nullptr;
  {
    std::lock_guard lock(State().mutex);
    // A repeated call gets the existing window with a confirming status; its geometry, parent and
    // language arguments are ignored.
    if (State().window) {
      // One text window for the whole run.
      if (status != nullptr) *status = pagora::kTerConfirmation;
      return State().window.data();
    }
  }
  // The parent must have been a QWidget* before it became a void*, because static_cast cannot
  // check or adjust it.
  auto* window = new TextWindow(static_cast<QWidget*>(parent));
  window->setGeometry(x, y, std::max(width, 1), std::max(height, 1));
  window->SwitchDictionary(languageBit);
  window->onResized = [](const QRect& r) { CallScreen(&ComponentState::sizeCallback, r); };
  window->onMoved = [](const QRect& r) { CallScreen(&ComponentState::locationCallback, r); };
  // An MP3 request has no callback of its own: the location callback announces it, and a
  // TerGetTxtStr made inside that call finds mp3Pending set. The lock must be released before the
  // callback, or that TerGetTxtStr would deadlock.
  window->onMakeMp3 = [window](const QString& text) {
    {
      std::lock_guard lock(State().mutex);
      State().mp3Text = text.toUtf8();
      State().mp3Pending = true;
    }
    CallScreen(&ComponentState::locationCallback, window->frameGeometry());
    // A request nobody took (no TerGetTxtStr in the callback) is dropped.
    std::lock_guard lock(State().mutex);
    State().mp3Pending = false;
    State().mp3Text.clear();
  };
  window->onMakeBook = [](const QString& text) {
    TerBookCallback callback;
    {
      std::lock_guard lock(State().mutex);
      callback = State().bookCallback;
    }
    // The UTF-8 copy lives until this hook returns, so the callback must copy the text if it wants
    // to keep it.
    const QByteArray utf8 = text.toUtf8();
    if (callback != nullptr) callback(utf8.constData());
  };
  window->onReadingStyleChanged = [](bool on, int points, int colours) {
    TerReadingViewCallback callback;
    {
      std::lock_guard lock(State().mutex);
      callback = State().readingViewCallback;
    }
    if (callback != nullptr) callback(on ? 1 : 0, points, colours);
  };
  window->onExit = [] {
    TerExitCallback callback;
    {
      std::lock_guard lock(State().mutex);
      callback = State().exitCallback;
    }
    if (callback != nullptr) callback();
  };
  {
    // Stored only after the hooks are set, so a handle that WindowOf accepts belongs to a fully
    // wired window.
    std::lock_guard lock(State().mutex);
    State().window = window;
  }
  if (status != nullptr) *status = pagora::kTerConfirmation;
  return window;
}

// Runs WORK on the window's thread: now when called there, else queued (in
// the order of the calls).
template <typename Work>
void OnWindowThread(TextWindow* window, Work work) {
  // A queued call can outlive the window; the guard is then null and the work is skipped.
  QPointer<TextWindow> guard(window);
  auto run = [guard, work = std::move(work)] {
    if (guard) work(*guard);
  };
  if (QThread::currentThread() == window->thread()) {
    run();
  } else {
    QMetaObject::invokeMethod(window, std::move(run), Qt::QueuedConnection);
  }
}

PAGORA_EDITOR_EXPORT int TerInsertText(void* handle, const char* text, long line, int column,
                                       int /*repaint*/) {
  TextWindow* window = WindowOf(handle);
  if (window == nullptr || text == nullptr) return 0;
  // Makes a copy, so the caller may reuse its buffer on return even though the insert may still be
  // queued.
  const QString qtext = QString::fromLatin1(text);
  QPointer<TextWindow> guard(window);
  auto insert = [guard, qtext, line, column] {
    if (!guard) return;
    if (line < 0 || column < 0) {
      // The program's hand-over of a recognised page: kept apart at the end.
      guard->AppendRecognition(qtext);
    } else {
      guard->InsertTextAt(qtext, static_cast<int>(line), column);
    }
  };
  if (QThread::currentThread() == window->thread()) {
    insert();
  } else {
    // Widgets live on the GUI thread; recognition threads queue the insert.
    QMetaObject::invokeMethod(window, insert, Qt::QueuedConnection);
  }
  // Means the text was accepted; from another thread the insert itself happens later.
  return 1;
}

PAGORA_EDITOR_EXPORT int SetTerBuffer(void* handle, const char* block, std::size_t blockSize,
                                      int /*repaint*/, const char* title, int /*resetUndo*/) {
  TextWindow* window = WindowOf(handle);
  if (window == nullptr || block == nullptr) return 0;
  // The block needs no terminator: the length ends at the first NUL or at blockSize, whichever
  // comes first.
  const std::size_t length = strnlen(block, blockSize);
  QString text = QString::fromLatin1(block, static_cast<qsizetype>(length));
  // Done before the chop, so that removing one character removes a whole line end: "a\r\nb\r\n"
  // becomes "a\nb\n" and then "a\nb".
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // A line end closes its line: "\r\n" is one empty line, not two.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  window->ReplaceText(text);
  if (title != nullptr) window->setWindowTitle(QString::fromLatin1(title));
  return 1;
}

// Takes no handle but acts on the one window; 0 means there is none or SwitchDictionary returned
// false.
PAGORA_EDITOR_EXPORT int TerSwitchDict(int languageBit) {
  TextWindow* window;
  {
    std::lock_guard lock(State().mutex);
    window = State().window.data();
  }
  return window != nullptr && window->SwitchDictionary(languageBit) ? 1 : 0;
}

PAGORA_EDITOR_EXPORT void TerSetImgScrnSzCall(TerScreenCallback callback) {
  std::lock_guard lock(State().mutex);
  State().sizeCallback = callback;
}

PAGORA_EDITOR_EXPORT void TerSetImgScrnLocCall(TerScreenCallback callback) {
  std::lock_guard lock(State().mutex);
  State().locationCallback = callback;
}

PAGORA_EDITOR_EXPORT void TerSetImgExitCall(TerExitCallback callback, TerExitCallback again) {
  std::lock_guard lock(State().mutex);
  // The second argument counts only when the first is null; two nulls remove the callback.
  State().exitCallback = callback != nullptr ? callback : again;
}

// Hands a request out once: taking it clears mp3Pending, so a second call gives 0 and a null text
// until the next request.
PAGORA_EDITOR_EXPORT int TerGetTxtStr(char** text) {
  if (text == nullptr) return 0;
  *text = nullptr;
  std::lock_guard lock(State().mutex);
  if (!State().mp3Pending) return 0;
  // Ends the life of the string given by the previous successful call, whether or not the program
  // freed it.
  std::free(State().handedOut);
  State().handedOut = static_cast<char*>(std::malloc(State().mp3Text.size() + 1));
  if (State().handedOut == nullptr) return 0;
  // The extra byte is the terminator that QByteArray keeps after its data: a text of 5 bytes
  // copies 6.
  std::memcpy(State().handedOut, State().mp3Text.constData(), State().mp3Text.size() + 1);
  State().mp3Pending = false;
  *text = State().handedOut;
  return 1;
}

PAGORA_EDITOR_EXPORT void TerFreeTxtStr(void) {
  std::lock_guard lock(State().mutex);
  std::free(State().handedOut);
  // Reset so that a repeated call frees null, which does nothing, instead of the same block twice.
  State().handedOut = nullptr;
  State().mp3Text.clear();
}

PAGORA_EDITOR_EXPORT int TerSetReadingView(void* handle, int on, int points, int colours) {
  TextWindow* window = WindowOf(handle);
  if (window == nullptr) return 0;
  // Size and colours go first, so they are already set when the view is switched.
  OnWindowThread(window, [on, points, colours](TextWindow& w) {
    w.SetReadingPointSize(points);
    w.SetReadingColours(colours);
    w.SetReadingView(on != 0);
  });
  return 1;
}

PAGORA_EDITOR_EXPORT void TerSetReadingViewCall(TerReadingViewCallback callback) {
  std::lock_guard lock(State().mutex);
  State().readingViewCallback = callback;
}

PAGORA_EDITOR_EXPORT void TerSetBookCall(TerBookCallback callback) {
  std::lock_guard lock(State().mutex);
  State().bookCallback = callback;
}

PAGORA_EDITOR_EXPORT int TerReadingStart(void* handle, const char* page) {
  TextWindow* window = WindowOf(handle);
  if (window == nullptr) return 0;
  // A null page starts the reading with an empty text.
  const QString text = page != nullptr ? QString::fromLatin1(page) : QString();
  OnWindowThread(window, [text](TextWindow& w) { w.BeginReading(text); });
  return 1;
}

PAGORA_EDITOR_EXPORT int TerReadingWord(void* handle, long offset, long length) {
  TextWindow* window = WindowOf(handle);
  // Offset 0 is valid but an empty word is not; the upper limits keep the casts to int below
  // exact.
  if (window == nullptr || offset < 0 || length <= 0 || offset > INT_MAX || length > INT_MAX) return 0;
  OnWindowThread(window, [offset, length](TextWindow& w) {
    w.ShowReadingWord(static_cast<int>(offset), static_cast<int>(length));
  });
  return 1;
}
