// Image documents, views, opening, clipboard, printing hooks and the info
// command, run under the offscreen platform with a bare QMdiArea as host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <cmath>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>

#include "acquire/CImdemoDoc.h"
#include "acquire/CImdemoView.h"
#include "acquire/DocumentHost.h"
#include "acquire/ImageFiles.h"
#include "acquire/ImageOpenDialog.h"
#include "acquire/imagingkit/KitQt.h"
#include "acquire/ProgressPane.h"
#include "base/CommandIds.h"
#include "base/Settings.h"

using namespace pagora;

namespace {

// The build has to define this macro as a string literal, or the file does not compile.
const QString kData = PAGORA_TESTDATA;
QString Data(const char* name) { return kData + "/" + name; }

// Holds the one QApplication that the widgets of all tests need. It is created when the test run
// starts, not during static initialisation, and deleted after the last test.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The program's profile goes into a private folder, not the user's.
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // QApplication keeps a reference to argc and uses argv for its whole life, so both must
    // outlast this function.
    static int argc = 1;
    static char arg0[] = "test_acquire";
    static char* argv[] = {arg0, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }
  QApplication* app_ = nullptr;
};
// The initialiser registers the environment before main runs the tests. gtest takes ownership and
// deletes it, so nothing here may.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Stands in for the main window: what documents report is put into lists instead of being shown,
// and the tests read the lists. A new host is made for each test of the fixture, so the lists
// start empty.
class TestHost : public DocumentHost {
 public:
  TestHost() {
    // Sub windows are placed, maximised and scrolled in relation to this area, so it gets a fixed
    // size and is shown.
    area.resize(1200, 900);
    area.show();
  }
  QMdiArea* mdiArea() override { return &area; }
  QWidget* dialogParent() override { return &area; }
  void setStatusText(const QString& text) override { status.append(text); }
  void showProgress(int percent) override { progress.append(percent); }
  void messageBox(const QString& text) override { messages.append(text); }
  void say(Message message) override { said.push_back(message); }
  std::vector<Message> said;
  // No recognition runs; the request is noted with the document's path. The length of the list
  // therefore tells how often a document asked.
  void requestRecognition(CImdemoDoc& doc, RecognitionRequest kind) override {
    recognised.append({doc.pathName(), kind});
  }

  QMdiArea area;
  QStringList status;
  QList<int> progress;
  QStringList messages;
  QList<std::pair<QString, RecognitionRequest>> recognised;
};

class Documents : public ::testing::Test {
 protected:
  // Closing a window only posts its deletion, and no event loop runs here, so the deferred deletes
  // are sent by hand. Otherwise documents could still be listed when the next test counts them.
  // The settings are shared by the whole process and are put back for the same reason.
  void TearDown() override {
    host.area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settings().AutoOCR.store(0);
    Settings().TextWindow.store(1);
  }
  // A command the document does not answer for gives no state; it then counts as disabled.
  CommandState State(CImdemoDoc* doc, int id) { return doc->commandState(id).value_or(CommandState{false, false}); }
  TestHost host;
};

TEST_F(Documents, MultiPageTiffOpensOnPageZeroAndPages) {
  const QString path = Data("multi-page-images.tiff");
  CImdemoDoc* doc = CImdemoDoc::OpenFile(host, path, 240);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc->window(), nullptr);
  EXPECT_EQ(host.area.subWindowList().size(), 1);
  EXPECT_EQ(doc->imageObj()->pageCount, 3);
  EXPECT_EQ(doc->imageObj()->currentPage(), 0);
  EXPECT_EQ(doc->window()->windowTitle(), "multi-page-images.tiff");
  EXPECT_EQ(PipelineImage(), doc->kitImage());
  EXPECT_TRUE(host.recognised.isEmpty());  // AutoOCR 0
  // "[OCR]" and Ctrl+N hand the page to the pipeline; no new document.
  EXPECT_TRUE(State(doc, cmd::kOcr).enabled);
  EXPECT_TRUE(doc->onCommand(cmd::kNew));
  EXPECT_TRUE(doc->onCommand(cmd::kOcr));
  // Both commands above were recorded, one request each. The check has to stop the test on failure
  // because the next line indexes the list.
  ASSERT_EQ(host.recognised.size(), 2);
  EXPECT_EQ(host.recognised[0].second, RecognitionRequest::OcrCommand);
  EXPECT_EQ(host.area.subWindowList().size(), 1);
  host.recognised.clear();
  // On page 0 there is nothing before, so First and Previous are off; on page 2, the last of
  // three, Next and Last are off instead.
  EXPECT_FALSE(State(doc, cmd::kFirstPage).enabled);
  EXPECT_FALSE(State(doc, cmd::kPreviousPage).enabled);
  EXPECT_TRUE(State(doc, cmd::kNextPage).enabled);
  EXPECT_TRUE(State(doc, cmd::kLastPage).enabled);

  // Cleared on purpose: the check after Next then proves that turning the page hands the image
  // over again, and not merely that the old pointer is still there.
  SetPipelineImage(nullptr);
  ASSERT_TRUE(doc->onCommand(cmd::kNextPage));
  EXPECT_EQ(doc->imageObj()->currentPage(), 1);
  EXPECT_EQ(PipelineImage(), doc->kitImage());
  // After a page change the title is the full path with size and depth; straight after opening it
  // was the bare file name. The 8-bit page gives 256 Colors.
  EXPECT_EQ(doc->window()->windowTitle(), path + " - 2476 x 3204, 256 Colors");
  doc->onCommand(cmd::kLastPage);
  EXPECT_EQ(doc->imageObj()->currentPage(), 2);
  EXPECT_FALSE(State(doc, cmd::kNextPage).enabled);
  EXPECT_FALSE(State(doc, cmd::kLastPage).enabled);
  EXPECT_TRUE(State(doc, cmd::kFirstPage).enabled);
  doc->onCommand(cmd::kPreviousPage);
  EXPECT_EQ(doc->imageObj()->currentPage(), 1);
  doc->onCommand(cmd::kFirstPage);
  EXPECT_EQ(doc->imageObj()->currentPage(), 0);
}

