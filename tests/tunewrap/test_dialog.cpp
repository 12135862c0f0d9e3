// The dialogs: what they show at start, the mode buttons, the OK checks and
// their messages, a real encode from the command line and one by keys alone,
// the encoder failing, being cancelled or not starting, the advanced settings
// stored at once, the tab order and the accessible names.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAccessible>
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "TunewrapTestSupport.h"
#include "tunewrap/CMP3Settings.h"
#include "tunewrap/CwavwrapApp.h"

using namespace tunewrap;
using namespace tunewrap_test;
namespace fs = std::filesystem;

namespace {

// Drives the dialogs through their widgets and through key presses, then checks texts, focus,
// stored settings, exit status and the files on disk. The fixture empties the settings store
// around each test, because the encoder path and the advanced choices are read from it and would
// otherwise carry over. A test that needs a particular encoder stores its path before OK is
// pressed, and calls Record before any message can appear. Encoding goes on after OK returns, so
// its results are awaited while events are processed.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearSettings(); }
  void TearDown() override { ClearSettings(); }

  // Records the messages instead of showing boxes.
  void Record(CwavwrapDlg& dialog) {
    // The handler appends to the fixture's list, which all dialogs of a test share, so a test with
    // several cases has to clear it in between.
    dialog.showError = [this](const QString& text) { messages.push_back(text); };
  }
  std::vector<QString> messages;
};

void SetEncoder(const QString& path) {
  // The two names must match the store the program reads. The temporary object is destroyed at the
  // end of the statement, which writes the value out before a dialog looks for it.
  QSettings(QStringLiteral("Vantorel"), QStringLiteral("wavwrap")).setValue(QStringLiteral("Programs/Encoder"), path);
}

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

QString AccessibleName(QWidget* widget) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
  // Without an interface the name is empty, so a comparison fails instead of the test crashing.
  return a ? a->text(QAccessible::Name) : QString();
}

// The text of the label that names `widget` (its buddy label), mnemonic removed.
QString LabelOf(QWidget* widget) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
  if (!a) return {};
  // The relation leads from the widget to its label; the first one found is used, and a widget
  // without a label gives an empty string.
  const auto labels = a->relations(QAccessible::Label);
  return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
}

void Show(QWidget& window) {
  window.show();
  window.activateWindow();
  // Focus and Alt shortcuts work only in an active window. A failure here leaves this helper only;
  // the calling test goes on.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The key goes to whatever has the focus at that moment, so the window must have been shown and
  // activated first; with no focused widget this pointer is null.
  QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}

}  // namespace

TEST_F(DialogTest, StartsWithTheHandedOverFiles) {
  // The stray argument is ignored and the first "/o:" wins over the second.
  CwavwrapApp app({"stray", "/i:/music/in.wav", "/o:/music/out.v1.wav", "/o:ignored.mp3"});
  CwavwrapDlg& dlg = app.InitInstance();
  EXPECT_EQ(dlg.windowTitle(), "MP3 Encoder");
  EXPECT_EQ(dlg.inputEdit->text(), "/music/in.wav");
  // The edit shows a placeholder for the extension, while OutputBase gives the path without it.
  EXPECT_EQ(dlg.outputEdit->text(), "/music/out.v1.(mp3/ogg)");
  EXPECT_EQ(dlg.OutputBase(), "/music/out.v1");
  EXPECT_EQ(dlg.status->text(), "Set parameters and press OK");
  EXPECT_EQ(dlg.status->BkColor(), QColor(255, 204, 0));
  EXPECT_EQ(dlg.status->frameShape(), QFrame::Box);
  EXPECT_FALSE(dlg.status->IsFlashing());
  EXPECT_TRUE(dlg.variableRate->isChecked());
  EXPECT_EQ(dlg.rateLabel->text(), "&Quality:");
  EXPECT_EQ(Items(dlg.rateBox), (QStringList{"Reasonable", "Standard", "Extreme"}));
  EXPECT_EQ(dlg.rateBox->currentIndex(), 1);
  EXPECT_TRUE(dlg.okButton->isEnabled());
  EXPECT_FALSE(dlg.keepWav->isChecked());

  CwavwrapApp bare({});
  CwavwrapDlg& empty = bare.InitInstance();
  EXPECT_TRUE(empty.inputEdit->text().isEmpty());
  EXPECT_TRUE(empty.outputEdit->text().isEmpty());
  EXPECT_FALSE(empty.okButton->isEnabled());
  // Typing both files enables OK; a typed output name loses its extension.
  QTest::keyClicks(empty.inputEdit, "a.wav");
  // One file is not enough: OK needs both fields filled.
  EXPECT_FALSE(empty.okButton->isEnabled());
  QTest::keyClicks(empty.outputEdit, "b.c.mp3");
  EXPECT_TRUE(empty.okButton->isEnabled());
  EXPECT_EQ(empty.OutputBase(), "b.c");
}

