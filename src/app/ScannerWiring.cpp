/*
 * Runs scans and scanner searches for the main frame, all on the GUI thread, while the scanner
 * room works on its own threads. Each request to the room returns a number, and TakeEvents uses it
 * to send the events that come back to the running scan or to the open dialog. A nonzero
 * scanRequest_ is what marks a scan as running: ScanImage sets it and only EndScan clears it.
 * Pages go to the pipeline as they arrive, before the scan has finished.
 */
#include "app/ScannerWiring.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QMetaObject>
#include <QShortcut>
#include <QTimer>

#include "acquire/scanner/SaneScanner.h"
#include "acquire/scanner/ScanMessages.h"
#include "acquire/scanner/ScannerSettings.h"
#include "app/CMainFrame.h"
#include "app/ScannerDialog.h"
#include "app/SpeechWiring.h"
#include "base/Catalogue.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "pipeline/ReadingPipeline.h"
#include "speech/SoundCues.h"

namespace {
const pagora::LogCategory lcScanWiring{"pagora.scanner.shell"};
}

namespace pagora {

ScannerWiring::ScannerWiring(CMainFrame& frame, ReadingPipeline& pipeline, SpeechWiring* speech)
    : frame_(frame), pipeline_(pipeline), speech_(speech) {
  // The room's threads only say that events wait; they are taken here, on
  // the GUI thread.
  QPointer<ScannerWiring> self(this);
  room_ = std::make_unique<scanner::SaneScanner>([self] {
    QMetaObject::invokeMethod(
        self.data(), [self] { if (self) self->TakeEvents(); }, Qt::QueuedConnection);
  });
  tick_ = new QTimer(this);
  tick_->setInterval(1000);
  // The mode is read at each tick, so a change of mode during a scan takes effect within a second.
  connect(tick_, &QTimer::timeout, this, [this] {
    if (speech_ && ModeOf(Settings()) == Mode::Accessible) speech_->cues().PlayFile("tick.wav");
  });
  cancelKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), &frame_);
  cancelKey_->setContext(Qt::ApplicationShortcut);
  // With application-wide context the shortcut would take Escape from other windows too, so it is
  // enabled only while a scan runs.
  cancelKey_->setEnabled(false);
  connect(cancelKey_, &QShortcut::activated, this, &ScannerWiring::CancelScan);
  frame_.services.scanPage = [this] { ScanImage(); };
  frame_.services.selectScanner = [this] { SetScanner(); };
}

ScannerWiring::~ScannerWiring() {
  // The frame outlives this object and these commands capture this, so they are taken away first.
  frame_.services.scanPage = nullptr;
  frame_.services.selectScanner = nullptr;
  room_.reset();  // cancels and ends the scanner thread
}

void ScannerWiring::ScanImage() {
  if (scanning()) return;
  // The page that arrives is a scanner page, whatever came before it.
  CaptureSource().store(0);
  // Read afresh for each scan, so a scanner just chosen in the dialog is used by the next one.
  const scanner::ScannerChoice choice = scanner::ReadScannerSettings(scanner::ScannerSettingsPath());
  scanner::ScanRequest r;
  r.device = choice.device;
  r.source = choice.source;
  r.deviceOptions = choice.options;
  LogInfo(lcScanWiring) << "scan requested of" << (r.device.empty() ? std::string("the first scanner") : r.device);
  // Events are taken through the event loop, so the number is stored before the first event of
  // this scan is compared with it.
  scanRequest_ = room_->Scan(r);
  frame_.setStatusText("Scanning...");
  cancelKey_->setEnabled(true);
  tick_->start();
}

void ScannerWiring::CancelScan() {
  // This only asks for the end. scanRequest_ stays set until the Finished event arrives, and until
  // then a new scan is still ignored.
  if (scanning()) room_->Cancel();
}

void ScannerWiring::SetScanner() {
  if (dialog_) {
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  const scanner::ScannerChoice choice = scanner::ReadScannerSettings(scanner::ScannerSettingsPath());
  dialog_ = new ScannerDialog(frame_.dialogParent(), choice.device);
  // Closing deletes the dialog and the QPointer turns null, so the next call builds a new one
  // instead of raising this one.
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog_, &QDialog::accepted, this, [this] {
    const std::string name = dialog_ ? dialog_->selectedName() : std::string();
    // With no scanner selected, the remembered one is left as it was.
    if (name.empty()) return;
    std::string why;
    if (!scanner::WriteScannerDevice(scanner::ScannerSettingsPath(), name, &why))
      frame_.messageBox(QString::fromStdString("The scanner cannot be remembered: " + why));
  });
  listRequest_ = room_->List();
  // open() returns at once, so the event loop goes on delivering devices to the dialog while it is
  // shown.
  dialog_->open();
}

void ScannerWiring::TakeEvents() {
  for (scanner::ScanEvent& e : room_->TakeEvents()) {
    // The test against 0 keeps an event numbered 0 from passing as a scan's when none runs. Events
    // that match neither request, or a listing whose dialog has closed, are dropped.
    if (e.request == scanRequest_ && scanRequest_ != 0) {
      OnScanEvent(e);
    } else if (e.request == listRequest_ && dialog_) {
      if (e.kind == scanner::ScanEvent::Kind::Devices) dialog_->ShowDevices(e.devices, e.listComplete);
      // NoScannerFound is passed over here; ShowDevices has its own text for a complete but empty
      // list.
      if (e.kind == scanner::ScanEvent::Kind::Finished && e.status != scanner::ScanStatus::Ok &&
          e.status != scanner::ScanStatus::NoScannerFound) {
        if (auto m = scanner::ScanStatusMessage(e.status))
          dialog_->ShowNone(QString::fromStdString(LocalText(*m, Settings().Language.load())));
      }
    }
  }
}

void ScannerWiring::OnScanEvent(scanner::ScanEvent& e) {
  switch (e.kind) {
    case scanner::ScanEvent::Kind::State:
      if (e.state == scanner::ScanState::Starting) LogInfo(lcScanWiring) << "scan started";
      break;
    case scanner::ScanEvent::Kind::Progress:
      frame_.setStatusText(QString("Scanning page %1... %2%").arg(e.page).arg(e.percent));
      break;
    // Set again for each page, as another source may have changed it since the scan began.
    case scanner::ScanEvent::Kind::Page:
      // The page-ready entry, as a scanner page.
      CaptureSource().store(0);
      // The image is moved out of the event, which is why the event comes by non-const reference.
      pipeline_.OnPageReady(std::move(e.image));
      break;
    case scanner::ScanEvent::Kind::Finished:
      EndScan(e);
      break;
    default:
      break;
  }
}

void ScannerWiring::EndScan(const scanner::ScanEvent& e) {
  // Cleared before any message goes out, so scanning() is already false while the user hears or
  // reads it.
  scanRequest_ = 0;
  tick_->stop();
  cancelKey_->setEnabled(false);
  LogInfo(lcScanWiring) << "scan ended:" << scanner::StatusName(e.status) << e.detail << "pages" << e.page;
  const std::optional<Message> message = scanner::ScanStatusMessage(e.status);
  if (!message) {
    // After a scan without pages, "Scanning..." would otherwise stay. With pages delivered, the
    // status bar is left to the page jobs.
    if (e.page == 0) frame_.setStatusText("Ready");
    return;
  }
  frame_.setStatusText("Ready");
  const std::string text = LocalText(*message, Settings().Language.load());
  if (ModeOf(Settings()) == Mode::Accessible)
    frame_.Say(text);
  else
    frame_.messageBox(QString::fromStdString(text));
}

}  // namespace pagora
