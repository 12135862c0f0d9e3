#pragma once
// "MP3 Advanced Settings": stereo mode and the three MPEG header flags. Every
// change is stored at once; the dialog has nothing to confirm and closes with
// Cancel, Enter or Escape.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "tunewrap/WavwrapSettings.h"

namespace tunewrap {

class CMP3Settings : public QDialog {
  Q_OBJECT
 public:
  CMP3Settings(CRegistryHandler& history, WavwrapSettings& settings, QWidget* parent = nullptr);

  QComboBox* StereoQualityBox() const { return stereo_; }
  QCheckBox* CopyrightBox() const { return copyright_; }
  QCheckBox* CrcBox() const { return crc_; }
  QCheckBox* OriginalBox() const { return original_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QCheckBox* AddFlag(const QString& text, const QString& accessibleName, WavwrapSetting setting,
                     int value);

  CRegistryHandler& history_;
  WavwrapSettings& settings_;
  QComboBox* stereo_;
  QCheckBox* copyright_;
  QCheckBox* crc_;
  QCheckBox* original_;
  QPushButton* cancel_;
};

}  // namespace tunewrap
