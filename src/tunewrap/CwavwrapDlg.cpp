/*
 * Lets the user choose a WAV file, an output name, a rate and tags, then runs an external encoder
 * and reports the outcome. The paths live in inputPath_ and outputBase_, apart from the text shown
 * in the edits, and UpdateOK derives the OK button from them. OnOK checks the input and may save a
 * copy of it, Encode starts the job, and the job's Finished signal leads to OnEncoded, which
 * closes the dialog. The ways of closing all pass through done.
 */
#include "tunewrap/CwavwrapDlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "tunewrap/CCmdLineParser.h"
#include "tunewrap/CMP3Settings.h"

namespace tunewrap {

namespace {

const QColor kStatusAmber(255, 204, 0);
const QString kReadyText = QStringLiteral("Set parameters and press OK");

// The buddy is what lets the label's "&" shortcut move the focus to the control beside it.
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

QLineEdit* NamedEdit(const QString& accessibleName, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setAccessibleName(accessibleName);
  return edit;
}

QPushButton* NamedButton(const QString& text, const QString& accessibleName, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setAccessibleName(accessibleName);
  // Push buttons in a QDialog are auto-default, so Enter on a focused one would press it;
  // switching that off leaves Enter to OK.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

CwavwrapDlg::CwavwrapDlg(const QString& input, const QString& outputArgument, QWidget* parent)
    : QDialog(parent), history_(QStringLiteral("History")) {
  settings_ = LoadWavwrapSettings(history_);
  // The dialog's error messages all go through this callable, so assigning another one replaces
  // the message box everywhere.
  showError = [this](const QString& text) {
    QMessageBox::critical(this, QStringLiteral("wavwrap"), text);
  };
  setWindowTitle(QStringLiteral("MP3 Encoder"));

  // Controls are made in the order of the layout, which is the tab order.
  inputEdit = NamedEdit(QStringLiteral("Input File"), this);
  inputSelect = NamedButton(QStringLiteral("&Select"), QStringLiteral("Select input file"), this);
  outputEdit = NamedEdit(QStringLiteral("Output File"), this);
  outputSelect = NamedButton(QStringLiteral("Se&lect"), QStringLiteral("Select output file"), this);
  keepWav = new QCheckBox(QStringLiteral("&Keep WAV File"), this);
  keepWav->setAccessibleName(QStringLiteral("Keep WAV File"));

  auto* files = new QGridLayout;
  files->addWidget(BuddyLabel(QStringLiteral("&Input File"), inputEdit, this), 0, 0);
  files->addWidget(inputEdit, 0, 1);
  files->addWidget(inputSelect, 0, 2);
  files->addWidget(BuddyLabel(QStringLiteral("O&utput File"), outputEdit, this), 1, 0);
  files->addWidget(outputEdit, 1, 1);
  files->addWidget(outputSelect, 1, 2);
  files->addWidget(keepWav, 2, 1);

  auto* outputGroup = new QGroupBox(QStringLiteral("MP3 Output File"), this);
  constantRate = new QRadioButton(QStringLiteral("Co&nstant Bit Rate"), outputGroup);
  averageRate = new QRadioButton(QStringLiteral("&Average Bit Rate"), outputGroup);
  variableRate = new QRadioButton(QStringLiteral("&Variable Bit Rate"), outputGroup);
  constantRate->setAccessibleName(QStringLiteral("Constant Bit Rate"));
  averageRate->setAccessibleName(QStringLiteral("Average Bit Rate"));
  variableRate->setAccessibleName(QStringLiteral("Variable Bit Rate"));
  auto* modes = new QButtonGroup(this);
  // The button ids are the mode constants themselves, so idClicked can pass its argument straight
  // to SelectMode.
  modes->addButton(constantRate, kConstantBitRate);
  modes->addButton(averageRate, kAverageBitRate);
  modes->addButton(variableRate, kVariableBitRate);
  rateBox = new QComboBox(outputGroup);
  // Left empty here because SelectMode sets the text to suit the mode.
  rateLabel = BuddyLabel(QString(), rateBox, outputGroup);
  auto* outputLayout = new QVBoxLayout(outputGroup);
  outputLayout->addWidget(constantRate);
  outputLayout->addWidget(averageRate);
  outputLayout->addWidget(variableRate);
  auto* rateRow = new QHBoxLayout;
  rateRow->addWidget(rateLabel);
  rateRow->addWidget(rateBox, 1);
  outputLayout->addLayout(rateRow);

  auto* tagGroup = new QGroupBox(QStringLiteral("MP3 ID3 Tag Settings"), this);
  titleEdit = NamedEdit(QStringLiteral("Title"), tagGroup);
  authorEdit = NamedEdit(QStringLiteral("Author"), tagGroup);
  commentEdit = NamedEdit(QStringLiteral("Comment"), tagGroup);
  auto* tags = new QFormLayout(tagGroup);
  tags->addRow(BuddyLabel(QStringLiteral("&Title:"), titleEdit, tagGroup), titleEdit);
  tags->addRow(BuddyLabel(QStringLiteral("Aut&hor:"), authorEdit, tagGroup), authorEdit);
  tags->addRow(BuddyLabel(QStringLiteral("Comm&ent:"), commentEdit, tagGroup), commentEdit);

  settingsButton = NamedButton(QStringLiteral("&MP3 Settings"), QStringLiteral("MP3 Settings"), this);
  status = new CLabel(this);
  status->setAccessibleDescription(QStringLiteral("Status"));
  // A stop of its own, so the progress can be read while OK is disabled.
  status->setFocusPolicy(Qt::TabFocus);
  okButton = new QPushButton(QStringLiteral("&OK"), this);
  okButton->setAccessibleName(QStringLiteral("OK"));
  okButton->setDefault(true);
  cancelButton = NamedButton(QStringLiteral("&Cancel"), QStringLiteral("Cancel"), this);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(files);
  layout->addWidget(outputGroup);
  layout->addWidget(tagGroup);
  layout->addWidget(settingsButton, 0, Qt::AlignLeft);
  layout->addWidget(status);
  layout->addLayout(buttons);

  QWidget* order[] = {inputEdit,  inputSelect,  outputEdit,   outputSelect, keepWav,
                      constantRate, averageRate, variableRate, rateBox,      titleEdit,
                      authorEdit, commentEdit,  settingsButton, status,     okButton,
                      cancelButton};
  // Links each control to the one before it: 16 controls give 15 links. A new control must be
  // added to the array at its place, or it falls outside this chain.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // textEdited fires for the user's typing but not for setText, so code that fills an edit must
  // set the matching member itself.
  connect(inputEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    inputPath_ = text;
    UpdateOK();
  });
  connect(outputEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The base name has no extension: typing "/tmp/song.mp3" stores "/tmp/song".
    outputBase_ = QString::fromStdString(OutputBaseName(text.toStdString()));
    UpdateOK();
  });
  connect(inputSelect, &QPushButton::clicked, this, &CwavwrapDlg::OnSelectInput);
  connect(outputSelect, &QPushButton::clicked, this, &CwavwrapDlg::OnSelectOutput);
  connect(modes, &QButtonGroup::idClicked, this, &CwavwrapDlg::SelectMode);
  connect(rateBox, &QComboBox::currentIndexChanged, this, &CwavwrapDlg::OnRateChosen);
  connect(settingsButton, &QPushButton::clicked, this, &CwavwrapDlg::OnSettings);
  connect(okButton, &QPushButton::clicked, this, &CwavwrapDlg::OnOK);
  connect(cancelButton, &QPushButton::clicked, this, &CwavwrapDlg::reject);
  // Connected once for the dialog's life, since the same job object serves each attempt.
  connect(&job_, &EncodeJob::Finished, this, &CwavwrapDlg::OnEncoded);

