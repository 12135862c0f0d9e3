// An image document: one page image (CImageObj) with its window in the
// main window's document area, its page commands, rotations and saving.
#pragma once

#include <set>

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "acquire/CImageObj.h"
#include "acquire/DocumentHost.h"
#include "base/CommandRouting.h"

#include <QMdiSubWindow>

namespace pagora {

class CImdemoView;
class CImdemoDoc;

// Commands of a document that a room above this one provides (the "Image  "
// menu: its dialogs and filters live with the pipeline). The document routes
// the ids it does not know itself to the installed extension.
class DocumentCommandExtension {
 public:
  virtual ~DocumentCommandExtension() = default;
  virtual bool onDocumentCommand(CImdemoDoc& doc, int id) = 0;
  virtual std::optional<CommandState> documentCommandState(const CImdemoDoc& doc, int id) const = 0;
};

class CImdemoDoc : public QObject, public CommandTarget {
  Q_OBJECT
 public:
  // Open documents in the order they were created (the "documents of the
  // template"); GUI thread only.
  static const std::vector<CImdemoDoc*>& OpenDocuments();

  // Opens PATH as a new document with its own window (the framework's
  // "open document file"): OnOpenDocument, then the window. A file that
  // cannot be read still gives a document, without an image, after the
  // kit's error box. Returns the document (owned by its window).
  static CImdemoDoc* OpenFile(DocumentHost& host, const QString& path, int pdfDpi);

  // New document from image: attaches OBJ under CAPTION (the window title;
  // not a file name) and shows its window. When OBJ holds no kit image
  // nothing is created: the kit's error box is shown unless the last kit
  // error is 26 (cancelled). Returns the document or null.
  // Installs the extension every document routes its unknown commands to
  // (null removes it). GUI thread only; the caller keeps it alive.
  static void SetCommandExtension(DocumentCommandExtension* extension);

  static CImdemoDoc* CreateFromImage(DocumentHost& host, std::unique_ptr<CImageObj> obj, const QString& caption,
                                     bool maximised = false);

  ~CImdemoDoc() override;

  // Loads PATH into this document (see the class comment of OpenFile).
  // Returns true; false only when the recognition of a multi-page file
  // found a page without an image.
  bool OnOpenDocument(const QString& path, int pdfDpi);

  CImageObj* imageObj() const { return obj_.get(); }
  kit::KitImage* kitImage() const { return obj_ ? obj_->kitImage.get() : nullptr; }
  const QString& pathName() const { return pathName_; }
  QString title() const { return title_; }
  bool isModified() const { return modified_; }
  CImdemoView* view() const;
  QMdiSubWindow* window() const { return window_; }
  DocumentHost& host() const { return host_; }

  // Page navigation: decodes PAGE, refreshes Info, repaints, rebuilds the
  // title. False when the page cannot be shown.
  bool SetPage(int page);

  // Rebuilds the title from the path name and the page's Info.
  void UpdateTitle();
  // Sets the path name shown in the title (no recent-files list here).
  void SetPathName(const QString& path);

  bool onCommand(int id) override;
  std::optional<CommandState> commandState(int id) const override;

  // The commands, callable directly.
  void OnFirst();
  void OnLast();
  void OnNext();
  void OnPrevious();
  void OnNextJpeg();
  void OnRotate(int angle);
  void OnSave();
  void OnSaveAll();
  // "[OCR]  " (and Ctrl+N): the reading pipeline's recognition command on
  // this document's page.
  void OnRecognize();

 signals:
  void imageChanged();

 private:
  explicit CImdemoDoc(DocumentHost& host);
  void CreateWindow(bool maximised);
  void Attach(std::unique_ptr<CImageObj> obj);

  DocumentHost& host_;
  std::unique_ptr<CImageObj> obj_;
  QString pathName_;
  std::set<int> pagesRead_;  // pages handed to automatic recognition
  QString title_;
  bool modified_ = false;
  QPointer<CImdemoView> view_;
  QPointer<QMdiSubWindow> window_;
};

// Shows the kit's last error in a message box owned by the main window,
// unless the code is 26 (cancelled) or 0.
void ShowKitErrorBox(DocumentHost& host);

// A file the kit could not open: "Image Read error: (CODE) : PATH: FAULT" in
// a message box, and in accessible mode the fault said in the user's
// language (see FileFaultMessage). Nothing for code 26 (cancelled) or 0.
void ReportFileFailure(DocumentHost& host, const QString& path);
// What ReportFileFailure says for the kit's failure CODE; nothing for 0 and 26.
std::optional<Message> FileFaultMessage(int code);

// The window title of a page: "%s - %d x %d, %d Colors" for 256 colours or
// fewer, "%s - %d x %d, 24-Bit Color" above.
QString PageTitle(const QString& pathName, const kit::ImageInfo& info);

// The JPEG that follows LASTNAME in FOLDER: the folder's .jpg/.jpeg files
// (any case) sorted by name, the entry after the one equal to LASTNAME
// (case-sensitive). Empty when LASTNAME is missing or the last one.
QString NextJpegName(const QString& folder, const QString& lastName);

}  // namespace pagora