TEST_F(Documents, NextWithAutoOcrAsksThePipeline) {
  Settings().AutoOCR.store(1);
  CImdemoDoc* doc = CImdemoDoc::OpenFile(host, Data("multi-page-images.tiff"), 240);
  // Opening with Auto-OCR on makes one request for the whole file, not one for each of its three
  // pages.
  ASSERT_EQ(host.recognised.size(), 1);
  EXPECT_EQ(host.recognised[0].second, RecognitionRequest::OpenedFile);
  // The pipeline read every page of the file: Next does not read them again.
  doc->onCommand(cmd::kNextPage);
  EXPECT_EQ(host.recognised.size(), 1);
  host.area.closeAllSubWindows();

  // Opened without Auto-OCR: Next reads each new page once, not again on a
  // second visit.
  Settings().AutoOCR.store(0);
  doc = CImdemoDoc::OpenFile(host, Data("multi-page-images.tiff"), 240);
  // Switched on after the file is open, so no page counts as read when Next is first used.
  Settings().AutoOCR.store(1);
  host.recognised.clear();
  doc->onCommand(cmd::kNextPage);
  ASSERT_EQ(host.recognised.size(), 1);
  EXPECT_EQ(host.recognised[0].second, RecognitionRequest::OcrCommand);
  // The walk is 0, 1, 0, 1, 2. Page 1 asks on its first visit and not on its second, and page 2
  // brings the count to 2. Going back to page 0 asks nothing, although that page was not read
  // either.
  doc->onCommand(cmd::kPreviousPage);
  doc->onCommand(cmd::kNextPage);
  EXPECT_EQ(host.recognised.size(), 1);
  doc->onCommand(cmd::kNextPage);
  EXPECT_EQ(host.recognised.size(), 2);
}

TEST_F(Documents, SinglePageAndVectorEnableRules) {
  CImdemoDoc* doc = CImdemoDoc::OpenFile(host, Data("phototest.tif"), 240);
  ASSERT_NE(doc, nullptr);
  // With a single page there is nowhere to go, so all four paging commands are off at once.
  for (int id : {cmd::kFirstPage, cmd::kLastPage, cmd::kNextPage, cmd::kPreviousPage})
    EXPECT_FALSE(State(doc, id).enabled) << id;
  EXPECT_TRUE(State(doc, cmd::kRotateLeft).enabled);

  QTemporaryDir dir;
  const QString svg = dir.filePath("v.svg");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is opened below.
  std::ofstream(svg.toStdString()) << "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
                                      "<circle cx='100' cy='100' r='80' fill='black'/></svg>";
  CImdemoDoc* vec = CImdemoDoc::OpenFile(host, svg, 240);
  ASSERT_NE(vec, nullptr);
  ASSERT_TRUE(vec->imageObj()->isVector());
  // A drawing cannot be turned, but it can still be saved: the commands are judged one by one, not
  // switched off together.
  for (int id : {cmd::kRotateLeft, cmd::kFlip, cmd::kRotateRight}) EXPECT_FALSE(State(vec, id).enabled) << id;
  EXPECT_TRUE(State(vec, cmd::kSave).enabled);
}

TEST_F(Documents, RotationsOpenNewDocuments) {
  CImdemoDoc* doc = CImdemoDoc::OpenFile(host, Data("phototest.tif"), 240);
  ASSERT_NE(doc, nullptr);
  struct Case {
    int id, w, h;
  };
  // Quarter turns swap the sides, 640 x 480 to 480 x 640, and the half turn keeps them. Each turn
  // starts from the same source document, not from the result of the one before.
  for (const Case c : {Case{cmd::kRotateLeft, 480, 640}, Case{cmd::kFlip, 640, 480}, Case{cmd::kRotateRight, 480, 640}}) {
    const auto before = CImdemoDoc::OpenDocuments().size();
    ASSERT_TRUE(doc->onCommand(c.id));
    ASSERT_EQ(CImdemoDoc::OpenDocuments().size(), before + 1);
    // New documents join the list at its end, so the last one is the result of the command just
    // given.
    CImdemoDoc* rotated = CImdemoDoc::OpenDocuments().back();
    EXPECT_EQ(rotated->pathName(), "Rotate Image");
    EXPECT_EQ(rotated->imageObj()->info.width, c.w);
    EXPECT_EQ(rotated->imageObj()->info.height, c.h);
    EXPECT_EQ(PipelineImage(), rotated->kitImage());
    // The source is unchanged.
    EXPECT_EQ(doc->imageObj()->info.width, 640);
  }
}

