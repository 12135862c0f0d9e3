// The main window: the multiple-document area for page windows, the status
// bar, the menus and keys, the text window's placement, and the main frame's
// commands.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/CommandRouting.h"
#include "base/OptionCommands.h"
#include "base/WindowLayout.h"
#include "acquire/DocumentHost.h"

class QAction;
class QMdiArea;
class QMenu;
class QTimer;

namespace pagora {

class CImdemoApp;
class ProgressPane;

// What the frame asks of the rooms around it. Each is set by the room that
// provides it when the program starts; an unset one means that part is not
// available, and the command that needs it does nothing.
struct FrameServices {
  // Speech: a short prompt, and the reading of a longer text (UTF-8).
  std::function<void(const std::string&)> announce;
  std::function<void(const std::string&)> startReading;
  std::function<void()> togglePause, readFromStart, readNextSentence, replayPage;
  std::function<bool()> voiceAvailable;
  std::function<int()> voiceCount;
  // Text window.
  std::function<QWidget*(QWidget* parent, const WindowRect& rect, int language)> createTextWindow;
  std::function<void(int language)> setTextWindowLanguage;
  std::function<void()> clearTextWindow;
  // Pages.
  std::function<void()> openHelpDocument;
  std::function<void()> scanPage;                  // the scanner's "Scan Image"
  std::function<void()> selectScanner;             // "Set Scanner"
  std::function<void()> showCameraPreview;         // "[DocCam]  "
  std::function<void()> captureFromCamera;         // camera preview with auto-capture
  std::function<int()> cameraCount;
  std::function<void(bool show)> showCameraPreviewWindow;  // the pipeline hides it during a camera page
  std::function<void()> saveToPlayer;
  // The text window's MP3 request (its text is in the recognised text buffer).
  std::function<void()> exportTextWindow;
  // The pages read so far as a talking book on the player (accessible mode),
  // and the text window's text (UTF-8, pages split at form feeds) as one.
  std::function<void()> saveTalkingBook;
  std::function<void(const std::string& utf8)> makeBookFromText;
  std::function<void()> showOcrOptions;            // "Configure OCR Options"
  // Asks the system to power off; false when it refused.
  std::function<bool()> requestPowerOff;
  // Ends the process at once (the shut-down key); tests replace it.
  std::function<void(int code)> endProcess;
  // Is a reading sounding now (the mouse wheel waits for it)?
  std::function<bool()> isSpeaking;
  // Reads the next word (mouse-menu item 10).
  std::function<void()> readNextWord;
  // The reading pipeline: recognise a document's page.
  std::function<void(CImdemoDoc&, RecognitionRequest)> recognise;
};

class CMainFrame : public QMainWindow, public CommandTarget, public DocumentHost {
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

  // DocumentHost: what page windows need of the frame.
  QMdiArea* mdiArea() override { return mdi_; }
  QWidget* dialogParent() override { return this; }
  void setStatusText(const QString& text) override;
  void showProgress(int percent) override;
  void messageBox(const QString& text) override;
  void say(Message message) override;
  void requestRecognition(CImdemoDoc& doc, RecognitionRequest kind) override;
  bool handleMouseMenu(MouseMenuEvent event) override;
  void commandStatesChanged() override { refreshCommandStates(); }

  int mouseMenuItem() const { return mouseMenuItem_; }
  void resetMouseMenu() { mouseMenuItem_ = 0; }
  QWidget* textWindow() const { return textWindow_; }
  const WindowLayout& lastLayout() const { return layout_; }

  QString statusText() const;

  // The text window was moved or sized by its user and puts the main window
  // at X, Y, WIDTH x HEIGHT (directly to its left), shown and activated.
  // The echoes of the frame's own placements of the text window are ignored.
  void PlaceMainWindow(int x, int y, int width, int height);
  // True while a layout is still being applied (the window manager may move
  // the windows for a moment after they are shown); they do not follow each
  // other meanwhile.
  bool layoutSettling() const;

  // The menu action of a command (tests and the state refresh use it).
  QAction* actionFor(int id) const;
  void refreshCommandStates();

  bool onCommand(int id) override;
  std::optional<CommandState> commandState(int id) const override;

  FrameServices services;

  // Speaks PROMPT unless it is empty, and keeps the next prompt back for
  // QUIETAFTERMS so that prompts never talk over each other; the window
  // goes on answering meanwhile.
  void Say(const std::string& prompt, int quietAfterMs = 0);
  // Runs WORK once every prompt said so far has had its quiet time.
  void AfterPrompts(std::function<void()> work);

  void OpenHelpDocument();

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildMenus();
  QAction* addCommand(QMenu* menu, const QString& text, int id, const QKeySequence& key = {});
  void addKeyCommand(int id, const QKeySequence& key);

  void OnLanguage(int id);
  void OnNextLanguage();
  void OnAccessibleMode();
  void OnSearchProgram();
  void OnOptionCommand(int id);
  void OnScanRecogniseRead();
  void OnHelpKey();
  void OnShutDownKey();
  void OnSpeechCommand(int id);
  void OnSaveToPlayer();
  void OnClearTextWindow();
  void OnOcrOptions();
  void RunQueue();

  CImdemoApp& app_;
  QMdiArea* mdi_ = nullptr;
  ProgressPane* messagePane_ = nullptr;
  int mouseMenuItem_ = 0;
  bool placingWindows_ = false;
  void PlaceTextWindow(const QRect& frame);
  void FollowWithTextWindow();
  void SettleLayout();
  QTimer* settleTimer_ = nullptr;
  QElapsedTimer settleClock_;
  int settledTicks_ = 0;
  QPointer<QWidget> textWindow_;
  WindowLayout layout_;
  std::map<int, QAction*> actions_;
  OptionCommands options_;
  // Prompts and work waiting for the quiet time of earlier prompts.
  std::deque<std::function<void()>> queue_;
  QElapsedTimer clock_;
  qint64 quietUntilMs_ = 0;
  bool queueTimerArmed_ = false;
};

}  // namespace pagora
