// The dialogs of the "Image  " menu and "Configure OCR Options" under the
// offscreen platform: their value rules, keyboard-only use, what a screen
// reader reads of them, and the menu running a command into a new window.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "acquire/CImdemoDoc.h"
#include "acquire/DocumentHost.h"
#include "app/ImageDialogs.h"
#include "app/ImageMenu.h"
#include "base/Settings.h"
#include "pipeline/PageOrientation.h"

namespace pagora {
namespace {
namespace fs = std::filesystem;

// A fresh settings file for each test: the fresh installation.
class DialogTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so dir_ is a new empty folder each time. The
  // variable has to point there before a test reads or writes a setting, or the user's own
  // settings would be touched.
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    // The values in memory outlive a test, so each listed key is put back to its default through
    // its member pointer. workingImageSource is then set separately to 1.
    for (const SettingKey& key : SettingKeys()) (Settings().*(key.field)).store(key.defaultValue);
    Settings().workingImageSource = 1;
  }
  QTemporaryDir dir_;
};

// Gives an empty string when the widget has no accessible interface, so such a control fails the
// name checks just like one without a label.
QString Name(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}
QString Description(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Description) : QString();
}

// Every control a user can reach has its label as accessible name.
void ExpectEveryControlNamed(QDialog& dialog) {
  // The controls are counted so that the check cannot pass by finding nothing: a dialog with fewer
  // than three reachable controls fails at the end.
  int controls = 0;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    // QAbstractButton takes in push buttons, check boxes and radio buttons. Labels and plain
    // containers are passed over, and so are controls that never take the focus.
    if (!(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QScrollBar*>(w))) continue;
    if (w->focusPolicy() == Qt::NoFocus) continue;
    ++controls;
    EXPECT_FALSE(Name(w).trimmed().isEmpty()) << dialog.windowTitle().toStdString() << ": "
                                              << w->metaObject()->className();
  }
  EXPECT_GT(controls, 2) << dialog.windowTitle().toStdString();
}

// Runs ACT on the next modal message box and closes it; returns its text.
QString ExpectMessageBoxDuring(const std::function<void()>& trigger) {
  QString text;
  // Queued before the trigger runs, because a modal box keeps the trigger from returning until it
  // is closed. The timer fires inside the box's own event loop, copies the text and accepts the
  // box. The text stays empty if no box was visible.
  QTimer::singleShot(0, [&text] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        text = box->text();
        box->accept();
      }
    }
  });
  trigger();
  return text;
}

TEST_F(DialogTest, EveryDialogsControlsHaveAccessibleNamesAndBarsSpeakTheirValue) {
  CBrightnessDlg brightness;
  CContrastDlg contrast;
  CScaleDlg scale(100, 50);
  CColorDepthDlg colours(24);
  CBinarizeDlg binarize;
  CSharpenDlg sharpen;
  COcrOptionsDlg ocr;
  for (QDialog* d : std::initializer_list<QDialog*>{&brightness, &contrast, &scale, &colours, &binarize, &sharpen, &ocr})
    ExpectEveryControlNamed(*d);
  EXPECT_EQ(Name(brightness.bar()), "Brightness");
  EXPECT_EQ(Name(contrast.edit()), "Percentage");
  EXPECT_EQ(Name(scale.widthEdit()), "Width");
  EXPECT_EQ(Name(sharpen.bar()), "Intensity");
  EXPECT_EQ(Name(ocr.box(1077)), "Neural Warp");
  EXPECT_EQ(Name(colours.button256()), "256 Colors");
  // The dialogs are never shown here; setting the bar's value alone has to update what a screen
  // reader is told, sign included.
  brightness.bar()->setValue(-37);
  EXPECT_EQ(Description(brightness.bar()), "-37");
  // The value interface a screen reader asks follows the bar too.
  QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(brightness.bar())->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), -37);
}

