/*
 * Turns a command id from a page window into an operation on its page. The id is looked up, the
 * command's state checked and its dialog asked for options; then the operation runs directly on
 * the document's page or, when long, on a worker thread with a copy. A finished image becomes a
 * new document and the pipeline image, and other outcomes return null. Worker and GUI thread share
 * a Job, through which progress, cancellation and completion pass.
 */
#include "app/ImageMenu.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "app/CMainFrame.h"
#include "app/ImageDialogs.h"
#include "base/Settings.h"
#include "pipeline/ReadingPipeline.h"

namespace pagora {

// Owned jointly by the worker's lambda and workers_, so it survives RunOnWorker when a cancelled
// worker is still busy. The result has no lock: the GUI thread may read it only after seeing
// finished as true.
struct ImageMenu::Job {
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  std::atomic<int> percent{0};
  ImageOpResult result;  // written by the worker before FINISHED is set
};

ImageMenu::ImageMenu(DocumentHost& host) : host_(host) { CImdemoDoc::SetCommandExtension(this); }

ImageMenu::~ImageMenu() {
  CImdemoDoc::SetCommandExtension(nullptr);
  // Destroying a joinable std::thread ends the program through std::terminate, so each worker is
  // joined before workers_ goes.
  for (auto& [job, thread] : workers_) {
    job->cancel = true;
    if (thread.joinable()) thread.join();
  }
}

void ImageMenu::InstallOcrOptions(CMainFrame& frame) {
  frame.services.showOcrOptions = [this] { ShowOcrOptions(); };
}

void ImageMenu::ShowOcrOptions() {
  if (CImdemoDoc::OpenDocuments().empty()) return;
  COcrOptionsDlg dialog(host_.dialogParent());
  dialog.exec();
}

std::optional<CommandState> ImageMenu::documentCommandState(const CImdemoDoc& doc, int id) const {
  const ImageOpInfo* info = FindImageOpByCommand(id);
  // An id that is no image operation yields no state at all, while a known one without a page
  // yields a disabled state.
  if (info == nullptr) return std::nullopt;
  const kit::KitImage* image = doc.kitImage();
  return CommandState{image != nullptr && ImageOpEnabled(info->op, kit::ImgInfo(image)), false};
}

bool ImageMenu::onDocumentCommand(CImdemoDoc& doc, int id) {
  const ImageOpInfo* info = FindImageOpByCommand(id);
  if (info == nullptr) return false;
  // The id is known here, so the optional holds a value. A disabled or dismissed command still
  // counts as handled. This test also guarantees the page that AskOptions reads without a null
  // check.
  if (!documentCommandState(doc, id)->enabled) return true;
  ImageOpOptions options;
  if (!AskOptions(doc, info->op, options)) return true;
  Run(doc, info->op, std::move(options));
  return true;
}

bool ImageMenu::AskOptions(CImdemoDoc& doc, ImageOp op, ImageOpOptions& options) {
  const kit::ImageInfo info = kit::ImgInfo(doc.kitImage());
  QWidget* parent = host_.dialogParent();
  switch (op) {
    case ImageOp::Colors: {
      CColorDepthDlg dialog(info.bitCount, parent);
      if (dialog.exec() != QDialog::Accepted) return false;
      options.colours = dialog.colours();
      return true;
    }
    case ImageOp::Brightness: {
      CBrightnessDlg dialog(parent);
      if (dialog.exec() != QDialog::Accepted) return false;
      options.amount = dialog.amount();
      return true;
    }
    case ImageOp::Contrast: {
      CContrastDlg dialog(parent);
      if (dialog.exec() != QDialog::Accepted) return false;
      options.percent = dialog.percent();
      return true;
    }
    case ImageOp::Scale: {
      CScaleDlg dialog(info.width, info.height, parent);
      if (dialog.exec() != QDialog::Accepted) return false;
      options.width = dialog.newWidth();
      options.height = dialog.newHeight();
      return true;
    }
    case ImageOp::Binarize: {
      CBinarizeDlg dialog(parent);
      if (dialog.exec() != QDialog::Accepted) return false;
      // The dialog's OK has already written the setting, so it is read back from there: 1 gives
      // mode 2, any other value mode 1.
      options.equalizeMode = Settings().OCR_CONENHANCE_S.load() == 1 ? 2 : 1;
      return true;
    }
    case ImageOp::Sharpen: {
      CSharpenDlg dialog(parent);
      if (dialog.exec() != QDialog::Accepted) return false;
      options.strength = float(dialog.strength());
      return true;
    }
    default: return true;
  }
}

CImdemoDoc* ImageMenu::Run(CImdemoDoc& doc, ImageOp op, ImageOpOptions options) {
  const ImageOpInfo& info = InfoOf(op);
  // Read only now, so that settings just written by a dialog's OK take effect; whatever the caller
  // put in options.page is replaced.
  options.page = ReadPageSettings(Settings());
  // After a camera capture the removal strength is the camera's (SRBACK).
  options.captureSource = CaptureSource().load();
  if (op == ImageOp::NeuralWarp) options.dewarp = DefaultDewarpRun();
  ImageOpResult result;
  if (info.longRunning) {
    // The worker gets a copy: the window goes on drawing its own page.
    kit::ImgHandle copy = CopyPage(doc.kitImage());
    if (!copy) {
      ShowKitErrorBox(host_);
      return nullptr;
    }
    result = RunOnWorker(std::move(copy), op, options);
  } else {
    result = RunImageOp(op, doc.kitImage(), options);
  }
  host_.setStatusText({});
  switch (result.status) {
    case ImageOpStatus::Done: break;
    case ImageOpStatus::Nothing:
    case ImageOpStatus::Cancelled: return nullptr;
    case ImageOpStatus::Refused:
    case ImageOpStatus::Failed:
      host_.messageBox(QString("%1: %2").arg(info.caption, QString::fromStdString(result.message)));
      return nullptr;
  }
  auto obj = std::make_unique<CImageObj>(std::move(result.image));
  CImdemoDoc* made = CImdemoDoc::CreateFromImage(host_, std::move(obj), info.caption, op == ImageOp::Magnify);
  if (made) SetPipelineImage(made->kitImage());
  return made;
}

ImageOpResult ImageMenu::RunOnWorker(kit::ImgHandle copy, ImageOp op, const ImageOpOptions& options) {
  auto job = std::make_shared<Job>();
  // Operation and options are captured by value because a cancelled worker can outlast this call.
  std::thread worker([job, op, options, page = std::move(copy)]() mutable {
    ProgressSink sink = [job](int, int percent) { job->percent.store(percent); };
    job->result = RunImageOp(op, page.get(), options, sink, &job->cancel);
    page.reset();
    // Set last: whoever loads true also sees the complete result, and the page copy is already
    // released.
    job->finished.store(true);
  });
  workers_.emplace_back(job, std::move(worker));

  QProgressDialog progress(QString::fromStdString(ProgressStageText(kStagePreprocessing)), "Cancel", 0, 100,
                           host_.dialogParent());
  progress.setWindowTitle(InfoOf(op).caption);
  progress.setAccessibleName("Progress");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  QEventLoop loop;
  bool cancelled = false;
  QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
    cancelled = true;
    job->cancel = true;
    loop.quit();
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    const int percent = job->percent.load();
    const std::string stage = ProgressStageText(CurrentProcessingStage().load());
    if (!stage.empty()) progress.setLabelText(QString::fromStdString(stage));
    // The dialog stops at 99 even when the worker reports 100. For a modal dialog setValue also
    // processes events, so a click on Cancel can arrive inside this call; hence the test for it
    // afterwards, which wins over a finished job.
    progress.setValue(std::clamp(percent, 0, 99));
    host_.showProgress(percent);
    if (progress.wasCanceled()) {
      cancelled = true;
      job->cancel = true;
      loop.quit();
    } else if (job->finished.load()) {
      loop.quit();
    }
  });
  poll.start(40);
  // A worker that is already done needs no loop and no wait for the first tick.
  if (!job->finished.load()) loop.exec();
  poll.stop();

  ImageOpResult result;
  // After a cancel the worker may still be writing job->result, so it is left untouched.
  if (cancelled) {
    result.status = ImageOpStatus::Cancelled;
  } else {
    result = std::move(job->result);
  }
  // Finished workers are joined now; a cancelled one when it has finished
  // its step (at the latest when the menu goes).
  for (auto it = workers_.begin(); it != workers_.end();) {
    // The sweep covers earlier cancelled workers too. Joining hardly blocks, as setting finished
    // is the thread's last step.
    if (it->first->finished.load()) {
      it->second.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  return result;
}

}  // namespace pagora
