#include "app/PlayerWiring.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "app/CImdemoApp.h"
#include "app/CMainFrame.h"
#include "app/TextWindowBinding.h"
#include "base/Catalogue.h"
#include "base/Settings.h"
#include "pipeline/RecognisedText.h"
#include "player/PlayerDrive.h"
#include "player/PlayerOutput.h"
#include "speech/TalkingBook.h"

namespace pagora {
using namespace player;

namespace {

struct ReadPages {
  std::mutex mutex;
  std::vector<std::string> pages;
};
ReadPages& Pages() {
  static ReadPages p;
  return p;
}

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
  std::thread bookThread;
  std::atomic<bool> bookRunning{false};
  std::atomic<bool> bookCancel{false};
  // The kernel marks the mount table changed (poll's "exceptional"
  // condition) whenever a file system is mounted or unmounted, with or
  // without UDisks2; no polling of the drives, so no test file is written to
  // a player over and over.
  int mountTable = -1;
  std::unique_ptr<QSocketNotifier> mountWatch;
  DriveSignals driveSignals;
  PlayerShell bookShell;
  QPointer<CMainFrame> frame;

  Parts(PlayerShell shell, StartupState& s) : output(std::move(shell)), startup(s) {}
  ~Parts() {
    ending = true;
    mountWatch.reset();
    if (mountTable >= 0) ::close(mountTable);
    bookCancel = true;
    if (scanThread.joinable()) scanThread.join();
    if (bookThread.joinable()) bookThread.join();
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

  // Writes PAGES as a book of KIND into FOLDER on a thread of its own, with
  // the prompts before and after; in accessible mode on the player it is
  // then powered off like after any save.
  void StartBook(std::vector<std::string> pages, speech::BookKind kind, std::filesystem::path folder,
                 std::string title, std::optional<DriveCandidate> player, PlayerShell& shell) {
    if (bookRunning.exchange(true)) return;
    if (bookThread.joinable()) bookThread.join();
    const SaveSettings s = Current();
    if (shell.say) shell.say(LocalText(Message::SavingTalkingBook, s.language), 0);
    speech::TalkingBookRequest r;
    r.kind = kind;
    r.info.titleUtf8 = std::move(title);
    r.info.language = speech::BookLanguageOfVoice(s.voice.voice);
    r.info.date = QDate::currentDate().toString(Qt::ISODate).toStdString();
    r.info.identifier = "pagora-" + QDateTime::currentDateTime().toString("yyyyMMddHHmmsszzz").toStdString();
    r.pagesLatin1 = std::move(pages);
    r.voice = s.voice;
    r.workFolder = s.workFolder;
    r.encoderSetting = s.encoderSetting;
    r.pathList = s.pathList;
    r.folder = std::move(folder);
    bookThread = std::thread([this, r = std::move(r), s, player, &shell] {
      const speech::TalkingBookResult result = speech::WriteTalkingBook(r, &bookCancel);
      if (!bookCancel) {
        if (!result.ok && shell.message) shell.message("The talking book could not be written: " + result.error);
        if (shell.say)
          shell.say(LocalText(result.ok ? Message::TalkingBookSaved : Message::PlayerSaveFailed, s.language), 0);
        if (result.ok && player && !s.graphical) {
          if (shell.powerOff) shell.powerOff(*player);
          if (shell.say) shell.say(LocalText(Message::PlayerMayBeUnplugged, s.language), 0);
        }
        if (result.ok) ForgetPagesRead();
      }
      bookRunning = false;
    });
  }

  SaveSettings Current() const {
    const SettingsRecord& r = Settings();
    SaveSettings s;
    s.graphical = ModeOf(r) == Mode::Graphical;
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
  // Sound files of an export the program was killed in stay no longer.
  speech::DeleteLeftoverExportFiles(startup.workingFolder.path);
  parts_ = std::make_unique<Parts>(shell, startup);
  parts_->bookShell = std::move(shell);
  Parts* parts = parts_.get();
  parts->frame = guarded;

  // The drives change: UDisks2's objects come and go, and file systems are
  // mounted and unmounted.
  parts->driveSignals.changed = [parts] { parts->Scan(); };
  QDBusConnection bus = QDBusConnection::systemBus();
  if (bus.isConnected()) {
    for (const char* signal : {"InterfacesAdded", "InterfacesRemoved"})
      bus.connect("org.freedesktop.UDisks2", "/org/freedesktop/UDisks2",
                  "org.freedesktop.DBus.ObjectManager", signal, &parts->driveSignals,
                  SLOT(OnDrivesChanged()));
  }
  parts->mountTable = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (parts->mountTable >= 0) {
    parts->mountWatch = std::make_unique<QSocketNotifier>(parts->mountTable, QSocketNotifier::Exception);
    QObject::connect(parts->mountWatch.get(), &QSocketNotifier::activated, &parts->driveSignals, [parts] {
      // Reading the table to its end clears the mark until the next change.
      char buffer[4096];
      ::lseek(parts->mountTable, 0, SEEK_SET);
      while (::read(parts->mountTable, buffer, sizeof buffer) > 0) {
      }
      parts->Scan();
    });
  }
  parts->Scan();  // a player plugged in before the start is found too

  frame.services.saveToPlayer = [parts] {
    parts->output.SaveToPlayer(recognisedTextBuffer().Text(), parts->Current());
  };
  // F5: the pages read so far, as a DAISY book (its page files are numbered
  // MP3s in play order, so a plain player plays it too) in a new numbered
  // folder on the player.
  frame.services.saveTalkingBook = [parts] {
    const SaveSettings s = parts->Current();
    const std::optional<DriveCandidate> player = parts->output.Player();
    std::error_code ec;
    if (!player || !std::filesystem::is_directory(player->mountPoint, ec)) {
      if (parts->bookShell.say) parts->bookShell.say(LocalText(Message::PlayerNotPluggedIn, s.language), 3000);
      return;
    }
    std::vector<std::string> pages = PagesRead();
    if (pages.empty()) {
      const std::string current = recognisedTextBuffer().Text();
      if (!current.empty()) pages.push_back(current);
    }
    std::filesystem::path folder;
    for (int n = 0; n <= 999 && folder.empty(); ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "ocrbook%03d", n);
      if (!std::filesystem::exists(player->mountPoint / name, ec)) folder = player->mountPoint / name;
    }
    if (folder.empty() || pages.empty()) {
      if (parts->bookShell.say) parts->bookShell.say(LocalText(Message::PlayerSaveFailed, s.language), 3000);
      return;
    }
    parts->StartBook(std::move(pages), speech::BookKind::Daisy202, folder,
                     folder.filename().string(), player, parts->bookShell);
  };
  // The text window's "Save as a Talking Book": a new folder the user names,
  // on the player when there is one; pages are split at form feeds.
  frame.services.makeBookFromText = [parts, guarded](const std::string& utf8) {
    if (!guarded) return;
    std::vector<std::string> pages;
    size_t start = 0;
    while (start <= utf8.size()) {
      size_t end = utf8.find('\f', start);
      if (end == std::string::npos) end = utf8.size();
      pages.push_back(NarrowToLatin1(utf8.substr(start, end - start), kRecognisedTextLimit));
      start = end + 1;
    }
    const QStringList kinds = {QStringLiteral("DAISY 2.02 talking book"),
                               QStringLiteral("Folder of numbered MP3 files")};
    bool ok = false;
    const QString kind = QInputDialog::getItem(guarded, QStringLiteral("Save as a Talking Book"),
                                               QStringLiteral("Kind of book:"), kinds, 0, false, &ok);
    if (!ok) return;
    const std::optional<DriveCandidate> player = parts->output.Player();
    const QString base = player ? QString::fromStdString(player->mountPoint.string()) : QDir::homePath();
    const QString suggested =
        QDir(base).filePath("pagora-book-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmm"));
    const QString folder = QFileDialog::getSaveFileName(guarded, QStringLiteral("New folder for the book"),
                                                        suggested, QString(), nullptr,
                                                        QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return;
    const std::filesystem::path target = folder.toStdString();
    parts->StartBook(std::move(pages), kind == kinds[0] ? speech::BookKind::Daisy202 : speech::BookKind::Mp3Folder,
                     target, target.filename().string(), std::nullopt, parts->bookShell);
  };
  frame.services.exportTextWindow = [parts] {
    const SaveStart start = parts->output.ExportTextWindow(recognisedTextBuffer().Text(), parts->Current());
    if (start != SaveStart::Started) TextWindowRequestFlag().store(0);
  };
}

PlayerWiring::~PlayerWiring() {
  // The frame may outlive this object: its commands must not reach it.
  if (parts_->frame) {
    FrameServices& s = parts_->frame->services;
    s.saveToPlayer = nullptr;
    s.exportTextWindow = nullptr;
    s.saveTalkingBook = nullptr;
    s.makeBookFromText = nullptr;
  }
}

void RecordPageRead(const std::string& latin1) {
  if (latin1.find_first_not_of(" \t\r\n") == std::string::npos) return;
  std::lock_guard<std::mutex> lock(Pages().mutex);
  if (!Pages().pages.empty() && Pages().pages.back() == latin1) return;
  Pages().pages.push_back(latin1);
}

std::vector<std::string> PagesRead() {
  std::lock_guard<std::mutex> lock(Pages().mutex);
  return Pages().pages;
}

void ForgetPagesRead() {
  std::lock_guard<std::mutex> lock(Pages().mutex);
  Pages().pages.clear();
}

}  // namespace pagora

#include "PlayerWiring.moc"
