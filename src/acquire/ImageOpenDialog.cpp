/*
 * Extends Qt's file dialog with a side panel that test-loads the highlighted file and shows its
 * figures, a preview or the load error. A selection change reaches OnSelectionChanged, which drops
 * the previous image, loads the new file through the kit and fills the rows if the checkbox is
 * ticked. The dialog owns the image in loaded_ while the preview only borrows the pointer, so the
 * preview must be cleared before the handle is released. The two resolution buttons write the
 * program-wide PDF setting, which the next test-load reads.
 */
#include "acquire/ImageOpenDialog.h"
#include "acquire/imagingkit/KitQt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include "acquire/ImageFiles.h"

namespace pagora {

namespace {

// A statistics value is read with its row's name ("Size: 38668 (bytes)"),
// so a reader that lands on it hears what it is and what it says.
constexpr const char* kRowName = "statisticsRow";

// Text and accessible name are set together so they cannot drift apart; an empty text leaves just
// the row's name to be read out.
void SetStatistic(QLabel* value, const QString& text) {
  value->setText(text);
  const QString row = value->property(kRowName).toString();
  value->setAccessibleName(text.isEmpty() ? row : row + ": " + text);
}

}  // namespace

ImagePreview::ImagePreview(QWidget* parent) : QWidget(parent) {
  setMinimumSize(160, 160);
  setAccessibleName("Preview");
}

// The image is borrowed: the caller must keep it alive until another setImage call replaces it,
// because each repaint reads it again. With FAILED set the image is not looked at.
void ImagePreview::setImage(const kit::KitImage* image, bool failed) {
  image_ = image;
  failed_ = failed;
  update();
}

void ImagePreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (failed_) {
    p.fillRect(rect(), QColor(192, 192, 192));
    return;
  }
  p.fillRect(rect(), palette().color(QPalette::Base));
  if (!image_) return;
  const kit::ImageInfo info = kit::ImgInfo(image_);
  // Also guards the two divisions below against a zero width or height.
  if (info.width <= 0 || info.height <= 0) return;
  // The smaller ratio makes the whole page fit. In a 200 x 200 square a 400 x 100 image gets
  // min(0.5, 2) = 0.5, so it is drawn 200 x 50, starting 75 pixels down.
  const double scale = std::min(static_cast<double>(width()) / info.width, static_cast<double>(height()) / info.height);
  const QSizeF size(info.width * scale, info.height * scale);
  kit::ImgDraw(p, image_, QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

ImageOpenDialog::ImageOpenDialog(QWidget* parent, const QString& folder, const QString& filter)
    : QFileDialog(parent, "Image Open", folder, filter) {
  // Our own panel needs Qt's dialog, not the desktop's.
  setOption(QFileDialog::DontUseNativeDialog, true);
  // Takes renaming, deleting and creating folders out of Qt's dialog.
  setOption(QFileDialog::ReadOnly, true);
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);

  panel_ = new QWidget(this);
  auto* outer = new QVBoxLayout(panel_);
  showStats_ = new QCheckBox("Show statistics", panel_);
  showStats_->setChecked(true);
  outer->addWidget(showStats_);

  rows_ = new QWidget(panel_);
  auto* form = new QFormLayout(rows_);
  auto makeRow = [&](const char* label) {
    auto* value = new QLabel(rows_);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value->setFocusPolicy(Qt::TabFocus);  // screen readers reach the values by Tab
    auto* l = new QLabel(label, rows_);
    l->setBuddy(value);
    form->addRow(l, value);
    // The row name must be stored before SetStatistic reads it back. "Size :" is kept as "Size".
    value->setProperty(kRowName, QString(label).remove(" :"));
    SetStatistic(value, {});
    return value;
  };
  name_ = makeRow("Name :");
  name_->setWordWrap(true);
  size_ = makeRow("Size :");
  type_ = makeRow("Type :");
  depth_ = makeRow("Color Depth :");
  dimensions_ = makeRow("Dimensions :");
  date_ = makeRow("Date/time :");
  outer->addWidget(rows_);
  message_ = new QLabel(panel_);
  message_->setWordWrap(true);
  // Unnamed on purpose: its text, the load error, is what a reader says.
  outer->addWidget(message_);
  preview_ = new ImagePreview(panel_);
  outer->addWidget(preview_, 1);

  dpi240_ = new QRadioButton("240 DPI", panel_);
  dpi72_ = new QRadioButton("72 DPI", panel_);
  auto* group = new QButtonGroup(panel_);
  group->addButton(dpi240_);
  group->addButton(dpi72_);
  (PdfRasterDpi() == 72 ? dpi72_ : dpi240_)->setChecked(true);
  auto* dpiRow = new QHBoxLayout;
  dpiRow->addWidget(dpi240_);
  dpiRow->addWidget(dpi72_);
  outer->addLayout(dpiRow);
  // A switch toggles both buttons, so only the one that went on writes its value. Connecting after
  // the initial setChecked keeps opening the dialog from writing the setting.
  connect(dpi240_, &QRadioButton::toggled, this, [](bool on) {
    if (on) SetPdfRasterDpi(240);
  });
  connect(dpi72_, &QRadioButton::toggled, this, [](bool on) {
    if (on) SetPdfRasterDpi(72);
  });
  // Files selected while the box was off left the rows empty; they are filled now from the image
  // still held, without loading it again.
  connect(showStats_, &QCheckBox::toggled, this, [this](bool on) {
    ShowStatisticsRows(on);
    if (on && loaded_) FillStatistics(current_);
  });

  // Qt's own dialog lays itself out in a grid; the panel becomes a new last column spanning all
  // its rows.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(panel_, 0, grid->columnCount(), grid->rowCount(), 1);
  } else if (layout()) {
    layout()->addWidget(panel_);
  }
  connect(this, &QFileDialog::currentChanged, this, &ImageOpenDialog::OnSelectionChanged);
}

