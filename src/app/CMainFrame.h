// The main window: the multiple-document area for page windows, the status
// bar, the menus and keys, the text window's placement, and the main frame's
// commands.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>

#include "app/base/CommandRouting.h"
#include "app/base/WindowLayout.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;

namespace pagora {

class CImdemoApp;

class CMainFrame : public QMainWindow, public CommandTarget {
  Q_OBJECT
 public:
  explicit CMainFrame(CImdemoApp& app);
  ~CMainFrame() override;

  // Window creation: status bar, drops, text window, working folder. False
  // when the frame cannot be used (the program does not start).
  bool OnCreate();

  // Places the main window and creates, shows or hides the text window.
  // AVAILABLE is the screen without the panel, SCREEN the whole screen.
  void LayoutWindows(const QRect& screen, const QRect& available);
  void LayoutWindows();  // on the window's own screen

  QMdiArea* mdiArea() const { return mdi_; }
  QWidget* textWindow() const { return textWindow_; }
  const WindowLayout& lastLayout() const { return layout_; }

  // The first status-bar pane.
  void setStatusText(const QString& text);
  QString statusText() const;

  // The menu action of a command (tests and the state refresh use it).
  QAction* actionFor(int id) const;
  void refreshCommandStates();

  bool onCommand(int id) override;
  std::optional<CommandState> commandState(int id) const override;

  // Speech hook: announces a prompt (UTF-8) in the interface language. Set
  // by whoever owns speech; without one, prompts go to the status bar only.
  std::function<void(const std::string&)> announce;

  // Creates the text window; set by the text-window room at start-up.
  std::function<QWidget*(QWidget* parent, int language)> createTextWindow;
  // Tells the text window to switch its dictionary to a language bit.
  std::function<void(int language)> setTextWindowLanguage;

  void OpenHelpDocument();

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void buildMenus();
  QAction* addCommand(QMenu* menu, const QString& text, int id, const QKeySequence& key = {});
  void addKeyCommand(int id, const QKeySequence& key);

  void OnLanguage(int id);
  void OnNextLanguage();
  void OnAccessibleMode();
  void OnSearchProgram();

  CImdemoApp& app_;
  QMdiArea* mdi_ = nullptr;
  QLabel* messagePane_ = nullptr;
  QPointer<QWidget> textWindow_;
  WindowLayout layout_;
  std::map<int, QAction*> actions_;
};

}  // namespace pagora