TEST_F(DialogTest, ModeButtonsSwitchTheListAndRememberEachChoice) {
  CwavwrapDlg dlg(QStringLiteral("in.wav"), QStringLiteral("out.mp3"));
  dlg.constantRate->click();
  EXPECT_EQ(dlg.rateLabel->text(), "&Bit Rate:");
  QStringList rates;
  for (int r : {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}) rates << QStringLiteral("%1 kbit").arg(r);
  EXPECT_EQ(Items(dlg.rateBox), rates);
  // Index 9 is 160 kbit, counting from 32 at index 0.
  EXPECT_EQ(dlg.rateBox->currentIndex(), 9);
  // The two bit-rate modes share one choice, while quality keeps its own. The 320 chosen here must
  // come back in average mode after the visit to variable mode.
  dlg.rateBox->setCurrentIndex(13);
  dlg.variableRate->click();
  EXPECT_EQ(dlg.rateLabel->text(), "&Quality:");
  EXPECT_EQ(dlg.rateBox->currentIndex(), 1);
  dlg.rateBox->setCurrentIndex(2);
  dlg.averageRate->click();
  EXPECT_EQ(dlg.rateBox->currentIndex(), 13);
  // Both indexes are handed over whatever the mode; the command uses the one that fits. Average
  // mode gives "320" without "cbr" before it.
  EncodeParameters p = dlg.Parameters(QStringLiteral("/usr/bin/lame"));
  EXPECT_EQ(p.bitRateMode, kAverageBitRate);
  EXPECT_EQ(p.bitRateIndex, 13);
  EXPECT_EQ(p.qualityIndex, 2);
  EXPECT_NE(BuildEncoderCommand(p).text.find(" --alt-preset 320 "), std::string::npos);
}

TEST_F(DialogTest, OKChecksTheFilesFirst) {
  TempFolder folder;
  // The cases follow the order of the checks. In the second one the input does not exist either,
  // yet the message is about the output, so empty names are found before the disk is looked at.
  struct Case {
    QString input, output, message;
  } cases[] = {
      {"", "out.mp3", "No input file specified"},
      {folder.q("in.wav"), "", "No output file specified"},
      {folder.q("missing.wav"), folder.q("out.mp3"),
       "Could not find input file " + folder.q("missing.wav") + "! Please correct and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    messages.clear();
    CwavwrapDlg dlg(c.input, c.output);
    Record(dlg);
    // OK is disabled while a field is empty, so a click would do nothing; the handler is called
    // directly.
    dlg.OnOK();
    EXPECT_EQ(messages, std::vector<QString>{c.message});
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_FALSE(dlg.Job().IsRunning());
    EXPECT_FALSE(fs::exists(folder.path() / "out.mp3"));
  }
}

TEST_F(DialogTest, AMissingEncoderEndsTheProgramWithStatusOne) {
  TempFolder folder;
  WriteWav(folder.path() / "in.wav", 0.2);
  // These bytes are compared after the run to show that a failed start leaves the WAV untouched.
  const std::string wav = ReadFile(folder.path() / "in.wav");
  SetEncoder(folder.q("bin/lame"));
  CwavwrapApp app({"/i:" + folder.q("in.wav"), "/o:" + folder.q("out.mp3")});
  CwavwrapDlg& dlg = app.InitInstance();
  Record(dlg);
  // Run blocks in the event loop, so the click is queued beforehand and delivered once the loop is
  // running.
  QTimer::singleShot(0, dlg.okButton, &QPushButton::click);
  EXPECT_EQ(app.Run(), 1);
  EXPECT_EQ(messages, std::vector<QString>{"Could not find Lame encoder " + folder.q("bin/lame") +
                                           "! Please check your installation."});
  EXPECT_EQ(ReadFile(folder.path() / "in.wav"), wav);
  EXPECT_FALSE(fs::exists(folder.path() / "out.mp3"));
}

// No encoder is stored here, so the program's default one must be present on the machine and does
// the work.
TEST_F(DialogTest, EncodesTheFilesHandedOverOnTheCommandLine) {
  TempFolder folder;
  WriteWav(folder.path() / "in.wav", 1.0);
  // Two dots: only the part from the last one goes.
  CwavwrapApp app({"/i:" + folder.q("in.wav"), "/o:" + folder.q("book.ch1.wav")});
  CwavwrapDlg& dlg = app.InitInstance();
  Record(dlg);
  dlg.titleEdit->setText(QStringLiteral("Kapitel 1: \"Anfang\""));
  QTimer::singleShot(0, dlg.okButton, &QPushButton::click);
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dlg.status->text(), "Done");
  const Mp3File mp3 = ReadMp3(folder.path() / "book.ch1.mp3");
  ASSERT_EQ(mp3.error, "");
  EXPECT_EQ(mp3.texts.at("TIT2"), "Kapitel 1: \"Anfang\"");
  // The author was left empty, so no frame for it may be written.
  EXPECT_EQ(mp3.texts.count("TPE1"), 0u);
  // An MPEG-1 Layer III frame holds 1152 samples, so one second at 44100 Hz makes about 38 frames;
  // the bound leaves some room.
  EXPECT_GT(mp3.frames.size(), 30u);
  EXPECT_FALSE(fs::exists(folder.path() / "in-saved.wav"));
}