TEST_F(Documents, FailedOpenShowsErrorAndKeepsEmptyDocument) {
  QTemporaryDir dir;
  const QString bad = dir.filePath("words.png");
  std::ofstream(bad.toStdString()) << "not an image";
  // The Open command's test-load refuses it with the read-error text.
  EXPECT_EQ(OpenChosenFile(host, bad), nullptr);
  ASSERT_EQ(host.messages.size(), 1);
  // The file once and the fault once; said as well, for accessible mode.
  const QString box = "Image Read error: (4) : " + bad + ": not an image file the program can read";
  EXPECT_EQ(host.messages[0], box);
  EXPECT_EQ(host.said, std::vector<Message>{Message::FileIsNotAnImage});
  EXPECT_EQ(host.area.subWindowList().size(), 0);
  // A dropped file goes straight to the document: the same box, empty document.
  OpenDroppedFiles(host, {bad});
  ASSERT_EQ(host.messages.size(), 2);
  EXPECT_EQ(host.messages[1], box);
  EXPECT_EQ(host.said.size(), 2u);
  // Unlike the refused command, the drop leaves a document, with no pages. It has no image to
  // offer, so the pipeline's image stays null.
  ASSERT_EQ(CImdemoDoc::OpenDocuments().size(), 1u);
  EXPECT_EQ(CImdemoDoc::OpenDocuments()[0]->imageObj()->pageCount, 0);
  EXPECT_EQ(PipelineImage(), nullptr);
}

TEST_F(Documents, OpenRemembersFolderForNextJpeg) {
  QTemporaryDir dir;
  // Read once and written under every name below, c.txt included. When c.txt is later passed over,
  // it is therefore its name that decides and not its contents.
  const QByteArray jpeg = [] {
    QFile f(Data("simple-90.jpg"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // The names mix cases to pin the order: a.jpg, B.JPEG, d.jpg. Sorting by character code would
  // put B.JPEG ahead of a.jpg, and Next from a.jpg would miss it.
  for (const char* name : {"a.jpg", "B.JPEG", "c.txt", "d.jpg"}) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(jpeg);
  }
  ASSERT_NE(OpenChosenFile(host, dir.filePath("a.jpg")), nullptr);
  EXPECT_EQ(LastFolder(), dir.path());
  EXPECT_EQ(LastFileName(), "a.jpg");
  EXPECT_EQ(host.status.last(), "Ready");
  // Looks at the profile itself through a separate QSettings object, so the folder is known to be
  // stored and not just returned by LastFolder().
  const QSettings profile(QString::fromStdString(SettingsFilePath().parent_path().string()) + "/profile.ini",
                          QSettings::IniFormat);
  EXPECT_EQ(profile.value("Settings/FilePath").toString(), dir.path());
  CImdemoDoc* first = CImdemoDoc::OpenDocuments().back();
  EXPECT_TRUE(State(first, cmd::kNextJpeg).enabled);

  first->onCommand(cmd::kNextJpeg);
  CImdemoDoc* second = CImdemoDoc::OpenDocuments().back();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->pathName(), QDir(dir.path()).filePath("B.JPEG"));
  EXPECT_TRUE(second->window()->isMaximized());
  EXPECT_EQ(PipelineImage(), second->kitImage());
  EXPECT_EQ(second->imageObj()->info.width, 320);  // EXIF applied on load

  // From B.JPEG the next name is c.txt, which is skipped, so the step lands on d.jpg.
  second->onCommand(cmd::kNextJpeg);
  EXPECT_EQ(LastFileName(), "d.jpg");
  const auto count = CImdemoDoc::OpenDocuments().size();
  CImdemoDoc::OpenDocuments().back()->onCommand(cmd::kNextJpeg);  // d.jpg is the last
  EXPECT_EQ(CImdemoDoc::OpenDocuments().size(), count);
  // A name that is not in the folder has no successor: the answer is empty, not the first picture.
  EXPECT_EQ(NextJpegName(dir.path(), "missing.jpg"), "");
}

TEST_F(Documents, SaveAllWritesOneMultiPageFileAndStopsOnCancel) {
  QTemporaryDir dir;
  const QString out = dir.filePath("all.tif");
  CImdemoDoc::OpenFile(host, Data("phototest.tif"), 240);
  CImdemoDoc::OpenFile(host, Data("german.png"), 240);
  // The test's own prompter is installed after this call, so that it is the one asked and no
  // dialog opens.
  EnsureSavePrompts(host);
  int asked = 0;
  // The first function returns the path to write to, or nothing for Cancel. The counter shows that
  // two documents are saved with a single question.
  kit::ImgSetSavePrompter({[&](const std::string&, bool) -> std::optional<std::string> {
                             ++asked;
                             return out.toStdString();
                           },
                           [](const std::string&) { return true; }});
  CImdemoDoc::OpenDocuments()[0]->onCommand(cmd::kSaveAll);
  EXPECT_EQ(asked, 1);
  // Each document is one page of the file, and the status text counts them as they are written. It
  // is emptied at the end.
  EXPECT_TRUE(host.status.contains("Writing File 2"));
  EXPECT_EQ(host.status.last(), "");
  kit::ImgHandle saved = kit::ImgOpenFile(out.toStdString());
  ASSERT_TRUE(saved);
  EXPECT_EQ(kit::ImgPageCount(saved.get()), 2);

  // Cancel at the prompt: nothing written, no error box.
  const QString other = dir.filePath("none.tif");
  kit::ImgSetSavePrompter({[](const std::string&, bool) { return std::optional<std::string>(); }, nullptr});
  // The first save has left its "Writing File" texts here; without this the check for "Writing
  // File 1" below would find the old one.
  host.status.clear();
  CImdemoDoc::OpenDocuments()[0]->onCommand(cmd::kSaveAll);
  EXPECT_FALSE(QFile::exists(other));
  EXPECT_TRUE(host.messages.isEmpty());
  EXPECT_FALSE(host.status.contains("Writing File 1"));
  CImdemoDoc::OpenDocuments()[0]->onCommand(cmd::kSave);
  EXPECT_TRUE(host.messages.isEmpty());
  // The prompter belongs to the kit and not to the fixture, so it would stay in force for later
  // tests if it were not reset.
  kit::ImgSetSavePrompter({});
}

TEST_F(Documents, ClosingTheViewClearsThePipelineImage) {
  CImdemoDoc* a = CImdemoDoc::OpenFile(host, Data("phototest.tif"), 240);
  CImdemoDoc* b = CImdemoDoc::OpenFile(host, Data("german.png"), 240);
  // Taken while the document is open, to compare with after the other window is gone. The document
  // opened last owns the pipeline's image, so this is the image of b.
  kit::KitImage* bImage = b->kitImage();
  ASSERT_EQ(PipelineImage(), bImage);
  a->window()->close();
  // The view goes when its deferred deletion is carried out, and nothing else does that in a test
  // without an event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(PipelineImage(), bImage);  // another document's image stays
  b->window()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(PipelineImage(), nullptr);
  EXPECT_TRUE(CImdemoDoc::OpenDocuments().empty());
}

// ---- View: selection, copy, cut ----------------------------------------------------

void Drag(CImdemoView* view, QPoint from, QPoint to) {
  QWidget* vp = view->viewport();
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(vp, &move);
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, to);
}

