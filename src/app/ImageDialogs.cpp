/*
 * Builds the image and OCR option dialogs from shared helpers for buttons, labels and value bars
 * that a screen reader can announce. Brightness, contrast, scale and colour depth only hold a
 * choice, which the caller reads from the dialog after OK. Binarize, sharpness and the OCR options
 * work on settings, which live both in the shared record and in the settings file: Store writes
 * both, Reload copies file to record. Their reject() puts the record right without writing the
 * file. In the OCR options the clicks change working members, and showValues then brings the
 * widgets into line.
 */
#include "app/ImageDialogs.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "base/Settings.h"
#include "pipeline/ImageOperations.h"

namespace pagora {
namespace {

// The record's field of KEY.
std::atomic<int>& Field(const char* key) { return Settings().*(FindSettingKey(key)->field); }

// Sets KEY in the record and writes it through to the settings file.
void Store(const char* key, int value) {
  // KEY must be one that FindSettingKey knows, because Field uses the result of the lookup without
  // a test.
  Field(key).store(value);
  WriteSetting(key, value);
}

// Reads KEY from the settings file into the record.
int Reload(const char* key, int defaultValue) {
  // A value that was only in the record is lost here, which is what the OCR options' reject()
  // relies on.
  const int value = ReadSetting(key, defaultValue);
  Field(key).store(value);
  return value;
}

// Pressing a button reaches the dialog's own accept() or reject(), since both are virtual.
QDialogButtonBox* OkCancel(QDialog* dialog, const QString& okText = {}) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  if (!okText.isEmpty()) buttons->button(QDialogButtonBox::Ok)->setText(okText);
  // Taken from the button after any new text is set, so that "&Set Colors" is announced as "Set
  // Colors", without the shortcut mark.
  buttons->button(QDialogButtonBox::Ok)->setAccessibleName(buttons->button(QDialogButtonBox::Ok)->text().remove('&'));
  buttons->button(QDialogButtonBox::Cancel)->setAccessibleName("Cancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// The buddy is what makes the & in TEXT a shortcut: Alt with that letter moves the focus to BUDDY,
// which must therefore exist before its label.
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

QCheckBox* NamedBox(const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  // remove() changes the string it is called on, so it works on a copy of TEXT.
  box->setAccessibleName(QString(text).remove('&'));
  return box;
}

// Keeps the bar's spoken value and its label in step with VALUE.
void ShowBarValue(QScrollBar* bar, QLabel* label, int value) {
  // The description is set even without a label; LABEL may be null when a dialog shows the number
  // in its own way.
  bar->setAccessibleDescription(QString::number(value));
  if (label) {
    label->setText(ValueLabelText(value));
    // The visible text is padded with spaces, so the bare number is given to the screen reader.
    label->setAccessibleName(QString::number(value));
  }
}

// A value bar's keys as on the platform scroll bars these dialogs follow:
// Left/Up one less, Right/Down one more, Page Up/Page Down ten, Home/End the
// ends. (Qt's scroll bars invert the arrows, as they scroll content.)
class ValueScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  // The actions stay within the bar's range: Page Down at 145 on a bar ending at 150 stops at 150.
  // Handled keys are accepted so that they do not travel on to the dialog; any other key is left
  // to the base class, which decides for itself whether to accept it.
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up: triggerAction(SliderSingleStepSub); break;
      case Qt::Key_Right:
      case Qt::Key_Down: triggerAction(SliderSingleStepAdd); break;
      case Qt::Key_PageUp: triggerAction(SliderPageStepSub); break;
      case Qt::Key_PageDown: triggerAction(SliderPageStepAdd); break;
      case Qt::Key_Home: triggerAction(SliderToMinimum); break;
      case Qt::Key_End: triggerAction(SliderToMaximum); break;
      default: QScrollBar::keyPressEvent(event); return;
    }
    event->accept();
  }
};

}  // namespace

// Pads to four places plus four spaces, so 7 and -100 both give eight characters and the label
// keeps its length while the bar moves.
QString ValueLabelText(int value) { return QString::asprintf("%4d    ", value); }

