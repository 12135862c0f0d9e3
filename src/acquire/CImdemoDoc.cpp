/*
 * Runs image documents from creation to deletion: a file, the next JPEG or a rotated copy becomes
 * a kit image, is attached to a document, and gets a window that then owns the document. Page
 * changes go through SetPage, which refreshes the image record before the view and title are
 * updated. Two things are shared: the list of open documents, which constructor and destructor
 * maintain, and the pipeline's raw image pointer, which must be cleared before its image goes.
 * Commands arrive by id, and unknown ids pass to the installed extension.
 */
#include "acquire/CImdemoDoc.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "acquire/CImdemoView.h"
#include "acquire/ImageFiles.h"
#include "base/CommandIds.h"
#include "base/Settings.h"

namespace pagora {

namespace {
// A function-local static, so the list is built on first use and does not depend on initialisation
// order between source files. It holds plain pointers and owns no document.
std::vector<CImdemoDoc*>& Docs() {
  static std::vector<CImdemoDoc*> docs;
  return docs;
}
DocumentCommandExtension* gExtension = nullptr;
}  // namespace

const std::vector<CImdemoDoc*>& CImdemoDoc::OpenDocuments() { return Docs(); }

void CImdemoDoc::SetCommandExtension(DocumentCommandExtension* extension) { gExtension = extension; }

void ShowKitErrorBox(DocumentHost& host) {
  // The code is read once, before the message box runs its event loop, in which other kit calls
  // could replace it.
  const int code = kit::ImgLastError();
  if (code == 0 || code == kit::kErrCancelled) return;
  host.messageBox(QString("%1 (%2)").arg(QString::fromStdString(kit::ImgLastErrorText())).arg(code));
}

// An empty result tells the caller to stay silent; codes without a case of their own still produce
// a general message.
std::optional<Message> FileFaultMessage(int code) {
  switch (code) {
    case kit::kErrNone:
    case kit::kErrCancelled: return std::nullopt;
    case kit::kErrFileEmpty: return Message::FileIsEmpty;
    case kit::kErrUnknownFormat: return Message::FileIsNotAnImage;
    case kit::kErrCorrupt: return Message::FileIsDamaged;
    case kit::kErrTooLarge: return Message::ImageIsTooLarge;
    case kit::kErrPdfPassword: return Message::PdfNeedsPassword;
    case kit::kErrPdfNoPages: return Message::PdfHasNoPages;
    // Missing, a folder, no read permission, a depth the kit cannot hold.
    default: return Message::FileCannotBeRead;
  }
}

void ReportFileFailure(DocumentHost& host, const QString& path) {
  const int code = kit::ImgLastError();
  const std::optional<Message> spoken = FileFaultMessage(code);
  if (!spoken) return;
  host.messageBox(QString::asprintf("Image Read error: (%ld) : %s", static_cast<long>(code),
                                    kit::ImgFileFailureText(path.toStdString()).c_str()));
  host.say(*spoken);
}

QString PageTitle(const QString& pathName, const kit::ImageInfo& info) {
  // The colour count is two to the power of the depth: 1 bit gives 2, 4 bits give 16, 8 bits give
  // 256. Every greater depth gets the same fixed text.
  if (info.bitCount <= 8)
    return QString::asprintf("%s - %d x %d, %d Colors", pathName.toUtf8().constData(), info.width, info.height,
                             1 << info.bitCount);
  return QString::asprintf("%s - %d x %d, 24-Bit Color", pathName.toUtf8().constData(), info.width, info.height);
}

QString NextJpegName(const QString& folder, const QString& lastName) {
  QDir dir(folder);
  QStringList names = dir.entryList({"*.jpg", "*.jpeg"}, QDir::Files | QDir::Hidden, QDir::NoSort);
  // Name order as the original file system listed it: letters without regard
  // to case, ties broken by the exact name so the order is total.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  // With a.jpg, B.jpg and c.jpeg, the last name "B.jpg" gives "c.jpeg", while "b.jpg" matches
  // nothing and gives an empty string.
  const auto it = std::find(names.begin(), names.end(), lastName);
  if (it == names.end() || it + 1 == names.end()) return {};
  return *(it + 1);
}

CImdemoDoc::CImdemoDoc(DocumentHost& host) : host_(host) { Docs().push_back(this); }

CImdemoView* CImdemoDoc::view() const { return view_; }

CImdemoDoc::~CImdemoDoc() {
  auto& docs = Docs();
  // Leaves the shared list first, so nobody walking it meets a document that is being torn down.
  docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
  // Closing the view: the pipeline must not keep a reference to this image.
  if (obj_ && obj_->kitImage) {
    // Must come before the unload, because the pipeline holds a raw pointer. A pointer to another
    // document's image is left alone.
    ClearPipelineImageIf(obj_->kitImage.get());
    kit::ImgUnload(obj_->kitImage.get());
  }
}

void CImdemoDoc::Attach(std::unique_ptr<CImageObj> obj) { obj_ = std::move(obj); }

void CImdemoDoc::SetPathName(const QString& path) {
  pathName_ = path;
  const QFileInfo fi(path);
  // A caption such as "Rotate Image" has no folder part and is shown unchanged; a path ending in a
  // slash has no file name, so the whole path is used.
  title_ = fi.fileName().isEmpty() ? path : fi.fileName();
  if (window_) window_->setWindowTitle(title_);
}

void CImdemoDoc::UpdateTitle() {
  if (!obj_ || !obj_->kitImage) return;
  // Uses the full path, so the first page change replaces the short title from SetPathName with
  // path, size and colours.
  title_ = PageTitle(pathName_, obj_->info);
  if (window_) window_->setWindowTitle(title_);
}

// Needs the title set beforehand. Closing the sub-window deletes it, and through the parent link
// this document too, so callers must not keep the returned document beyond its window.
void CImdemoDoc::CreateWindow(bool maximised) {
  auto* view = new CImdemoView(*this);
  auto* sub = new QMdiSubWindow;
  sub->setWidget(view);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowTitle(title_.isEmpty() ? pathName_ : title_);
  setParent(sub);  // the document lives as long as its window
  view_ = view;
  window_ = sub;
  host_.mdiArea()->addSubWindow(sub);
  if (maximised)
    sub->showMaximized();
  else
    sub->show();
  view->OnInitialUpdate();  // sizes are known once the frame is shown
  host_.mdiArea()->setActiveSubWindow(sub);
  view->setFocus();
  host_.commandStatesChanged();
}

CImdemoDoc* CImdemoDoc::CreateFromImage(DocumentHost& host, std::unique_ptr<CImageObj> obj, const QString& caption,
                                        bool maximised) {
  // Checked before the document exists, so a failed load or rotation leaves no entry in the list
  // and no window to remove.
  if (!obj || !obj->kitImage) {
    ShowKitErrorBox(host);
    return nullptr;
  }
  auto* doc = new CImdemoDoc(host);
  doc->Attach(std::move(obj));
  doc->SetPathName(caption);
  doc->CreateWindow(maximised);
  return doc;
}

CImdemoDoc* CImdemoDoc::OpenFile(DocumentHost& host, const QString& path, int pdfDpi) {
  auto* doc = new CImdemoDoc(host);
  if (!doc->OnOpenDocument(path, pdfDpi)) {
    // No window owns the document yet, so it has to be deleted by hand here.
    delete doc;
    return nullptr;
  }
  doc->CreateWindow(false);
  const int pages = doc->obj_ ? doc->obj_->pageCount : 0;
  // Recognition on open runs once the window exists, so the pipeline can show
  // its results beside it; the pipeline walks the pages of a multi-page file.
  if (pages > 0 && Settings().AutoOCR.load() == 1) {
    host.requestRecognition(*doc, RecognitionRequest::OpenedFile);
    // Page numbers start at 0: a three-page file records 0, 1 and 2, so OnNext does not request
    // those pages again.
    for (int page = 0; page < pages; ++page) doc->pagesRead_.insert(page);  // the pipeline reads them all
  }
  return doc;
}

// A file that fails to load still returns true, with a page count of 0, which is how OpenFile
// comes to show an empty window and skip recognition.
bool CImdemoDoc::OnOpenDocument(const QString& path, int pdfDpi) {
  modified_ = true;
  auto obj = std::make_unique<CImageObj>();
  obj->fileName = path.toStdString();
  obj->pageCount = 0;
  obj->kitImage = kit::ImgOpenFile(obj->fileName, 24, pdfDpi);
  if (!obj->kitImage) {
    ReportFileFailure(host_, path);
  } else {
    obj->refreshInfo();
    obj->pageCount = kit::ImgPageCount(obj->kitImage.get());
    if (obj->isVector() || obj->info.bitCount <= 8) obj->imagePalette = kit::ImgPalette(obj->kitImage.get());
  }
  // Ownership moves here; the local pointer is empty afterwards, so the lines below use the
  // member.
  Attach(std::move(obj));
  if (obj_->pageCount > 0) {
    SetPathName(path);
    modified_ = false;
  } else {
    // Nothing loaded: the window still opens, titled by the file's name.
    title_ = QFileInfo(path).fileName();
  }
  // After a failed load this passes null, so the pipeline drops the previous image as well.
  SetPipelineImage(obj_->kitImage.get());
  return true;
}

bool CImdemoDoc::SetPage(int page) {
  if (!obj_ || !obj_->kitImage) return false;
  if (!kit::ImgSetPage(obj_->kitImage.get(), page)) {
    ShowKitErrorBox(host_);
    return false;
  }
  // The record must be current before the signal and the title, since both follow from the new
  // page's size and depth. When the kit refuses the page, none of this runs.
  obj_->refreshInfo();
  emit imageChanged();
  UpdateTitle();
  host_.commandStatesChanged();
  return true;
}

void CImdemoDoc::OnFirst() { SetPage(0); }
void CImdemoDoc::OnLast() {
  if (obj_) SetPage(obj_->pageCount - 1);
}
void CImdemoDoc::OnPrevious() {
  if (obj_) SetPage(obj_->currentPage() - 1);
}
// Of the four page moves, only this one also redirects the pipeline and may start recognition. The
// page is recorded only while automatic recognition is on, so pages passed with it off can still
// be read later.
void CImdemoDoc::OnNext() {
  if (!obj_) return;
  if (!SetPage(obj_->currentPage() + 1)) return;
  SetPipelineImage(obj_->kitImage.get());
  // A page whose text is in the text window already is not read again
  // (the [OCR] command still reads it on request).
  if (Settings().AutoOCR.load() == 1 && pagesRead_.insert(obj_->currentPage()).second)
    host_.requestRecognition(*this, RecognitionRequest::OcrCommand);
}

void CImdemoDoc::OnNextJpeg() {
  const QString folder = LastFolder();
  const QString next = NextJpegName(folder, LastFileName());
  if (next.isEmpty()) return;
  // Stored before loading, so a JPEG that cannot be read is stepped over by the next call instead
  // of being tried again.
  SetLastFile(folder, next);
  const QString full = QDir(folder).filePath(next);
  auto obj = std::make_unique<CImageObj>(kit::ImgLoadFile(full.toStdString(), PdfRasterDpi()));
  obj->fileName = full.toStdString();
  CImdemoDoc* doc = CreateFromImage(host_, std::move(obj), full, true);
  if (!doc) return;
  SetPipelineImage(doc->kitImage());
  if (Settings().AutoOCR.load() == 1) host_.requestRecognition(*doc, RecognitionRequest::OcrCommand);
}

// The rotated image becomes a new one-page document and this one keeps its own image.
void CImdemoDoc::OnRotate(int angle) {
  if (!obj_ || !obj_->kitImage) return;
  auto obj = std::make_unique<CImageObj>(kit::ImgRotate(obj_->kitImage.get(), angle));
  CImdemoDoc* doc = CreateFromImage(host_, std::move(obj), "Rotate Image");
  if (doc) SetPipelineImage(doc->kitImage());
}

void CImdemoDoc::OnSave() {
  EnsureSavePrompts(host_);
  kit::SaveOptions options;
  options.set("OVERWRITE", "PROMPT");
  if (!kit::ImgSave(kitImage(), "", "", options, kit::kSaveAskPath)) ShowKitErrorBox(host_);
}

void CImdemoDoc::OnSaveAll() {
  EnsureSavePrompts(host_);
  kit::SaveOptions options;
  options.set("APPEND", "ON");
  options.set("OVERWRITE", "PROMPT");
  options.set("COMPRESS", "ON");
  // A copy: a save prompt runs an event loop in which windows may close.
  std::vector<QPointer<CImdemoDoc>> docs;
  for (CImdemoDoc* d : Docs()) docs.emplace_back(d);
  int count = 0;
  for (const auto& d : docs) {
    if (!d) continue;
    // Taken before the count rises, so only the first attempt asks for a path and the others
    // append to it. If the second of three documents closes during that prompt, its pointer is
    // null and it is skipped; the third is then number 2.
    const bool first = count == 0;
    const bool ok = kit::ImgSave(d->kitImage(), "", "", options, first ? kit::kSaveAskPath : kit::kSaveUseLastPath);
    ++count;
    if (!ok && kit::ImgLastError() == kit::kErrCancelled) {
      host_.setStatusText({});
      return;
    }
    if (!ok && first) {
      // Without the first file there is nothing to append to: later pages
      // would land in whatever file was saved before.
      ShowKitErrorBox(host_);
      host_.setStatusText({});
      return;
    }
    host_.setStatusText(QString("Writing File %1").arg(count));
  }
  host_.setStatusText({});
}

// Does not consult the record of pages already read, so an explicit request repeats recognition.
void CImdemoDoc::OnRecognize() {
  if (kitImage() == nullptr || (obj_ && obj_->isVector())) return;
  SetPipelineImage(kitImage());
  host_.requestRecognition(*this, RecognitionRequest::OcrCommand);
}

// Returns true for the ids listed here even when the handler found nothing to do; for others the
// extension decides, and without one the result is false.
bool CImdemoDoc::onCommand(int id) {
  using namespace cmd;
  switch (id) {
    case kFirstPage: OnFirst(); return true;
    case kLastPage: OnLast(); return true;
    case kNextPage: OnNext(); return true;
    case kPreviousPage: OnPrevious(); return true;
    case kNextJpeg: OnNextJpeg(); return true;
    // Left and right add up to 36000, a full turn, so a right rotation is passed as three left
    // ones.
    case kRotateLeft: OnRotate(9000); return true;
    case kFlip: OnRotate(18000); return true;
    case kRotateRight: OnRotate(27000); return true;
    case kSave: OnSave(); return true;
    case kSaveAll: OnSaveAll(); return true;
    case kOcr:
    case kNew: OnRecognize(); return true;  // Ctrl+N recognises; it makes no new document
    default: return gExtension != nullptr && gExtension->onDocumentCommand(*this, id);
  }
}

std::optional<CommandState> CImdemoDoc::commandState(int id) const {
  using namespace cmd;
  const int count = obj_ ? obj_->pageCount : 0;
  const int page = obj_ ? obj_->currentPage() : 0;
  const bool vector = obj_ && obj_->isVector();
  switch (id) {
    case kFirstPage:
    case kPreviousPage: return CommandState{count > 0 && page != 0, false};
    case kLastPage:
    // With three pages, next and last are available on pages 0 and 1 and off on page 2; a single
    // page turns off all four moves.
    case kNextPage: return CommandState{count > 0 && page < count - 1, false};
    // The folder is not listed here, so the command stays available at the last JPEG, where it
    // does nothing.
    case kNextJpeg: return CommandState{!LastFolder().isEmpty() || !LastFileName().isEmpty(), false};
    case kRotateLeft:
    case kFlip:
    case kRotateRight: return CommandState{!vector, false};
    case kSave:
    case kSaveAll: return CommandState{true, false};
    case kOcr:
    case kNew: return CommandState{kitImage() != nullptr && !vector, false};
    default: return gExtension != nullptr ? gExtension->documentCommandState(*this, id) : std::nullopt;
  }
}

}  // namespace pagora
