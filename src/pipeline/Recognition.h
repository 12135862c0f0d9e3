// Recognition with Tesseract: a 1-bit page in the imaging kit's layout becomes
// text in the recognised text buffer, recognised on a thread of its own, and
// is handed on to the text window (graphical mode) or to the reader
// (accessible mode).
//
// Each run creates its own engine with Tesseract's base API (engine mode 2,
// page segmentation mode 3, nothing else set), loads the trained data of the
// page's `Language` from the program's tessdata folder, and destroys the
// engine at its end. The language and the mode are the page's own
// (RecognitionSettings, taken when the page arrived), never the settings
// record of the moment: a language changed while a page is recognised applies
// to the next page. What the run shows or says goes to the RecognitionOutlet
// its starter gives it, so the same code serves the reading pipeline, the
// command line and the tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/Mode.h"
#include "base/Progress.h"
#include "enhance/WorkImages.h"

namespace pagora {

// What a recognition run hands on, to whoever started it (the reading
// pipeline, the command line, tests). Given with each run and used by that
// run alone, on the recognition thread; it must outlive the run
// (WaitForRecognitionIdle). An implementation hands GUI work to the GUI
// thread itself, without waiting for it (the GUI thread may be waiting in
// WaitForRecognitionIdle).
class RecognitionOutlet {
 public:
  virtual ~RecognitionOutlet() = default;
  // The run begins and has cleared the work-done flag: the progress ticker
  // starts (timer 4106, "OCR Processing..."); it stops by itself once the
  // run sets the flag.
  virtual void recognitionStarted() = 0;
  // Graphical mode, and the reading view of accessible mode: the page's
  // ISO 8859-1 text (the buffer's contents, possibly empty) for the text
  // window.
  virtual void pageText(const std::string& latin1) = 0;
  // Graphical mode, a page of a multi-page file: its text (ending in a line
  // feed unless empty), to follow the text of the pages before it.
  virtual void filePageText(const std::string& latin1) = 0;
  // Accessible mode: read LATIN1 (the buffer's contents) aloud, in the voice
  // of the language set when the reading starts. PAGEOFFILE: after the
  // readings of the file's pages before it; otherwise it replaces the
  // reading in progress.
  virtual void readPage(const std::string& latin1, bool pageOfFile) = 0;
  // Accessible mode, a single page recognised by pieces: whether this outlet
  // reads a page from its first piece on; then its reading begins with the
  // first piece in the recognised text buffer (instead of readPage at the
  // end), each later piece appended is told by pageTextGrew, and
  // pageTextComplete follows the final line feed. Called on the recognition
  // thread.
  virtual bool readsGrowingPages() = 0;
  virtual void startGrowingReading() = 0;
  virtual void pageTextGrew() = 0;
  virtual void pageTextComplete() = 0;
  // A failure the user must hear of (missing trained data, failed Init, no
  // recognition language), UTF-8, worded for MODE: a message box in the
  // graphical mode, an announcement in the accessible mode.
  virtual void recognitionFailed(const std::string& utf8, Mode mode) = 0;
};

// What one recognition run reads of the settings, from the page's snapshot.
struct RecognitionSettings {
  int language = 1;    // `Language` bit of the eleven recognition languages
  int textWindow = 1;  // `TextWindow`: graphical (text window) or accessible (read aloud), mode()
  int readView = 0;    // accessible mode: 1 puts the page in the text window's reading view too
  Mode mode() const { return ModeOf(textWindow); }
};

// The trained-data folder. Default: the "tessdata" folder FindDataPath finds
// (beside the program file, else the installed data folder); the
// environment variable PAGORA_TESSDATA, when set and not empty, names another
// folder; SetTessdataFolder (the command line, tests) overrides both until it
// is called again with an empty path.
std::filesystem::path TessdataFolder();
void SetTessdataFolder(const std::filesystem::path& folder);

// The message for a language that cannot be recognised. CODE is Tesseract's
// code ("" when LANGUAGE_BIT is not one of the eleven languages); INSTALLED
// the languages Tesseract found in FOLDER (a code missing from it is told as
// missing data, one present as data that failed to load). The accessible
// form is short enough to be spoken.
std::string RecognitionFailureMessage(int languageBit, std::string_view code,
                                      const std::filesystem::path& folder,
                                      const std::vector<std::string>& installed, bool accessible);

// Why the trained data of LANGUAGE_BIT in FOLDER cannot be used, checked
// before Tesseract opens anything: the language is not one of the eleven,
// the file is missing, or it is not a regular, non-empty file (a FIFO there
// would hang the engine). Nothing when Tesseract may try it; data it then
// fails to load is told by RecognitionFailureMessage. Same forms as that.
std::optional<std::string> TrainedDataProblem(int languageBit, const std::filesystem::path& folder,
                                              bool accessible);

// Keeps Tesseract's own OpenMP threads to one in each recognition thread
// (default on). Off only to measure the difference.
void SetLimitTesseractThreads(bool limit);

// Step 1: the kit's packed 1-bit page (rows padded to 32-bit words, bottom row
// first, most significant bit leftmost, set bit = paper) copied into a new
// Leptonica image with set bit = ink, top row first. BITS must hold
// height * ((width + 31) / 32) * 4 bytes and is not kept. Returns nothing for
// a null BITS or a width or height below 1 or above 100000, or when memory
// runs out.
PixPtr ConvertKitBitsToPix(const std::uint8_t* bits, int width, int height);

// Paper added around the page, side by side, before Tesseract reads it.
// Print cut by the page's edge (a line whose descenders the edge clipped)
// is read better with paper beyond it, as on a whole sheet; anywhere else
// paper changes the layout Tesseract finds (a table whose shaded rows reach
// the edge falls apart into columns). So a side gets the margin only when
// the ink reaching it is all print-sized (pieces no larger than a few of
// the page's letters, measured as the median height of its ink pieces), and
// none when no ink reaches it or anything larger does. IMAGE: 1-bit, set
// bit = ink; anything else gets no margin.
struct PaperMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
PaperMargins PaperMarginsFor(Pix* image);

// The resolution (dots per inch) the print of IMAGE implies, for a page whose
// bits carry none: ten times the median height of its ink pieces (specks of
// a pixel or two left out), within Tesseract's credible 70 to 2400. 0 for a
// page without ink or anything not 1-bit.
int PrintResolution(Pix* image);

// The image Tesseract reads of IMAGE (1-bit, set bit = ink): PaperMarginsFor's
// paper around it, and PrintResolution's resolution on a ruled page (a table
// or form: three rules or more, FindRules) whose image carries none. Shares
// IMAGE's pixels when no margin is added.
PixPtr PageForTesseract(Pix* image);

// One engine run on IMAGE (1-bit, set bit = ink) with the trained data of
// CODE in FOLDER: engine mode 2, page segmentation mode 3. A ruled page (a
// table or form: three rules or more, FindRules) whose image carries no
// resolution is given PrintResolution's. On success returns
// true and Tesseract's UTF-8 text in TEXT; on a failed Init returns false,
// leaves TEXT empty and, when INSTALLED is given, fills it with the languages
// Tesseract finds in FOLDER. The numeric locale is "C" while the engine
// lives; OpenMP is as the calling thread has it. STOP, once requested, ends
// the run between two words (or before the engine starts): false, TEXT empty.
bool RecogniseWithTesseract(Pix* image, const std::string& code,
                            const std::filesystem::path& folder, std::string& text,
                            std::vector<std::string>* installed = nullptr,
                            std::stop_token stop = {});

// Steps 2.1 to 2.12 on the calling thread, in SETTINGS' language and mode:
// ticker on, engine run, clean-up, narrowing, the buffer filled (cut to fit),
// work-done flag set, ticker off, line feed appended. A failure leaves the
// buffer empty and reports RecognitionFailureMessage to OUTLET. A run
// stopped through STOP leaves the buffer empty and reports nothing.
// Returns whether the engine ran to its end. By pieces in accessible mode,
// with READING_STARTED given and an outlet that reads growing pages, the
// reading begins with the first piece, and READING_STARTED tells whether it
// did.
bool RunRecognition(PixPtr image, const RecognitionSettings& settings, RecognitionOutlet& outlet,
                    std::stop_token stop = {}, bool* readingStarted = nullptr);

// Single page: converts the bits (caller's thread) and starts the
// recognition thread (32 MB stack, highest priority the process may use),
// which hands the text on to OUTLET as SETTINGS say. Returns false,
// starting nothing, when the bits cannot be converted or the thread cannot
// be created. STOP (the page job's) and CancelRecognition end the run early;
// a run so ended hands nothing on. The thread is joined by
// WaitForRecognitionIdle or a later start.
bool StartRecognition(const std::uint8_t* bits, int width, int height,
                      const RecognitionSettings& settings, RecognitionOutlet& outlet,
                      std::stop_token stop = {});

// Multi-page: waits until the page gate is 1 (the run of the page before
// opens it and wakes the waiter), closes it, then does as StartRecognition
// with the multi-page thread, which counts the page, appends (graphical) or
// reads (accessible) its text and opens the gate again. The gate is opened
// again at once when nothing could be started. Returns false, starting
// nothing, when STOP is requested while it waits.
bool StartPageRecognition(const std::uint8_t* bits, int width, int height,
                          const RecognitionSettings& settings, RecognitionOutlet& outlet,
                          std::stop_token stop = {});

// A page of a file, recognised ahead: the engine starts at once, on a
// thread of its own, as soon as fewer pages than the process has cores are
// in flight; its text goes through the page gate and is handed on as
// StartPageRecognition's would be, after every page started before it, so
// the order of the pages never changes. By pieces (one page already uses
// every core) it is StartPageRecognition. Returns false, starting nothing,
// when STOP is requested while it waits or the bits cannot be converted. A
// stopped page hands nothing on.
bool StartFilePageRecognition(const std::uint8_t* bits, int width, int height,
                              const RecognitionSettings& settings, RecognitionOutlet& outlet,
                              std::stop_token stop = {});

// Blocks until no recognition thread runs, and joins them (the command line,
// tests, exit).
void WaitForRecognitionIdle();

// Asks every running recognition to stop (the program ends); returns at once.
// Each ends within a word of the engine's, hands nothing on and leaves the
// buffer empty. WaitForRecognitionIdle then waits for them.
void CancelRecognition();

// The page gate (1 when StartPageRecognition may hand over a page) and the
// multi-page counter (statistics only). The work-done flag is base's
// WorkDoneFlag.
std::atomic<int>& PageGate();
std::atomic<int>& MultiPageCounter();

}  // namespace pagora
