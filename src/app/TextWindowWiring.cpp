#include "app/TextWindowWiring.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "app/CImdemoApp.h"
#include "app/CMainFrame.h"
#include "app/TextWindowBinding.h"

namespace pagora {

TextWindowWiring::TextWindowWiring(CMainFrame& frame, StartupState& startup) {
  FrameServices& s = frame.services;
  s.createTextWindow = [&frame](QWidget* parent, const WindowRect& r, int language) -> QWidget* {
    std::string error = CreateTextWindow(r.x, r.y, r.width, r.height, parent, language);
    if (!error.empty()) {
      QMessageBox::warning(&frame, "Error", QString::fromStdString(error));
      return nullptr;
    }
    return static_cast<QWidget*>(TextWindowHandle());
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
    QMetaObject::invokeMethod(qApp, [guarded] {
      if (!guarded) return;
      guarded->raise();
      guarded->activateWindow();
    }, Qt::QueuedConnection);
  };
  shell.exitProgram = [&startup] {
    startup.exiting = true;
    QApplication::quit();
  };
  shell.exiting = [&startup] { return startup.exiting.load(); };
  SetTextWindowShell(std::move(shell));
}

bool TextWindowWiring::LoadComponent(const std::filesystem::path& folder) {
  EditorLoad load = LoadTextWindowComponent(folder);
  if (load.result == EditorLoadResult::Loaded) return true;
  QMessageBox::warning(nullptr, "Error", QString::fromStdString(load.message));
  return false;
}

}  // namespace pagora