TEST_F(DialogTest, KeyboardAloneEncodesATaggedMp3AndKeepsTheWav) {
  TempFolder folder;
  WriteWav(folder.path() / "talk.wav", 1.0);
  CwavwrapApp app({});
  CwavwrapDlg& dlg = app.InitInstance();
  Record(dlg);
  Show(dlg);
  ASSERT_EQ(QApplication::focusWidget(), dlg.inputEdit);
  QTest::keyClicks(dlg.inputEdit, folder.q("talk.wav"));
  Key(Qt::Key_U, Qt::AltModifier);  // O&utput File
  ASSERT_EQ(QApplication::focusWidget(), dlg.outputEdit);
  QTest::keyClicks(dlg.outputEdit, folder.q("talk.mp3"));
  Key(Qt::Key_K, Qt::AltModifier);  // &Keep WAV File
  // A shortcut presses the button with a short animation, so the state changes a little later and
  // has to be awaited.
  QTRY_VERIFY(dlg.keepWav->isChecked());
  Key(Qt::Key_N, Qt::AltModifier);  // Co&nstant Bit Rate
  QTRY_VERIFY(dlg.constantRate->isChecked());
  // Alt+B belongs to this label only once the mode has changed; before that its shortcut is Alt+Q.
  QTRY_COMPARE(dlg.rateLabel->text(), QStringLiteral("&Bit Rate:"));
  Key(Qt::Key_B, Qt::AltModifier);  // &Bit Rate:
  ASSERT_EQ(QApplication::focusWidget(), dlg.rateBox);
  Key(Qt::Key_End);
  EXPECT_EQ(dlg.rateBox->currentText(), "320 kbit");
  Key(Qt::Key_T, Qt::AltModifier);
  // The shell characters must arrive in the tag as typed, neither run nor altered.
  QTest::keyClicks(QApplication::focusWidget(), "Talk; $(date)");
  Key(Qt::Key_H, Qt::AltModifier);
  QTest::keyClicks(QApplication::focusWidget(), "A. \"Voice\"");
  Key(Qt::Key_E, Qt::AltModifier);
  ASSERT_EQ(QApplication::focusWidget(), dlg.commentEdit);
  QTest::keyClicks(dlg.commentEdit, "read aloud");
  Key(Qt::Key_Return);  // the default button, OK
  // A fast encoder may be finished already, so both a running and a completed encode are accepted.
  EXPECT_TRUE(dlg.status->IsFlashing() || dlg.status->text() == "Done");
  // The dialog closes by itself after a successful encode; the long limit allows for a slow
  // machine.
  QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 30000);
  EXPECT_EQ(dlg.ExitStatus(), 0);
  EXPECT_TRUE(messages.empty());

  EXPECT_EQ(ReadFile(folder.path() / "talk-saved.wav"), ReadFile(folder.path() / "talk.wav"));
  const Mp3File mp3 = ReadMp3(folder.path() / "talk.mp3");
  ASSERT_EQ(mp3.error, "");
  EXPECT_EQ(mp3.texts.at("TIT2"), "Talk; $(date)");
  EXPECT_EQ(mp3.texts.at("TPE1"), "A. \"Voice\"");
  EXPECT_EQ(mp3.texts.at("COMM"), "read aloud");
  // Without this the loop below would pass on a file with no frames.
  ASSERT_FALSE(mp3.frames.empty());
  // Constant mode must hold in each frame, so one at another rate fails the test.
  for (const MpegFrame& f : mp3.frames) ASSERT_EQ(f.bitRate, 320);
}

