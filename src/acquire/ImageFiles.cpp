/*
 * Brings pages into the program from files, drops, the clipboard and the help folder, each ending
 * up as a CImdemoDoc in the host's document area. The last file's folder and name, the PDF
 * resolution and the printer are kept here for the whole run and shared by the callers.
 * EnsureSavePrompts must run before a save that has to ask the user, since it gives the kit its
 * dialogs. RunInfoCommand stands apart: it opens no window and writes page sizes as text.
 */
#include "acquire/ImageFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <atomic>
#include <cmath>

#include "acquire/CImdemoDoc.h"
#include "base/DataPaths.h"
#include "acquire/DocumentHost.h"
#include "acquire/ImageOpenDialog.h"
#include "base/Language.h"
#include "base/Settings.h"

namespace pagora {

namespace {
// Atomic, so other threads can read it while it is changed. SetPdfRasterDpi lets in only 72 and
// 240: 300, for example, becomes 240.
std::atomic<int> gPdfDpi{240};
QString gLastFolder;
QString gLastFileName;
QString gOpenFolder;  // initial folder of the next Open, this run only
bool gPromptsInstalled = false;
}  // namespace

int PdfRasterDpi() { return gPdfDpi.load(); }
void SetPdfRasterDpi(int dpi) { gPdfDpi.store(dpi == 72 ? 72 : 240); }
QString LastFolder() { return gLastFolder; }
QString LastFileName() { return gLastFileName; }
void SetLastFile(const QString& folder, const QString& fileName) {
  gLastFolder = folder.left(255);
  gLastFileName = fileName.left(255);
}

QPrinter& ProgramPrinter() {
  // Built on first use, because Qt needs its application object before a printer can be made.
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

// The kit asks through these when a save has no path or would replace a file.
void EnsureSavePrompts(DocumentHost& host) {
  if (gPromptsInstalled) return;
  gPromptsInstalled = true;
  // The prompts keep this pointer, so the first host passed must outlive them; later calls with
  // another host change nothing.
  DocumentHost* h = &host;
  kit::SavePrompter prompter;
  prompter.askPath = [h](const std::string& filter, bool multiPage) -> std::optional<std::string> {
    QFileDialog dialog(h->dialogParent(), multiPage ? "Save All Images" : "Save Image", gLastFolder,
                       QString::fromStdString(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(multiPage ? "tif" : "png");
    // A name typed without an extension takes the file type chosen in the list.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      // From a filter such as "TIFF (*.tif *.tiff)", the text after the first star and dot is cut
      // at the space, which leaves "tif".
      const int star = filter.indexOf("*.");
      if (star >= 0) dialog.setDefaultSuffix(filter.mid(star + 2).section(QRegularExpression("[ )]"), 0, 0));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
  };
  prompter.confirmOverwrite = [h](const std::string& path) {
    return QMessageBox::question(h->dialogParent(), "Save",
                                 QString("%1 already exists.\nDo you want to replace it?")
                                     .arg(QString::fromStdString(path))) == QMessageBox::Yes;
  };
  kit::ImgSetSavePrompter(std::move(prompter));
}

CImdemoDoc* OpenChosenFile(DocumentHost& host, const QString& path) {
  // A trial load, so that an unreadable file is reported and opens no window.
  kit::ImgHandle test = kit::ImgLoadFile(path.toStdString(), PdfRasterDpi());
  if (!test) {
    ReportFileFailure(host, path);
    return nullptr;
  }
  // Freed before the real load, so that two copies of a large image are not held at once.
  test.reset();
  CImdemoDoc* doc = CImdemoDoc::OpenFile(host, path, PdfRasterDpi());
  const QFileInfo fi(path);
  const QString folder = fi.absolutePath();
  gOpenFolder = folder;
  // The program's own profile, beside pagora.ini; written, never read back.
  // Without a settings folder (no home folder at all) there is none.
  if (const auto settingsFile = SettingsFilePath(); !settingsFile.empty()) {
    const QString profile = QString::fromStdString(settingsFile.parent_path().string()) + "/profile.ini";
    QSettings settings(profile, QSettings::IniFormat);
    settings.setValue("Settings/FilePath", folder);
  }
  SetLastFile(folder, fi.fileName());
  host.setStatusText("Ready");
  return doc;
}

CImdemoDoc* OnFileOpen(DocumentHost& host) {
  ImageOpenDialog dialog(host.dialogParent(), gOpenFolder, QString::fromStdString(kit::ImgFileFilter()));
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return nullptr;
  return OpenChosenFile(host, files.first());
}

void OpenDroppedFiles(DocumentHost& host, const QStringList& paths) {
  // Unlike OpenChosenFile, this goes straight to the document, with no trial load and without
  // setting the folder for the next Open.
  for (const QString& p : paths) CImdemoDoc::OpenFile(host, p, PdfRasterDpi());
}

CImdemoDoc* OpenHelpDocument(DocumentHost& host, int language) {
  return OpenHelpDocument(host, language, FindDataPath(DataItem::HelpDocuments));
}

CImdemoDoc* OpenHelpDocument(DocumentHost& host, int language, const std::filesystem::path& folder) {
  const QString name = QString::fromUtf8(HelpDocumentName(language).data(),
                                         static_cast<int>(HelpDocumentName(language).size()));
  QString path = QDir(QString::fromStdString(folder.string())).filePath(name);
  // The working folder is the second choice when the given folder lacks the document.
  if (!QFileInfo::exists(path)) path = QDir::current().filePath(name);
  // One help window per help document: asking again brings it forward.
  for (CImdemoDoc* open : CImdemoDoc::OpenDocuments()) {
    // Help windows share the path name "Help", so the file name is what tells one help document
    // from another.
    if (open->pathName() == "Help" && open->imageObj() && open->kitImage() &&
        open->imageObj()->fileName == path.toStdString() && open->window()) {
      host.mdiArea()->setActiveSubWindow(open->window());
      open->window()->showMaximized();
      open->window()->raise();
      return open;
    }
  }
  kit::ImgHandle image = kit::ImgOpenFile(path.toStdString(), 24, 240);
  // Counted now, because the handle is moved into obj on the next line.
  const int pages = kit::ImgPageCount(image.get());
  auto obj = std::make_unique<CImageObj>(std::move(image));
  // The help has several pages; keep them reachable with the page commands.
  if (obj->kitImage) obj->pageCount = pages;
  obj->fileName = path.toStdString();
  return CImdemoDoc::CreateFromImage(host, std::move(obj), "Help", true);
}

bool CanPaste() { return kit::ImgClipboardHasImage(); }

CImdemoDoc* OnPaste(DocumentHost& host) {
  auto obj = std::make_unique<CImageObj>(kit::ImgClipboardGet());
  if (obj->kitImage && obj->info.bitCount == 32) {
    kit::ImgHandle reduced = kit::ImgReduceColours(obj->kitImage.get(), 255, 0x24);
    // Either step can fail; the pasted image is then kept at 32 bits.
    kit::ImgHandle raised = reduced ? kit::ImgRaiseDepth(reduced.get(), 24) : kit::ImgHandle();
    if (raised) {
      obj->kitImage = std::move(raised);
      // Until this call the info still describes the 32 bit image.
      obj->refreshInfo();
    }
  }
  CImdemoDoc* doc = CImdemoDoc::CreateFromImage(host, std::move(obj), "Pasted Image");
  if (!doc) return nullptr;
  // The image is reached through the document here, as obj has been moved away.
  SetPipelineImage(doc->kitImage());
  // Recognition of the pasted page belongs to the reading pipeline.
  if (Settings().AutoOCR.load() == 1 || ModeOf(Settings()) == Mode::Accessible)
    host.requestRecognition(*doc, RecognitionRequest::Pasted);
  return doc;
}

void OnPrintSetup(DocumentHost& host) {
  QPageSetupDialog dialog(&ProgramPrinter(), host.dialogParent());
  dialog.exec();
}

int RunInfoCommand(const std::string& path, int dpi, std::ostream& out, std::ostream& err) {
  kit::ImgHandle img = kit::ImgOpenFile(path, 24, dpi);
  if (!img) {
    err << kit::ImgFileFailureText(path) << "\n";
    return 1;
  }
  const int count = kit::ImgPageCount(img.get());
  for (int p = 0; p < count; ++p) {
    // PDF page sizes come from the page boxes: no page is rendered for this.
    const kit::ImageInfo info = kit::ImgPageInfo(img.get(), p);
    // Lines for earlier pages have already been written by then, so the output can be partial when
    // 1 is returned.
    if (info.width <= 0) {
      err << kit::ImgFileFailureText(path) << "\n";
      return 1;
    }
    // Dots per metre times 0.0254 gives dots per inch: 11811 becomes 299.9994 and rounds to 300.
    // An unset resolution is written as 0 dpi.
    const long r = info.xPelsPerMeter > 0 ? std::lround(info.xPelsPerMeter * 0.0254) : 0;
    out << "page " << p + 1 << "/" << count << ": " << info.width << " x " << info.height << ", " << info.bitCount
        << " bit, " << r << " dpi\n";
  }
  return 0;
}

}  // namespace pagora