TEST_F(Documents, SelectionDragRules) {
  CImdemoDoc* doc = CImdemoDoc::OpenFile(host, Data("phototest.tif"), 240);
  CImdemoView* view = doc->view();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(Selection().isEmpty());
  Drag(view, {10, 10}, {110, 60});
  // At 100% with nothing scrolled, viewport and image coordinates agree, so the numbers of the
  // drag come back unchanged.
  EXPECT_EQ(Selection().left, 10);
  EXPECT_EQ(Selection().bottom, 60);
  EXPECT_EQ(SelectionView(), view);
  // 2 x 2 (area 4) is discarded, the previous selection stays.
  Drag(view, {200, 200}, {202, 202});
  EXPECT_EQ(Selection().left, 10);
  // 2 x 3 becomes the selection.
  Drag(view, {200, 200}, {202, 203});
  EXPECT_EQ(Selection().left, 200);
  EXPECT_EQ(Selection().bottom, 203);
  // A click without movement keeps it.
  Drag(view, {300, 300}, {300, 300});
  EXPECT_EQ(Selection().left, 200);
  // Mouse position in the status bar.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 7), view->viewport()->mapToGlobal(QPointF(5, 7)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &move);
  // Each number is padded to four places, so 5 appears as three blanks and the digit after the
  // usual space.
  EXPECT_EQ(host.status.last(), "x =    5 y =    7");
}

TEST_F(Documents, CopyTakesTheSelectionFromAnyDocumentAndCutCloses) {
  CImdemoDoc* a = CImdemoDoc::OpenFile(host, Data("phototest.tif"), 240);
  CImdemoDoc* b = CImdemoDoc::OpenFile(host, Data("german.png"), 240);
  Drag(a->view(), {20, 30}, {120, 80});
  // The rectangle was drawn in a, but the command goes to b: the selection is shared, and the
  // pixels come from the document that is told to copy. The size is 120 - 20 by 80 - 30, so 100 x
  // 50.
  ASSERT_TRUE(b->view()->onCommand(cmd::kCopy));
  kit::ImgHandle clip = kit::ImgClipboardGet();
  ASSERT_TRUE(clip);
  EXPECT_EQ(kit::ImgInfo(clip.get()).width, 100);
  EXPECT_EQ(kit::ImgInfo(clip.get()).height, 50);
  EXPECT_EQ(kit::ImgInfo(clip.get()).bitCount, 24);  // german.png's depth, not phototest's
  // With the selection emptied, Copy takes the whole image, here all 640 pixels of the width.
  Selection() = {};
  a->view()->onCommand(cmd::kCopy);
  clip = kit::ImgClipboardGet();
  EXPECT_EQ(kit::ImgInfo(clip.get()).width, 640);
  // Cut copies in the same way and then closes its document. The 483 pixels checked below are the
  // full width of german.png, fetched after that document is gone.
  b->view()->onCommand(cmd::kCut);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CImdemoDoc::OpenDocuments().size(), 1u);
  clip = kit::ImgClipboardGet();
  EXPECT_EQ(kit::ImgInfo(clip.get()).width, 483);
}

