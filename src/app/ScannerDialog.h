// "Set Scanner": the scanners SANE knows, as they become known (the local
// ones at once, the network ones when they answer), vendor, model and name;
// OK remembers the chosen one by its SANE name.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "acquire/scanner/ScanTypes.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace pagora {

class ScannerDialog : public QDialog {
  Q_OBJECT
 public:
  // REMEMBERED is selected when it is listed.
  ScannerDialog(QWidget* parent, const std::string& remembered);

  // The scanners known so far; COMPLETE when the listing has ended.
  void ShowDevices(const std::vector<scanner::DeviceInfo>& devices, bool complete);
  // The listing failed or found nothing.
  void ShowNone(const QString& why);

  // The SANE name of the selected scanner ("" for none).
  std::string selectedName() const;
  QListWidget* list() const { return list_; }
  QLabel* status() const { return status_; }

 private:
  std::string remembered_;
  bool choosing_ = false;    // the dialog itself moves the selection
  bool userPicked_ = false;
  QLabel* status_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace pagora
