#include "app/CMainFrame.h"

#include <QAction>
#include <QClipboard>
#include <QApplication>
#include <QMessageBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMargins>
#include <QMoveEvent>
#include <QProcess>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <cstdlib>

#include "acquire/CImdemoDoc.h"
#include "acquire/ImageFiles.h"
#include "acquire/ProgressPane.h"
#include "app/AccessibleNames.h"
#include "app/CImdemoApp.h"
#include "app/LockIndicators.h"
#include "base/Progress.h"
#include "base/Catalogue.h"
#include "base/CommandIds.h"
#include "base/Language.h"
#include "base/Settings.h"

namespace pagora {

CMainFrame::CMainFrame(CImdemoApp& app) : app_(app) {
  // Say and RunQueue measure quiet periods on this clock, so it has to run before the first prompt
  // is queued.
  clock_.start();
  setObjectName("CMainFrame");
  // The frame keeps its resource title; document names do not join it.
  setWindowTitle("Pagora Demo Image Window");
}

CMainFrame::~CMainFrame() {
  // The page windows close while the frame is torn down; their activation
  // signals must not ask the half-destroyed frame for command states.
  if (mdi_) QObject::disconnect(mdi_, nullptr, this, nullptr);
  if (textWindow_) delete textWindow_.data();
}

bool CMainFrame::OnCreate() {
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("pageWindows");
  mdi_->setAccessibleName("Page windows");
  setCentralWidget(mdi_);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { refreshCommandStates(); });

  // Status bar: the message pane and the three lock indicators.
  QStatusBar* bar = statusBar();
  bar->setObjectName("statusBar");
  messagePane_ = new ProgressPane(bar);
  messagePane_->setText("Ready");
  messagePane_->setObjectName("messagePane");
  messagePane_->setAccessibleName("Status");
  bar->addWidget(messagePane_, 1);
  // Lock indicators: shown dim while a lock is off, polled as the frame
  // idles (key events do not reach us while other programs have the focus).
  QLabel* indicators[3];
  const char* names[3] = {"CAP", "NUM", "SCRL"};
  const char* spoken[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
  for (int i = 0; i < 3; ++i) {
    indicators[i] = new QLabel(names[i], bar);
    indicators[i]->setObjectName(QString("indicator") + names[i]);
    indicators[i]->setAccessibleName(spoken[i]);
    indicators[i]->setEnabled(false);
    bar->addPermanentWidget(indicators[i]);
  }
  if (QueryLockState()) {
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [a = indicators[0], b = indicators[1], c = indicators[2]] {
      if (auto state = QueryLockState()) {
        a->setEnabled(state->caps);
        b->setEnabled(state->num);
        c->setEnabled(state->scroll);
      }
    });
    poll->start(250);
  }

  setAcceptDrops(true);
  buildMenus();
  // Another program's copy must enable Paste at once: its key acts only
  // while the action is enabled, so the state follows the clipboard itself.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          [this] { refreshCommandStates(); });
  return true;
}

QAction* CMainFrame::addCommand(QMenu* menu, const QString& text, int id, const QKeySequence& key) {
  QAction* action = menu->addAction(text);
  action->setData(id);
  if (!key.isEmpty()) {
    action->setShortcut(key);
    // The menus' keys act on the page windows, so only in this window: the
    // text window has its own Copy, Paste and zoom on the same keys.
    action->setShortcutContext(Qt::WindowShortcut);
  }
  connect(action, &QAction::triggered, this, [this, id] { app_.dispatch(id); });
  actions_[id] = action;
  return action;
}

void CMainFrame::addKeyCommand(int id, const QKeySequence& key) {
  // Keys without a menu entry: always enabled, the handlers decide.
  auto* action = new QAction(this);
  action->setData(id);
  action->setShortcut(key);
  action->setShortcutContext(Qt::ApplicationShortcut);
  connect(action, &QAction::triggered, this, [this, id] { app_.dispatch(id); });
  addAction(action);
  // A menu entry with the same ID keeps its place in the map, because refreshCommandStates has to
  // reach that one to enable or check it.
  if (!actions_.count(id)) actions_[id] = action;
}