TEST_F(Documents, PasteMakesPastedImageAndAsksForRecognition) {
  // A half-transparent picture, so the clipboard holds 32 bits per pixel and the reduction to 24
  // is really exercised.
  QImage q(40, 30, QImage::Format_ARGB32);
  q.fill(qRgba(200, 10, 10, 100));
  QApplication::clipboard()->setImage(q);
  ASSERT_TRUE(CanPaste());
  Settings().AutoOCR.store(1);
  CImdemoDoc* doc = OnPaste(host);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->pathName(), "Pasted Image");
  EXPECT_EQ(doc->imageObj()->info.bitCount, 24);  // 32-bit reduced and raised back
  EXPECT_EQ(PipelineImage(), doc->kitImage());
  ASSERT_EQ(host.recognised.size(), 1);
  EXPECT_EQ(host.recognised[0].second, RecognitionRequest::Pasted);
  // A vector picture pastes as a vector document: no rotations.
  auto* mime = new QMimeData;
  mime->setData("image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='40'>"
                                 "<rect width='25' height='40'/></svg>");
  QApplication::clipboard()->setMimeData(mime);
  CImdemoDoc* vec = OnPaste(host);
  ASSERT_NE(vec, nullptr);
  EXPECT_TRUE(vec->imageObj()->isVector());
  EXPECT_FALSE(State(vec, cmd::kRotateLeft).enabled);
  EXPECT_FALSE(State(vec, cmd::kOcr).enabled);  // nor recognition
  // The count is taken after the paste, so the check below concerns the OCR command alone.
  const auto asked = host.recognised.size();
  vec->onCommand(cmd::kOcr);
  EXPECT_EQ(host.recognised.size(), asked);
  QApplication::clipboard()->clear();
  EXPECT_EQ(OnPaste(host), nullptr);
  EXPECT_EQ(host.messages.size(), 1);  // the kit's error box: no image
}

TEST_F(Documents, MissingHelpDocumentShowsError) {
  QTemporaryDir dir;
  const QString cwd = QDir::currentPath();
  QTemporaryDir helpFolder;  // the program's help folder, without the document
  // The help document is also looked for in the current folder, so both places have to be empty
  // folders for the search to fail.
  QDir::setCurrent(dir.path());
  // Number 4 leads to frnchhelp.pdf and number 8, further down, to germhelp.pdf.
  EXPECT_EQ(OpenHelpDocument(host, 4, helpFolder.path().toStdString()), nullptr);
  ASSERT_EQ(host.messages.size(), 1);
  // A help document in the current folder opens as "Help", maximised, with its pages.
  QFile::copy(Data("cardinal.pdf"), dir.filePath("frnchhelp.pdf"));
  CImdemoDoc* help = OpenHelpDocument(host, 4, helpFolder.path().toStdString());
  // The current folder belongs to the whole process. It is put back ahead of the ASSERT, which
  // would otherwise leave the test with the folder still changed.
  QDir::setCurrent(cwd);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->pathName(), "Help");
  EXPECT_TRUE(help->window()->isMaximized());
  // The page is 612 points wide, 8.5 inches, so 2040 pixels mean it was drawn at 240 dpi.
  EXPECT_EQ(help->imageObj()->info.width, 2040);
  EXPECT_EQ(help->imageObj()->pageCount, 4);

  // Asked again (the help key pressed five times), the open help window comes
  // forward: no second copy of the document.
  QDir::setCurrent(dir.path());
  const auto before = CImdemoDoc::OpenDocuments().size();
  QFile::copy(Data("cardinal.pdf"), dir.filePath("other.pdf"));
  CImdemoDoc* other = CImdemoDoc::OpenFile(host, dir.filePath("other.pdf"), 72);
  ASSERT_NE(other, nullptr);
  // Another window is put in front first; otherwise the help window would be active already and
  // the check could not show that it comes forward.
  host.area.setActiveSubWindow(other->window());
  const std::string noHelp = helpFolder.path().toStdString();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(OpenHelpDocument(host, 4, noHelp), help);
  // The one extra document is other.pdf, opened after the count was taken; five requests for help
  // added none.
  EXPECT_EQ(CImdemoDoc::OpenDocuments().size(), before + 1);
  EXPECT_EQ(host.area.activeSubWindow(), help->window());
  // Another language's help is another document.
  QFile::copy(Data("cardinal.pdf"), dir.filePath("germhelp.pdf"));
  CImdemoDoc* german = OpenHelpDocument(host, 8, noHelp);
  QDir::setCurrent(cwd);
  ASSERT_NE(german, nullptr);
  EXPECT_NE(german, help);
}

// ---- Printing ------------------------------------------------------------------

TEST(Printing, TargetSizeFollowsImageResolution) {
  struct Case {
    int w, h, ppm, printerDpi, tw, th;
  };
  // Pixels divided by the image's dpi give inches, and inches times the printer's dpi give dots.
  // 11811 dots per metre are 300 dpi, so 2550 pixels are 8.5 inches, or 5100 dots at 600 dpi. With
  // the fallback of 200 dpi, 400 pixels are 2 inches, or 1200 dots.
  for (const Case c : {Case{2550, 3300, 11811, 600, 5100, 6600},  // 300 dpi page at 600 dpi
                       Case{400, 200, 0, 600, 1200, 600},        // no resolution: 200 dpi
                       Case{400, 200, 39, 600, 1200, 600},       // 1 dpi counts as none
                       Case{640, 480, 7874, 300, 960, 720}}) {   // 200 dpi
    const QRect r = CImdemoView::PrintTarget(c.w, c.h, c.ppm, c.ppm, c.printerDpi, c.printerDpi);
    EXPECT_EQ(r.width(), c.tw) << c.ppm;
    EXPECT_EQ(r.height(), c.th) << c.ppm;
  }
}