TEST_F(DialogTest, TabOrderFollowsTheLayout) {
  CwavwrapDlg dlg(QStringLiteral("in.wav"), QStringLiteral("out.mp3"));
  Show(dlg);
  const std::vector<QWidget*> expected = {
      dlg.inputEdit,  dlg.inputSelect, dlg.outputEdit, dlg.outputSelect,   dlg.keepWav,
      dlg.constantRate,  // one stop for the group of radio buttons
      dlg.rateBox,    dlg.titleEdit,   dlg.authorEdit, dlg.commentEdit,    dlg.settingsButton,
      dlg.status,     dlg.okButton,    dlg.cancelButton, dlg.inputEdit};
  std::vector<QWidget*> seen = {QApplication::focusWidget()};
  // The first entry is the widget focused at start, so 14 Tab presses cover the 15 entries. The
  // last must wrap round to the input field.
  for (std::size_t i = 1; i < expected.size(); ++i) {
    Key(Qt::Key_Tab);
    seen.push_back(QApplication::focusWidget());
  }
  // Names and classes are compared instead of pointers, so that a failure shows which control came
  // out of order.
  auto names = [](const std::vector<QWidget*>& widgets) {
    std::vector<std::string> out;
    for (QWidget* w : widgets) out.push_back(w ? AccessibleName(w).toStdString() + "/" + w->metaObject()->className() : "none");
    return out;
  };
  EXPECT_EQ(names(seen), names(expected));
  // Arrow keys move between the radio buttons and choose the mode.
  dlg.variableRate->setFocus();
  // Moving up from the variable button selects the average one at once, without a separate key to
  // confirm it.
  Key(Qt::Key_Up);
  EXPECT_TRUE(dlg.averageRate->isChecked());
  EXPECT_EQ(dlg.BitRateMode(), kAverageBitRate);
}

