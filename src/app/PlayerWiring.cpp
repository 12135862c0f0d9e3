#include "app/PlayerWiring.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/CImdemoApp.h"
#include "app/CMainFrame.h"
#include "app/TextWindowBinding.h"
#include "base/Settings.h"
#include "pipeline/RecognisedText.h"
#include "player/PlayerDrive.h"
#include "player/PlayerOutput.h"

namespace pagora {
using namespace player;

namespace {

std::string EnvironmentValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Receives the drive-change signals of UDisks2 (QtDBus delivers to slots).
class DriveSignals : public QObject {
  Q_OBJECT
 public:
  std::function<void()> changed;
 public slots:
  void OnDrivesChanged() {
    if (changed) changed();
  }
};

}  // namespace

// The scans run off the GUI thread (a D-Bus call may take its time); one at a
// time, and a change during a scan asks for one more.
struct PlayerWiring::Parts {
  PlayerOutput output;
  StartupState& startup;
  std::atomic<bool> scanning{false};
  std::atomic<bool> again{false};
  std::atomic<bool> ending{false};
  std::thread scanThread;
  QTimer timer;
  DriveSignals driveSignals;

  Parts(PlayerShell shell, StartupState& s) : output(std::move(shell)), startup(s) {}
  ~Parts() {
    ending = true;
    timer.stop();
    if (scanThread.joinable()) scanThread.join();
  }

  void Scan() {
    if (ending) return;
    if (scanning.exchange(true)) {
      again = true;
      return;
    }
    if (scanThread.joinable()) scanThread.join();
    scanThread = std::thread([this] {
      do {
        again = false;
        output.SetPlayer(FindPlayerDrive());
      } while (again && !ending);
      scanning = false;
    });
  }

  SaveSettings Current() const {
    const SettingsRecord& r = Settings();
    SaveSettings s;
    s.graphical = r.TextWindow.load() != 0;
    s.mp3Mode = r.TORMP3.load() != 0;
    s.language = r.Language.load();
    s.voice = speech::CurrentVoiceParams();
    s.workFolder = startup.workingFolder.path;
    s.encoderSetting = EnvironmentValue("PAGORA_LAME");
    s.pathList = EnvironmentValue("PATH");
    return s;
  }
};

PlayerWiring::PlayerWiring(CMainFrame& frame, StartupState& startup) {
  QPointer<CMainFrame> guarded(&frame);
  PlayerShell shell;
  // The export's thread sleeps its own pauses; the frame keeps the order of
  // prompts against the ones it says itself.
  shell.say = [guarded](const std::string& prompt, int quietAfterMs) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [guarded, prompt, quietAfterMs] {
      if (guarded) guarded->Say(prompt, quietAfterMs);
    }, Qt::QueuedConnection);
  };
  shell.message = [guarded](const std::string& text) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [guarded, text] {
      if (guarded) QMessageBox::critical(guarded, "Pagora", QString::fromStdString(text));
    }, Qt::QueuedConnection);
  };
  shell.powerOff = [](const DriveCandidate& drive) { return PowerOffPlayer(drive); };
  // The text window's request is over when its export ends, however it ends.
  shell.exportEnded = [](const speech::Mp3ExportResult&) { TextWindowRequestFlag().store(0); };
  parts_ = std::make_unique<Parts>(std::move(shell), startup);
  Parts* parts = parts_.get();

  // The drives change: UDisks2's objects come and go and its file systems
  // are mounted; the timer covers systems without UDisks2 and missed signals.
  parts->driveSignals.changed = [parts] { parts->Scan(); };
  QDBusConnection bus = QDBusConnection::systemBus();
  if (bus.isConnected()) {
    for (const char* signal : {"InterfacesAdded", "InterfacesRemoved"})
      bus.connect("org.freedesktop.UDisks2", "/org/freedesktop/UDisks2",
                  "org.freedesktop.DBus.ObjectManager", signal, &parts->driveSignals,
                  SLOT(OnDrivesChanged()));
  }
  QObject::connect(&parts->timer, &QTimer::timeout, &parts->driveSignals, [parts] { parts->Scan(); });
  parts->timer.start(5000);
  parts->Scan();  // a player plugged in before the start is found too

  frame.services.saveToPlayer = [parts] {
    parts->output.SaveToPlayer(recognisedTextBuffer().Text(), parts->Current());
  };
  frame.services.exportTextWindow = [parts] {
    const SaveStart start = parts->output.ExportTextWindow(recognisedTextBuffer().Text(), parts->Current());
    if (start != SaveStart::Started) TextWindowRequestFlag().store(0);
  };
}

PlayerWiring::~PlayerWiring() = default;

}  // namespace pagora

#include "PlayerWiring.moc"