// VALUELABEL may be null; otherwise it must live as long as the bar, whose handler keeps the
// pointer.
QScrollBar* MakeValueBar(QWidget* parent, const QString& name, int minimum, int maximum, int value,
                         QLabel* valueLabel) {
  QScrollBar* bar = new ValueScrollBar(Qt::Horizontal, parent);
  // The range has to come before the value: a new Qt slider runs from 0 to 99 and would cut a
  // starting value of 150 down to 99.
  bar->setRange(minimum, maximum);
  bar->setSingleStep(1);
  bar->setPageStep(10);
  bar->setTracking(true);
  // Scroll bars take no keyboard focus by default; without this neither Tab nor the dialogs'
  // setFocus calls would reach the bar.
  bar->setFocusPolicy(Qt::StrongFocus);
  bar->setMinimumWidth(200);
  bar->setAccessibleName(name);
  bar->setValue(std::clamp(value, minimum, maximum));
  // Shown once by hand, because the handler is connected only afterwards, and a bar starting at 0
  // would not signal a change anyway.
  ShowBarValue(bar, valueLabel, bar->value());
  QObject::connect(bar, &QScrollBar::valueChanged, bar, [bar, valueLabel](int v) { ShowBarValue(bar, valueLabel, v); });
  return bar;
}

// ---- "Adjust Brightness" -----------------------------------------------------

CBrightnessDlg::CBrightnessDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Adjust Brightness");
  value_ = new QLabel(this);
  // Opens at 0 each time, as the amount is a change to the image and not a remembered setting.
  bar_ = MakeValueBar(this, "Brightness", -100, 100, 0, value_);
  auto* grid = new QGridLayout(this);
  grid->addWidget(BuddyLabel("&Brightness", bar_, this), 0, 0, 1, 3);
  grid->addWidget(new QLabel("Darken", this), 1, 0);
  grid->addWidget(bar_, 1, 1);
  grid->addWidget(new QLabel("Lighten", this), 1, 2);
  grid->addWidget(value_, 2, 1, Qt::AlignHCenter);
  grid->addWidget(OkCancel(this), 3, 0, 1, 3);
  bar_->setFocus();
}

int CBrightnessDlg::amount() const { return bar_->value(); }

// ---- "Contrast Adjustment" ---------------------------------------------------

CContrastDlg::CContrastDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Contrast Adjustment");
  bar_ = MakeValueBar(this, "Contrast", -100, 100, 0, nullptr);
  edit_ = new QLineEdit("0", this);
  edit_->setAccessibleName("Percentage");
  auto* grid = new QGridLayout(this);
  grid->addWidget(BuddyLabel("&Contrast", bar_, this), 0, 0, 1, 3);
  grid->addWidget(new QLabel("-100%", this), 1, 0);
  grid->addWidget(bar_, 1, 1);
  grid->addWidget(new QLabel("+100%", this), 1, 2);
  grid->addWidget(BuddyLabel("&Percentage", edit_, this), 2, 0);
  grid->addWidget(edit_, 2, 1);
  grid->addWidget(OkCancel(this), 3, 0, 1, 3);
  // A typed 50 moves the bar, and the bar's signal comes back here; the text already says 50 and
  // is left alone, which ends the round trip and keeps the cursor in place.
  connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
    if (edit_->text().trimmed() != QString::number(v)) edit_->setText(QString::number(v));
  });
  connect(edit_, &QLineEdit::editingFinished, this, &CContrastDlg::takeTypedValue);
  bar_->setFocus();
}

QString CContrastDlg::RangeMessage() { return "Please enter an integer between -100 and 100."; }

// Runs when editing ends, by Enter or by leaving the field. Text that is no whole number, such as
// "abc", leaves the bar where it was.
void CContrastDlg::takeTypedValue() {
  bool ok = false;
  const int v = edit_->text().trimmed().toInt(&ok);
  if (ok) bar_->setValue(v);  // the bar clamps; OK checks the typed text itself
}

void CContrastDlg::accept() {
  bool ok = false;
  const int v = edit_->text().trimmed().toInt(&ok);
  // Text such as "12.5" or an empty field does not convert, so the dialog stays open with the text
  // selected for retyping.
  if (!ok || v < -100 || v > 100) {
    QMessageBox::warning(this, windowTitle(), RangeMessage());
    edit_->setFocus();
    edit_->selectAll();
    return;
  }
  // percent() reads the bar and not the field, so the bar must hold the number before the dialog
  // closes.
  bar_->setValue(v);
  QDialog::accept();
}

int CContrastDlg::percent() const { return bar_->value(); }

// ---- "Scale Image" -----------------------------------------------------------