TEST_F(DialogTest, EveryControlHasAnAccessibleName) {
  CwavwrapDlg dlg{QString(), QString()};
  Show(dlg);
  // The entry for the rate box is not used for its name, which is its current value, but it is
  // needed for the check below that each focusable widget is listed.
  const std::map<QWidget*, QString> expected = {
      {dlg.inputEdit, "Input File"},       {dlg.inputSelect, "Select input file"},
      {dlg.outputEdit, "Output File"},     {dlg.outputSelect, "Select output file"},
      {dlg.keepWav, "Keep WAV File"},      {dlg.constantRate, "Constant Bit Rate"},
      {dlg.averageRate, "Average Bit Rate"}, {dlg.variableRate, "Variable Bit Rate"},
      {dlg.rateBox, "Quality"},            {dlg.titleEdit, "Title"},
      {dlg.authorEdit, "Author"},          {dlg.commentEdit, "Comment"},
      {dlg.settingsButton, "MP3 Settings"}, {dlg.status, "Set parameters and press OK"},
      {dlg.okButton, "OK"},                {dlg.cancelButton, "Cancel"}};
  for (const auto& [widget, name] : expected)
    if (widget != dlg.rateBox) {
      EXPECT_EQ(AccessibleName(widget), name) << name.toStdString();
    }
  // Nothing that takes focus is left without a name.
  for (QWidget* w : dlg.findChildren<QWidget*>()) {
    // Children that are hidden or cannot take the focus are passed over, as the keyboard never
    // reaches them.
    if (w->focusPolicy() != Qt::NoFocus && w->isVisible()) {
      EXPECT_TRUE(expected.count(w)) << w->metaObject()->className();
    }
  }
  // A combo box is named by its value on this platform; what it is for comes
  // from its label, and the label follows the mode.
  EXPECT_EQ(AccessibleName(dlg.rateBox), "Standard");
  EXPECT_EQ(LabelOf(dlg.rateBox), "Quality:");
  dlg.constantRate->click();
  EXPECT_EQ(AccessibleName(dlg.rateBox), "160 kbit");
  EXPECT_EQ(LabelOf(dlg.rateBox), "Bit Rate:");

  CRegistryHandler history(QStringLiteral("History"));
  WavwrapSettings settings;
  CMP3Settings advanced(history, settings);
  Show(advanced);
  EXPECT_EQ(advanced.windowTitle(), "MP3 Advanced Settings");
  int named = 0;
  for (QWidget* w : advanced.findChildren<QWidget*>()) {
    if (w->focusPolicy() != Qt::NoFocus && w->isVisible()) {
      EXPECT_FALSE(AccessibleName(w).isEmpty()) << w->metaObject()->className();
      ++named;
    }
  }
  // The stereo list, three check boxes and Cancel. The exact count also proves that the loop found
  // something to check.
  EXPECT_EQ(named, 5);
  EXPECT_EQ(AccessibleName(advanced.CopyrightBox()), "Copyrighted");
  EXPECT_EQ(AccessibleName(advanced.CrcBox()), "CRC");
  EXPECT_EQ(AccessibleName(advanced.OriginalBox()), "Original");
  EXPECT_EQ(AccessibleName(advanced.CancelButton()), "Cancel");
  EXPECT_EQ(AccessibleName(advanced.StereoQualityBox()), "Joint Stereo");
  EXPECT_EQ(LabelOf(advanced.StereoQualityBox()), "Stereo Quality:");
}

TEST_F(DialogTest, AdvancedSettingsAreStoredAtOnceAndEnterCloses) {
  CwavwrapDlg dlg(QStringLiteral("in.wav"), QStringLiteral("out.mp3"));
  CRegistryHandler history(QStringLiteral("History"));
  // The store was emptied during set-up, so these are the defaults the next checks expect.
  WavwrapSettings settings = LoadWavwrapSettings(history);
  CMP3Settings advanced(history, settings);
  EXPECT_EQ(Items(advanced.StereoQualityBox()), (QStringList{"Stereo", "Joint Stereo", "Forced Stereo", "Mono"}));
  EXPECT_EQ(advanced.StereoQualityBox()->currentIndex(), 1);
  EXPECT_TRUE(advanced.CopyrightBox()->isChecked());
  EXPECT_FALSE(advanced.CrcBox()->isChecked());
  EXPECT_TRUE(advanced.OriginalBox()->isChecked());
  Show(advanced);
  ASSERT_EQ(QApplication::focusWidget(), advanced.StereoQualityBox());
  // End picks the last of four entries, index 3, which is the value expected in the store below.
  Key(Qt::Key_End);  // Mono
  Key(Qt::Key_R, Qt::AltModifier);  // C&RC
  QTRY_VERIFY(advanced.CrcBox()->isChecked());
  Key(Qt::Key_P, Qt::AltModifier);  // Co&pyrighted
  QTRY_VERIFY(!advanced.CopyrightBox()->isChecked());
  // Stored before the dialog closes: another reader sees them now.
  const WavwrapSettings stored = LoadWavwrapSettings(CRegistryHandler(QStringLiteral("History")));
  EXPECT_EQ(stored.stereoQuality, 3);
  EXPECT_EQ(stored.crc, 1);
  EXPECT_EQ(stored.copyright, 0);
  EXPECT_EQ(stored.original, 1);
  // The caller's own structure changes too, not only the store.
  EXPECT_EQ(settings.stereoQuality, 3);
  Key(Qt::Key_Return);
  EXPECT_FALSE(advanced.isVisible());

  // A main dialog made now reads them and builds its command with them.
  CwavwrapDlg next(QStringLiteral("in.wav"), QStringLiteral("out.mp3"));
  const std::string text = BuildEncoderCommand(next.Parameters(QStringLiteral("lame"))).text;
  EXPECT_NE(text.find("--alt-preset standard -p -m m --add-id3v2 "), std::string::npos) << text;
}

