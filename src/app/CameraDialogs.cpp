/*
 * Builds the camera preview's dialogs, each of which takes its starting values in the constructor
 * and acts on them when it is closed. The capture delay and the page options start from the shared
 * settings record, and accept() sends them back through Store, to the record and the settings
 * file. The camera choice touches no settings itself: it hands the chosen position to the caller's
 * callback. The device controls work the other way round, as each slider move goes straight to the
 * camera through the door, OK has nothing left to do, and reject() undoes the moves.
 */
#include "app/CameraDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ImageDialogs.h"
#include "base/Settings.h"

namespace pagora {
namespace {

// The connections name QDialog's own accept and reject, but both are virtual, so a dialog's
// override runs when its button is pressed.
QDialogButtonBox* OkCancel(QDialog* d) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return buttons;
}

// Sets the record first, so code reading Settings() sees the new value at once, then the file. KEY
// and FIELD must belong to the same setting; nothing here compares them.
void Store(const char* key, std::atomic<int>& field, int value) {
  field = value;
  WriteSetting(key, value);
}

}  // namespace

CCaptureDelayDlg::CCaptureDelayDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Capture Time Delay");
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  label_ = new QLabel(this);
  // A working delay outside the range is pulled in before it is shown: 45 opens as 20.
  const int start = std::clamp(Settings().captureDelay.load(), 0, 20);
  bar_ = MakeValueBar(this, "Capture delay in seconds", 0, 20, start, label_);
  row->addWidget(bar_, 1);
  row->addWidget(label_);
  row->addWidget(new QLabel("Seconds", this));
  layout->addLayout(row);
  layout->addWidget(OkCancel(this));
  bar_->setFocus();
}

int CCaptureDelayDlg::value() const { return std::clamp(bar_->value(), 0, 20); }

void CCaptureDelayDlg::accept() {
  Store("GammaMenu", Settings().GammaMenu, value());
  // GammaMenu alone would not be enough: the constructor starts from captureDelay, so without this
  // line the next opening would show the old delay.
  Settings().captureDelay = value();
  QDialog::accept();
}

// The position in NAMES is the value handed to STORE, so the list must stay in the caller's order,
// unsorted. A SELECTED outside the names leaves no entry chosen: with two cameras, 2 becomes -1,
// and accept() then waits for a choice. With no names at all only Cancel closes the dialog.
CSwitchCameraDlg::CSwitchCameraDlg(const std::vector<std::string>& names, int selected,
                                   std::function<void(int)> store, QWidget* parent)
    : QDialog(parent), store_(std::move(store)) {
  setWindowTitle("Please Select a Camera");
  auto* layout = new QVBoxLayout(this);
  list_ = new QComboBox(this);
  list_->setAccessibleName("Camera");
  // Two cameras of one model have one name: the position tells them apart.
  for (size_t i = 0; i < names.size(); ++i) list_->addItem(QString::fromStdString(names[i]));
  list_->setCurrentIndex(selected >= 0 && selected < int(names.size()) ? selected : -1);
  auto* label = new QLabel("&Camera:", this);
  label->setBuddy(list_);
  layout->addWidget(label);
  layout->addWidget(list_);
  layout->addWidget(OkCancel(this));
  list_->setFocus();
}

void CSwitchCameraDlg::accept() {
  const int index = list_->currentIndex();
  if (index < 0) return;  // nothing chosen: the dialog stays
  if (store_) store_(index);
  QDialog::accept();
}

// The int members hold the working state and the boxes only display it. BWTYPE is not read: B+W
// starts as the opposite of CTYPE, so exactly one of the two is on even if the stored pair
// disagrees.
WebcamImageDlg::WebcamImageDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("DocCam Image Options");
  SettingsRecord& r = Settings();
  colour_ = r.CTYPE.load() == 1 ? 1 : 0;
  bw_ = colour_ ? 0 : 1;
  dcocr_ = r.DCOCR.load() == 1;
  superRes_ = r.AutoSuper.load() == 1;
  equalize_ = r.WCCONTRAST.load() == 1;
  straighten_ = r.EXTRACT_WEBCAM.load() == 1;
  nwarp_ = r.NWarp.load() == 1;
  maximize_ = r.WEBCAMWOLF.load() == 1;
  // Neural Warp excludes the other two.
  if (nwarp_) superRes_ = straighten_ = 0;
  auto* grid = new QGridLayout(this);
  auto box = [this](const char* text) {
    auto* b = new QCheckBox(text, this);
    return b;
  };
  colourBox_ = box("C&olor");
  bwBox_ = box("&B+W");
  dcocrBox_ = box("&Auto-OCR");
  superBox_ = box("&Super Resolution");
  equalizeBox_ = box("Contrast &Equalize");
  straightenBox_ = box("S&traighten Columns");
  nwarpBox_ = box("&Neural Warp");
  maximizeBox_ = box("Contrast &Maximize");
  int row = 0;
  for (QCheckBox* b : {colourBox_, bwBox_, dcocrBox_, superBox_, equalizeBox_, straightenBox_, nwarpBox_,
                       maximizeBox_})
    grid->addWidget(b, row++, 0, 1, 3);
  removalLabel_ = new QLabel(this);
  removal_ = MakeValueBar(this, "Background Removal", 0, 150, std::clamp(r.SRBACK.load(), 0, 150), removalLabel_);
  auto* removalName = new QLabel("Background\nRemoval", this);
  removalName->setBuddy(removal_);
  // The eight boxes took rows 0 to 7, so the bar gets row 8, and the row++ on its last cell leaves
  // row 9 for the buttons.
  grid->addWidget(removalName, row, 0);
  grid->addWidget(removal_, row, 1);
  grid->addWidget(removalLabel_, row++, 2);
  grid->addWidget(OkCancel(this), row, 0, 1, 3);
  // clicked comes from the user and not from setChecked, so show_ can set the boxes without
  // running these handlers again. Clicking the ticked Color box gives colour_ 0 and bw_ 1, so it
  // switches to B+W and never leaves both off.
  connect(colourBox_, &QCheckBox::clicked, this, [this] { colour_ = !colour_; bw_ = !colour_; show_(); });
  connect(bwBox_, &QCheckBox::clicked, this, [this] { bw_ = !bw_; colour_ = !bw_; show_(); });
  connect(dcocrBox_, &QCheckBox::clicked, this, [this] { dcocr_ = !dcocr_; show_(); });
  // Only switching on clears Neural Warp; switching off leaves the other choices alone.
  connect(superBox_, &QCheckBox::clicked, this, [this] {
    superRes_ = !superRes_;
    if (superRes_) nwarp_ = 0;
    show_();
  });
  connect(equalizeBox_, &QCheckBox::clicked, this, [this] { equalize_ = !equalize_; show_(); });
  connect(straightenBox_, &QCheckBox::clicked, this, [this] {
    straighten_ = !straighten_;
    if (straighten_) nwarp_ = 0;
    show_();
  });
  // Switching on clears both partners, and switching off again does not bring them back.
  connect(nwarpBox_, &QCheckBox::clicked, this, [this] {
    nwarp_ = !nwarp_;
    if (nwarp_) superRes_ = straighten_ = 0;
    show_();
  });
  connect(maximizeBox_, &QCheckBox::clicked, this, [this] { maximize_ = !maximize_; show_(); });
  show_();
  colourBox_->setFocus();
}