TEST_F(DialogTest, BrightnessByKeyboardAloneArrowsMoveOnePageKeysTen) {
  CBrightnessDlg dialog;
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // keyClick sends its keys straight to the bar, whatever has the focus. This check is what shows
  // that a keyboard user starts on the bar without pressing Tab first.
  ASSERT_EQ(QApplication::focusWidget(), dialog.bar());
  QTest::keyClick(dialog.bar(), Qt::Key_Right);
  QTest::keyClick(dialog.bar(), Qt::Key_Right);
  QTest::keyClick(dialog.bar(), Qt::Key_PageDown);
  QTest::keyClick(dialog.bar(), Qt::Key_Left);
  // From 0: Right twice gives 2, Page Down adds 10 for 12, and Left takes one off for 11. Page
  // Down raises the value and Page Up lowers it.
  EXPECT_EQ(dialog.amount(), 11);
  QStringList labels;
  for (QLabel* l : dialog.findChildren<QLabel*>()) labels << l->text();
  // The label is matched with its padding: the number right-aligned in four places, then four
  // spaces.
  EXPECT_TRUE(labels.contains("  11    ")) << labels.join('|').toStdString();
  for (int i = 0; i < 30; ++i) QTest::keyClick(dialog.bar(), Qt::Key_PageDown);
  EXPECT_EQ(dialog.amount(), 100);  // clamped to the range
  QTest::keyClick(dialog.bar(), Qt::Key_PageUp);
  EXPECT_EQ(dialog.amount(), 90);
  // Return is pressed on the bar, not on a button, and must still accept the dialog.
  QTest::keyClick(dialog.bar(), Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(DialogTest, OcrOptionsTabOrderFollowsTheLayout) {
  COcrOptionsDlg dialog;
  QWidget* expected[] = {dialog.box(7042), dialog.box(7041), dialog.box(1102), dialog.box(7037),
                         dialog.box(1077), dialog.box(1034), dialog.box(1008), dialog.bar()};
  QWidget* w = expected[0];
  for (std::size_t i = 1; i < std::size(expected); ++i) {
    // The focus chain also links widgets that Tab does not stop at, so the walk goes on until it
    // meets one that takes Tab focus. The chain is a ring, so the walk comes back round to the
    // starting control at the latest.
    do w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus || !(w->focusPolicy() & Qt::TabFocus));
    EXPECT_EQ(w, expected[i]) << "after control " << i - 1;
  }
}

TEST_F(DialogTest, ContrastTypedValueMovesTheBarAndOkRefusesOutOfRange) {
  CContrastDlg dialog;
  dialog.edit()->setText("45");
  // setText does not emit editingFinished; a user leaving the field would. It is emitted by hand
  // so that the bar follows the typed value.
  emit dialog.edit()->editingFinished();
  EXPECT_EQ(dialog.bar()->value(), 45);
  dialog.bar()->setValue(-20);
  EXPECT_EQ(dialog.edit()->text(), "-20");
  // No signal is emitted this time, so accept() has to check the text of the field itself; the bar
  // was last set to -20, which is in range.
  dialog.edit()->setText("150");
  const QString message = ExpectMessageBoxDuring([&] { dialog.accept(); });
  EXPECT_EQ(message, CContrastDlg::RangeMessage());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // The same dialog is used again after the refusal, and the upper end of the range, 100, is
  // accepted.
  dialog.edit()->setText("100");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.percent(), 100);
}

TEST_F(DialogTest, ScaleButtonsAndThumbnailOnAHundredByFifty) {
  struct Case {
    const char* button;
    int width, height;
  };
  for (const Case c : {Case{"Thumbnail", 6, 3}, Case{"2x", 200, 100}, Case{"4x", 400, 200}, Case{"/2", 50, 25},
                       Case{"/4", 25, 12}}) {
    // Each button gets a new dialog, so each result is worked out from 100 x 50 and not from the
    // previous button's size. With "/4" the height of 12.5 becomes 12.
    CScaleDlg dialog(100, 50);
    ASSERT_NE(dialog.button(c.button), nullptr) << c.button;
    dialog.button(c.button)->click();
    EXPECT_EQ(dialog.newWidth(), c.width) << c.button;
    EXPECT_EQ(dialog.newHeight(), c.height) << c.button;
  }
}