TEST_F(DialogTest, AFailedEncodeRestoresTheEarlierMp3AndSaysSo) {
  TempFolder folder;
  WriteWav(folder.path() / "in.wav", 0.2);
  WriteFile(folder.path() / "out.mp3", "OLD MP3");
  SetEncoder(Q(WriteStandIn(folder.path(), "encoder", "exit 0")));
  CwavwrapDlg dlg(folder.q("in.wav"), folder.q("out.mp3"));
  Record(dlg);
  dlg.OnOK();
  // The outcome arrives after OnOK has returned, so it is awaited with events running.
  QTRY_VERIFY_WITH_TIMEOUT(!messages.empty(), 10000);
  EXPECT_EQ(messages, std::vector<QString>{
                          "Error: Creating the main MP3 file failed. This is probably a bug in wavwrap. If "
                          "the main MP3 file existed before, this file has been restored. Please contact the "
                          "author and describe the parameters used for encoding."});
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(dlg.ExitStatus(), 1);
  // The old content must be back under its own name, as the message promises.
  EXPECT_EQ(ReadFile(folder.path() / "out.mp3"), "OLD MP3");
}

TEST_F(DialogTest, CancelDuringAnEncodeStopsItAndKeepsTheEarlierMp3) {
  TempFolder folder;
  WriteWav(folder.path() / "in.wav", 0.2);
  WriteFile(folder.path() / "out.mp3", "OLD MP3");
  // The loop leaves the last argument, the output path, in "last". With exec, sleep takes over the
  // shell's process, so stopping that one process leaves nothing behind.
  SetEncoder(Q(WriteStandIn(folder.path(), "encoder",
                            "for a; do last=$a; done; printf partial >\"$last\"; exec sleep 60")));
  CwavwrapDlg dlg(folder.q("in.wav"), folder.q("out.mp3"));
  Record(dlg);
  Show(dlg);
  dlg.okButton->click();
  ASSERT_TRUE(dlg.Job().IsRunning());
  EXPECT_FALSE(dlg.okButton->isEnabled());
  EXPECT_EQ(dlg.status->text(), "Encoding main MP3 file");
  // The text blinks for the eye only; what a screen reader reads stays.
  EXPECT_TRUE(dlg.status->IsFlashing());
  // One hidden and one shown phase are awaited to prove that the text really blinks. While hidden
  // it is drawn in the background colour (255, 204, 0), so it vanishes without the text being
  // changed.
  QTRY_VERIFY_WITH_TIMEOUT(!dlg.status->TextShown(), 3000);
  EXPECT_EQ(dlg.status->palette().color(QPalette::WindowText), QColor(255, 204, 0));
  EXPECT_EQ(AccessibleName(dlg.status), "Encoding main MP3 file");
  QTRY_VERIFY_WITH_TIMEOUT(dlg.status->TextShown(), 3000);
  // Cancelling must come after the partial file is written, or there would be nothing to undo.
  QTRY_COMPARE_WITH_TIMEOUT(ReadFile(folder.path() / "out.mp3"), std::string("partial"), 10000);

  // The number is taken while the process is running, for the check after cancelling.
  const pid_t pid = static_cast<pid_t>(dlg.Job().ProcessId());
  dlg.cancelButton->setFocus();
  Key(Qt::Key_Space);
  // Nothing is awaited from here on: the encoder must be stopped and the old MP3 back in place by
  // the time the key press has been handled.
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.ExitStatus(), 1);
  // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
  // has waited for would still count, so this also shows that it was collected.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_EQ(ReadFile(folder.path() / "out.mp3"), "OLD MP3");
  EXPECT_TRUE(messages.empty());
}