CScaleDlg::CScaleDlg(int width, int height, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Scale Image");
  width_ = new QLineEdit(QString::number(width), this);
  height_ = new QLineEdit(QString::number(height), this);
  width_->setValidator(new QIntValidator(0, INT_MAX, width_));
  height_->setValidator(new QIntValidator(0, INT_MAX, height_));
  width_->setAccessibleName("Width");
  height_->setAccessibleName("Height");
  auto* grid = new QGridLayout(this);
  grid->addWidget(BuddyLabel("&Width", width_, this), 0, 0);
  grid->addWidget(width_, 0, 1);
  grid->addWidget(BuddyLabel("&Height", height_, this), 1, 0);
  grid->addWidget(height_, 1, 1);
  auto* row = new QHBoxLayout;
  // Each button scales by a fraction; Thumbnail is one sixteenth of each side, so 1000 x 800
  // becomes 62 x 50.
  struct Step {
    const char* text;
    int num, den;
  };
  for (const Step& s : {Step{"2x", 2, 1}, Step{"4x", 4, 1}, Step{"/2", 1, 2}, Step{"/4", 1, 4}, Step{"Thumbnail", 1, 16}}) {
    auto* b = new QPushButton(s.text, this);
    // Otherwise Enter could press one of these buttons instead of the dialog's default button.
    b->setAutoDefault(false);
    b->setAccessibleName(s.text);
    // The step is copied into the handler, because the list it comes from is gone when the loop
    // ends.
    connect(b, &QPushButton::clicked, this, [this, s] { multiply(s.num, s.den); });
    row->addWidget(b);
  }
  grid->addLayout(row, 2, 0, 1, 2);
  grid->addWidget(OkCancel(this), 3, 0, 1, 2);
  width_->setFocus();
}

// Compares the whole visible text, including any & in it, and also looks through the OK and Cancel
// buttons. Null when nothing matches.
QPushButton* CScaleDlg::button(const QString& text) const {
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

void CScaleDlg::multiply(int numerator, int denominator) {
  for (QLineEdit* e : {width_, height_}) {
    // Multiplies before dividing, in 64 bits, and rounds down: 101 halved is 50, and doubling that
    // gives 100, not 101. An empty field counts as 0.
    const long long v = e->text().toLongLong() * numerator / denominator;
    // Capped so that newWidth() and newHeight() can still read it as an int: 2000000000 doubled
    // becomes 2147483647.
    e->setText(QString::number(std::min<long long>(v, INT_MAX)));
  }
}

int CScaleDlg::newWidth() const { return width_->text().toInt(); }
int CScaleDlg::newHeight() const { return height_->text().toInt(); }

void CScaleDlg::accept() {
  // Read as 64-bit numbers, so that a size too large for an int reaches the check as typed. An
  // empty answer means the size is accepted; otherwise the dialog stays open.
  const std::string problem = ScaleSizeProblem(width_->text().toLongLong(), height_->text().toLongLong());
  if (!problem.empty()) {
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(problem));
    width_->setFocus();
    return;
  }
  QDialog::accept();
}

// ---- "Color Depth Management" ------------------------------------------------

CColorDepthDlg::CColorDepthDlg(int bitCount, QWidget* parent) : QDialog(parent) {
  // The starting choice follows the image's depth: above 8 bits is 24 Bit, exactly 1 is 2 Color,
  // and the rest is 256 Colors, so a 4-bit image opens on 256 Colors.
  setWindowTitle("Color Depth Management");
  auto* group = new QGroupBox("Colors", this);
  // The three buttons share the group box as parent, which is what makes Qt allow only one of them
  // at a time.
  b24_ = new QRadioButton("&24 Bit", group);
  b256_ = new QRadioButton("2&56 Colors", group);
  b2_ = new QRadioButton("&2 Color", group);
  b24_->setAccessibleName("24 Bit");
  b256_->setAccessibleName("256 Colors");
  b2_->setAccessibleName("2 Color");
  auto* v = new QVBoxLayout(group);
  v->addWidget(b24_);
  v->addWidget(b256_);
  v->addWidget(b2_);
  (bitCount > 8 ? b24_ : bitCount == 1 ? b2_ : b256_)->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(OkCancel(this, "&Set Colors"));
  (b24_->isChecked() ? b24_ : b256_->isChecked() ? b256_ : b2_)->setFocus();
}

// Returns a number of colours, not of bits: 16777216 is 2 to the power of 24.
long long CColorDepthDlg::colours() const { return b24_->isChecked() ? 16777216 : b256_->isChecked() ? 256 : 2; }

// ---- "Binarize" --------------------------------------------------------------