TEST_F(DialogTest, ScaleRefusesZeroAndSizesBeyondTheLimitWithAMessage) {
  // The last two cases test different things: 100000 x 50 has the longer side but just 5 million
  // pixels, while 20000 x 20000 has shorter sides and 400 million pixels.
  for (auto [w, h] : {std::pair{"0", "50"}, std::pair{"100000", "50"}, std::pair{"20000", "20000"}}) {
    CScaleDlg dialog(100, 50);
    dialog.widthEdit()->setText(w);
    dialog.heightEdit()->setText(h);
    const QString message = ExpectMessageBoxDuring([&] { dialog.accept(); });
    EXPECT_FALSE(message.isEmpty()) << w << " x " << h;
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
  CScaleDlg dialog(100, 50);
  // The thumbnail of this image is 6 x 3, so a very small size is still accepted as long as
  // neither side is zero.
  dialog.button("Thumbnail")->click();
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(DialogTest, ColorDepthSelectsTheImagesDepth) {
  // Each temporary dialog lives until the end of its statement, so the button pointer is still
  // valid when isChecked() is called.
  EXPECT_TRUE(CColorDepthDlg(24).button24()->isChecked());
  EXPECT_TRUE(CColorDepthDlg(8).button256()->isChecked());
  EXPECT_TRUE(CColorDepthDlg(1).button2()->isChecked());
  CColorDepthDlg dialog(24);
  dialog.button2()->click();
  // The constructor takes bits per pixel, but colours() answers with a number of colours: 2 here,
  // which is a depth of 1.
  EXPECT_EQ(dialog.colours(), 2);
}

TEST_F(DialogTest, SharpnessOnAFreshInstallationShowsZeroAndScrollingGivesAtLeastOne) {
  {
    CSharpenDlg dialog;
    EXPECT_EQ(dialog.strength(), 0);
    EXPECT_EQ(dialog.valueLabel()->text(), "   0    ");
    dialog.accept();
    // The fallback of -1 tells a stored 0 apart from a setting that was never written.
    EXPECT_EQ(ReadSetting("SharpenSizeBin", -1), 0);
  }
  {
    CSharpenDlg dialog;
    // The bar already stands at 0, and setting the value it has would signal no change. Going to 1
    // first makes the return to 0 a real move, and from then on the strength is at least 1.
    dialog.bar()->setValue(1);
    dialog.bar()->setValue(0);
    EXPECT_EQ(dialog.strength(), 1);
    dialog.bar()->setValue(5);
    EXPECT_EQ(dialog.strength(), 5);
    dialog.accept();
    EXPECT_EQ(ReadSetting("SharpenSizeBin", -1), 5);
  }
  // Opens with the 5 stored by the dialog before it. Cancelling after a move to 2 must leave both
  // the value in memory and the one in the file at 5.
  CSharpenDlg dialog;
  EXPECT_EQ(dialog.bar()->value(), 5);
  dialog.bar()->setValue(2);
  dialog.reject();
  EXPECT_EQ(Settings().SharpenSizeBin.load(), 5);
  EXPECT_EQ(ReadSetting("SharpenSizeBin", -1), 5);
}

TEST_F(DialogTest, BinarizeStartsAtSixtyOneWritesOnOkAndKeepsOnCancel) {
  {
    CBinarizeDlg dialog;
    EXPECT_EQ(dialog.bar()->value(), 61);
    EXPECT_FALSE(dialog.equalize()->isChecked());
    dialog.bar()->setValue(90);
    dialog.equalize()->click();
    dialog.maximize()->click();
    dialog.accept();
  }
  EXPECT_EQ(ReadSetting("OCR_REMOVAL_S", -1), 90);
  EXPECT_EQ(ReadSetting("OCR_CONENHANCE_S", -1), 1);
  EXPECT_EQ(ReadSetting("WOLF", -1), 1);
  EXPECT_EQ(Settings().OCR_REMOVAL_S.load(), 90);
  // The second dialog starts from what the first one stored. Its changes, 3 on the bar and the box
  // unticked, must be dropped on Cancel in the file and in memory.
  CBinarizeDlg dialog;
  EXPECT_TRUE(dialog.equalize()->isChecked());
  dialog.bar()->setValue(3);
  dialog.equalize()->click();
  dialog.reject();
  EXPECT_EQ(ReadSetting("OCR_REMOVAL_S", -1), 90);
  EXPECT_EQ(Settings().OCR_CONENHANCE_S.load(), 1);
}

TEST_F(DialogTest, OcrOptionsNeuralWarpAndStraightenColumnsExcludeEachOther) {
  COcrOptionsDlg dialog;
  // The boxes are looked up by control number. Ticking 1077 must untick 1034, and 7041 and 7042
  // form a pair in which one stays ticked.
  dialog.box(1034)->click();  // Straighten Columns
  EXPECT_TRUE(dialog.box(1034)->isChecked());
  dialog.box(1077)->click();  // Neural Warp
  EXPECT_TRUE(dialog.box(1077)->isChecked());
  EXPECT_FALSE(dialog.box(1034)->isChecked());
  dialog.box(7041)->click();  // Scanner
  EXPECT_TRUE(dialog.box(7041)->isChecked());
  EXPECT_FALSE(dialog.box(7042)->isChecked());
  dialog.box(7041)->click();  // clicking the ticked box keeps it
  EXPECT_TRUE(dialog.box(7041)->isChecked());
  dialog.accept();
  EXPECT_EQ(ReadSetting("NW", -1), 1);
  EXPECT_EQ(ReadSetting("OCRSTRAIGHT", -1), 0);
  // The Scanner choice is kept in opposite senses: ImageSource and workingImageSource become 0,
  // while scannerChecked becomes 1.
  EXPECT_EQ(ReadSetting("ImageSource", -1), 0);
  EXPECT_EQ(Settings().workingImageSource.load(), 0);
  EXPECT_EQ(Settings().scannerChecked.load(), 1);
}

TEST_F(DialogTest, OcrOptionsCancelReReadsTheFileAndDefaultWritesTheDefaults) {
  WriteSetting("OCR_CONENHANCE", 1);
  WriteSetting("BackSize", 20);
  {
    COcrOptionsDlg dialog;
    EXPECT_TRUE(dialog.box(1102)->isChecked());
    EXPECT_EQ(dialog.bar()->value(), 20);
    dialog.box(1102)->click();
    dialog.box(1008)->click();
    dialog.reject();
  }
  // The click had unticked box 1102, so finding 1 in memory shows that Cancel put back the value
  // from the file.
  EXPECT_EQ(Settings().OCR_CONENHANCE.load(), 1);
  EXPECT_EQ(ReadSetting("DoResEnhance", -1), -1);  // nothing written
  COcrOptionsDlg dialog;
  dialog.box(7041)->click();
  // The Default button writes at once: the settings below are read without accept() being called.
  // Box 7041 is clicked first so that the return to 7042 is a visible change, just as BackSize
  // goes from 20 to 61.
  dialog.defaultButton()->click();
  EXPECT_TRUE(dialog.box(7042)->isChecked());
  EXPECT_FALSE(dialog.box(1102)->isChecked());
  EXPECT_EQ(dialog.bar()->value(), 61);
  EXPECT_EQ(ReadSetting("BackSize", -1), 61);
  EXPECT_EQ(ReadSetting("MultiCol", -1), 1);
  EXPECT_EQ(ReadSetting("DoThresh", -1), 1);
  EXPECT_EQ(ReadSetting("OCR_CONENHANCE", -1), 0);
  EXPECT_EQ(ReadSetting("ImageSource", -1), 1);
}

// Stands in for the main window: documents open in its area, and progress, messages and said texts
// are kept in lists for the tests to look at. Declare it before the ImageMenu built on it, so that
// it is destroyed after the menu.
class TestHost : public DocumentHost {
 public:
  TestHost() {
    area.resize(1000, 800);
    area.show();
  }
  QMdiArea* mdiArea() override { return &area; }
  QWidget* dialogParent() override { return &area; }
  void setStatusText(const QString&) override {}
  void showProgress(int percent) override { progress.append(percent); }
  void messageBox(const QString& text) override { messages.append(text); }
  void say(Message message) override { said.push_back(message); }
  std::vector<Message> said;
  QMdiArea area;
  QList<int> progress;
  QStringList messages;
};

// The document takes over the loaded image. The tests use the returned pointer without deleting
// it, and NAME is both the file in the test data and the document's name.
CImdemoDoc* OpenPage(TestHost& host, const char* name) {
  auto obj = std::make_unique<CImageObj>(kit::ImgLoadFile(std::string(PAGORA_TESTDATA) + "/" + name));
  return CImdemoDoc::CreateFromImage(host, std::move(obj), name);
}

TEST_F(DialogTest, TheMenuOpensEachResultAsANewPipelineImageWindow) {
  TestHost host;
  ImageMenu menu(host);
  CImdemoDoc* doc = OpenPage(host, "phototest.tif");
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->commandState(32804)->enabled);
  EXPECT_TRUE(doc->commandState(32823)->enabled);  // Neural Warp
  EXPECT_TRUE(doc->commandState(32872)->enabled);  // Straighten Text
  // Short (Invert) and long (Deskew, on the worker) commands.
  CImdemoDoc* inverted = menu.Run(*doc, ImageOp::Invert, {});
  ASSERT_NE(inverted, nullptr);
  EXPECT_EQ(inverted->pathName(), "Image Invert");
  // The newest result becomes the pipeline image, so this is checked again after Deskew, which is
  // run on the original document and not on the inverted one.
  EXPECT_EQ(PipelineImage(), inverted->kitImage());
  CImdemoDoc* deskewed = menu.Run(*doc, ImageOp::Deskew, {});
  ASSERT_NE(deskewed, nullptr);
  EXPECT_EQ(deskewed->pathName(), "Image Deskew");
  EXPECT_EQ(kit::ImgInfo(deskewed->kitImage()).width, 608);
  EXPECT_EQ(PipelineImage(), deskewed->kitImage());
  // A refused size says why and opens nothing.
  ImageOpOptions zero;
  EXPECT_EQ(menu.Run(*doc, ImageOp::Scale, zero), nullptr);
  // Exactly one message also shows that the two successful commands before it said nothing.
  ASSERT_EQ(host.messages.size(), 1);
  EXPECT_TRUE(host.messages[0].startsWith("Image Scale"));
}

// Neural Warp runs the dewarp program found beside the program (here: in
// the build tree) on the Image menu's worker; Straighten Text runs K-OCR's
// zone straightening. Without the program nothing opens and nothing is said.
TEST_F(DialogTest, NeuralWarpAndStraightenTextOpenTheirWindows) {
  ConfigureKocrData();
  const std::string curled = (fs::path(dir_.path().toStdString()) / "curled.png").string();
  // The paths are in single quotes because the command goes through a shell, which would otherwise
  // split a path at a space. The helper program writes the curved page that both commands then
  // work on.
  const std::string command =
      std::string("'") + DEWARP_CURL + "' '" + PAGORA_TESTDATA + "/8087_054.3B.tif' '" + curled + "' 0.15";
  ASSERT_EQ(std::system(command.c_str()), 0);
  TestHost host;
  ImageMenu menu(host);
  auto obj = std::make_unique<CImageObj>(kit::ImgLoadFile(curled));
  CImdemoDoc* doc = CImdemoDoc::CreateFromImage(host, std::move(obj), "curled.png");
  ASSERT_NE(doc, nullptr);
  Settings().workingImageSource = 0;

  CImdemoDoc* straightened = menu.Run(*doc, ImageOp::StraightenText, {});
  ASSERT_NE(straightened, nullptr);
  EXPECT_EQ(straightened->pathName(), "Straighten Multiple Columns");
  EXPECT_EQ(kit::ImgInfo(straightened->kitImage()).bitCount, 1);

  // With the variable unset, the program has to be found by the normal search; a value inherited
  // from the caller's environment would bypass that.
  qunsetenv("PAGORA_DEWARP");
  CImdemoDoc* dewarped = menu.Run(*doc, ImageOp::NeuralWarp, {});
  ASSERT_NE(dewarped, nullptr);
  EXPECT_EQ(dewarped->pathName(), "Dewarped Image");
  EXPECT_EQ(kit::ImgInfo(dewarped->kitImage()).bitCount, 1);
  EXPECT_EQ(PipelineImage(), dewarped->kitImage());

  // Counted after both results have opened, so the failed run below must leave exactly this
  // number.
  const int windows = host.area.subWindowList().size();
  // Names a program that does not exist to force the failure. The variable is removed again
  // straight after the run so that later tests are not affected.
  qputenv("PAGORA_DEWARP", (dir_.path() + "/no-such-program").toUtf8());
  EXPECT_EQ(menu.Run(*doc, ImageOp::NeuralWarp, {}), nullptr);
  qunsetenv("PAGORA_DEWARP");
  EXPECT_EQ(host.area.subWindowList().size(), windows);
  EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join("; ").toStdString();
}

TEST_F(DialogTest, CancellingALongCommandOpensNoWindowAndTheWindowKeepsWorking) {
  TestHost host;
  ImageMenu menu(host);
  CImdemoDoc* doc = OpenPage(host, "DIBCO2013_P03.png");
  ASSERT_NE(doc, nullptr);
  const int windows = host.area.subWindowList().size();
  bool cancelled = false;
  // The GUI thread goes on serving events (painting) while the worker runs:
  // the ticker keeps firing, and once it has fired a few times it presses
  // Cancel, so a slow machine cannot make the count come up short.
  int ticks = 0;
  QTimer ticker;
  // Runs inside menu.Run, whose event loop delivers the timer. The first four ticks just count;
  // from the fifth on it looks for the progress dialog and tries again at the next tick if there
  // is none yet.
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    if (cancelled || ticks < 5) return;
    // The dialog can be found below the area because TestHost gives the area as the parent for
    // dialogs.
    if (auto* progress = host.area.findChild<QProgressDialog*>()) {
      for (QPushButton* b : progress->findChildren<QPushButton*>())
        if (b->text() == "Cancel") b->click();
      cancelled = true;
    }
  });
  // Must start before the command, since Run does not return until the command has finished or
  // been cancelled.
  ticker.start(10);
  CImdemoDoc* result = menu.Run(*doc, ImageOp::NoiseReduction, {});
  // The command runs for far longer than five ticks; had the window stopped
  // serving events while it ran, Cancel would never have been pressed.
  ASSERT_TRUE(cancelled) << "the window served only " << ticks << " timer events while the command ran";
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(host.area.subWindowList().size(), windows);
}

}  // namespace
}  // namespace pagora

// The tests need their own main because a QApplication must exist before any widget is created and
// has to last until the tests are done.
int main(int argc, char** argv) {
  // Set before QApplication is constructed, which is when Qt picks its platform. A platform
  // already named in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt takes the options it knows out of argc and argv, and GoogleTest then reads what is left.
  QApplication qt(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