TEST_F(DialogTest, AnEncoderThatCannotStartIsReported) {
  TempFolder folder;
  WriteWav(folder.path() / "in.wav", 0.2);
  const fs::path encoder = folder.path() / "encoder";
  WriteFile(encoder, "#!/bin/sh\n");
  // The file exists, so the search for the encoder succeeds; without execute permission, starting
  // it fails with EACCES, which is 13 on Linux.
  fs::permissions(encoder, fs::perms::owner_read | fs::perms::owner_write);
  SetEncoder(Q(encoder));
  CwavwrapDlg dlg(folder.q("in.wav"), folder.q("out.mp3"));
  Record(dlg);
  dlg.OnOK();
  const QString command = "\"" + Q(encoder) + "\"  --flush --alt-preset standard -c -m j --add-id3v2  \"" +
                          folder.q("in.wav") + "\" \"" + folder.q("out.mp3") + "\" ";
  // The message is expected as soon as OnOK returns, so a failed start is reported without waiting
  // for events. It quotes the command text in full, with its double blanks and final blank.
  EXPECT_EQ(messages, std::vector<QString>{"Launching command " + command +
                                           " failed with error code 13. Please contact the developer."});
  EXPECT_EQ(dlg.result(), 0);  // still open, OK disabled, can be cancelled
  EXPECT_FALSE(dlg.okButton->isEnabled());
  dlg.cancelButton->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(DialogTest, KeepWavSavesACopyOrStopsBeforeEncoding) {
  TempFolder folder;
  WriteWav(folder.path() / "in.wav", 0.2);
  SetEncoder(Q(WriteStandIn(folder.path(), "encoder", "for a; do last=$a; done; printf new >\"$last\"")));
  {
    // An earlier saved copy is replaced by the current WAV.
    WriteFile(folder.path() / "out-saved.wav", "OLD COPY");
    CwavwrapDlg dlg(folder.q("in.wav"), folder.q("out.mp3"));
    Record(dlg);
    dlg.keepWav->setChecked(true);
    dlg.OnOK();
    // ExitStatus turning 0 marks success, after which both files must be complete.
    QTRY_VERIFY_WITH_TIMEOUT(dlg.ExitStatus() == 0, 10000);
    // The copy lies beside the MP3 and takes its name from the output: "out.mp3" gives
    // "out-saved.wav".
    EXPECT_EQ(ReadFile(folder.path() / "out-saved.wav"), ReadFile(folder.path() / "in.wav"));
    EXPECT_EQ(ReadFile(folder.path() / "out.mp3"), "new");
    EXPECT_TRUE(messages.empty());
  }
  {
    // The copy cannot be made (no such folder): nothing is encoded, OK is offered again.
    messages.clear();
    // Both output files would go into a folder that does not exist. The copy comes first, so its
    // failure is the only message and the encoder is not started.
    CwavwrapDlg dlg(folder.q("in.wav"), folder.q("gone/out.mp3"));
    Record(dlg);
    dlg.keepWav->setChecked(true);
    dlg.OnOK();
    // Stops the test here if there is no message, since the next line reads the first one.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("Could not save the WAV file as " + folder.q("gone/out-saved.wav")))
        << messages[0].toStdString();
    EXPECT_FALSE(dlg.Job().IsRunning());
    // Unlike after a failed start, OK is available again, so the user can correct the path and
    // retry.
    EXPECT_TRUE(dlg.okButton->isEnabled());
    EXPECT_EQ(dlg.result(), 0);
  }
}

TEST_F(DialogTest, AnMp3ThatCannotBeMovedAsideIsNotEncodedOver) {
  TempFolder folder;
  WriteWav(folder.path() / "in.wav", 0.2);
  SetEncoder(Q(WriteStandIn(folder.path(), "encoder", "exit 0")));
  // A folder stands where the MP3 would go: it cannot be moved aside as a file.
  fs::create_directory(folder.path() / "out.mp3");
  // The file inside shows afterwards that the folder was left alone.
  WriteFile(folder.path() / "out.mp3" / "keep", "x");
  CwavwrapDlg dlg(folder.q("in.wav"), folder.q("out.mp3"));
  Record(dlg);
  dlg.OnOK();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].startsWith("Could not move the existing file " + folder.q("out.mp3") + " aside"))
      << messages[0].toStdString();
  EXPECT_FALSE(dlg.Job().IsRunning());
  // The dialog must be back in its starting state, with its first text and OK enabled.
  EXPECT_FALSE(dlg.status->IsFlashing());
  EXPECT_EQ(dlg.status->text(), "Set parameters and press OK");
  EXPECT_TRUE(dlg.okButton->isEnabled());
  EXPECT_EQ(ReadFile(folder.path() / "out.mp3" / "keep"), "x");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 3);
}
