/*
 * Shows a list of scanners that fills while the search goes on, and keeps a sensible one selected.
 * ShowDevices may be called repeatedly, with devices already listed; it adds the new ones and
 * moves the selection only until the user has picked a row. The SANE name travels with each row as
 * item data, and selectedName reads it back from there.
 */
#include "app/ScannerDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace pagora {

ScannerDialog::ScannerDialog(QWidget* parent, const std::string& remembered)
    : QDialog(parent), remembered_(remembered) {
  setWindowTitle("Set Scanner");
  setObjectName("ScannerDialog");
  auto* layout = new QVBoxLayout(this);
  status_ = new QLabel("Looking for scanners...", this);
  status_->setObjectName("scannerStatus");
  layout->addWidget(status_);
  list_ = new QListWidget(this);
  list_->setObjectName("scannerList");
  list_->setAccessibleName("Scanners");
  status_->setBuddy(list_);
  layout->addWidget(list_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  // Stays off until a row is current, so OK cannot be pressed on an empty list.
  ok_->setEnabled(false);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  // The signal also fires when ShowDevices moves the selection; choosing_ keeps that from counting
  // as the user's pick.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    ok_->setEnabled(row >= 0);
    if (!choosing_) userPicked_ = true;
  });
  resize(460, 300);
}

void ScannerDialog::ShowDevices(const std::vector<scanner::DeviceInfo>& devices, bool complete) {
  for (const scanner::DeviceInfo& d : devices) {
    const QString name = QString::fromStdString(d.name);
    bool known = false;
    // The name identifies a scanner, since two of the same model share vendor and model.
    for (int i = 0; i < list_->count() && !known; ++i) known = list_->item(i)->data(Qt::UserRole).toString() == name;
    if (known) continue;
    auto* item = new QListWidgetItem(
        QString::fromStdString(d.vendor + " " + d.model + " (" + d.name + ")"), list_);
    item->setData(Qt::UserRole, name);
    // The user's own pick stands; else the remembered scanner, else the first.
    if (!userPicked_ && (d.name == remembered_ || list_->currentRow() < 0)) {
      // With "b" remembered and "a", "b" arriving in turn, "a" is selected because no row is
      // current, then "b" takes over.
      choosing_ = true;
      list_->setCurrentItem(item);
      choosing_ = false;
    }
  }
  if (complete) {
    status_->setText(list_->count() == 0 ? "No scanner was found."
                                         : QString("%1 scanner(s) found:").arg(list_->count()));
  }
}

// Scanners already listed stay usable, so a late failure does not overwrite their status text.
void ScannerDialog::ShowNone(const QString& why) {
  if (list_->count() == 0) status_->setText(why);
}

std::string ScannerDialog::selectedName() const {
  const QListWidgetItem* item = list_->currentItem();
  return item ? item->data(Qt::UserRole).toString().toStdString() : std::string();
}

}  // namespace pagora