TEST_F(Documents, PrintingWalksThePagesAndComesBack) {
  CImdemoDoc* doc = CImdemoDoc::OpenFile(host, Data("multi-page-images.tiff"), 240);
  ASSERT_NE(doc, nullptr);
  // Starting on the middle page makes the return visible: had printing left the document on the
  // first or last page, the check for page 1 would fail.
  doc->SetPage(1);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("printed.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setResolution(150);
  doc->view()->PrintPages(printer, 1, 99);  // clamped to the 3 pages
  EXPECT_EQ(doc->imageObj()->currentPage(), 1);
  EXPECT_TRUE(host.status.contains("Page 1"));
  EXPECT_TRUE(host.status.contains("Page 3"));
  // The PDF is opened again at 72 dpi, since the number of pages matters here and not their
  // detail.
  kit::ImgHandle printed = kit::ImgOpenFile(pdf.toStdString(), 24, 72);
  ASSERT_TRUE(printed) << kit::ImgLastErrorText();
  EXPECT_EQ(kit::ImgPageCount(printed.get()), 3);
}

namespace {
// A page of WIDTH x HEIGHT pixels at DPI, black, as a document of HOST.
CImdemoDoc* BlackPage(DocumentHost& host, int width, int height, int dpi) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::black);
  image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
  image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
  return CImdemoDoc::CreateFromImage(host, std::make_unique<CImageObj>(kit::ImgFromBitmap(image)), "Page");
}
}  // namespace

TEST(Printing, FitToPaperShrinksOnlyWhatDoesNotFit) {
  struct Case {
    QRect target;
    QSize paper, expected;
  } cases[] = {
      {{0, 0, 500, 700}, {1000, 1400}, {500, 700}},    // fits: true size
      {{0, 0, 1000, 1400}, {1000, 1400}, {1000, 1400}},  // exactly the paper
      {{0, 0, 3000, 1200}, {1000, 1400}, {1000, 400}},   // too wide: width decides
      {{0, 0, 900, 2800}, {1000, 1400}, {450, 1400}},    // too tall: height decides
  };
  // One factor serves both sides, which keeps the shape: 3000 x 1200 on paper 1000 wide is scaled
  // by 1/3 to 1000 x 400. The factor never exceeds 1, so 500 x 700 is not enlarged to fill the
  // sheet.
  for (const Case& c : cases) EXPECT_EQ(CImdemoView::FitToPaper(c.target, c.paper).size(), c.expected);
}