  status->SetText(kReadyText);
  status->SetBkColor(kStatusAmber);
  status->SetBorder(true);
  if (!input.isEmpty()) {
    inputPath_ = input;
    inputEdit->setText(input);
  }
  // The suffix is for display only and does not become part of outputBase_.
  if (!outputArgument.isEmpty()) SetOutput(outputArgument, QStringLiteral(".(mp3/ogg)"));
  variableRate->setChecked(true);
  // setChecked does not emit idClicked, so the list must be filled by hand the first time.
  SelectMode(kVariableBitRate);
  UpdateOK();
}

// Keeps the base name and the shown text apart: "/tmp/song.mp3" with the suffix ".(mp3)" stores
// "/tmp/song" and shows "/tmp/song.(mp3)".
void CwavwrapDlg::SetOutput(const QString& path, const QString& shownSuffix) {
  outputBase_ = QString::fromStdString(OutputBaseName(path.toStdString()));
  outputEdit->setText(outputBase_ + shownSuffix);
}

// One combo box serves both lists. Qualities and bit rates each have their own remembered index,
// so switching modes and back restores the choice; constant and average rate share one.
void CwavwrapDlg::SelectMode(int mode) {
  bitRateMode_ = mode;
  // Clearing and refilling the box emits currentIndexChanged, for example with 0 when the first
  // item arrives. Without the flag, OnRateChosen would overwrite the remembered index before it is
  // restored below.
  filling_ = true;
  rateBox->clear();
  if (mode == kVariableBitRate) {
    rateLabel->setText(QStringLiteral("&Quality:"));
    rateBox->setAccessibleName(QStringLiteral("Quality"));
    for (const Quality& q : kQualities) rateBox->addItem(QString::fromLatin1(q.shown));
    rateBox->setCurrentIndex(qualityIndex_);
  } else {
    rateLabel->setText(QStringLiteral("&Bit Rate:"));
    rateBox->setAccessibleName(QStringLiteral("Bit Rate"));
    for (int i = 0; i < kBitRateCount; ++i)
      rateBox->addItem(QStringLiteral("%1 kbit").arg(kBitRates[i]));
    rateBox->setCurrentIndex(bitRateIndex_);
  }
  filling_ = false;
}

void CwavwrapDlg::OnRateChosen(int index) {
  // An index of -1 means that the box has no selection.
  if (filling_ || index < 0) return;
  if (bitRateMode_ == kVariableBitRate)
    qualityIndex_ = index;
  else
    bitRateIndex_ = index;
}

void CwavwrapDlg::OnSelectInput() {
  QFileDialog dialog(this, QStringLiteral("Input File"), QString(),
                     QStringLiteral("Wav Files (*.wav)"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("wav"));
  // Opens the dialog at the current input; cancelling leaves the path as it was.
  if (!inputPath_.isEmpty()) dialog.selectFile(inputPath_);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    inputPath_ = dialog.selectedFiles().front();
    inputEdit->setText(inputPath_);
  }
  UpdateOK();
}

void CwavwrapDlg::OnSelectOutput() {
  QFileDialog dialog(this, QStringLiteral("Output File"), QString(),
                     QStringLiteral("Audio Files (*.mp3)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Completes a name typed without an extension; SetOutput then cuts the extension off again.
  dialog.setDefaultSuffix(QStringLiteral("mp3"));
  if (!outputBase_.isEmpty()) dialog.selectFile(outputBase_);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    SetOutput(dialog.selectedFiles().front(), QStringLiteral(".(mp3)"));
  UpdateOK();
}

void CwavwrapDlg::OnSettings() {
  // The dialog works on settings_ by reference, so its changes are there when Parameters next
  // reads them.
  CMP3Settings dialog(history_, settings_, this);
  dialog.exec();
}

// Must be called after each change to either path or to the job's state, because nothing else
// keeps the button in step.
void CwavwrapDlg::UpdateOK() {
  okButton->setEnabled(!inputPath_.isEmpty() && !outputBase_.isEmpty() && !job_.IsRunning());
}

// Takes a snapshot at the start of encoding: paths and rates from the members, flags from the
// stored settings, and tags directly from the edits.
EncodeParameters CwavwrapDlg::Parameters(const QString& encoderPath) const {
  EncodeParameters p;
  p.encoderPath = encoderPath.toStdString();
  p.inputPath = inputPath_.toStdString();
  p.outputBase = outputBase_.toStdString();
  p.bitRateMode = bitRateMode_;
  p.bitRateIndex = bitRateIndex_;
  p.qualityIndex = qualityIndex_;
  p.copyright = settings_.copyright;
  p.crc = settings_.crc;
  p.original = settings_.original;
  p.stereoQuality = settings_.stereoQuality;
  p.title = titleEdit->text().toStdString();
  p.author = authorEdit->text().toStdString();
  p.comment = commentEdit->text().toStdString();
  return p;
}

void CwavwrapDlg::OnOK() {
  if (inputPath_.isEmpty()) return showError(QStringLiteral("No input file specified"));
  if (outputBase_.isEmpty()) return showError(QStringLiteral("No output file specified"));
  // The path can be typed by hand, so the file may not exist, or may be a folder.
  if (!QFileInfo(inputPath_).isFile())
    return showError(
        QStringLiteral("Could not find input file %1! Please correct and try again.").arg(inputPath_));
  // Disabled before the copy and the encoding, so that a second click cannot start another run.
  okButton->setEnabled(false);
  if (keepWav->isChecked() && !KeepWav()) {
    // No job is running here, so this enables OK again for another try.
    UpdateOK();
    return;
  }
  Encode();
}

// Saves the input as the output base followed by "-saved.wav", replacing an
// earlier saved copy.
bool CwavwrapDlg::KeepWav() {
  namespace fs = std::filesystem;
  const fs::path from = inputPath_.toStdString();
  const fs::path to = (outputBase_ + QStringLiteral("-saved.wav")).toStdString();
  std::error_code error;
  // When the input already is the saved copy there is nothing to do, and copying a file onto
  // itself would fail. Example: the input "/a/x-saved.wav" with the base "/a/x". An error from
  // this check does not matter, since copy_file sets the variable anew.
  if (fs::equivalent(from, to, error)) return true;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (!error) return true;
  showError(QStringLiteral("Could not save the WAV file as %1: %2.")
                .arg(QString::fromStdString(to.string()), QString::fromStdString(error.message())));
  return false;
}

void CwavwrapDlg::Encode() {
  QString lookedFor;
  // The encoder is looked up at each attempt, from the "Programs" group and not the "History"
  // group that holds the settings. On failure lookedFor supplies the name for the message.
  const QString encoder = FindEncoder(CRegistryHandler(QStringLiteral("Programs")), &lookedFor);
  if (encoder.isEmpty()) {
    showError(QStringLiteral("Could not find Lame encoder %1! Please check your installation.")
                  .arg(lookedFor));
    // Calls done rather than reject, as there is no job to cancel.
    done(QDialog::Rejected);
    return;
  }
  // Stopping first makes the text visible, so the new message begins its blinking in the shown
  // phase.
  status->FlashText(false);
  status->SetText(QStringLiteral("Encoding main MP3 file"));
  status->FlashText(true);

  const EncoderCommand command = BuildEncoderCommand(Parameters(encoder));
  const QString mp3 = QString::fromStdString(Mp3Path(outputBase_.toStdString()));
  int errorCode = 0;
  // Start reports only whether the encoder got going; the result of the encoding arrives later in
  // OnEncoded.
  switch (job_.Start(command, mp3, &errorCode)) {
    case EncodeJob::StartResult::Started:
      break;
    case EncodeJob::StartResult::BackupFailed:
      // The label is put back before the message, because the message box blocks until it is
      // closed.
      status->FlashText(false);
      status->SetText(kReadyText);
      showError(QStringLiteral("Could not move the existing file %1 aside (error code %2); "
                               "nothing was encoded.")
                    .arg(mp3)
                    .arg(errorCode));
      // Nothing was started, so the user may change the output name and press OK again.
      UpdateOK();
      break;
    case EncodeJob::StartResult::LaunchFailed:
      showError(QStringLiteral("Launching command %1 failed with error code %2. Please contact "
                               "the developer.")
                    .arg(QString::fromStdString(command.text))
                    .arg(errorCode));
      break;
  }
}

void CwavwrapDlg::OnEncoded(bool encoded) {
  // The job has ended either way, so the blinking stops before the outcome is shown.
  status->FlashText(false);
  if (!encoded) {
    showError(QStringLiteral(
                  "Error: Creating the %1 file failed. This is probably a bug in wavwrap. If the "
                  "main MP3 file existed before, this file has been restored. Please contact the "
                  "author and describe the parameters used for encoding.")
                  .arg(QStringLiteral("main MP3")));
    // The dialog does not stay open for another try after a failed encoding.
    done(QDialog::Rejected);
    return;
  }
  encoded_ = true;
  status->SetText(QStringLiteral("Setting ID Tags"));
  status->SetText(QStringLiteral("Done"));
  // Leaves "Done" readable for one second. The user can close the dialog during that time, and
  // ended_ then keeps accept from ending it a second time. With this as the context object, the
  // timer's call is dropped if the dialog is destroyed.
  QTimer::singleShot(1000, this, [this] {
    if (!ended_) accept();
  });
}

// QDialog's accept and reject both end here, which makes this the one place to record that the
// dialog has ended.
void CwavwrapDlg::done(int result) {
  ended_ = true;
  QDialog::done(result);
}

// Reached from Cancel, Escape and the window's close button. The job is cancelled first, so that
// the encoder does not go on after the dialog has closed.
void CwavwrapDlg::reject() {
  job_.Cancel();
  QDialog::reject();
}

}  // namespace tunewrap
