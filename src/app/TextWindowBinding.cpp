/*
 * Loads the editor component with dlopen, keeps the entry points it finds, and passes calls both
 * ways between the component and the main window. One static Binding holds all the state: the load
 * result, the entry points, the window and the shell through which the main window is reached. The
 * component must be loaded before the window is created, since creation goes through a looked-up
 * entry point. The handle is kept only until the window is destroyed, and the functions that use
 * it do nothing while it is null.
 */
#include "app/TextWindowBinding.h"

#include <QObject>

#include <dlfcn.h>

#include <QLoggingCategory>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "pipeline/RecognisedText.h"
#include "textwindow/EditorComponent.h"

Q_LOGGING_CATEGORY(lcTextWindow, "pagora.textwindow")

namespace pagora {

namespace {

struct Binding {
  std::mutex mutex;  // guards the shell; the rest is written once on the GUI thread
  TextWindowShell shell;
  EditorLoad load;
  void* library = nullptr;  // never closed
  TerCreateWindowAltFn createWindow = nullptr;
  TerInsertTextFn insertText = nullptr;
  SetTerBufferFn setBuffer = nullptr;
  TerSwitchDictFn switchDict = nullptr;
  std::atomic<void*> window{nullptr};
  std::atomic<bool> sizeCalledOnce{false};
  std::atomic<bool> locationCalledOnce{false};
};

Binding& B() {
  static Binding b;
  return b;
}

TextWindowShell Shell() {
  // Returns a copy so that the callers run the shell's functions after the lock is released. A
  // function that called SetTextWindowShell while the lock was held would block for good, as
  // std::mutex is not recursive.
  std::lock_guard lock(B().mutex);
  return B().shell;
}

template <typename T>
T Lookup(const char* name) {
  // dlsym with a null handle would search the whole program.
  if (B().library == nullptr) return nullptr;
  // Gives null for a name the library does not export, so each caller tests the result before
  // using it.
  return reinterpret_cast<T>(dlsym(B().library, name));
}

void PlaceLeftOf(int x, int y, int width, int height) {
  const TextWindowShell shell = Shell();
  // The window's right edge meets the text window's left edge: with x 800 and width 500 it starts
  // at 300. A large width can give a negative x, which is passed on unchanged.
  if (shell.placeMainWindow) shell.placeMainWindow(x - width, y, width, height);
}

}  // namespace

void SetTextWindowShell(TextWindowShell shell) {
  std::lock_guard lock(B().mutex);
  B().shell = std::move(shell);
}

EditorLoad LoadTextWindowComponent(const std::filesystem::path& folder) {
  Binding& b = B();
  if (b.load.result == EditorLoadResult::Loaded) return b.load;
  // A handle left here with a result other than Loaded comes from a try that failed the TerVerify
  // test; it is released before the next try replaces it.
  if (b.library != nullptr) {
    dlclose(b.library);  // a library without TerVerify: nothing of it is in use
    b.library = nullptr;
  }
  const std::string path = (folder / kEditorComponentFile).string();
  // dlopen is not bound to set errno. Clearing it first keeps a stale code out of the message, and
  // ENOENT is used when it stays 0.
  errno = 0;
  b.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (b.library == nullptr) {
    const int code = errno != 0 ? errno : ENOENT;
    const char* why = dlerror();
    qCWarning(lcTextWindow) << "cannot load" << path.c_str() << ":" << (why ? why : "");
    char text[96];
    std::snprintf(text, sizeof text, "Unable to Load Editor DLL error - %d", code);
    b.load = {EditorLoadResult::LibraryMissing, text};
    return b.load;
  }
  // The presence of the name is the whole test; TerVerify is not called.
  if (Lookup<TerVerifyFn>("TerVerify") == nullptr) {
    b.load = {EditorLoadResult::NotTheEditor, "Error Loading Editor"};
    return b.load;
  }
  // A missing entry point does not fail the load. Its pointer stays null, and the function that
  // needs it checks for that.
  b.createWindow = Lookup<TerCreateWindowAltFn>("TerCreateWindowAlt");
  b.insertText = Lookup<TerInsertTextFn>("TerInsertText");
  b.setBuffer = Lookup<SetTerBufferFn>("SetTerBuffer");
  b.switchDict = Lookup<TerSwitchDictFn>("TerSwitchDict");
  if (auto f = Lookup<TerSetImgScrnSzCallFn>("TerSetImgScrnSzCall")) f(&TextWindowSizeCallback);
  if (auto f = Lookup<TerSetImgScrnLocCallFn>("TerSetImgScrnLocCall")) {
    f(&TextWindowLocationCallback);
  }
  if (auto f = Lookup<TerSetImgExitCallFn>("TerSetImgExitCall")) {
    f(&TextWindowExitCallback, &TextWindowExitCallback);
  }
  b.load = {EditorLoadResult::Loaded, {}};
  return b.load;
}

std::string CreateTextWindow(int x, int y, int width, int height, void* parent, int languageBit) {
  Binding& b = B();
  if (b.window.load() != nullptr) return {};
  unsigned char status = 0;
  void* window = nullptr;
  if (b.createWindow != nullptr) {
    window = b.createWindow(x, y, width, height, 0, parent, 0, languageBit, &status);
  }
  // Both signs of success are required: a window and the confirming status. Otherwise nothing is
  // stored, and a later call tries again.
  if (window == nullptr || status != kTerConfirmation) return "Sorry! Invalid Component";
  b.window.store(window);
  // The window goes with its parent (the main window); forget it then, so
  // that no hand-over writes into a destroyed window.
  QObject::connect(static_cast<QObject*>(window), &QObject::destroyed, [] { B().window.store(nullptr); });
  return {};
}

bool HasTextWindow() { return B().window.load() != nullptr; }
void* TextWindowHandle() { return B().window.load(); }

std::string ShowRecognisedText(std::string text) {
  // Cleaning comes before the window test, so the caller gets the cleaned text back even when
  // there is nowhere to insert it.
  text = CleanRecognisedText(text);
  Binding& b = B();
  void* window = b.window.load();
  if (window == nullptr || b.insertText == nullptr) return text;
  b.insertText(window, text.c_str(), -1, -1, 1);
  const TextWindowShell shell = Shell();
  // Asked after the insert, so the text is still handed over while the program ends; only the
  // activation is left out. A shell without this function counts as not ending.
  const bool exiting = shell.exiting && shell.exiting();
  if (!exiting && shell.activateMainWindow) shell.activateMainWindow();
  return text;
}

bool ClearTextWindow() {
  Binding& b = B();
  void* window = b.window.load();
  if (window == nullptr || b.setBuffer == nullptr) return false;
  // The block is zero-filled, so the component receives CR, LF and 30 zero bytes, with the full 32
  // as the size.
  char block[32] = {};
  block[0] = '\r';
  block[1] = '\n';
  return b.setBuffer(window, block, sizeof block, 1, "Pagora Text Window", 1) != 0;
}

bool SwitchTextWindowDictionary(int languageBit) {
  Binding& b = B();
  return b.window.load() != nullptr && b.switchDict != nullptr && b.switchDict(languageBit) != 0;
}

std::atomic<int>& TextWindowRequestFlag() {
  static std::atomic<int> flag{0};
  return flag;
}

void TextWindowSizeCallback(int x, int y, int width, int height) {
  // exchange returns the earlier value, so the first call only sets the flag and places nothing;
  // from the second call on, the main window follows.
  if (!B().sizeCalledOnce.exchange(true)) return;
  PlaceLeftOf(x, y, width, height);
}

void TextWindowLocationCallback(int x, int y, int width, int height) {
  Binding& b = B();
  char* text = nullptr;
  // Looked up on each call: an older component may not offer it.
  if (auto get = Lookup<TerGetTxtStrFn>("TerGetTxtStr")) get(&text);
  if (text != nullptr) {
    // The text is copied into the buffer before the component is told to release it. The request
    // flag is then set before the export starts, so the export finds both in place.
    recognisedTextBuffer().Set(NarrowToLatin1(text, kRecognisedTextBufferSize - 1));
    if (auto release = Lookup<TerFreeTxtStrFn>("TerFreeTxtStr")) release();
    TextWindowRequestFlag().store(1);
    const TextWindowShell shell = Shell();
    if (shell.startMp3Export) shell.startMp3Export();
    return;
  }
  // A call that carried text has returned above and does not count as the first one. The first
  // plain call skips the placing but still activates the main window.
  if (b.locationCalledOnce.exchange(true)) PlaceLeftOf(x, y, width, height);
  const TextWindowShell shell = Shell();
  if (shell.activateMainWindow) shell.activateMainWindow();
}

void TextWindowExitCallback() {
  const TextWindowShell shell = Shell();
  if (shell.exitProgram) shell.exitProgram();
}

void ResetTextWindowFirstCalls() {
  B().sizeCalledOnce.store(false);
  B().locationCalledOnce.store(false);
}

}  // namespace pagora