TEST_F(Documents, APhotoOfFewDotsPerInchPrintsWhollyOnThePaper) {
  // 1500 x 600 at 75 dpi is 20 inches wide: far wider than A4.
  CImdemoDoc* doc = BlackPage(host, 1500, 600, 75);
  ASSERT_NE(doc, nullptr);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("photo.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setResolution(150);
  // At 150 dpi the true size would be 3000 x 1200 dots, while the whole width of A4 has about
  // 1240. The returned rectangles, one for each printed page, tell where the image was put.
  const std::vector<QRect> printed = doc->view()->PrintPages(printer, 1, 1);
  ASSERT_EQ(printed.size(), 1u);
  // Painting starts at the corner of the printable area, so its size is compared from (0, 0) and
  // the margins are left out.
  const QRect paper = printer.pageLayout().paintRectPixels(150);
  EXPECT_TRUE(QRect(QPoint(0, 0), paper.size()).contains(printed[0])) << printed[0].width();
  // The width is what does not fit, so it decides the scale and the image uses all of it.
  EXPECT_EQ(printed[0].width(), paper.width());
  EXPECT_NEAR(double(printed[0].width()) / printed[0].height(), 2.5, 0.01);

  // What the PDF shows: the whole black page, its shape kept, on the sheet.
  kit::ImgHandle sheet = kit::ImgOpenFile(pdf.toStdString(), 24, 72);
  ASSERT_TRUE(sheet) << kit::ImgLastErrorText();
  const QImage shown = kit::ImgToQImage(sheet.get());
  // Grows into the smallest rectangle around all dark pixels. The limit of 64 leaves out grey
  // pixels, such as softened edges.
  QRect black;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (qGray(shown.pixel(x, y)) < 64) black |= QRect(x, y, 1, 1);
  // Stops the test on a blank sheet, before the ratio below would divide by a height of zero.
  ASSERT_FALSE(black.isEmpty());
  EXPECT_LT(black.right(), shown.width() - 1);  // not cut at the sheet's edge
  EXPECT_NEAR(double(black.width()) / black.height(), 2.5, 0.05);

  // A page that fits keeps its true size (300 dpi, 3 x 2 inches).
  CImdemoDoc* small = BlackPage(host, 900, 600, 300);
  QPrinter second(QPrinter::HighResolution);
  second.setOutputFormat(QPrinter::PdfFormat);
  second.setOutputFileName(dir.filePath("small.pdf"));
  second.setResolution(150);
  const std::vector<QRect> kept = small->view()->PrintPages(second, 1, 1);
  ASSERT_EQ(kept.size(), 1u);
  // 900 pixels at 300 dpi are 3 inches, so 450 dots at 150 dpi; 600 pixels are 2 inches, so 300
  // dots.
  EXPECT_EQ(kept[0].size(), QSize(450, 300));
}

// ---- Zoom and placement ---------------------------------------------------------------

TEST_F(Documents, PageViewZoomsByKeysWheelAndFits) {
  CImdemoDoc* doc = BlackPage(host, 2040, 2640, 240);  // a PDF page at 240 dpi
  ASSERT_NE(doc, nullptr);
  CImdemoView* view = doc->view();
  // The window is made much smaller than the page so that the scroll bars have a range to compare.
  // The resize takes effect once the events are processed.
  doc->window()->resize(600, 500);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(view->zoom(), 1.0);
  const int fullRange = view->horizontalScrollBar()->maximum();

  QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view->zoom(), 1.0 / CImdemoView::kZoomStep);
  EXPECT_LT(view->horizontalScrollBar()->maximum(), fullRange);
  QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier);  // the plus key without Shift
  // One step down and two up leave one step above 100%. Steps multiply, so the way back from a
  // step down is exact. The status text below shows the step to be 1.25.
  EXPECT_DOUBLE_EQ(view->zoom(), CImdemoView::kZoomStep);
  EXPECT_TRUE(host.status.last().startsWith("Zoom 125"));

  // Ctrl+wheel zooms; the wheel alone does not (it belongs to the mouse menu).
  auto wheel = [&](Qt::KeyboardModifiers mods, int dy) {
    // The fourth argument is the angle turned: 120 is one notch of a common wheel, and a negative
    // value turns towards the user, which zooms out.
    QWheelEvent e(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, dy),
                  Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &e);
  };
  const double before = view->zoom();
  wheel(Qt::NoModifier, -120);
  EXPECT_DOUBLE_EQ(view->zoom(), before);
  wheel(Qt::ControlModifier, -120);
  EXPECT_DOUBLE_EQ(view->zoom(), before / CImdemoView::kZoomStep);

  // Fit page: the whole page in the window, no scroll bars needed.
  QTest::keyClick(view, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(view->fit(), CImdemoView::Fit::Page);
  // Worked out from the view's outer size less its frame, because the viewport itself shrinks
  // whenever a scroll bar appears.
  const QSize client = view->size() - QSize(2 * view->frameWidth(), 2 * view->frameWidth());
  EXPECT_LE(2640 * view->zoom(), client.height() + 0.5);
  EXPECT_LE(2040 * view->zoom(), client.width() + 0.5);
  EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
  // Fit width: the page's width fills the window beside the vertical bar.
  QTest::keyClick(view, Qt::Key_2, Qt::ControlModifier);
  // At full width the page is taller than the window, so a vertical bar is needed and its width
  // has to be left free. A fit to the whole width would hide a strip and call up the horizontal
  // bar too.
  const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
  EXPECT_NEAR(2040 * view->zoom(), client.width() - bar, 1.0);
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
  // The fit is kept when the window grows.
  doc->window()->resize(800, 600);
  QCoreApplication::processEvents();
  const QSize wider = view->size() - QSize(2 * view->frameWidth(), 2 * view->frameWidth());
  // The fit is a lasting mode and not a single zoom: the resize alone, with no key pressed, gives
  // a new factor.
  EXPECT_NEAR(2040 * view->zoom(), wider.width() - bar, 1.0);
  QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view->zoom(), 1.0);
  // Ctrl+0 sets 100% and also ends the fit mode.
  EXPECT_EQ(view->fit(), CImdemoView::Fit::None);

  // A selection made at 200% is in image pixels.
  view->SetZoom(2.0);
  // Scrolled to the corner, so that a viewport point is simply twice the image point.
  view->horizontalScrollBar()->setValue(0);
  view->verticalScrollBar()->setValue(0);
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(100, 60));
  QTest::mouseMove(view->viewport(), QPoint(300, 260));
  // The drag from (100, 60) to (300, 260) is halved: it starts at (50, 30) and measures 100 x 100.
  // The selection's bottom is then 30 + 100 = 130, one more than QRect::bottom() would give for
  // the same band.
  EXPECT_EQ(view->rubberBand(), QRect(50, 30, 100, 100));
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(300, 260));
  EXPECT_EQ(Selection().left, 50);
  EXPECT_EQ(Selection().bottom, 130);
}

TEST_F(Documents, NewPageWindowsOpenInsideTheDocumentArea) {
  const QRect area = host.area.viewport()->rect();
  // The windows stay open and widen from 700 to 1140 pixels of page in an area 1200 wide. A plain
  // cascade, each window shifted from the last, would soon push one over the edge.
  for (int i = 0; i < 12; ++i) {
    CImdemoDoc* doc = BlackPage(host, 700 + 40 * i, 500, 100);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(area.contains(doc->window()->geometry()))
        << i << ": " << doc->window()->geometry().x() << "," << doc->window()->geometry().y() << " "
        << doc->window()->geometry().width() << "x" << doc->window()->geometry().height();
  }
}

// ---- Open dialog -----------------------------------------------------------------------

