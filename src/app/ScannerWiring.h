// Connects the scanner room to the main frame: "Scan Image" and "Set
// Scanner", each page to the page-ready entry on the GUI thread, progress in
// the status bar (and a tick a second in accessible mode), and every failure
// in the user's language: a message box in graphical mode, spoken in
// accessible mode. Escape cancels a scan that runs.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "acquire/scanner/ScanTypes.h"
#include "app/ScannerDialog.h"

class QShortcut;
class QTimer;

namespace pagora {

class CMainFrame;
class ReadingPipeline;
class SpeechWiring;
namespace scanner {
class SaneScanner;
}

class ScannerWiring : public QObject {
  Q_OBJECT
 public:
  // FRAME, PIPELINE (and SPEECH, which may be null) must outlive this object.
  ScannerWiring(CMainFrame& frame, ReadingPipeline& pipeline, SpeechWiring* speech);
  ~ScannerWiring() override;

  // "Scan Image": the remembered scanner (or the first found) scans a page,
  // or every page of its feeder. A second one while a scan runs is ignored.
  void ScanImage();
  // "Set Scanner": the dialog of the scanners.
  void SetScanner();
  // Ends the running scan (Escape).
  void CancelScan();

  bool scanning() const { return scanRequest_ != 0; }
  scanner::SaneScanner& room() { return *room_; }
  ScannerDialog* dialog() const { return dialog_; }

 private:
  void TakeEvents();
  void OnScanEvent(scanner::ScanEvent& e);
  void EndScan(const scanner::ScanEvent& e);

  CMainFrame& frame_;
  ReadingPipeline& pipeline_;
  SpeechWiring* speech_;
  std::unique_ptr<scanner::SaneScanner> room_;
  int scanRequest_ = 0;
  int listRequest_ = 0;
  QTimer* tick_ = nullptr;
  QShortcut* cancelKey_ = nullptr;
  QPointer<ScannerDialog> dialog_;
};

}  // namespace pagora