void CMainFrame::buildMenus() {
  using namespace cmd;
  QMenuBar* bar = menuBar();
  InstallAccessibleNames();  // readers hear the menus' words, not their padding

  QMenu* file = bar->addMenu("&File");
  addCommand(file, "&Open...", kOpen, QKeySequence::Open);
  addCommand(file, "&Save...", kSave);
  addCommand(file, "Save A&ll...", kSaveAll);
  file->addSeparator();
  addCommand(file, "&Print...", kPrint, QKeySequence::Print);
  addCommand(file, "Print Pre&view", kPrintPreview);
  addCommand(file, "P&rint Setup...", kPrintSetup);
  file->addSeparator();
  addCommand(file, "E&xit", kExit);

  QMenu* edit = bar->addMenu("&Edit");
  addCommand(edit, "&Copy\tCtrl+C", kCopy)->setShortcut(QKeySequence::Copy);
  addCommand(edit, "Cut image to clipboard", kCut);
  addCommand(edit, "Paste\tCtrl+V", kPaste)->setShortcuts({QKeySequence::Paste, QKeySequence("Shift+Ins")});

  QMenu* page = bar->addMenu("&Page");
  addCommand(page, "First ", kFirstPage);
  addCommand(page, "Previous ", kPreviousPage);
  addCommand(page, "Next ", kNextPage);
  addCommand(page, "Last ", kLastPage);
  addCommand(page, "Next JPEG ", kNextJpeg);

  QMenu* image = bar->addMenu("&Image  ");
  QMenu* rotate = image->addMenu("&Rotate");
  addCommand(rotate, "Rotate Left", kRotateLeft);
  addCommand(rotate, "Flip", kFlip);
  addCommand(rotate, "Rotate Right", kRotateRight);
  addCommand(image, "Colors", kColors);
  addCommand(image, "Brightness", kBrightness);
  addCommand(image, "Contrast", kContrast);
  addCommand(image, "Invert", kInvert);
  addCommand(image, "Scale", kScale);
  image->addSeparator();
  addCommand(image, "Binarize", kBinarize);
  addCommand(image, "Image Equalize", kImageEqualize);
  addCommand(image, "Contrast Stretch ", kContrastStretch);
  addCommand(image, "DeSkew", kDeskew);
  addCommand(image, "Noise Reduction ", kNoiseReduction);
  addCommand(image, "Sharpen", kSharpen);
  addCommand(image, "Neural Warp", kNeuralWarp);
  addCommand(image, "Straighten Text", kStraightenText);
  addCommand(image, "Thicken Text", kThickenText);
  addCommand(image, "Magnify 2X", kMagnify2x, QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));

  QMenu* ocr = bar->addMenu("&OCR");
  addCommand(ocr, "[OCR]  ", kOcr, QKeySequence("Ctrl+N"));

  QMenu* scan = bar->addMenu("S&can");
  addCommand(scan, "[DocCam]  ", kDocCam);
  addCommand(scan, "Set Scanner", kSetScanner);
  addCommand(scan, "Scan Image", kScanImage);

  QMenu* settings = bar->addMenu("&Settings  ");
  addCommand(settings, "OCR", kOcrOptions);
  QMenu* language = settings->addMenu("&Language");
  for (int id = kFirstLanguage; id <= kLastLanguage; ++id)
    addCommand(language, QString::fromUtf8(FindLanguageByCommand(id)->englishName.data(),
                                           int(FindLanguageByCommand(id)->englishName.size())),
               id)
        ->setCheckable(true);
  QAction* mode = addCommand(settings, "Accessible Mode", kAccessibleMode, QKeySequence("Ctrl+Q"));
  mode->setCheckable(true);
  mode->setShortcutContext(Qt::ApplicationShortcut);  // from the text window too
  addCommand(settings, "Auto-OCR On/Off", kAutoOcr)->setCheckable(true);

  QMenu* help = bar->addMenu("&Help");
  addCommand(help, "[About] ", kAbout);

  // The accessible mode's keys.
  addKeyCommand(kScanRecogniseRead, Qt::Key_F1);
  addKeyCommand(kTogglePause, Qt::Key_F2);
  addKeyCommand(kCameraOrScanner, Qt::Key_F3);
  addKeyCommand(kSaveTalkingBook, Qt::Key_F5);
  addKeyCommand(kOperatingMode, Qt::Key_F6);
  addKeyCommand(kSelectCamera, Qt::Key_F7);
  addKeyCommand(kCaptureDelay, Qt::Key_F8);
  addKeyCommand(kNextLanguage, Qt::Key_F9);
  addKeyCommand(kHelp, Qt::Key_F11);
  addKeyCommand(kShutDown, Qt::Key_F12);

  for (QMenu* menu : bar->findChildren<QMenu*>())
    connect(menu, &QMenu::aboutToShow, this, [this] { refreshCommandStates(); });
}

