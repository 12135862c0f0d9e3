/*
 * Builds a small dialog whose controls start from the current settings and write each change
 * straight through StoreWavwrapSetting. Both the store and the settings are held by reference, so
 * they must outlive the dialog. Closing it undoes nothing, whichever way it is closed.
 */
#include "tunewrap/CMP3Settings.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "tunewrap/EncoderCommand.h"

namespace tunewrap {

CMP3Settings::CMP3Settings(CRegistryHandler& history, WavwrapSettings& settings, QWidget* parent)
    : QDialog(parent), history_(history), settings_(settings) {
  setWindowTitle(QStringLiteral("MP3 Advanced Settings"));
  auto* layout = new QVBoxLayout(this);

  auto* form = new QFormLayout;
  stereo_ = new QComboBox(this);
  for (const char* name : kStereoModeNames) stereo_->addItem(QString::fromLatin1(name));
  // Set before the signal is connected, so that showing the stored choice does not store it again.
  stereo_->setCurrentIndex(settings_.stereoQuality);
  // The accessible name repeats the label without the "&" that marks its shortcut key.
  stereo_->setAccessibleName(QStringLiteral("Stereo Quality"));
  auto* stereoLabel = new QLabel(QStringLiteral("&Stereo Quality:"), this);
  // The buddy makes the label's shortcut, Alt+S, move the focus to the box.
  stereoLabel->setBuddy(stereo_);
  form->addRow(stereoLabel, stereo_);
  layout->addLayout(form);
  connect(stereo_, &QComboBox::currentIndexChanged, this, [this](int index) {
    StoreWavwrapSetting(history_, settings_, WavwrapSetting::StereoQuality,
                        StereoQualityFromSelection(index));
  });

  copyright_ = AddFlag(QStringLiteral("Co&pyrighted"), QStringLiteral("Copyrighted"),
                       WavwrapSetting::Copyright, settings_.copyright);
  crc_ = AddFlag(QStringLiteral("C&RC"), QStringLiteral("CRC"), WavwrapSetting::Crc, settings_.crc);
  original_ = AddFlag(QStringLiteral("&Original"), QStringLiteral("Original"),
                      WavwrapSetting::Original, settings_.original);
  layout->addWidget(copyright_);
  layout->addWidget(crc_);
  layout->addWidget(original_);

  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setAccessibleName(QStringLiteral("Cancel"));
  // Enter closes the dialog too: there is nothing to confirm.
  cancel_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  setTabOrder(stereo_, copyright_);
  setTabOrder(copyright_, crc_);
  setTabOrder(crc_, original_);
  setTabOrder(original_, cancel_);
}

// Makes one check box tied to one setting; the lambda keeps the setting's identifier, so the same
// code serves the three flags.
QCheckBox* CMP3Settings::AddFlag(const QString& text, const QString& accessibleName,
                                 WavwrapSetting setting, int value) {
  auto* box = new QCheckBox(text, this);
  box->setAccessibleName(accessibleName);
  // Only 1 counts as on. As with the stereo box, the state is set before connecting, so nothing is
  // stored yet.
  box->setChecked(value == 1);
  connect(box, &QCheckBox::toggled, this, [this, setting](bool on) {
    StoreWavwrapSetting(history_, settings_, setting, on ? 1 : 0);
  });
  return box;
}

}  // namespace tunewrap