CBinarizeDlg::CBinarizeDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Binarize");
  // The removal strength is read from the file, with 61 as the default, while the two contrast
  // switches come from the record.
  savedRemoval_ = ReadSetting("OCR_REMOVAL_S", 61);
  savedEqualize_ = Settings().OCR_CONENHANCE_S.load();
  savedMaximize_ = Settings().WOLF.load();
  auto* value = new QLabel(this);
  bar_ = MakeValueBar(this, "Background removal", 0, 150, savedRemoval_, value);
  equalize_ = NamedBox("&Equalize Contrast", this);
  maximize_ = NamedBox("&Maximize Contrast", this);
  // Only the value 1 shows as ticked; OK then writes plain 0 or 1 back.
  equalize_->setChecked(savedEqualize_ == 1);
  maximize_->setChecked(savedMaximize_ == 1);
  auto* grid = new QGridLayout(this);
  grid->addWidget(BuddyLabel("Background &removal", bar_, this), 0, 0);
  grid->addWidget(bar_, 0, 1);
  grid->addWidget(value, 0, 2);
  grid->addWidget(equalize_, 1, 0, 1, 3);
  grid->addWidget(maximize_, 2, 0, 1, 3);
  grid->addWidget(OkCancel(this), 3, 0, 1, 3);
  bar_->setFocus();
}

void CBinarizeDlg::accept() {
  Store("OCR_CONENHANCE_S", equalize_->isChecked() ? 1 : 0);
  Store("OCR_REMOVAL_S", bar_->value());
  Store("WOLF", maximize_->isChecked() ? 1 : 0);
  QDialog::accept();
}

// Puts the values taken at opening into the record and leaves the file alone. The removal strength
// goes back as it was read, even if the bar had to clamp it for display.
void CBinarizeDlg::reject() {
  Settings().OCR_REMOVAL_S = savedRemoval_;
  Settings().OCR_CONENHANCE_S = savedEqualize_;
  Settings().WOLF = savedMaximize_;
  QDialog::reject();
}

// ---- "Adjust Sharpness" ------------------------------------------------------

CSharpenDlg::CSharpenDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Adjust Sharpness");
  saved_ = ReadSetting("SharpenSizeBin", 0);
  // The strength is kept apart from the bar: a stored 8 shows the bar at its end, 5, yet stays 8
  // and is saved as 8 unless the bar is moved.
  strength_ = saved_;
  // Brings the record into line with the file as soon as the dialog opens, before any button is
  // pressed.
  Settings().SharpenSizeBin = saved_;
  value_ = new QLabel(this);
  // Gets no label, since the bar's own handler would write the bar's position there and not the
  // strength.
  bar_ = MakeValueBar(this, "Intensity", 0, 5, saved_, nullptr);
  ShowBarValue(bar_, value_, strength_);
  // A scrolled strength is at least 1; only the untouched dialog gives 0.
  connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
    // Moving the bar back to 0 therefore gives 1. The upper limit of 10 is never met, because the
    // bar ends at 5.
    strength_ = std::clamp(v, 1, 10);
    // Runs after the handler that MakeValueBar connected first, and so replaces the spoken
    // position with the strength.
    ShowBarValue(bar_, value_, strength_);
  });
  auto* grid = new QGridLayout(this);
  grid->addWidget(BuddyLabel("&Intensity", bar_, this), 0, 0);
  grid->addWidget(bar_, 0, 1);
  grid->addWidget(value_, 0, 2);
  grid->addWidget(OkCancel(this), 1, 0, 1, 3);
  bar_->setFocus();
}

void CSharpenDlg::accept() {
  Store("SharpenSizeBin", strength_);
  QDialog::accept();
}

void CSharpenDlg::reject() {
  Settings().SharpenSizeBin = saved_;
  strength_ = saved_;
  QDialog::reject();
}

// ---- "Configure OCR Options" -------------------------------------------------

