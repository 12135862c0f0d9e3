// What a screen reader is told about menu items, the status pane and the
// Open dialog's statistics, read in-process through Qt's accessibility
// interfaces (the AT-SPI walk of the real program covers the whole tree).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "acquire/ImageOpenDialog.h"
#include "acquire/ProgressPane.h"
#include "acquire/imagingkit/ImagingKit.h"
#include "app/AccessibleNames.h"

namespace pagora {
namespace {

TEST(AccessibleMenuName, DropsWhatIsMeantForTheEye) {
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {
      {"[OCR]  ", "OCR"},
      {"[About] ", "About"},
      {"[DocCam]  ", "DocCam"},
      {"&Copy\tCtrl+C", "Copy"},
      {"Paste\tCtrl+V", "Paste"},
      {"&Image  ", "Image"},
      {"Next JPEG ", "Next JPEG"},
      {"Save A&ll...", "Save All..."},
      {"Auto-OCR On/Off", "Auto-OCR On/Off"},
      {"Fish && Chips", "Fish & Chips"},
      {"[", "["},  // a lone bracket is a word, not dressing
      {"  ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AccessibleMenuName(c.text), c.name) << c.text;
}

TEST(AccessibleMenus, ItemsSayTheirWordsKeysAndCheckMarks) {
  InstallAccessibleNames();
  QMenuBar bar;
  QMenu* settings = bar.addMenu("&Settings  ");
  QAction* ocr = settings->addAction("[OCR]  ");
  ocr->setShortcut(QKeySequence("Ctrl+N"));
  QAction* autoOcr = settings->addAction("Auto-OCR On/Off");
  autoOcr->setCheckable(true);

  QAccessibleInterface* top = QAccessible::queryAccessibleInterface(settings->menuAction());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->text(QAccessible::Name), "Settings");
  EXPECT_EQ(top->text(QAccessible::Accelerator), QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + "S");
  EXPECT_EQ(top->childCount(), 1);  // its popup menu

  QAccessibleInterface* item = QAccessible::queryAccessibleInterface(ocr);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->role(), QAccessible::MenuItem);
  EXPECT_EQ(item->text(QAccessible::Name), "OCR");
  EXPECT_EQ(item->text(QAccessible::Accelerator), QKeySequence("Ctrl+N").toString(QKeySequence::NativeText));
  EXPECT_FALSE(item->state().checkable);
  // The menu finds the item among its children where the action stands.
  QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(settings);
  EXPECT_EQ(menu->indexOfChild(item), 0);

  QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(autoOcr);
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->state().checkable);
  EXPECT_FALSE(toggle->state().checked);

  autoOcr->setChecked(true);
  EXPECT_TRUE(toggle->state().checked);

  // The click runs the command; a disabled item does nothing.
  int runs = 0;
  QObject::connect(ocr, &QAction::triggered, [&] { ++runs; });
  item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ocr->setEnabled(false);
  EXPECT_TRUE(item->state().disabled);
  item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(runs, 1);
}

// Offscreen, Qt sends no accessibility events (no bridge is active); the
// AT-SPI walk hears them. Here: what a reader finds at each moment.
TEST(StatusPane, MessageAndProgressAreLiveValues) {
  ProgressPane pane;
  pane.resize(400, 20);
  pane.show();
  pane.setText("Ready");
  QAccessibleInterface* label = QAccessible::queryAccessibleInterface(&pane);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->role(), QAccessible::StaticText);
  EXPECT_EQ(label->text(QAccessible::Name), "Ready");
  EXPECT_EQ(label->text(QAccessible::Description), "Status");
  ASSERT_EQ(label->childCount(), 1);
  QAccessibleInterface* bar = label->child(0);
  EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
  ASSERT_NE(bar->valueInterface(), nullptr);
  EXPECT_EQ(bar->valueInterface()->minimumValue().toInt(), 0);
  EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 100);
  EXPECT_TRUE(bar->state().invisible);  // no bar while idle

  pane.showProgress("Binarizing...", 40);
  EXPECT_EQ(label->text(QAccessible::Name), "Binarizing...");
  EXPECT_EQ(bar->text(QAccessible::Name), "Binarizing...");
  EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 40);
  EXPECT_FALSE(bar->state().invisible);
  // The bar's reach for a magnifier: right of the text, inside the pane.
  EXPECT_TRUE(pane.rect().contains(bar->rect().translated(-pane.mapToGlobal(QPoint(0, 0)))));
  pane.showProgress("OCR Processing...", 140);  // clamped as drawn
  EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 100);

  pane.setText("Ready");
  EXPECT_EQ(label->text(QAccessible::Name), "Ready");
  EXPECT_TRUE(bar->state().invisible);
  pane.setText("");
  EXPECT_EQ(label->text(QAccessible::Name), "Status");  // never nameless
}

TEST(OpenDialog, StatisticsAreReadWithTheirValues) {
  ImageOpenDialog dialog(nullptr, PAGORA_SOURCE_DIR "/data/samples", QString::fromStdString(kit::ImgFileFilter()));
  const QString page = PAGORA_SOURCE_DIR "/data/samples/phototest.tif";
  auto nameOf = [&](const QString& text) -> QString {
    for (QLabel* l : dialog.findChildren<QLabel*>())
      if (l->text() == text) return QAccessible::queryAccessibleInterface(l)->text(QAccessible::Name);
    return "<no label>";
  };
  dialog.OnSelectionChanged(page);
  const QString size = QString("%1 (bytes)").arg(QFileInfo(page).size());
  EXPECT_EQ(nameOf(size), "Size: " + size);
  EXPECT_EQ(nameOf(page), "Name: " + page);
  EXPECT_EQ(nameOf(dialog.depthText()), "Color Depth: " + dialog.depthText());
  EXPECT_EQ(nameOf(dialog.dimensionsText()), "Dimensions: " + dialog.dimensionsText());
  dialog.OnSelectionChanged("");  // cleared: the row's name alone
  bool sizeRowNamed = false;
  for (QLabel* l : dialog.findChildren<QLabel*>())
    if (l->text().isEmpty() && QAccessible::queryAccessibleInterface(l)->text(QAccessible::Name) == "Size")
      sizeRowNamed = true;
  EXPECT_TRUE(sizeRowNamed);
}

}  // namespace
}  // namespace pagora

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