QAction* CMainFrame::actionFor(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

// Asks the application for each menu entry's state, which the routing chain answers. Disabling an
// action also silences its shortcut, which is why the key-only actions are passed over.
void CMainFrame::refreshCommandStates() {
  for (auto& [id, action] : actions_) {
    if (action->parent() == this) continue;  // key-only commands stay live
    CommandState s = app_.state(id);
    action->setEnabled(s.enabled);
    // A click has already flipped the mark by itself; this puts it back in step with the setting.
    // setChecked does not emit triggered, so no command is dispatched from here.
    if (action->isCheckable()) action->setChecked(s.checked);
  }
}

void CMainFrame::setStatusText(const QString& text) {
  if (messagePane_) messagePane_->setText(text);
}

void CMainFrame::showProgress(int percent) {
  if (!messagePane_) return;
  messagePane_->showProgress(
      ProgressText(CurrentProcessingStage().load(), 0, 0, false), percent);
}

void CMainFrame::messageBox(const QString& text) {
  QMessageBox::information(this, "Pagora", text);
}

void CMainFrame::say(Message message) {
  const SettingsRecord& r = Settings();
  if (ModeOf(r) == Mode::Graphical) return;
  if (services.announce) services.announce(LocalText(message, r.Language.load()));
}

void CMainFrame::requestRecognition(CImdemoDoc& doc, RecognitionRequest kind) {
  if (services.recognise) services.recognise(doc, kind);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  // dragEnterEvent accepts any kind of URL, so a drop of web addresses alone gets this far with an
  // empty list and opens nothing.
  if (!paths.isEmpty()) OpenDroppedFiles(*this, paths);
  event->acceptProposedAction();
}

bool CMainFrame::handleMouseMenu(MouseMenuEvent event) {
  const SettingsRecord& r = Settings();
  if (ModeOf(r) != Mode::Accessible || r.MOUSE.load() != 1) return false;
  const int items = kMouseMenuItemCount;
  switch (event) {
    case MouseMenuEvent::WheelDown:  // toward the user: the next item
    case MouseMenuEvent::WheelUp: {
      if (services.isSpeaking && services.isSpeaking()) return true;
      mouseMenuItem_ = event == MouseMenuEvent::WheelDown ? (mouseMenuItem_ + 1) % items
                                                          : (mouseMenuItem_ + items - 1) % items;
      if (services.startReading)
        services.startReading(LocalText(*MouseMenuDescription(mouseMenuItem_), r.Language.load()));
      return true;
    }
    case MouseMenuEvent::LeftButton: {
      static constexpr int kItemCommands[] = {
          cmd::kScanRecogniseRead, cmd::kSaveToPlayer,    cmd::kOperatingMode, cmd::kCaptureDelay,
          cmd::kNextLanguage,      cmd::kDebugMode,       cmd::kSuperResolution, cmd::kCameraOrScanner,
          cmd::kMp3OrText,         cmd::kReadFromStart,   0 /* next word */,   cmd::kHelp,
          cmd::kShutDown};
      int id = kItemCommands[mouseMenuItem_];
      if (id == 0) {
        if (services.readNextWord) services.readNextWord();
      } else {
        app_.dispatch(id);
      }
      return true;
    }
    case MouseMenuEvent::RightButton:
      if (services.togglePause) services.togglePause();
      return true;
  }
  return false;
}

QString CMainFrame::statusText() const { return messagePane_ ? messagePane_->text() : QString(); }

void CMainFrame::LayoutWindows() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  LayoutWindows(screen->geometry(), screen->availableGeometry());
}

namespace {

WindowRect ToWindowRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
QRect ToQRect(const WindowRect& r) { return QRect(r.x, r.y, r.width, r.height); }

// The window manager's frame around WINDOW's client area (zero before the
// window manager has framed it, and always without one).
QMargins FrameMargins(const QWidget* window) {
  const QRect g = window->geometry(), f = window->frameGeometry();
  return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                  f.bottom() - g.bottom());
}

// Puts WINDOW's outer frame at FRAME. Qt places and sizes the client area,
// so the frame the window manager draws round it is taken off first.
void PlaceFrame(QWidget* window, const QRect& frame) {
  const QRect client = frame.marginsRemoved(FrameMargins(window));
  if (window->geometry() != client) window->setGeometry(client);
}

