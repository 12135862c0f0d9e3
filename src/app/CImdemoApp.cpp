#include "app/CImdemoApp.h"

#include <omp.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <thread>

#include "acquire/CImdemoDoc.h"
#include "acquire/CImdemoView.h"
#include "acquire/ImageFiles.h"
#include "app/CMainFrame.h"
#include "app/CameraWiring.h"
#include "app/ImageMenu.h"
#include "app/PipelineWiring.h"
#include "app/PlayerWiring.h"
#include "app/ScannerWiring.h"
#include "app/SpeechWiring.h"
#include "app/TextWindowWiring.h"
#include "app/TextWindowBinding.h"
#include "base/CommandIds.h"
#include "base/DataPaths.h"
#include "base/Settings.h"

namespace pagora {

// Reads the system's locale, not the program's own Language setting: a system set to British
// English gives 10, one set to German gives 0. InitInstance compares the result with exactly 10.
int EnglishLocaleFlag() { return QLocale::system().language() == QLocale::English ? 10 : 0; }

CImdemoApp::CImdemoApp() = default;
CImdemoApp::~CImdemoApp() {
  scanner_.reset();  // hands its pages to the pipeline
  camera_.reset();  // its preview hands stills to the pipeline
  player_.reset();    // its export speaks through the frame
  pipeline_.reset();  // uses the voice and the frame
  speech_.reset();  // before the frame whose services it filled
}

bool CImdemoApp::InitInstance() {
  const auto settingsFile = SettingsFilePath();
  LoadSettingsFirstRead(Settings(), settingsFile);

  frame_ = std::make_unique<CMainFrame>(*this);
  // The filters' data-parallel loops use one thread per processor.
  omp_set_num_threads(int(std::max(1u, std::thread::hardware_concurrency())));
  startup_.englishFlag = EnglishLocaleFlag();
  if (!frame_->OnCreate()) {
    frame_.reset();
    return false;
  }
  textWindow_ = std::make_unique<TextWindowWiring>(*frame_, startup_);
  const auto editorFolder = programFolder_.empty() ? FindDataPath(DataItem::EditorComponent) : programFolder_;
  if (!textWindow_->LoadComponent(editorFolder)) {
    failureExitCode_ = 0;  // the user was told; the program ends quietly
    return false;
  }
  speech_ = std::make_unique<SpeechWiring>(*frame_);
  pipeline_ = std::make_unique<PipelineWiring>(*frame_, speech_.get(), [this] { return startup_.exiting.load(); });
  camera_ = std::make_unique<CameraWiring>(*frame_, speech_.get(), pipeline_->pipeline());
  frame_->services.showCameraPreviewWindow = [this](bool show) { camera_->ShowPreview(show); };
  scanner_ = std::make_unique<ScannerWiring>(*frame_, pipeline_->pipeline(), speech_.get());
  imageMenu_ = std::make_unique<ImageMenu>(*frame_);
  imageMenu_->InstallOcrOptions(*frame_);
  startup_.workingFolder = FindWorkingFolder();
  DeleteLeftoverWorkingFiles(startup_.workingFolder, startup_.englishFlag == 10);
  player_ = std::make_unique<PlayerWiring>(*frame_, startup_);

  // The layout places the window and then shows it: a window shown first
  // (maximised or wherever the window manager likes) and moved afterwards
  // races the window manager's own placement.
  frame_->LayoutWindows();
  LoadSettingsSecondRead(Settings(), settingsFile);
  frame_->resetMouseMenu();
  // The shut-down key's request to power the computer off goes to logind,
  // which applies the desktop's own policy (no privilege of ours).
  frame_->services.requestPowerOff = [] {
    QDBusInterface login("org.freedesktop.login1", "/org/freedesktop/login1",
                         "org.freedesktop.login1.Manager", QDBusConnection::systemBus());
    if (!login.isValid()) return false;
    QDBusMessage reply = login.call("PowerOff", false);
    return reply.type() != QDBusMessage::ErrorMessage;
  };
  frame_->services.openHelpDocument = [this] {
    OpenHelpDocument(*frame_, Settings().Language.load());
  };
  EnsureSavePrompts(*frame_);
  frame_->refreshCommandStates();
  if (speech_->silent() && ModeOf(Settings()) == Mode::Graphical)
    frame_->setStatusText("No sound output was found: speech will not be heard");

  if (ModeOf(Settings()) == Mode::Accessible)
    QTimer::singleShot(1000, frame_.get(), [this] { frame_->OpenHelpDocument(); });
  return true;
}

// Targets are ordered from most specific to most general, so a view can take a command before its
// document, the frame or the application sees it. A provider set in activeTargets_ replaces the
// front part only.
std::vector<CommandTarget*> CImdemoApp::chain() const {
  std::vector<CommandTarget*> chain;
  if (activeTargets_) {
    chain = activeTargets_();
  } else if (frame_) {
    // The active page window's view, then its document.
    QMdiSubWindow* active = frame_->mdiArea()->activeSubWindow();
    for (CImdemoDoc* doc : CImdemoDoc::OpenDocuments()) {
      // With no active page window, or one that belongs to no open document, nothing is added and
      // the frame comes first.
      if (active && doc->window() == active) {
        chain.push_back(doc->view());
        chain.push_back(doc);
        break;
      }
    }
  }
  chain.push_back(frame_.get());
  chain.push_back(const_cast<CImdemoApp*>(this));
  return chain;
}

// States are refreshed whether or not anybody took the command, since a handler may have changed a
// setting or the active page.
bool CImdemoApp::dispatch(int id) {
  std::vector<CommandTarget*> chain = this->chain();
  bool handled = RouteCommand(chain, id);
  if (frame_) frame_->refreshCommandStates();
  return handled;
}

CommandState CImdemoApp::state(int id) { return QueryCommandState(chain(), id); }

bool CImdemoApp::onCommand(int id) {
  FrameServices& services = frame_->services;
  // Calling an empty std::function throws, so an unfilled service is skipped. The command still
  // counts as handled and goes no further.
  auto run = [](const std::function<void()>& f) {
    if (f) f();
  };
  switch (id) {
    case cmd::kOpen: OnFileOpen(*frame_); return true;
    case cmd::kPaste: OnPaste(*frame_); return true;
    case cmd::kPrintSetup: OnPrintSetup(*frame_); return true;
    case cmd::kSetScanner: run(services.selectScanner); return true;
    case cmd::kScanImage: run(services.scanPage); return true;
    case cmd::kDocCam:
      run(services.showCameraPreview);
      frame_->activateWindow();
      return true;
    case cmd::kAbout: OnAbout(); return true;
    case cmd::kTutorial:
    case cmd::kHelpPage:
    case cmd::kHomePage: OnOpenWebPage(id); return true;
    case cmd::kExit: QApplication::closeAllWindows(); QApplication::quit(); return true;
    default: return false;
  }
}

std::optional<CommandState> CImdemoApp::commandState(int id) const {
  const FrameServices& services = frame_->services;
  switch (id) {
    case cmd::kOpen:
    case cmd::kPrintSetup: return CommandState{};
    case cmd::kPaste: return CommandState{CanPaste(), false};
    case cmd::kSetScanner: return CommandState{bool(services.selectScanner), false};
    case cmd::kScanImage: return CommandState{bool(services.scanPage), false};
    // The camera preview shares the scanner commands' condition.
    case cmd::kDocCam: return CommandState{bool(services.showCameraPreview) && bool(services.scanPage), false};
    case cmd::kAbout:
    case cmd::kTutorial:
    case cmd::kHelpPage:
    case cmd::kHomePage:
    case cmd::kExit: return CommandState{};
    default: return std::nullopt;
  }
}

void CImdemoApp::OnAbout() {
  QMessageBox box(frame_.get());
  box.setWindowTitle("About Pagora");
  box.setText("Pagora " + QCoreApplication::applicationVersion() +
              "\nA reading machine for printed pages.");
  box.exec();
}

void CImdemoApp::OnOpenWebPage(int id) {
  const char* page = id == cmd::kTutorial ? "tutorial" : id == cmd::kHelpPage ? "help" : "";
  QDesktopServices::openUrl(QUrl(QString("https://pagora.example.org/") + page));
}

int RunGraphicalProgram(int argc, char** argv) {
  QApplication qt(argc, argv);
  QCoreApplication::setApplicationName("pagora");
  QCoreApplication::setApplicationVersion(PAGORA_VERSION_STRING);
  CImdemoApp app;
  if (!app.InitInstance()) return app.failureExitCode();
  // Files named on the command line open as files dropped on the window do:
  // each as a document, an unreadable one with the kit's error box.
  QStringList files;
  for (const QString& arg : QCoreApplication::arguments().mid(1))
    if (QFileInfo(arg).isFile()) files << arg;
  if (!files.isEmpty()) OpenDroppedFiles(*app.mainFrame(), files);
  return qt.exec();
}

}  // namespace pagora
