// The "Image  " menu of a page window and "Configure OCR Options": asks the
// command's dialog, runs the command (long ones on a worker thread with the
// progress display and a Cancel button, so the windows keep painting) and
// opens the result as a new page window that becomes the pipeline image.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "acquire/CImdemoDoc.h"
#include "pipeline/ImageOperations.h"

namespace pagora {

class CMainFrame;

class ImageMenu : public DocumentCommandExtension {
 public:
  // Installs itself as the documents' command extension; HOST must outlive it.
  explicit ImageMenu(DocumentHost& host);
  // Stops and waits for commands still running (cancelled ones finishing
  // their current step).
  ~ImageMenu() override;

  // Makes the frame's "OCR" item show "Configure OCR Options".
  void InstallOcrOptions(CMainFrame& frame);

  bool onDocumentCommand(CImdemoDoc& doc, int id) override;
  std::optional<CommandState> documentCommandState(const CImdemoDoc& doc, int id) const override;

  // Runs OP on DOC's page with OPTIONS (no dialog) and opens the result.
  // Returns the new document, or null (nothing made: the reason was shown).
  CImdemoDoc* Run(CImdemoDoc& doc, ImageOp op, ImageOpOptions options);

  // The dialog step of OP on DOC: false when the user cancelled.
  bool AskOptions(CImdemoDoc& doc, ImageOp op, ImageOpOptions& options);

  // "Configure OCR Options" (when a page window is open).
  void ShowOcrOptions();

 private:
  struct Job;
  ImageOpResult RunOnWorker(kit::ImgHandle copy, ImageOp op, const ImageOpOptions& options);

  DocumentHost& host_;
  std::vector<std::pair<std::shared_ptr<Job>, std::thread>> workers_;
};

}  // namespace pagora