COcrOptionsDlg::COcrOptionsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Configure OCR Options");
  // These keys are read afresh from the file, dropping unsaved values in the record. NW,
  // OCRSTRAIGHT and the working image source are taken from the record as they stand.
  for (auto [key, def] : {std::pair{"DoDeskew", 0}, {"DoResEnhance", 0}, {"DoSharpen", 0}, {"Gamma", 0},
                          {"BackSize", 61}, {"OCR_REMOVAL", 0}, {"OCR_CONENHANCE", 0}, {"OCRWOLF", 0}})
    Reload(key, def);
  const SettingsRecord& r = Settings();
  cameraType_ = r.workingImageSource.load() == 1 ? 1 : 0;
  conEnhance_ = r.OCR_CONENHANCE.load();
  wolf_ = r.OCRWOLF.load();
  nw_ = r.NW.load();
  straight_ = r.OCRSTRAIGHT.load();
  smallPrint_v_ = r.DoResEnhance.load();
  backSize_ = r.BackSize.load();

  auto* source = new QGroupBox("Image source", this);
  camera_ = NamedBox("C&amera", source);
  scanner_ = NamedBox("&Scanner", source);
  auto* sourceRow = new QHBoxLayout(source);
  sourceRow->addWidget(camera_);
  sourceRow->addWidget(scanner_);
  auto* steps = new QGroupBox("Steps", this);
  equalize_ = NamedBox("Contrast &Equalize", steps);
  maximize_ = NamedBox("Contrast &Maximize", steps);
  neuralWarp_ = NamedBox("&Neural Warp", steps);
  straighten_ = NamedBox("Straighten &Columns", steps);
  smallPrint_ = NamedBox("Small &Print", steps);
  auto* stepList = new QVBoxLayout(steps);
  for (QCheckBox* b : {equalize_, maximize_, neuralWarp_, straighten_, smallPrint_}) stepList->addWidget(b);
  value_ = new QLabel(this);
  bar_ = MakeValueBar(this, "Background Removal", 0, 150, backSize_, value_);
  default_ = new QPushButton("&Default", this);
  default_->setAutoDefault(false);
  default_->setAccessibleName("Default");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(source);
  layout->addWidget(steps);
  auto* barRow = new QHBoxLayout;
  barRow->addWidget(BuddyLabel("&Background\nRemoval", bar_, this));
  barRow->addWidget(bar_, 1);
  barRow->addWidget(value_);
  layout->addLayout(barRow);
  auto* buttons = OkCancel(this);
  // The reset role neither accepts nor rejects, so pressing Default leaves the dialog open.
  buttons->addButton(default_, QDialogButtonBox::ResetRole);
  layout->addWidget(buttons);

  // Check boxes act on the working values; showValues puts every tick right.
  for (QCheckBox* b : {camera_, scanner_, equalize_, maximize_, neuralWarp_, straighten_, smallPrint_})
    b->setCheckable(true);
  // Camera and Scanner are check boxes that behave as a pair: each click sets the source rather
  // than toggling it, so clicking the ticked one leaves it ticked.
  connect(camera_, &QCheckBox::clicked, this, [this] { cameraType_ = 1; showValues(); });
  connect(scanner_, &QCheckBox::clicked, this, [this] { cameraType_ = 0; showValues(); });
  connect(equalize_, &QCheckBox::clicked, this, [this] { conEnhance_ = conEnhance_ == 1 ? 0 : 1; showValues(); });
  connect(maximize_, &QCheckBox::clicked, this, [this] { wolf_ = wolf_ == 1 ? 0 : 1; showValues(); });
  // Neural Warp and Straighten Columns exclude each other. The partner is cleared on every click,
  // so switching one off leaves both off.
  connect(neuralWarp_, &QCheckBox::clicked, this, [this] {
    nw_ = nw_ == 1 ? 0 : 1;
    straight_ = 0;
    showValues();
  });
  connect(straighten_, &QCheckBox::clicked, this, [this] {
    // Any value but 0 counts as on, as in showValues: a stored 2 shows ticked, and the next click
    // makes it 0.
    straight_ = straight_ != 0 ? 0 : 1;
    nw_ = 0;
    showValues();
  });
  connect(smallPrint_, &QCheckBox::clicked, this, [this] { smallPrint_v_ = smallPrint_v_ == 1 ? 0 : 1; showValues(); });
  connect(bar_, &QScrollBar::valueChanged, this, [this](int v) { backSize_ = v; });
  connect(default_, &QPushButton::clicked, this, &COcrOptionsDlg::setDefaults);
  showValues();
  camera_->setFocus();
}

QCheckBox* COcrOptionsDlg::box(int id) const {
  switch (id) {
    case 7042: return camera_;
    case 7041: return scanner_;
    case 1102: return equalize_;
    case 7037: return maximize_;
    case 1077: return neuralWarp_;
    case 1034: return straighten_;
    case 1008: return smallPrint_;
    default: return nullptr;
  }
}