// How long after a layout the frame keeps correcting the windows: a window
// manager frames, places and configures a window some time after it is
// mapped, and each of its steps may move the window from where it was put.
constexpr int kSettleMs = 3000;
constexpr int kSettleTickMs = 50;
constexpr int kSettledTicks = 6;

}  // namespace

void CMainFrame::LayoutWindows(const QRect& screen, const QRect& available) {
  // The reading view (large print following the voice) needs the text
  // window beside the page in accessible mode too.
  bool textShown = ModeOf(Settings()) == Mode::Graphical || Settings().ReadView.load() == 1;
  layout_ = ComputeWindowLayout(ToWindowRect(screen), ToWindowRect(available), textShown);

  {
    QScopedValueRollback<bool> guard(placingWindows_, true);
    // Never maximised: the layout is the window's normal geometry, so there
    // is no restore that a window manager could apply late, over it.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
      setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    PlaceFrame(this, ToQRect(layout_.main));
    if (!isVisible()) show();
    update();

    if (!textWindow_ && services.createTextWindow) {
      textWindow_ = services.createTextWindow(this, layout_.text, Settings().Language.load());
    }
    if (textWindow_) {
      PlaceFrame(textWindow_, ToQRect(layout_.text));
      textWindow_->setVisible(layout_.textVisible);
    }
  }
  // The frame alone places both windows until the window manager is done.
  settleClock_.start();
  settledTicks_ = 0;
  if (!settleTimer_) {
    settleTimer_ = new QTimer(this);
    settleTimer_->setInterval(kSettleTickMs);
    connect(settleTimer_, &QTimer::timeout, this, &CMainFrame::SettleLayout);
  }
  settleTimer_->start();
  activateWindow();
  raise();
}

bool CMainFrame::layoutSettling() const { return settleTimer_ && settleTimer_->isActive(); }

void CMainFrame::SettleLayout() {
  QScopedValueRollback<bool> guard(placingWindows_, true);
  auto settled = [](QWidget* w, const WindowRect& target) {
    return w->frameGeometry() == ToQRect(target) && w->windowHandle() &&
           w->windowHandle()->isExposed();
  };
  bool atRest = settled(this, layout_.main) &&
                (!textWindow_ || !layout_.textVisible || settled(textWindow_, layout_.text));
  settledTicks_ = atRest ? settledTicks_ + 1 : 0;
  if (!atRest) {
    PlaceFrame(this, ToQRect(layout_.main));
    if (textWindow_ && layout_.textVisible) PlaceFrame(textWindow_, ToQRect(layout_.text));
  }
  // Shown where they belong for a while: the window manager is done.
  if (settledTicks_ >= kSettledTicks || settleClock_.elapsed() >= kSettleMs) settleTimer_->stop();
}

// One owner of both positions: the frame. Outside a layout the two windows
// follow each other in outer-frame coordinates, the text window's left edge
// on the main window's right edge, so a placement and its echo agree and
// the pair comes to rest at once.
void CMainFrame::PlaceTextWindow(const QRect& frame) {
  QScopedValueRollback<bool> guard(placingWindows_, true);
  if (textWindow_->frameGeometry() != frame) PlaceFrame(textWindow_, frame);
}

void CMainFrame::PlaceMainWindow(int x, int y, int width, int height) {
  if (placingWindows_ || layoutSettling()) return;
  QRect target(x, y, width, height);
  if (textWindow_) {
    const QRect t = textWindow_->frameGeometry();
    target = QRect(t.x() - t.width(), t.y(), t.width(), t.height());
  }
  if (frameGeometry() == target) return;  // the echo of our own placement
  QScopedValueRollback<bool> guard(placingWindows_, true);
  PlaceFrame(this, target);
  show();
  activateWindow();
  raise();
}

void CMainFrame::FollowWithTextWindow() {
  if (!textWindow_ || placingWindows_ || layoutSettling() || !textWindow_->isVisible()) return;
  const QRect m = frameGeometry();
  PlaceTextWindow(QRect(m.x() + m.width(), m.y(), m.width(), m.height()));
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  FollowWithTextWindow();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FollowWithTextWindow();
}

bool CMainFrame::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && ModeOf(Settings()) == Mode::Accessible &&
      !app_.startup().activationAnnounced) {
    app_.startup().activationAnnounced = true;
    Say(LocalText(Message::Ready, Settings().Language.load()));
  }
  return QMainWindow::event(event);
}

