#include "app/CMainFrame.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include "app/CImdemoApp.h"
#include "app/base/CommandIds.h"
#include "app/base/Language.h"
#include "app/base/Settings.h"

namespace pagora {

CMainFrame::CMainFrame(CImdemoApp& app) : app_(app) {
  setObjectName("CMainFrame");
  // The frame keeps its resource title; document names do not join it.
  setWindowTitle("Pagora Demo Image Window");
}

CMainFrame::~CMainFrame() {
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
  messagePane_ = new QLabel("Ready", bar);
  messagePane_->setObjectName("messagePane");
  messagePane_->setAccessibleName("Status");
  bar->addWidget(messagePane_, 1);
  for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
    auto* label = new QLabel(indicator, bar);
    label->setObjectName(QString("indicator") + indicator);
    label->setEnabled(false);
    bar->addPermanentWidget(label);
  }

  setAcceptDrops(true);
  buildMenus();
  return true;
}

QAction* CMainFrame::addCommand(QMenu* menu, const QString& text, int id, const QKeySequence& key) {
  QAction* action = menu->addAction(text);
  action->setData(id);
  if (!key.isEmpty()) {
    action->setShortcut(key);
    action->setShortcutContext(Qt::ApplicationShortcut);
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
  if (!actions_.count(id)) actions_[id] = action;
}

void CMainFrame::buildMenus() {
  using namespace cmd;
  QMenuBar* bar = menuBar();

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

  QMenu* image = bar->addMenu("Image  ");
  QMenu* rotate = image->addMenu("Rotate");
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

  QMenu* settings = bar->addMenu("Settings  ");
  addCommand(settings, "OCR", kOcrOptions);
  QMenu* language = settings->addMenu("Language");
  for (int id = kFirstLanguage; id <= kLastLanguage; ++id)
    addCommand(language, QString::fromUtf8(FindLanguageByCommand(id)->englishName.data(),
                                           int(FindLanguageByCommand(id)->englishName.size())),
               id)
        ->setCheckable(true);
  addCommand(settings, "Accessible Mode", kAccessibleMode, QKeySequence("Ctrl+Q"))->setCheckable(true);
  addCommand(settings, "Auto-OCR On/Off", kAutoOcr)->setCheckable(true);

  QMenu* help = bar->addMenu("&Help");
  addCommand(help, "[About] ", kAbout);

  // The accessible mode's keys.
  addKeyCommand(kScanRecogniseRead, Qt::Key_F1);
  addKeyCommand(kTogglePause, Qt::Key_F2);
  addKeyCommand(kCameraOrScanner, Qt::Key_F3);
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

void CMainFrame::refreshCommandStates() {
  for (auto& [id, action] : actions_) {
    if (action->parent() == this) continue;  // key-only commands stay live
    CommandState s = app_.state(id);
    action->setEnabled(s.enabled);
    if (action->isCheckable()) action->setChecked(s.checked);
  }
}

void CMainFrame::setStatusText(const QString& text) {
  if (messagePane_) messagePane_->setText(text);
}

QString CMainFrame::statusText() const { return messagePane_ ? messagePane_->text() : QString(); }

void CMainFrame::LayoutWindows() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  LayoutWindows(screen->geometry(), screen->availableGeometry());
}

void CMainFrame::LayoutWindows(const QRect& screen, const QRect& available) {
  bool graphical = Settings().TextWindow.load() == 1;
  int panel = screen.height() - available.height();
  layout_ = ComputeWindowLayout(screen.width(), screen.height(), panel, graphical);

  showNormal();
  setGeometry(layout_.main.x, layout_.main.y, layout_.main.width, layout_.main.height);
  update();

  if (!textWindow_ && createTextWindow) {
    textWindow_ = createTextWindow(this, Settings().Language.load());
    if (textWindow_) {
      textWindow_->setGeometry(layout_.text.x, layout_.text.y, layout_.text.width, layout_.text.height);
      textWindow_->setVisible(layout_.textVisible);
      textWindow_->move(layout_.textFinalX, layout_.text.y);
    }
  } else if (textWindow_) {
    textWindow_->setVisible(layout_.textVisible);
  }
  activateWindow();
  raise();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (textWindow_) {
    QRect g = frameGeometry();
    textWindow_->setGeometry(g.x() + g.width(), g.y(), g.width(), g.height());
    activateWindow();
    raise();
  }
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (textWindow_) {
    QRect g = frameGeometry();
    textWindow_->setGeometry(g.x() + g.width() - 32, g.y(), g.width(), g.height());
  }
}

bool CMainFrame::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && Settings().TextWindow.load() == 0 &&
      !app_.startup().activationAnnounced) {
    app_.startup().activationAnnounced = true;
    if (announce) announce("Ready");
  }
  return QMainWindow::event(event);
}

bool CMainFrame::onCommand(int id) {
  using namespace cmd;
  if (id >= kFirstLanguage && id <= kLastLanguage) {
    OnLanguage(id);
    return true;
  }
  switch (id) {
    case kNextLanguage: OnNextLanguage(); return true;
    case kAccessibleMode: OnAccessibleMode(); return true;
    case kSearchProgram: OnSearchProgram(); return true;
    default: return false;
  }
}

std::optional<CommandState> CMainFrame::commandState(int id) const {
  using namespace cmd;
  if (id >= kFirstLanguage && id <= kLastLanguage) {
    bool current = FindLanguageByCommand(id)->bit == Settings().Language.load();
    return CommandState{true, current};
  }
  switch (id) {
    case kNextLanguage:
    case kSearchProgram: return CommandState{true, false};
    case kAccessibleMode: return CommandState{true, Settings().TextWindow.load() == 0};
    default: return std::nullopt;
  }
}

void CMainFrame::OnLanguage(int id) {
  int bit = FindLanguageByCommand(id)->bit;
  Settings().Language = bit;
  WriteSetting("Language", bit);
  if (setTextWindowLanguage) setTextWindowLanguage(bit);
  refreshCommandStates();
}

void CMainFrame::OnNextLanguage() {
  if (Settings().TextWindow.load() != 0) return;  // accessible mode only
  int bit = NextLanguage(Settings().Language.load());
  Settings().Language = bit;
  const LanguageInfo* info = FindLanguage(bit);
  if (announce) announce(std::string(info->englishName));
  // The value is stored once the name has been spoken.
  QTimer::singleShot(2000, this, [bit] { WriteSetting("Language", bit); });
}

void CMainFrame::OnAccessibleMode() {
  int next = Settings().TextWindow.load() == 1 ? 0 : 1;
  Settings().TextWindow = next;
  if (next == 0) OpenHelpDocument();
  WriteSetting("TextWindow", next);
  ApplyCaptureDelayRule(Settings(), SettingsFilePath());
  LayoutWindows();
  if (announce) announce(next == 0 ? "Accessible Mode" : "Graphical Mode");
  refreshCommandStates();
}

void CMainFrame::OnSearchProgram() {
  // Started from beside the program when it is installed there; no shell.
  QString program = QDir(QCoreApplication::applicationDirPath()).filePath("pagorasearch");
  QFileInfo info(program);
  if (info.isFile() && info.isExecutable()) QProcess::startDetached(program, {});
}

void CMainFrame::OpenHelpDocument() {
  // The help document opens as a page window once the page-image room is in.
}

}  // namespace pagora
