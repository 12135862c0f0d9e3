#include "app/CImdemoApp.h"

#include <omp.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <thread>

#include "app/CMainFrame.h"
#include "app/base/CommandIds.h"
#include "app/base/Settings.h"

namespace pagora {

int EnglishLocaleFlag() { return QLocale::system().language() == QLocale::English ? 10 : 0; }

CImdemoApp::CImdemoApp() = default;
CImdemoApp::~CImdemoApp() = default;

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
  startup_.workingFolder = FindWorkingFolder();
  DeleteLeftoverWorkingFiles(startup_.workingFolder, startup_.englishFlag == 10);

  frame_->showMaximized();
  frame_->LayoutWindows();
  LoadSettingsSecondRead(Settings(), settingsFile);
  frame_->refreshCommandStates();

  if (Settings().TextWindow.load() == 0)
    QTimer::singleShot(1000, frame_.get(), [this] { frame_->OpenHelpDocument(); });
  return true;
}

bool CImdemoApp::dispatch(int id) {
  std::vector<CommandTarget*> chain;
  if (activeTargets_) chain = activeTargets_();
  chain.push_back(frame_.get());
  chain.push_back(this);
  bool handled = RouteCommand(chain, id);
  if (frame_) frame_->refreshCommandStates();
  return handled;
}

CommandState CImdemoApp::state(int id) {
  std::vector<CommandTarget*> chain;
  if (activeTargets_) chain = activeTargets_();
  chain.push_back(frame_.get());
  chain.push_back(this);
  return QueryCommandState(chain, id);
}

bool CImdemoApp::onCommand(int id) {
  switch (id) {
    case cmd::kAbout: OnAbout(); return true;
    case cmd::kTutorial:
    case cmd::kHelpPage:
    case cmd::kHomePage: OnOpenWebPage(id); return true;
    case cmd::kExit: QApplication::closeAllWindows(); QApplication::quit(); return true;
    default: return false;
  }
}

std::optional<CommandState> CImdemoApp::commandState(int id) const {
  switch (id) {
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
  if (!app.InitInstance()) return 1;
  return qt.exec();
}

}  // namespace pagora
