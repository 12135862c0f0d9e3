/*
 * Fills in the frame's text window services and the shell that the binding calls back, and adds
 * the component's optional reading view and talking-book request. The constructor only installs
 * functions; LoadComponent opens the library and then looks up the reading-view entry points,
 * which stay null if the component lacks them. During a reading, ShowReadingStart and
 * ShowReadingWord pass the place on to the window if both window and entry point exist. Most
 * callbacks hold the frame through a QPointer and do nothing once it is gone. The startup state is
 * held by reference and must outlive the callbacks.
 */
#include "app/TextWindowWiring.h"

#include <dlfcn.h>

#include <atomic>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "app/CImdemoApp.h"
#include "app/CMainFrame.h"
#include "app/TextWindowBinding.h"
#include "base/Settings.h"
#include "textwindow/EditorComponent.h"

namespace pagora {

namespace {
// The reading-view entry points of the component (a component without them
// has no reading view). Set once at load, read by speaking threads.
std::atomic<TerSetReadingViewFn> setReadingView{nullptr};
std::atomic<TerReadingStartFn> readingStart{nullptr};
std::atomic<TerReadingWordFn> readingWord{nullptr};

// The user changed the reading view: remembered at once, as every option.
void RememberReadingView(int on, int points, int colours) {
  // The record in memory is updated before the stored settings, so code that reads Settings() sees
  // the new view without waiting for the writes.
  SettingsRecord& r = Settings();
  r.ReadView = on;
  r.ReadViewPoints = points;
  r.ReadViewColours = colours;
  WriteSetting("ReadView", on);
  WriteSetting("ReadViewPoints", points);
  WriteSetting("ReadViewColours", colours);
}

// The text window's talking-book request goes to the frame's service.
std::function<void(const std::string&)>& BookRequestHandler() {
  // Empty until a TextWindowWiring is constructed. The component takes a plain function pointer,
  // which cannot carry a captured frame, so OnBookRequest reaches the frame through this static.
  static std::function<void(const std::string&)> handler;
  return handler;
}

void OnBookRequest(const char* text) {
  if (text != nullptr && BookRequestHandler()) BookRequestHandler()(text);
}

void LookUpReadingView(const std::filesystem::path& folder) {
  // The binding has loaded the library; this takes another reference to it.
  const std::filesystem::path file = folder / kEditorComponentFile;
  // RTLD_NOLOAD gives a handle only if the library is already resident, so this cannot load a
  // second component. The path must be the one the binding opened. The reference is kept, so the
  // pointers found below stay valid.
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
  if (library == nullptr) return;
  setReadingView = reinterpret_cast<TerSetReadingViewFn>(dlsym(library, "TerSetReadingView"));
  readingStart = reinterpret_cast<TerReadingStartFn>(dlsym(library, "TerReadingStart"));
  readingWord = reinterpret_cast<TerReadingWordFn>(dlsym(library, "TerReadingWord"));
  if (auto f = reinterpret_cast<TerSetReadingViewCallFn>(dlsym(library, "TerSetReadingViewCall")))
    f(&RememberReadingView);
  if (auto f = reinterpret_cast<TerSetBookCallFn>(dlsym(library, "TerSetBookCall"))) f(&OnBookRequest);
}
}  // namespace

void ShowReadingStart(const std::string& page) {
  void* window = TextWindowHandle();
  TerReadingStartFn start = readingStart.load();
  // The component is given null, not an empty string, for a reading that is not of the page.
  if (window != nullptr && start != nullptr) start(window, page.empty() ? nullptr : page.c_str());
}

void ShowReadingWord(size_t offset, size_t length) {
  void* window = TextWindowHandle();
  TerReadingWordFn word = readingWord.load();
  if (window != nullptr && word != nullptr)
    word(window, static_cast<long>(offset), static_cast<long>(length));
}

TextWindowWiring::TextWindowWiring(CMainFrame& frame, StartupState& startup) {
  FrameServices& s = frame.services;
  s.createTextWindow = [&frame](QWidget* parent, const WindowRect& r, int language) -> QWidget* {
    std::string error = CreateTextWindow(r.x, r.y, r.width, r.height, parent, language);
    if (!error.empty()) {
      QMessageBox::warning(&frame, "Error", QString::fromStdString(error));
      return nullptr;
    }
    // The saved view is applied after creation because the entry point needs the window. As
    // CreateTextWindow also succeeds when the window already exists, a repeated call applies the
    // settings again.
    void* window = TextWindowHandle();
    const SettingsRecord& settings = Settings();
    if (TerSetReadingViewFn set = setReadingView.load(); set != nullptr && window != nullptr)
      set(window, settings.ReadView.load(), settings.ReadViewPoints.load(),
          settings.ReadViewColours.load());
    return static_cast<QWidget*>(window);
  };
  s.setTextWindowLanguage = [](int language) { SwitchTextWindowDictionary(language); };
  s.clearTextWindow = [] { ClearTextWindow(); };

  TextWindowShell shell;
  QPointer<CMainFrame> guarded(&frame);
  shell.placeMainWindow = [guarded](int x, int y, int width, int height) {
    if (guarded) guarded->PlaceMainWindow(x, y, width, height);
  };
  // May come from a recognition thread: the window is touched on its own.
  shell.activateMainWindow = [guarded] {
    // The frame is tested inside the queued call, on the GUI thread, since it may be destroyed
    // between posting and running. The context is qApp, so posting does not touch the frame at
    // all.
    QMetaObject::invokeMethod(qApp, [guarded] {
      if (!guarded) return;
      guarded->raise();
      guarded->activateWindow();
    }, Qt::QueuedConnection);
  };
  BookRequestHandler() = [guarded](const std::string& utf8) {
    // The service is looked up at each request, so it may be installed after this constructor has
    // run.
    if (guarded && guarded->services.makeBookFromText) guarded->services.makeBookFromText(utf8);
  };
  shell.startMp3Export = [guarded] {
    if (guarded && guarded->services.exportTextWindow) guarded->services.exportTextWindow();
  };
  shell.exitProgram = [&startup] {
    // Set before quitting, so that a text handed over from now on sees the program as ending and
    // leaves the main window alone.
    startup.exiting = true;
    QApplication::quit();
  };
  shell.exiting = [&startup] { return startup.exiting.load(); };
  SetTextWindowShell(std::move(shell));
}

bool TextWindowWiring::LoadComponent(const std::filesystem::path& folder) {
  EditorLoad load = LoadTextWindowComponent(folder);
  if (load.result == EditorLoadResult::Loaded) {
    // Must follow a successful load: it opens the library only if it is already resident.
    LookUpReadingView(folder);
    return true;
  }
  QMessageBox::warning(nullptr, "Error", QString::fromStdString(load.message));
  return false;
}

}  // namespace pagora