// loaded_ is destroyed before the base class deletes the child widgets, so the preview would
// briefly hold a dangling pointer if it were not cleared here.
ImageOpenDialog::~ImageOpenDialog() { preview_->setImage(nullptr, false); }

bool ImageOpenDialog::statisticsVisible() const { return showStats_->isChecked(); }

void ImageOpenDialog::ShowStatisticsRows(bool show) { rows_->setVisible(show); }

void ImageOpenDialog::ClearStatistics() {
  for (QLabel* l : {name_, size_, type_, depth_, dimensions_, date_}) SetStatistic(l, {});
  message_->clear();
  preview_->setImage(nullptr, false);
}

void ImageOpenDialog::OnSelectionChanged(const QString& path) {
  // A repeated signal for the current file does not load it twice. An empty path goes on, so that
  // losing the selection clears the panel.
  if (QString::compare(path, current_, Qt::CaseInsensitive) == 0 && !path.isEmpty()) return;
  current_ = path;
  // Must come before loaded_.reset(), since it takes the image away from the preview.
  ClearStatistics();
  loaded_.reset();
  const QFileInfo fi(path);
  const bool noSelection = path.isEmpty() || !fi.exists() || fi.isDir() || path.endsWith('*') ||
                           path.endsWith(':') || path.endsWith('?') || path.endsWith('\\') ||
                           path.endsWith('/') || path.contains('*') || path.contains('?');
  if (noSelection) return;
  loaded_ = kit::ImgLoadFile(path.toStdString(), PdfRasterDpi());
  if (!loaded_) {
    preview_->setImage(nullptr, true);
    const QString text = QString::fromStdString(kit::ImgLastErrorText());
    // Only what follows the first semicolon is shown: "abc; bad header" becomes "bad header". A
    // text without one is shown whole.
    const int semi = text.indexOf(';');
    message_->setText((semi >= 0 ? text.mid(semi + 1) : text).trimmed());
    return;
  }
  preview_->setImage(loaded_.get(), false);
  if (showStats_->isChecked()) FillStatistics(path);
}

// Needs a loaded image; both callers check loaded_ first.
void ImageOpenDialog::FillStatistics(const QString& path) {
  const QFileInfo fi(path);
  const kit::ImageInfo info = kit::ImgInfo(loaded_.get());
  SetStatistic(name_, path);
  SetStatistic(size_, QString("%1 (bytes)").arg(fi.size()));
  // The last three characters of the name, so "page.tif" gives "tif".
  SetStatistic(type_, fi.fileName().right(3));
  SetStatistic(depth_, QString("%1-bit").arg(info.bitCount));
  SetStatistic(dimensions_, QString("%1(w) x %2(h)").arg(info.width).arg(info.height));
  SetStatistic(date_, QLocale().toString(fi.lastModified(), QLocale::ShortFormat));
}

}  // namespace pagora
