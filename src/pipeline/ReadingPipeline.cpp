#include "pipeline/ReadingPipeline.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "base/Catalogue.h"
#include "enhance/WorkImages.h"
#include "kocr/Kocr.h"
#include "pipeline/NeuralWarp.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/PageQuality.h"
#include "pipeline/RecognisedText.h"
#include "pipeline/Recognition.h"

const pagora::LogCategory lcPipeline{"pagora.pipeline"};

namespace pagora {

// ---- The camera's hand-off ---------------------------------------------------

namespace {
// A local static is built on first use, and C++ makes that construction thread-safe, so start-up
// order does not matter.
std::mutex& CaptureMutex() {
  static std::mutex m;
  return m;
}
kit::ImgHandle& CapturedSlot() {
  static kit::ImgHandle still;
  return still;
}
}  // namespace

// A still that nobody took is replaced: the slot holds one image, the newest.
void SetCapturedImage(kit::ImgHandle still) {
  std::lock_guard lock(CaptureMutex());
  CapturedSlot() = std::move(still);
}

// Moving the still out empties the slot, so one still cannot be processed twice. The lock is held
// until the return value has been built.
kit::ImgHandle TakeCapturedImage() {
  std::lock_guard lock(CaptureMutex());
  return std::move(CapturedSlot());
}

// A momentary answer: another thread may take or set a still right after the lock is released.
bool HasCapturedImage() {
  std::lock_guard lock(CaptureMutex());
  return static_cast<bool>(CapturedSlot());
}

std::atomic<int>& CaptureSource() {
  static std::atomic<int> source{0};
  return source;
}

// ---- Steps shared by the flows -------------------------------------------------

namespace {

// The pointer is borrowed, valid only while both o and wp live. An empty o.turned means the
// prepared page already stood upright.
kit::KitImage* Upright(OrientationResult& o, WorkingPage& wp) {
  return o.turned ? o.turned.get() : wp.page.get();
}

}  // namespace

// Recognition in the language and mode of the page's own settings snapshot.
// STOP is the page worker's: an ending program stops the run it starts.
bool ReadingPipeline::Recognise(const kit::KitImage* upright, const PageSettings& s, bool pageOfFile,
                                std::stop_token stop) {
  const kit::ImageInfo info = kit::ImgInfo(upright);
  const std::uint8_t* rows = kit::ImgPixels(upright);
  const RecognitionSettings settings{s.language, s.textWindow, s.readView};
  return pageOfFile ? StartFilePageRecognition(rows, info.width, info.height, settings, *this, stop)
                    : StartRecognition(rows, info.width, info.height, settings, *this, stop);
}

// Turns the prepared page upright and recognises it; nothing is recognised
// when no turn shows text. pageOfFile: a page of an opened file, recognised
// beside the page before it and handed on after it. SINK and TICK follow a
// dewarp step (its progress, its waited seconds). Returns the search's result (its failure is the
// caller's to report).
OrientationResult ReadingPipeline::RecogniseUpright(WorkingPage& wp, const PageSettings& s, bool pageOfFile,
                                                    const ProgressSink& sink,
                                                    const std::function<void()>& tick, std::stop_token stop) {
  OrientationResult o = FindPageOrientation(wp, s);
  if (!o.found) return o;
  kit::KitImage* upright = Upright(o, wp);
  AfterOrientation(upright, s, sink, tick);
  Recognise(upright, s, pageOfFile, stop);
  return o;
}

// What one job carries through its flow. The settings are its own copy, so a flow can change a
// value for this page without touching the program's settings.
struct ReadingPipeline::PageContext {
  PageSettings s;
  ProgressSink sink;
};

ReadingPipeline::ReadingPipeline(PipelineShell& shell)
    : shell_(shell),
      readings_([&shell](const std::string& t) { shell.startReading(t); },
                [&shell] { return shell.readingActive(); }) {
  InstallEdgeWarning();
}

ReadingPipeline::~ReadingPipeline() {
  // The program ends: the waiting pages are dropped, the running job and its
  // recognition stop (a recognition the job starts meanwhile gets the
  // worker's stopped token and ends at once).
  worker_.Stop();
  CancelRecognition();
  worker_.StopAndJoin();
  WaitForRecognitionIdle();
  SetPageEdgeWarning({});
}

void ReadingPipeline::InstallEdgeWarning() {
  // AnalysePage warns of text at the page edges in accessible mode, in the
  // page's language.
  SetPageEdgeWarning([this](int mask, int language) {
    WarnEdges(mask, language, [this](const std::string& t) { shell_.announce(t); });
  });
}

void ReadingPipeline::recognitionStarted() { shell_.startTicker(); }

void ReadingPipeline::pageText(const std::string& latin1) { shell_.showText(latin1); }

void ReadingPipeline::filePageText(const std::string& latin1) {
  std::lock_guard lock(collectedMutex_);
  collected_ += latin1;
}

// Accessible mode: the pages of a file are read one after another; any
// other page replaces the reading in progress.
void ReadingPipeline::readPage(const std::string& latin1, bool pageOfFile) {
  if (pageOfFile)
    readings_.Enqueue(latin1);
  else
    readings_.Replace(latin1);
}

// A single page recognised by pieces is read from its first piece on, where
// the shell can (the pages of a file are read whole, one after another).
bool ReadingPipeline::readsGrowingPages() { return shell_.readsGrowingPages(); }
void ReadingPipeline::startGrowingReading() { shell_.startGrowingReading(); }
void ReadingPipeline::pageTextGrew() { shell_.pageTextGrew(); }
void ReadingPipeline::pageTextComplete() { shell_.pageTextComplete(); }

void ReadingPipeline::recognitionFailed(const std::string& utf8, Mode mode) {
  if (mode == Mode::Accessible)
    shell_.announce(utf8);
  else
    shell_.messageBox(utf8);
}

PageJob ReadingPipeline::Arriving(kit::ImgHandle page, int captureSource) {
  return PageJob{std::move(page), captureSource, shell_.pageSettings()};
}

std::string ReadingPipeline::collectedText() const {
  std::lock_guard lock(collectedMutex_);
  return collected_;
}

// Each stage feeds the next, so they are drained in this order. Waiting for the readings first
// could miss one queued by a recognition still running.
void ReadingPipeline::WaitIdle() {
  worker_.WaitIdle();
  WaitForRecognitionIdle();
  readings_.WaitIdle();
}

void ReadingPipeline::Ready(const PageSettings&) {
  CurrentProcessingStage().store(kStageNone);
  shell_.showReady();
}

void ReadingPipeline::NoTextFound(const PageSettings& s, bool graphicalBox) {
  if (s.mode() == Mode::Graphical) {
    if (graphicalBox) shell_.messageBox(kUnableToDetectText);
  } else {
    shell_.announce(LocalText(Message::NoTextFound, s.language));
  }
}

void ReadingPipeline::KocrFailed(const PageSettings& s, int code) {
  const bool accessible = s.accessible();
  const std::string message = KocrFailureMessage(code, accessible);
  LogWarning(lcPipeline) << KocrFailureMessage(code, false);
  if (accessible)
    shell_.announce(message);
  else
    shell_.messageBox(message);
}

void ReadingPipeline::ShowScannedPage(kit::ImgHandle page, bool replaceLast) {
  if (!page) return;
  // fetch_add returns the old value, so the first page is "Scanned Image1". A null page returned
  // above and uses up no number.
  const int number = scannedPages_.fetch_add(1) + 1;
  char caption[32];
  std::snprintf(caption, sizeof caption, "Scanned Image%d", number);
  shell_.showPage(std::move(page), caption, replaceLast);
}

// ---- The page-ready entry ----------------------------------------------------

void ReadingPipeline::OnPageReady(kit::ImgHandle bitmap) {
  const int source = CaptureSource().load();
  kit::ImgHandle page = bitmap ? std::move(bitmap) : TakeCapturedImage();
  // The page-ready entry is done with the capture source once it took the
  // page: the camera flow sets it back to the scanner.
  if (source == 1) CaptureSource().store(0);
  // A camera page makes the camera binarization type the working one, for
  // itself and the pages after it.
  if (source == 1) shell_.setWorkingImageSource(1);
  auto job = std::make_shared<PageJob>(Arriving(std::move(page), source));
  worker_.Post([this, job] { RunPageReady(std::move(*job)); });
}

void ReadingPipeline::RunPageReady(PageJob job) {
  WaitForRecognitionIdle();  // one page at a time
  PageContext c{job.settings, [this](int, int percent) { shell_.showProgress(percent); }};
  const int captureSource = job.captureSource;
  kit::ImgHandle page = std::move(job.page);
  const bool dewarp = cameraDewarpFlag_.load() == 1;
  if (captureSource == 1) {
    c.s.binarizationType = 1;
    if (!dewarp) shell_.cameraPreview(false);
  }
  if (c.s.accessible() && !dewarp) shell_.activateMainWindow();
  if (!page) {
    LogInfo(lcPipeline) << "page-ready without a page: nothing to recognise";
  } else if (captureSource == 0) {
    ScannerFlow(c, page.get());
  } else {
    CameraFlow(c, std::move(page));
  }
  if (captureSource == 1 && !dewarp) {
    shell_.activateMainWindow();
    shell_.cameraPreview(true);
  }
  CurrentProcessingStage().store(kStageNone);
  cameraDewarpFlag_.store(0);
}

void ReadingPipeline::ScannerFlow(PageContext& c, const kit::KitImage* page) {
  const PageSettings& s = c.s;
  WorkingPage wp;
  const PrepareStatus status = PreparePage(page, PageCaller::ScannerPage, s, wp, c.sink);
  if (status == PrepareStatus::TooSmall) {
    // Nothing is left after the crop: say so rather than stay silent.
    NoTextFound(s, true);
    Ready(s);
    return;
  }
  if (status != PrepareStatus::Ok) {
    Ready(s);
    return;
  }
  recognisedTextBuffer().Clear();
  OrientationResult o = FindPageOrientation(wp, s);
  kit::KitImage* upright = Upright(o, wp);
  if (o.found) {
    AfterOrientation(upright, s, c.sink, DewarpTick(s));
    Recognise(upright, s, false, worker_.StopToken());
  } else if (o.failed) {
    KocrFailed(s, o.code);
  } else if (wp.sourceBits == 1) {
    NoTextFound(s, true);
  }
  Ready(s);
  ShowScannedPage(kit::ImgCopy(upright, 0, 0, nullptr, kit::kCopyExact), false);
}

void ReadingPipeline::CameraFlow(PageContext& c, kit::ImgHandle still) {
  const PageSettings& s = c.s;
  const bool dewarp = cameraDewarpFlag_.load() == 1;
  const bool accessible = s.accessible();
  // A still the dewarp program could not flatten takes the ordinary road.
  if (s.nWarp == 1 && !dewarp && CameraNeuralWarp(c, still.get())) return;

  if (!accessible && s.bwType == 0 && !dewarp) {
    // Colour capture: only the orientation is found; the colour still is
    // shown upright and nothing is read.
    WorkingPage wp;
    if (PrepareColourStill(still.get(), c.s, wp, c.sink) != PrepareStatus::Ok) {
      ShowScannedPage(kit::ImgCopy(still.get(), 0, 0, nullptr, kit::kCopyExact), false);
      return;
    }
    recognisedTextBuffer().Clear();
    const OrientationResult o = FindPageOrientation(wp, s, true);
    if (o.failed) KocrFailed(s, o.code);
    kit::ImgHandle shown = (o.found && o.angle != 0) ? kit::ImgRotate(still.get(), o.angle)
                                                     : kit::ImgCopy(still.get(), 0, 0, nullptr, kit::kCopyExact);
    ShowScannedPage(std::move(shown), false);
    return;
  }

  WorkingPage wp;
  int light = -1;
  const PrepareStatus status = PrepareCameraStill(still.get(), s, dewarp, wp, accessible ? &light : nullptr, c.sink);
  if (status != PrepareStatus::Ok) {
    if (status == PrepareStatus::TooSmall || status == PrepareStatus::Failed) NoTextFound(s, true);
    if (status != PrepareStatus::UnsupportedDepth && status != PrepareStatus::NoImage)
      ShowScannedPage(kit::ImgCopy(still.get(), 0, 0, nullptr, kit::kCopyExact), accessible);
    return;
  }
  if (accessible) {
    // The reading takes the program's 8-bit text.
    SayLightLevel(light, s.dbug, s.language, [this](const std::string& utf8) {
      shell_.startReading(ToWindows1252(utf8).value_or(utf8));
    });
  }
  recognisedTextBuffer().Clear();
  OrientationResult o = FindPageOrientation(wp, s, true);
  kit::KitImage* upright = Upright(o, wp);

  if (accessible) {
    kit::ImgHandle shown;
    if (o.found) {
      if (s.dbug == 1) {
        WarnEdges(PageEdgeFlags(), s.language, [this](const std::string& t) { shell_.announce(t); });
      }
      if (s.extractWebcam == 1) StraightenColumns(upright, s.language, s.singleCol, s.accessible());
      shown = kit::ImgCopy(upright, 0, 0, nullptr, kit::kCopyExact);
    } else {
      if (o.failed)
        KocrFailed(s, o.code);
      else
        NoTextFound(s, false);
      shown = kit::ImgCopy(still.get(), 0, 0, nullptr, kit::kCopyExact);
    }
    ShowScannedPage(std::move(shown), true);
    shell_.setStatusText("");
    if (o.found) Recognise(upright, s, false, worker_.StopToken());
    return;
  }

  // Graphical black-and-white.
  if (o.found) {
    const bool straighten = dewarp ? s.ocrStraight == 1 : s.extractWebcam == 1;
    if (straighten) {
      StraightenColumns(upright, s.language, s.singleCol, s.accessible());
    } else if (s.nw == 1) {
      DewarpRun run = DefaultDewarpRun();
      run.tick = DewarpTick(s);
      NeuralWarpInPlace(upright, run, c.sink);
    }
  } else if (o.failed) {
    KocrFailed(s, o.code);
  } else {
    NoTextFound(s, true);
  }
  ShowScannedPage(kit::ImgCopy(upright, 0, 0, nullptr, kit::kCopyExact), false);
  if (o.found && s.dcOcr == 1) Recognise(upright, s, false, worker_.StopToken());
}

std::function<void()> ReadingPipeline::DewarpTick(const PageSettings& s) {
  if (!s.accessible()) return {};
  return [this] { shell_.playTick(); };
}

bool ReadingPipeline::CameraNeuralWarp(PageContext& c, const kit::KitImage* still) {
  const PageSettings& s = c.s;
  const bool accessible = s.accessible();
  // Graphical mode marks the run, so that a page arriving meanwhile takes the
  // settings of opened pages.
  if (!accessible) cameraDewarpFlag_.store(1);
  recognisedTextBuffer().Clear();
  DewarpRun run = DefaultDewarpRun();
  run.tick = DewarpTick(s);
  bool found = false;
  kit::ImgHandle flat = NeuralWarpStill(still, s, run, &found, c.sink);
  cameraDewarpFlag_.store(0);
  if (!flat) {
    if (found) return false;
    NoTextFound(s, true);
    ShowScannedPage(kit::ImgCopy(still, 0, 0, nullptr, kit::kCopyExact), accessible);
    return true;
  }
  if (!found) NoTextFound(s, true);
  scannedPages_.fetch_add(1);
  shell_.showPage(kit::ImgCopy(flat.get(), 0, 0, nullptr, kit::kCopyExact), kDewarpedImageCaption, accessible);
  // The reading machine reads the flattened page aloud; the graphical window
  // recognises it when camera pages are recognised at all.
  if (found && (accessible || s.dcOcr == 1)) Recognise(flat.get(), s, false, worker_.StopToken());
  return true;
}

// ---- The "[OCR]" command ---------------------------------------------------------

void ReadingPipeline::RecognizeCurrentImage(kit::ImgHandle page) {
  // Later camera stills are only shown until the option is set again.
  shell_.setWorkingDcOcr(0);
  auto job = std::make_shared<PageJob>(Arriving(std::move(page)));
  worker_.Post([this, job] { RunOcrCommand(std::move(*job)); });
}

void ReadingPipeline::RunOcrCommand(PageJob job) {
  WaitForRecognitionIdle();
  const PageSettings& s = job.settings;
  kit::ImgHandle page = std::move(job.page);
  const ProgressSink sink = [this](int, int percent) { shell_.showProgress(percent); };
  const int bits = kit::ImgInfo(page.get()).bitCount;
  if (bits == 8) cameraDewarpFlag_.store(0);
  if (bits == 24) cameraDewarpFlag_.store(1);  // kept for the next camera still
  WorkingPage wp;
  if (PreparePage(page.get(), PageCaller::OcrCommand, s, wp, sink) == PrepareStatus::Ok) {
    recognisedTextBuffer().Clear();
    const OrientationResult o = RecogniseUpright(wp, s, false, sink, DewarpTick(s), worker_.StopToken());
    if (o.failed) KocrFailed(s, o.code);
  }
  Ready(s);
}

// ---- Recognition on open ------------------------------------------------------------

void ReadingPipeline::RecognizeOpenedFile(const std::string& path, int pageCount, int pdfDpi,
                                          kit::ImgHandle firstPage) {
  auto job = std::make_shared<PageJob>(Arriving(std::move(firstPage)));
  worker_.Post([this, path, pageCount, pdfDpi, job] {
    RunOpenedFile(path, pageCount, pdfDpi, std::move(*job));
  });
}

void ReadingPipeline::RunOpenedFile(const std::string& path, int pageCount, int pdfDpi,
                                    PageJob firstPage) {
  WaitForRecognitionIdle();
  const PageSettings& s = firstPage.settings;
  const ProgressSink sink = [this](int, int percent) { shell_.showProgress(percent); };

  if (pageCount <= 1) {
    kit::ImgHandle page = std::move(firstPage.page);
    if (page && kit::ImgInfo(page.get()).bitCount == 32) page = kit::ImgRaiseDepth(page.get(), 24);
    WorkingPage wp;
    const PrepareStatus status = PreparePage(page.get(), PageCaller::OpenedFile, s, wp, sink);
    if (status == PrepareStatus::UnsupportedDepth) {
      shell_.messageBox(kUnsupportedDepthText);
    } else if (status == PrepareStatus::Ok) {
      OrientationResult o = FindPageOrientation(wp, s);
      if (o.failed) KocrFailed(s, o.code);
      if (o.found) {
        // The quick recogniser's own text is this page's text.
        if (s.mode() == Mode::Graphical) {
          shell_.showText(o.text);
        } else {
          // The reading view follows the voice over the page, so it gets the page first.
          if (s.readView == 1) shell_.showText(o.text);
          readings_.Replace(o.text);
        }
      }
    }
    Ready(s);
    return;
  }

  kit::ImgHandle file = kit::ImgOpenFile(path, 24, pdfDpi);
  if (!file) {
    shell_.messageBox(kit::ImgFileFailureText(path));
    Ready(s);
    return;
  }
  {
    std::lock_guard lock(collectedMutex_);
    collected_.clear();
  }
  // An ending program stops the file between pages and in the page's
  // recognition; what was collected so far is not handed over.
  const std::stop_token stop = worker_.StopToken();
  for (int p = 0; p < pageCount && !stop.stop_requested(); ++p) {
    if (p > 0 && !kit::ImgSetPage(file.get(), p)) {
      LogWarning(lcPipeline) << "page" << p + 1 << "of" << ('"' + path + '"') << "cannot be read";
      continue;
    }
    char text[48];
    std::snprintf(text, sizeof text, "Page %d of %d", p + 1, pageCount);
    shell_.setStatusText(text);
    WorkingPage wp;
    const PrepareStatus status = PreparePage(file.get(), PageCaller::OpenedFile, s, wp, sink);
    if (status == PrepareStatus::UnsupportedDepth) {
      shell_.messageBox(kUnsupportedDepthText);
      continue;
    }
    // Waits (on this worker, not the window) for a free core; the page is
    // handed on after the pages before it, so the next one is prepared meanwhile.
    if (status == PrepareStatus::Ok && !stop.stop_requested()) {
      const OrientationResult o = RecogniseUpright(wp, s, true, sink, DewarpTick(s), stop);
      if (o.failed) KocrFailed(s, o.code);
      // Without its data K-OCR reads no later page either: said once.
      if (o.failed && IsKocrDataFailure(o.code)) {
        Ready(s);
        break;
      }
    }
    Ready(s);
  }
  // The last page's text must be in before the whole text is handed over.
  WaitForRecognitionIdle();
  if (s.mode() == Mode::Graphical && !stop.stop_requested()) {
    const std::string all = collectedText();
    if (!all.empty()) shell_.showText(all);
  }
}

// ---- Paste ---------------------------------------------------------------------------

void ReadingPipeline::RecognizePasted(kit::ImgHandle page) {
  auto job = std::make_shared<PageJob>(Arriving(std::move(page)));
  worker_.Post([this, job] { RunPasted(std::move(*job)); });
}

void ReadingPipeline::RunPasted(PageJob job) {
  WaitForRecognitionIdle();
  const PageSettings& s = job.settings;
  kit::ImgHandle page = std::move(job.page);
  const ProgressSink sink = [this](int, int percent) { shell_.showProgress(percent); };
  if (page && kit::ImgInfo(page.get()).bitCount == 32) page = kit::ImgRaiseDepth(page.get(), 24);
  WorkingPage wp;
  const PrepareStatus status = PreparePage(page.get(), PageCaller::Pasted, s, wp, sink);
  if (status == PrepareStatus::UnsupportedDepth) {
    shell_.messageBox(kUnsupportedDepthText);
  } else if (status == PrepareStatus::Ok) {
    recognisedTextBuffer().Clear();
    const OrientationResult o = RecogniseUpright(wp, s, false, sink, DewarpTick(s), worker_.StopToken());
    if (o.failed) KocrFailed(s, o.code);
  }
  Ready(s);
}

}  // namespace pagora