// Safe to call from the click handlers, because setChecked does not raise clicked. Moving the bar
// does run its handler, which only writes the same position back to backSize_.
void COcrOptionsDlg::showValues() {
  camera_->setChecked(cameraType_ == 1);
  scanner_->setChecked(cameraType_ != 1);
  equalize_->setChecked(conEnhance_ == 1);
  maximize_->setChecked(wolf_ == 1);
  neuralWarp_->setChecked(nw_ == 1);
  straighten_->setChecked(straight_ != 0);
  smallPrint_->setChecked(smallPrint_v_ == 1);
  if (bar_->value() != backSize_) bar_->setValue(backSize_);
}

// Takes effect at once and not on OK: the defaults go to the file here, and reject() reads from
// that file, so Cancel afterwards does not bring the earlier settings back.
void COcrOptionsDlg::setDefaults() {
  Store("Gamma", 0);
  Store("OCRSTRAIGHT", 0);
  Store("NW", 0);
  Store("ImageSource", 1);
  Store("DoResEnhance", 0);
  Store("DoDeskew", 0);
  Store("DoThresh", 1);
  Store("DoSharpen", 0);
  Store("FlowLayout", 1);
  Store("OrigLayout", 0);
  Store("SingleCol", 0);
  Store("MultiCol", 1);
  Store("OCRWOLF", 0);
  Store("OCR_REMOVAL", 0);
  Store("OCR_CONENHANCE", 0);
  Store("BackSize", 61);
  SettingsRecord& r = Settings();
  // The working flags are separate fields that Store does not touch, so they are set by hand to
  // agree with the keys above.
  r.workingImageSource = 1;
  r.scannerChecked = 0;
  r.sharpenFlag = 0;
  r.smallPrintFlag = 0;
  r.brightnessFlag = 0;
  r.deskewFlag = 0;
  r.thresholdFlag = 1;
  // The members must follow too, or showValues would display the old choices and OK would write
  // them back over the defaults.
  cameraType_ = 1;
  conEnhance_ = wolf_ = nw_ = straight_ = smallPrint_v_ = 0;
  backSize_ = 61;
  showValues();
}

void COcrOptionsDlg::accept() {
  SettingsRecord& r = Settings();
  Store("NW", nw_);
  Store("DoResEnhance", smallPrint_v_);
  // The dialog has no box for this key; like the others passed with their own loaded value, it is
  // written from the record unchanged, so that the file matches the record.
  Store("DoThresh", r.DoThresh.load());
  Store("OCRSTRAIGHT", straight_);
  Store("DoSharpen", r.DoSharpen.load());
  Store("DoDeskew", r.DoDeskew.load());
  Store("OCRWOLF", wolf_);
  Store("FlowLayout", r.FlowLayout.load());
  Store("OrigLayout", r.OrigLayout.load());
  Store("SingleCol", r.SingleCol.load());
  Store("MultiCol", r.MultiCol.load());
  Store("BackSize", backSize_);
  Store("OCR_REMOVAL", r.OCR_REMOVAL.load());
  Store("OCR_CONENHANCE", conEnhance_);
  Store("ImageSource", cameraType_);
  // The flags are derived after the keys are stored. The order matters for smallPrintFlag, which
  // reads the DoResEnhance value written above.
  r.workingImageSource = cameraType_;
  r.scannerChecked = cameraType_ == 1 ? 0 : 1;
  r.sharpenFlag = r.DoSharpen.load() == 1 ? 1 : 0;
  r.smallPrintFlag = r.DoResEnhance.load() == 1 ? 1 : 0;
  r.brightnessFlag = r.Gamma.load() == 1 ? 1 : 0;
  QDialog::accept();
}

// The clicks changed only members, so there is nothing of them to undo. The record is refilled
// from the file instead, which also replaces NW and OCRSTRAIGHT values that had been set in the
// record but not saved.
void COcrOptionsDlg::reject() {
  Reload("OCRSTRAIGHT", 0);
  Reload("FlowLayout", 1);
  Reload("OrigLayout", 0);
  Reload("SingleCol", 0);
  Reload("MultiCol", 0);
  Reload("Gamma", 0);
  Reload("OCR_REMOVAL", 0);
  Reload("OCR_CONENHANCE", 0);
  Reload("OCRWOLF", 0);
  Reload("NW", 0);
  const int source = Reload("ImageSource", 1);
  SettingsRecord& r = Settings();
  // Only 1 means the camera; any other stored number selects the scanner, giving
  // workingImageSource 0 and scannerChecked 1.
  r.workingImageSource = source == 1 ? 1 : 0;
  r.scannerChecked = source == 1 ? 0 : 1;
  r.brightnessFlag = r.Gamma.load() == 1 ? 1 : 0;
  QDialog::reject();
}

}  // namespace pagora