// A click has already toggled its own box before the handler runs, so every box is set again from
// the members, which also unticks the ones an exclusion has cleared.
void WebcamImageDlg::show_() {
  colourBox_->setChecked(colour_);
  bwBox_->setChecked(bw_);
  dcocrBox_->setChecked(dcocr_);
  superBox_->setChecked(superRes_);
  equalizeBox_->setChecked(equalize_);
  straightenBox_->setChecked(straighten_);
  nwarpBox_->setChecked(nwarp_);
  maximizeBox_->setChecked(maximize_);
}

// An id that is not listed gives null, so callers must check or pass a known one.
QCheckBox* WebcamImageDlg::box(int id) const {
  switch (id) {
    case 7032: return colourBox_;
    case 7033: return bwBox_;
    case 42804: return dcocrBox_;
    case 7019: return superBox_;
    case 7021: return equalizeBox_;
    case 7028: return straightenBox_;
    case 7055: return nwarpBox_;
    case 7036: return maximizeBox_;
    default: return nullptr;
  }
}

void WebcamImageDlg::accept() {
  SettingsRecord& r = Settings();
  Store("AutoSuper", r.AutoSuper, superRes_);
  Store("WCCONTRAST", r.WCCONTRAST, equalize_);
  // The bar has no working member; its position is read here for the first time.
  Store("SRBACK", r.SRBACK, std::clamp(removal_->value(), 0, 150));
  Store("CTYPE", r.CTYPE, colour_);
  Store("BWTYPE", r.BWTYPE, bw_);
  Store("EXTRACT_WEBCAM", r.EXTRACT_WEBCAM, straighten_);
  Store("WEBCAMWOLF", r.WEBCAMWOLF, maximize_);
  Store("NWarp", r.NWarp, nwarp_);
  Store("DCOCR", r.DCOCR, dcocr_);
  QDialog::accept();
}

// Asks the door once for the controls; a door without a list function counts as a camera without
// controls. Each entry must carry minimum, maximum and value in that order.
CamConfigDlg::CamConfigDlg(CameraControlDoor door, QWidget* parent) : QDialog(parent), door_(std::move(door)) {
  setWindowTitle("Doccam Options");
  auto* grid = new QGridLayout(this);
  const auto controls = door_.list ? door_.list() : decltype(door_.list()){};
  int row = 0;
  if (controls.empty()) grid->addWidget(new QLabel("This camera offers no controls of its own.", this), row++, 0);
  for (const auto& [name, v] : controls) {
    const QString label = QString::fromStdString(name).toLower();
    auto* value = new QLabel(this);
    QScrollBar* bar = MakeValueBar(this, label, v[0], v[1], v[2], value);
    // The device's name is shown in lower case with a capital first letter: "WHITE BALANCE"
    // becomes "White balance".
    auto* caption = new QLabel(label.left(1).toUpper() + label.mid(1), this);
    caption->setBuddy(bar);
    grid->addWidget(caption, row, 0);
    grid->addWidget(bar, row, 1);
    grid->addWidget(value, row++, 2);
    bars_.push_back(bar);
    // Keeps the value the device reported, not the bar's, which is clamped to the range, so that
    // reject() returns exactly what was there.
    before_.emplace_back(name, v[2]);
    const std::string key = name;
    // Connected after the bar has its starting value, so opening the dialog sends nothing to the
    // camera. The name is copied into the handler because the list ends with the constructor.
    connect(bar, &QScrollBar::valueChanged, this, [this, key](int x) {
      if (door_.set) door_.set(key, x);
    });
  }
  grid->addWidget(OkCancel(this), row, 0, 1, 3);
  if (!bars_.empty()) bars_.front()->setFocus();
}

// Escape comes here as well as Cancel. Every control is set again under the device's own spelling
// of its name, moved or not.
void CamConfigDlg::reject() {
  for (const auto& [name, value] : before_)
    if (door_.set) door_.set(name, value);
  QDialog::reject();
}

}  // namespace pagora
