// The reading pipeline controller: every page that arrives (a scanned page or
// camera still at the page-ready entry, the "[OCR]" command, a file opened
// with AutoOCR, a paste) becomes a page job on one serial page worker. The
// job owns its page image and the settings it read when it started; it runs
// the flow of its caller step by step (preparation, orientation search,
// straightening, recognition) and asks the shell for each visible effect in
// order. The entries return at once; the GUI thread never waits for a page.
//
// One page at a time: a job waits for the recognition run of the page before
// it to end before it touches K-OCR or the recognised text buffer, so two
// recognitions never write the buffer at once.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "acquire/imagingkit/ImagingKit.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/PageJob.h"
#include "pipeline/PageWorker.h"
#include "pipeline/PipelineShell.h"
#include "pipeline/PreparePage.h"
#include "pipeline/ReadingQueue.h"
#include "pipeline/Recognition.h"

namespace pagora {

// The camera's hand-off to the pipeline: the still and where it came from
// (1 camera, 0 scanner). The camera room sets them before it calls
// OnPageReady with no bitmap.
void SetCapturedImage(kit::ImgHandle still);
kit::ImgHandle TakeCapturedImage();
bool HasCapturedImage();
std::atomic<int>& CaptureSource();

// The texts the pipeline shows.
inline constexpr const char* kUnableToDetectText = "Unable To Detect Text";
inline constexpr const char* kUnsupportedDepthText = "Unsupported Pixel Depth - Try 32/24/8/1 Bits per Pixel";
inline constexpr const char* kReadyText = "Ready";
inline constexpr const char* kDewarpedImageCaption = "Dewarped Image";

// The pipeline is also the outlet of the recognition runs its pages start:
// it passes their text to the shell, queues their readings and collects the
// text of a multi-page file.
class ReadingPipeline : private RecognitionOutlet {
 public:
  // SHELL must outlive the pipeline.
  explicit ReadingPipeline(PipelineShell& shell);
  // Drops the waiting jobs, stops the running one and its recognition
  // (within a word of the engine's: nothing half-done is handed on), and
  // waits for them to end; the queued readings are dropped.
  ~ReadingPipeline() override;
  ReadingPipeline(const ReadingPipeline&) = delete;
  ReadingPipeline& operator=(const ReadingPipeline&) = delete;

  // The page-ready entry: BITMAP is the scanned page; none means the
  // `captured image` (taken now, so the camera may capture the next still).
  // With neither, nothing is recognised. Each entry takes the page's
  // settings snapshot from the shell as the page arrives. Any thread.
  void OnPageReady(kit::ImgHandle bitmap);

  // The "[OCR]" command on PAGE (a copy of the document's current page).
  void RecognizeCurrentImage(kit::ImgHandle page);

  // Recognition on open. PAGECOUNT > 1: every page of PATH (opened again by
  // the job, at PDFDPI) goes through full recognition; the collected text is
  // handed over after the last page's recognition has ended. PAGECOUNT 1:
  // FIRSTPAGE (a copy of the document's page) gets the orientation search and
  // its quick text goes to the text window (read aloud in accessible mode).
  void RecognizeOpenedFile(const std::string& path, int pageCount, int pdfDpi, kit::ImgHandle firstPage);

  // Paste recognition on PAGE (a copy of the pasted page).
  void RecognizePasted(kit::ImgHandle page);

  // Blocks until every posted job, the recognition runs they started and
  // the readings they queued have ended (tests, the command line, exit).
  void WaitIdle();

  // State of the pipeline.
  int scannedPageCounter() const { return scannedPages_.load(); }
  int cameraDewarpFlag() const { return cameraDewarpFlag_.load(); }
  void setCameraDewarpFlag(int value) { cameraDewarpFlag_.store(value); }
  // The whole text of the last multi-page file (graphical mode).
  std::string collectedText() const;
  PageWorker& worker() { return worker_; }
  ReadingQueue& readings() { return readings_; }

 private:
  struct PageContext;
  // RecognitionOutlet: the runs' results, on their threads.
  void recognitionStarted() override;
  void pageText(const std::string& latin1) override;
  void filePageText(const std::string& latin1) override;
  void readPage(const std::string& latin1, bool pageOfFile) override;
  bool readsGrowingPages() override;
  void startGrowingReading() override;
  void pageTextGrew() override;
  void pageTextComplete() override;
  void recognitionFailed(const std::string& utf8, Mode mode) override;
  // The job of PAGE arriving now (its settings snapshot from the shell).
  PageJob Arriving(kit::ImgHandle page, int captureSource = 0);
  // Starts the recognition of UPRIGHT in the page's language and mode.
  // STOP (the page worker's) ends the run when the program ends.
  bool Recognise(const kit::KitImage* upright, const PageSettings& s, bool pageOfFile, std::stop_token stop);
  OrientationResult RecogniseUpright(WorkingPage& wp, const PageSettings& s, bool pageOfFile,
                                     const ProgressSink& sink, const std::function<void()>& tick,
                                     std::stop_token stop);
  void RunPageReady(PageJob job);
  void ScannerFlow(PageContext& c, const kit::KitImage* page);
  void CameraFlow(PageContext& c, kit::ImgHandle page);
  // The Neural Warp camera procedure (NWarp 1): the still flattened, shown as
  // "Dewarped Image" and recognised. False when the dewarp program made no
  // page of a still with text: the still then takes the ordinary road.
  bool CameraNeuralWarp(PageContext& c, const kit::KitImage* still);
  // The tick of each waited second of the dewarp program: "tick.wav" in
  // accessible mode, nothing in graphical mode.
  std::function<void()> DewarpTick(const PageSettings& s);
  void RunOcrCommand(PageJob job);
  void RunOpenedFile(const std::string& path, int pageCount, int pdfDpi, PageJob firstPage);
  void RunPasted(PageJob job);
  void ShowScannedPage(kit::ImgHandle page, bool replaceLast);
  void Ready(const PageSettings& s);
  void NoTextFound(const PageSettings& s, bool graphicalBox);
  // K-OCR could not search the page (its data missing or damaged, or an
  // error): said in every flow, never as "no text".
  void KocrFailed(const PageSettings& s, int code);
  void InstallEdgeWarning();

  PipelineShell& shell_;
  std::atomic<int> scannedPages_{0};
  std::atomic<int> cameraDewarpFlag_{0};
  mutable std::mutex collectedMutex_;
  std::string collected_;
  ReadingQueue readings_;
  PageWorker worker_;  // last: its jobs use everything above
};

}  // namespace pagora
