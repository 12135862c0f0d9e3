// The "Image Open" dialog: the file list with a statistics panel that
// test-loads the selected file, and the PDF resolution pair.
#pragma once

#include <QFileDialog>
#include <QLabel>
#include <QWidget>

#include "acquire/imagingkit/ImagingKit.h"

class QCheckBox;
class QRadioButton;

namespace pagora {

// The preview square: the test-loaded page scaled to fit, or light grey when
// the selected file cannot be loaded.
class ImagePreview : public QWidget {
 public:
  explicit ImagePreview(QWidget* parent = nullptr);
  void setImage(const kit::KitImage* image, bool failed);
  bool failed() const { return failed_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const kit::KitImage* image_ = nullptr;
  bool failed_ = false;
};

class ImageOpenDialog : public QFileDialog {
 public:
  ImageOpenDialog(QWidget* parent, const QString& folder, const QString& filter);
  ~ImageOpenDialog() override;

  // The selection hook, public for tests: clears the statistics, frees the
  // previous test image, and test-loads PATH unless it is no selection.
  void OnSelectionChanged(const QString& path);

  // Statistics rows as shown (tests read them).
  QString nameText() const { return name_->text(); }
  QString sizeText() const { return size_->text(); }
  QString typeText() const { return type_->text(); }
  QString depthText() const { return depth_->text(); }
  QString dimensionsText() const { return dimensions_->text(); }
  QString dateText() const { return date_->text(); }
  QString messageText() const { return message_->text(); }
  bool previewFailed() const { return preview_->failed(); }
  bool statisticsVisible() const;
  QCheckBox* showStatisticsBox() const { return showStats_; }
  QRadioButton* dpi240Button() const { return dpi240_; }
  QRadioButton* dpi72Button() const { return dpi72_; }

 private:
  void ClearStatistics();
  void FillStatistics(const QString& path);
  void ShowStatisticsRows(bool show);

  QWidget* panel_ = nullptr;
  QWidget* rows_ = nullptr;
  QCheckBox* showStats_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* size_ = nullptr;
  QLabel* type_ = nullptr;
  QLabel* depth_ = nullptr;
  QLabel* dimensions_ = nullptr;
  QLabel* date_ = nullptr;
  QLabel* message_ = nullptr;
  ImagePreview* preview_ = nullptr;
  QRadioButton* dpi240_ = nullptr;
  QRadioButton* dpi72_ = nullptr;
  QString current_;
  kit::ImgHandle loaded_;
};

}  // namespace pagora
