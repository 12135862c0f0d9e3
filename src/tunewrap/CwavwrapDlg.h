#pragma once
// "MP3 Encoder": the main dialog. It holds the choices of one encode, runs the
// optional WAV copy and the encoder, and shows the progress in its status
// label. Building the command, the encoder run and the settings are in the
// plain classes it uses.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "tunewrap/CLabel.h"
#include "tunewrap/EncodeJob.h"
#include "tunewrap/WavwrapSettings.h"

namespace tunewrap {

class CwavwrapDlg : public QDialog {
  Q_OBJECT
 public:
  // `input` and `outputArgument` as handed over on the command line (empty
  // when not given). The remembered settings are read now.
  CwavwrapDlg(const QString& input, const QString& outputArgument, QWidget* parent = nullptr);

  // Shows an error message; a message box unless replaced (tests record them).
  std::function<void(const QString&)> showError;
  // How the program ends after the dialog: 0 when the MP3 was made.
  int ExitStatus() const { return encoded_ ? 0 : 1; }

  QString InputPath() const { return inputPath_; }
  QString OutputBase() const { return outputBase_; }
  int BitRateMode() const { return bitRateMode_; }
  const WavwrapSettings& Settings() const { return settings_; }
  EncodeParameters Parameters(const QString& encoderPath) const;
  const EncodeJob& Job() const { return job_; }

  // Controls, in tab order.
  QLineEdit* inputEdit;
  QPushButton* inputSelect;
  QLineEdit* outputEdit;
  QPushButton* outputSelect;
  QCheckBox* keepWav;
  QRadioButton* constantRate;
  QRadioButton* averageRate;
  QRadioButton* variableRate;
  QLabel* rateLabel;
  QComboBox* rateBox;
  QLineEdit* titleEdit;
  QLineEdit* authorEdit;
  QLineEdit* commentEdit;
  QPushButton* settingsButton;
  CLabel* status;
  QPushButton* okButton;
  QPushButton* cancelButton;

  // The output base from a path the user chose or typed.
  void SetOutput(const QString& path, const QString& shownSuffix);
  void OnOK();
  void reject() override;
  void done(int result) override;

 private:
  void SelectMode(int mode);
  void OnRateChosen(int index);
  void OnSelectInput();
  void OnSelectOutput();
  void OnSettings();
  void UpdateOK();
  bool KeepWav();
  void Encode();
  void OnEncoded(bool encoded);

  CRegistryHandler history_;
  WavwrapSettings settings_;
  QString inputPath_;
  QString outputBase_;
  int bitRateMode_ = kVariableBitRate;
  int bitRateIndex_ = kDefaultBitRateIndex;
  int qualityIndex_ = kDefaultQualityIndex;
  EncodeJob job_;
  bool filling_ = false;
  bool encoded_ = false;
  bool ended_ = false;
};

}  // namespace tunewrap