bool CMainFrame::onCommand(int id) {
  using namespace cmd;
  if (id >= kFirstLanguage && id <= kLastLanguage) {
    OnLanguage(id);
    return true;
  }
  if (OptionCommands::Handles(id)) {
    OnOptionCommand(id);
    return true;
  }
  switch (id) {
    case kNextLanguage: OnNextLanguage(); return true;
    case kAccessibleMode: OnAccessibleMode(); return true;
    case kSearchProgram: OnSearchProgram(); return true;
    case kScanRecogniseRead: OnScanRecogniseRead(); return true;
    case kHelp: OnHelpKey(); return true;
    case kShutDown: OnShutDownKey(); return true;
    case kTogglePause:
    case kReadFromStart:
    case kReadNextSentence:
    case kReplayPage: OnSpeechCommand(id); return true;
    case kSaveToPlayer: OnSaveToPlayer(); return true;
    case kSaveTalkingBook:
      // Accessible mode's key; the text window has its own menu item.
      if (ModeOf(Settings()) == Mode::Accessible && services.saveTalkingBook) services.saveTalkingBook();
      return true;
    case kClearTextWindow: OnClearTextWindow(); return true;
    case kOcrOptions: OnOcrOptions(); return true;
    default: return false;
  }
}

std::optional<CommandState> CMainFrame::commandState(int id) const {
  using namespace cmd;
  const SettingsRecord& r = Settings();
  if (id >= kFirstLanguage && id <= kLastLanguage)
    return CommandState{true, FindLanguageByCommand(id)->bit == r.Language.load()};
  switch (id) {
    case kAccessibleMode: return CommandState{true, ModeOf(r) == Mode::Accessible};
    case kAutoOcr: return CommandState{true, r.AutoOCR.load() == 1};
    case kOcrOptions: return CommandState{bool(services.showOcrOptions), false};
    case kNextLanguage: case kSearchProgram: case kScanRecogniseRead: case kHelp:
    case kShutDown: case kTogglePause: case kReadFromStart: case kReadNextSentence:
    case kReplayPage: case kSaveToPlayer: case kSaveTalkingBook: case kClearTextWindow:
      return CommandState{true, false};
    default:
      if (OptionCommands::Handles(id)) return CommandState{true, false};
      return std::nullopt;
  }
}

// Queues a prompt followed by QUIETAFTERMS of silence. The silence counts from the return of
// announce: if that is at 10000 ms with a quiet time of 2000, nothing else in the queue runs
// before 12000. An empty prompt is dropped and leaves the current quiet time alone.
void CMainFrame::Say(const std::string& prompt, int quietAfterMs) {
  if (prompt.empty()) return;
  // The text is captured by value, because the entry may run long after the caller's string is
  // gone.
  queue_.push_back([this, prompt, quietAfterMs] {
    if (services.announce) services.announce(prompt);
    quietUntilMs_ = clock_.elapsed() + quietAfterMs;
  });
  RunQueue();
}

// WORK runs after everything queued before it and after the quiet time those prompts asked for.
// With nothing pending it runs at once, before this call returns.
void CMainFrame::AfterPrompts(std::function<void()> work) {
  queue_.push_back(std::move(work));
  RunQueue();
}

void CMainFrame::RunQueue() {
  while (!queue_.empty()) {
    // Worked out afresh for each entry, as the one just run may have been a prompt that moved
    // quietUntilMs_ forward.
    qint64 wait = quietUntilMs_ - clock_.elapsed();
    if (wait > 0) {
      // One timer serves the whole queue. Calls made while it is armed only leave their entry in
      // line, so entries keep their order.
      if (!queueTimerArmed_) {
        queueTimerArmed_ = true;
        QTimer::singleShot(int(wait), this, [this] {
          queueTimerArmed_ = false;
          RunQueue();
        });
      }
      return;
    }
    // Taken out of the queue before it runs, because an entry may itself call Say or AfterPrompts
    // and so enter RunQueue again; left at the front, it would be run twice.
    auto next = std::move(queue_.front());
    queue_.pop_front();
    next();
  }
}

// ID must lie in the language range, since the lookup result is used untested. The setting is
// changed before refreshCommandStates, which moves the check mark by comparing each language's bit
// with it.
void CMainFrame::OnLanguage(int id) {
  int bit = FindLanguageByCommand(id)->bit;
  Settings().Language = bit;
  WriteSetting("Language", bit);
  if (services.setTextWindowLanguage) services.setTextWindowLanguage(bit);
  refreshCommandStates();
}