TEST(OpenDialog, StatisticsFollowTheSelection) {
  ImageOpenDialog dialog(nullptr, kData, QString::fromStdString(kit::ImgFileFilter()));
  EXPECT_EQ(dialog.windowTitle(), "Image Open");
  EXPECT_TRUE(dialog.showStatisticsBox()->isChecked());
  dialog.OnSelectionChanged(Data("multi-page-images.tiff"));
  EXPECT_EQ(dialog.nameText(), Data("multi-page-images.tiff"));
  EXPECT_EQ(dialog.sizeText(), "85618 (bytes)");
  EXPECT_EQ(dialog.typeText(), "iff");
  EXPECT_EQ(dialog.depthText(), "8-bit");
  EXPECT_EQ(dialog.dimensionsText(), "2476(w) x 3204(h)");
  EXPECT_FALSE(dialog.dateText().isEmpty());
  EXPECT_FALSE(dialog.previewFailed());

  QTemporaryDir dir;
  const QString bad = dir.filePath("x.png");
  // Creates a file of no bytes. It exists and has an image's name, so it is the loading that
  // fails.
  std::ofstream(bad.toStdString()) << "";
  dialog.OnSelectionChanged(bad);
  EXPECT_TRUE(dialog.previewFailed());
  EXPECT_EQ(dialog.messageText(), "the file is empty");
  // After a failure the message takes the place of the figures; those of the file chosen before
  // must not stay on display.
  EXPECT_TRUE(dialog.nameText().isEmpty());
  dialog.OnSelectionChanged(dir.path());  // a folder: no selection
  EXPECT_FALSE(dialog.previewFailed());
  EXPECT_TRUE(dialog.messageText().isEmpty());
  // A pattern typed as a name is not a file, so it clears the figures as a folder does and counts
  // as no failure.
  dialog.OnSelectionChanged(kData + "/*.png");
  EXPECT_TRUE(dialog.sizeText().isEmpty());

  // The DPI pair holds for every later open.
  dialog.dpi72Button()->setChecked(true);
  EXPECT_EQ(PdfRasterDpi(), 72);
  // A second dialog starts with the button that matches the shared value, not with a default of
  // its own.
  ImageOpenDialog again(nullptr, kData, "");
  EXPECT_TRUE(again.dpi72Button()->isChecked());
  // Also puts the shared value back to 240, so that later tests do not draw PDF pages at 72 dpi.
  again.dpi240Button()->setChecked(true);
  EXPECT_EQ(PdfRasterDpi(), 240);
}

// ---- Progress display and the info command -----------------------------------------

TEST(Progress, BarGeometryAndText) {
  const QRect pane(0, 0, 400, 20);
  EXPECT_TRUE(ProgressBarRect(pane, 0).isEmpty());
  EXPECT_TRUE(ProgressBarRect(pane, 1).isEmpty());  // 1 / 2 = 0
  const QRect half = ProgressBarRect(pane, 100);     // (401 * 50) / 100 + 123 = 323
  EXPECT_EQ(half.left(), 126);
  EXPECT_EQ(half.right(), 323);
  // The bar keeps one pixel free above and below: the pane has rows 0 to 19 and the bar uses 1 to
  // 18.
  EXPECT_EQ(half.top(), 1);
  EXPECT_EQ(half.bottom(), 18);
  // The page index counts from 0 and the text from 1, so index 1 reads as page 2. A stage number
  // without a text, 99 below, gives an empty string.
  EXPECT_EQ(ProgressText(7, 1, 3, false), "Page 2 of 3");
  EXPECT_EQ(ProgressText(12, 0, 0, true), "Dewarping...");
  EXPECT_EQ(ProgressText(99, 0, 0, false), "");
  ProgressPane pane2;
  pane2.resize(400, 20);
  pane2.showProgress("Binarizing...", 60);
  EXPECT_EQ(pane2.text(), "Binarizing...");
  // grab() draws the widget into a picture, so the pane need not be on the screen.
  QImage shot = pane2.grab().toImage();
  // White hatch lines inside the bar, none left of it.
  bool whiteInBar = false;
  // For 60 the formula above gives (401 * 30) / 100 + 123 = 243, so columns 130 to 199 lie well
  // inside the bar. Row 10 is the middle of the pane.
  for (int x = 130; x < 200; ++x) whiteInBar = whiteInBar || shot.pixelColor(x, 10) == Qt::white;
  EXPECT_TRUE(whiteInBar);
}

TEST(InfoCommand, OneLinePerPage) {
  struct Case {
    const char* file;
    int dpi;
    const char* expected;
  };
  // The dpi argument matters for the PDF: at 72 dpi one point is one pixel, so pages are 612 x
  // 792, the second and fourth lying on their side. The TIFF reports its own 300 dpi although 240
  // was passed, and the PNG, which states no resolution, shows 0.
  for (const Case c :
       {Case{"multi-page-images.tiff", 240,
             "page 1/3: 2476 x 3204, 8 bit, 300 dpi\npage 2/3: 2476 x 3204, 8 bit, 300 dpi\npage 3/3: 2476 x 3204, 8 "
             "bit, 300 dpi\n"},
        Case{"cardinal.pdf", 72,
             "page 1/4: 612 x 792, 24 bit, 72 dpi\npage 2/4: 792 x 612, 24 bit, 72 dpi\npage 3/4: 612 x 792, 24 bit, 72 "
             "dpi\npage 4/4: 792 x 612, 24 bit, 72 dpi\n"},
        Case{"linn.png", 240, "page 1/1: 2550 x 3300, 1 bit, 0 dpi\n"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunInfoCommand(Data(c.file).toStdString(), c.dpi, out, err), 0);
    EXPECT_EQ(out.str(), c.expected) << c.file;
    EXPECT_EQ(err.str(), "");
  }
  std::ostringstream out, err;
  // A failure returns 1, and its text goes to the error stream with the path in front. The normal
  // output stays empty, so a caller reading it cannot take the error for a page line.
  EXPECT_EQ(RunInfoCommand("/nonexistent/x.png", 240, out, err), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "/nonexistent/x.png: the file does not exist\n");
}

}  // namespace