void CMainFrame::OnNextLanguage() {
  if (ModeOf(Settings()) != Mode::Accessible) return;  // accessible mode only
  int bit = NextLanguage(Settings().Language.load());
  Settings().Language = bit;
  Say(std::string(FindLanguage(bit)->englishName), 2000);
  // Stored once the name has been spoken.
  AfterPrompts([bit] { WriteSetting("Language", bit); });
}

void CMainFrame::OnAccessibleMode() {
  int next = TextWindowValue(ModeOf(Settings()) == Mode::Graphical ? Mode::Accessible : Mode::Graphical);
  Settings().TextWindow = next;
  if (next == 0) OpenHelpDocument();
  WriteSetting("TextWindow", next);
  ApplyCaptureDelayRule(Settings(), SettingsFilePath());
  LayoutWindows();
  Say(LocalText(next == 0 ? Message::AccessibleMode : Message::GraphicalMode,
                Settings().Language.load()));
  refreshCommandStates();
}

void CMainFrame::OnOptionCommand(int id) {
  OptionEnvironment env;
  env.cameraCount = services.cameraCount ? services.cameraCount() : 0;
  env.voiceAvailable = services.voiceAvailable ? services.voiceAvailable() : false;
  env.voiceCount = services.voiceCount ? services.voiceCount() : 1;
  std::optional<OptionEffects> fx = options_.Apply(id, Settings(), env);
  if (!fx) return;
  for (const std::string& key : fx->keysToWrite)
    WriteSetting(key, RecordValue(Settings(), *FindSettingKey(key)));
  if (fx->voiceMissing) {
    if (ModeOf(Settings()) == Mode::Graphical) {
      QMessageBox::warning(this, "Pagora", "Error No MS Speech Voice!");
    } else {
      QApplication::beep();
      QTimer::singleShot(500, [] { QApplication::beep(); });
    }
  }
  Say(fx->announcement, fx->quietAfterMs);
  refreshCommandStates();
}

void CMainFrame::OnScanRecogniseRead() {
  if (ModeOf(Settings()) != Mode::Accessible) return;  // accessible mode only
  int source = Settings().TWUVC.load();
  Say(LocalText(ReadFromSourcePrompt(source), Settings().Language.load()), 3000);
  AfterPrompts([this, source] {
    if (source == 1) {
      if (services.scanPage) services.scanPage();
    } else if (services.captureFromCamera) {
      services.captureFromCamera();
      activateWindow();
    }
  });
}

void CMainFrame::OnHelpKey() {
  if (ModeOf(Settings()) != Mode::Accessible) return;
  OpenHelpDocument();
  if (services.startReading)
    services.startReading(LocalText(Message::KeyboardCommandsHelp, Settings().Language.load()));
}

void CMainFrame::OnShutDownKey() {
  if (ModeOf(Settings()) != Mode::Accessible) return;
  // The order stays: ask the system to power off, then end at once.
  if (Settings().Shutdown.load() == 1 && services.requestPowerOff) services.requestPowerOff();
  if (services.endProcess)
    services.endProcess(0);
  else
    std::_Exit(0);
}

void CMainFrame::OnSpeechCommand(int id) {
  using namespace cmd;
  std::function<void()>* action = id == kTogglePause        ? &services.togglePause
                                  : id == kReadFromStart     ? &services.readFromStart
                                  : id == kReadNextSentence  ? &services.readNextSentence
                                                             : &services.replayPage;
  // F2 acts only in accessible mode; the reading commands in both.
  if (id == kTogglePause && ModeOf(Settings()) != Mode::Accessible) return;
  if (*action) (*action)();
}

void CMainFrame::OnSaveToPlayer() {
  if (services.saveToPlayer) services.saveToPlayer();
}

void CMainFrame::OnOcrOptions() {
  if (services.showOcrOptions) services.showOcrOptions();
}

void CMainFrame::OnClearTextWindow() {
  if (services.clearTextWindow) services.clearTextWindow();
}

void CMainFrame::OnSearchProgram() {
  // Started from beside the program when it is installed there; no shell.
  QString program = QDir(QCoreApplication::applicationDirPath()).filePath("pagorasearch");
  QFileInfo info(program);
  // Both tests are needed, since a directory can carry the executable permission too. If the
  // program is absent nothing happens, though the command still counts as handled.
  if (info.isFile() && info.isExecutable()) QProcess::startDetached(program, {});
}

void CMainFrame::OpenHelpDocument() {
  if (services.openHelpDocument) services.openHelpDocument();
}

}  // namespace pagora
