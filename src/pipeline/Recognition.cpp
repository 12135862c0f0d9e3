#include "pipeline/Recognition.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <locale.h>
#include <mutex>
#include <system_error>
#include <thread>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include "base/Log.h"
#include "base/DataPaths.h"
#include "base/Language.h"
#include "base/Progress.h"
#include "enhance/Background.h"
#include "pipeline/PieceRecognition.h"
#include "pipeline/RecognisedText.h"

const pagora::LogCategory lcRecognition{"pagora.recognition"};

namespace pagora {

namespace {

constexpr std::size_t kRecognitionStackSize = 32u * 1024u * 1024u;
constexpr int kMaxPageSide = 100000;
// Paper added beyond an edge that cuts through print (PaperMarginsFor).
constexpr int kPaperMargin = 16;
constexpr int kEdgeBand = 1;             // pixels from an edge that count as touching it
constexpr int kLettersPerPrintPiece = 3; // a piece of print is at most this many letters tall
constexpr int kLettersPerPrintWord = 8;  // and this many letter heights long
// Resolution from the height of the page's print: the median ink piece of
// 10 to 12 point print is about a tenth of an inch tall.
constexpr int kResolutionPerLetterPixel = 10;
constexpr int kLowestResolution = 70;     // Tesseract's own bounds of a
constexpr int kHighestResolution = 2400;  // credible resolution
constexpr int kRulesOfARuledPage = 3;  // lines around the rows of a table or the fields of a form

std::mutex& ConfigMutex() {
  static std::mutex m;
  return m;
}
std::filesystem::path& FolderOverride() {
  static std::filesystem::path p;
  return p;
}
std::atomic<bool> limitTesseractThreads{true};

// One recognition thread: started joinable, joined by whoever waits for the
// runs (WaitForRecognitionIdle, or the next start), never detached.
struct RecognitionRun {
  pthread_t thread{};
  std::stop_source stop;        // CancelRecognition, or the caller's token
  std::stop_token callerStop;   // the page job's, passed on to stop
  PixPtr image;
  RecognitionSettings settings;
  RecognitionOutlet* outlet = nullptr;
  bool multiPage = false;
  // A page of a file recognised ahead: its engine runs at once, its text is
  // handed over at its turn (TICKET), after the pages started before it.
  bool ahead = false;
  std::uint64_t ticket = 0;
  bool done = false;  // under the runs' mutex; the thread is then ending
};

// The running and finished-but-not-joined runs, and the page gate's wake-up.
struct Runs {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::list<std::unique_ptr<RecognitionRun>> runs;
  // Pages recognised ahead and not yet handed over; the next one's ticket
  // and the ticket whose turn it is to be handed over.
  int aheadInFlight = 0;
  std::uint64_t nextTicket = 0;
  std::uint64_t turn = 0;
};
Runs& RecognitionRuns() {
  // Never destroyed: whoever starts a run waits for it or cancels it, but a
  // program that exits without either must not tear this down under a run.
  static Runs* r = new Runs;
  return *r;
}

// Joins the runs that have finished. LOCK holds the runs' mutex; it is let go
// while joining.
void JoinFinished(std::unique_lock<std::mutex>& lock) {
  std::vector<std::unique_ptr<RecognitionRun>> finished;
  auto& runs = RecognitionRuns().runs;
  for (auto it = runs.begin(); it != runs.end();) {
    if ((*it)->done) {
      finished.push_back(std::move(*it));
      it = runs.erase(it);
    } else {
      ++it;
    }
  }
  if (finished.empty()) return;
  lock.unlock();
  for (auto& run : finished) pthread_join(run->thread, nullptr);
  finished.clear();
  lock.lock();
}

void OpenPageGate() {
  {
    std::lock_guard lock(RecognitionRuns().mutex);
    PageGate().store(1);
  }
  RecognitionRuns().changed.notify_all();
}

// Tesseract reads numbers from its data files with the C library; a Qt
// application sets the user's locale, whose decimal comma would spoil them.
// uselocale changes only this thread, leaving the GUI's locale alone.
class CNumericLocale {
 public:
  CNumericLocale() {
    base_ = duplocale(LC_GLOBAL_LOCALE);
    if (base_ != nullptr) {
      locale_ = newlocale(LC_NUMERIC_MASK, "C", base_);
      if (locale_ != nullptr) {
        base_ = nullptr;  // newlocale took it over
        previous_ = uselocale(locale_);
      }
    }
  }
  ~CNumericLocale() {
    if (locale_ != nullptr) {
      uselocale(previous_);
      freelocale(locale_);
    }
    if (base_ != nullptr) freelocale(base_);
  }
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  locale_t base_ = nullptr;
  locale_t locale_ = nullptr;
  locale_t previous_ = nullptr;
};

// The engine of one run; End before delete on every path.
struct EngineDeleter {
  void operator()(tesseract::TessBaseAPI* api) const {
    api->End();
    delete api;
  }
};
using EnginePtr = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

// Raises the calling thread to the "highest" thread priority of a normal
// process: two steps above the process's own, as desktop schedulers define
// it. Not further: at nice -20 a page's recognition starves the window and
// the speech threads on a two-core machine. Stays as it is when the process
// may not raise priorities (RLIMIT_NICE bounds how far it may go).
void RaiseThreadPriority() {
  constexpr int kHighestStep = 2;
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (errno != 0) return;
  int target = std::max(-20, current - kHighestStep);
  if (setpriority(PRIO_PROCESS, tid, target) == 0) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) != 0) return;
  const long allowed = limit.rlim_cur == RLIM_INFINITY ? -20 : 20 - static_cast<long>(limit.rlim_cur);
  target = static_cast<int>(std::clamp<long>(std::max<long>(allowed, target), -20, 19));
  if (target < current && setpriority(PRIO_PROCESS, tid, target) != 0) {
    LogDebug(lcRecognition) << "thread priority stays at nice" << current;
  }
}

// Step 3 (a single page) and step 4 (a page of a file): the text to the text
// window in the graphical mode, read aloud in the accessible mode (unless
// the reading already began with the page's first piece).
void HandOff(RecognitionOutlet& outlet, const RecognitionSettings& settings, bool pageOfFile,
             bool readingStarted) {
  const std::string text = recognisedTextBuffer().Text();
  if (settings.mode() == Mode::Graphical) {
    if (pageOfFile)
      outlet.filePageText(text);
    else
      outlet.pageText(text);
  } else {
    // The reading view follows the voice over the page, so it gets the page first.
    if (settings.readView == 1) outlet.pageText(text);
    if (!readingStarted) outlet.readPage(text, pageOfFile);
  }
}

// What the engine read of a page recognised ahead, kept until its turn.
struct EngineText {
  bool ran = false;
  std::string utf8;
  std::vector<std::string> installed;
};

bool RunRecognitionWith(PixPtr image, const RecognitionSettings& settings, RecognitionOutlet& outlet,
                        std::stop_token stop, bool* readingStarted, const EngineText* ready);

// Pages of a file recognised at once: one per core the process may use, at
// most the page being handed over and the next one. Further pages would only
// be done earlier if the reader or the text window could take them earlier;
// each holds an engine and its page images, and a stop throws them away.
constexpr int kMostPagesAhead = 2;
int AheadPages() {
  // PAGORA_PAGES_AT_ONCE=1: one page after another, the peer they are measured against.
  if (const char* env = std::getenv("PAGORA_PAGES_AT_ONCE")) {
    const int n = std::atoi(env);
    if (n >= 1) return n;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  return std::clamp(cores, 1, kMostPagesAhead);
}

// A page recognised ahead: the engine runs now, on a private text; the page
// then waits for its turn and the gate, and goes through the same steps as a
// page recognised after the one before (the buffer filled, the text handed
// on). A stopped page waits for its turn too, so the pages after it keep
// their order, but hands nothing on.
void RunAhead(RecognitionRun* run, std::stop_token stop) {
  EngineText text;
  {
    const LanguageInfo* language = FindLanguage(run->settings.language);
    const std::string code = language ? std::string(language->ocrCode) : std::string();
    const std::filesystem::path folder = TessdataFolder();
    const bool accessible = run->settings.mode() == Mode::Accessible;
    if (!TrainedDataProblem(run->settings.language, folder, accessible) && !stop.stop_requested())
      text.ran = RecogniseWithTesseract(run->image.get(), code, folder, text.utf8, &text.installed, stop);
  }
  bool gateClosed = false;
  {
    auto& runs = RecognitionRuns();
    std::unique_lock lock(runs.mutex);
    runs.changed.wait(lock, stop, [&] {
      if (runs.turn != run->ticket) return false;
      int expected = 1;
      return gateClosed = PageGate().compare_exchange_strong(expected, 0);
    });
    runs.changed.wait(lock, [&] { return runs.turn == run->ticket; });
  }
  if (gateClosed && !stop.stop_requested()) {
    MultiPageCounter().fetch_add(1);
    RunRecognitionWith(std::move(run->image), run->settings, *run->outlet, stop, nullptr, &text);
    if (!stop.stop_requested()) HandOff(*run->outlet, run->settings, true, false);
  }
  run->image.reset();
  if (gateClosed) OpenPageGate();
  {
    std::lock_guard lock(RecognitionRuns().mutex);
    ++RecognitionRuns().turn;
    --RecognitionRuns().aheadInFlight;
  }
}

void* RecognitionThreadMain(void* arg) {
  auto* run = static_cast<RecognitionRun*>(arg);
  // Tesseract's own OpenMP team would fight the program's threads for two
  // cores; the environment variable cannot help once the runtime is loaded.
  if (limitTesseractThreads.load()) omp_set_max_active_levels(0);
  RaiseThreadPriority();
  const std::stop_token stop = run->stop.get_token();
  bool readingStarted = false;
  if (run->ahead) {
    {
      std::stop_callback callerStopped(run->callerStop, [run] { run->stop.request_stop(); });
      RunAhead(run, stop);
    }
    std::lock_guard lock(RecognitionRuns().mutex);
    run->done = true;
    RecognitionRuns().changed.notify_all();
    return nullptr;
  }
  {
    // The page job that started the run stops it too (the program ends).
    std::stop_callback callerStopped(run->callerStop, [run] { run->stop.request_stop(); });
    if (run->multiPage) MultiPageCounter().fetch_add(1);
    // A page of a file is read whole, after the pages before it; a single
    // page may be read from its first piece on.
    RunRecognition(std::move(run->image), run->settings, *run->outlet, stop,
                   run->multiPage ? nullptr : &readingStarted);
  }
  // A cancelled run hands nothing on: no half page reaches the text or the voice.
  if (!stop.stop_requested()) HandOff(*run->outlet, run->settings, run->multiPage, readingStarted);
  if (run->multiPage) OpenPageGate();
  {
    // Notified under the lock: once the waiter is woken the program may end.
    std::lock_guard lock(RecognitionRuns().mutex);
    run->done = true;
    RecognitionRuns().changed.notify_all();
  }
  return nullptr;
}

bool StartThread(PixPtr image, const RecognitionSettings& settings, RecognitionOutlet& outlet,
                 bool multiPage, std::stop_token callerStop, bool ahead = false) {
  if (callerStop.stop_requested()) return false;  // the job is ending: no new run
  auto run = std::make_unique<RecognitionRun>();
  run->image = std::move(image);
  run->settings = settings;
  run->outlet = &outlet;
  run->multiPage = multiPage;
  run->ahead = ahead;
  run->callerStop = std::move(callerStop);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, kRecognitionStackSize);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
  std::unique_lock lock(RecognitionRuns().mutex);
  JoinFinished(lock);
  if (ahead) {
    run->ticket = RecognitionRuns().nextTicket++;
    ++RecognitionRuns().aheadInFlight;
  }
  const int rc = pthread_create(&run->thread, &attr, RecognitionThreadMain, run.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    if (ahead) {
      // Nobody else took a ticket meanwhile: the lock is held.
      --RecognitionRuns().nextTicket;
      --RecognitionRuns().aheadInFlight;
    }
    LogWarning(lcRecognition) << "cannot start the recognition thread, error" << rc;
    return false;
  }
  RecognitionRuns().runs.push_back(std::move(run));
  return true;
}

}  // namespace

std::filesystem::path TessdataFolder() {
  {
    std::lock_guard lock(ConfigMutex());
    if (!FolderOverride().empty()) return FolderOverride();
  }
  if (const char* env = std::getenv("PAGORA_TESSDATA"); env != nullptr && *env != '\0') {
    return std::filesystem::path(env);
  }
  return FindDataPath(DataItem::Tessdata);
}

void SetTessdataFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(ConfigMutex());
  FolderOverride() = folder;
}

std::string RecognitionFailureMessage(int languageBit, std::string_view code,
                                      const std::filesystem::path& folder,
                                      const std::vector<std::string>& installed, bool accessible) {
  const LanguageInfo* language = FindLanguage(languageBit);
  if (language == nullptr || code.empty()) {
    if (accessible) return "No recognition language is set. Choose a language and try again.";
    return "The language setting " + std::to_string(languageBit) +
           " is not one of the recognition languages. Choose a language from the "
           "Language menu and try again.";
  }
  const std::string name(language->englishName);
  const bool dataMissing = std::find(installed.begin(), installed.end(), code) == installed.end();
  const std::string file = std::string(code) + ".traineddata";
  if (accessible) {
    return dataMissing ? "Recognition data for " + name + " is missing."
                       : "Recognition data for " + name + " could not be loaded.";
  }
  std::string text = dataMissing
                         ? "The recognition data for " + name + " (" + file +
                               ") is missing from the folder " + folder.string() + "."
                         : "The recognition data for " + name + " (" + file + ") in the folder " +
                               folder.string() +
                               " could not be loaded. It must hold both recognisers "
                               "(legacy and LSTM).";
  if (installed.empty()) {
    text += " No recognition data is installed there.";
  } else {
    text += " Installed:";
    for (const auto& l : installed) text += " " + l;
    text += ".";
  }
  text += " scripts/install-tessdata of Pagora's sources installs the trained data of every language "
          "there; the environment variable PAGORA_TESSDATA names another folder.";
  return text;
}

namespace {

// The languages whose trained data FOLDER holds as usable files, in the
// order Tesseract lists them (by name).
std::vector<std::string> InstalledTrainedData(const std::filesystem::path& folder) {
  std::vector<std::string> codes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::filesystem::path& p = entry.path();
    std::error_code e;
    if (p.extension() == ".traineddata" && std::filesystem::is_regular_file(p, e) &&
        std::filesystem::file_size(p, e) > 0)
      codes.push_back(p.stem().string());
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace

std::optional<std::string> TrainedDataProblem(int languageBit, const std::filesystem::path& folder,
                                              bool accessible) {
  const LanguageInfo* language = FindLanguage(languageBit);
  if (language == nullptr)
    return RecognitionFailureMessage(languageBit, {}, folder, {}, accessible);
  const std::string code(language->ocrCode);
  const std::filesystem::path file = folder / (code + ".traineddata");
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0)
    return RecognitionFailureMessage(languageBit, code, folder, InstalledTrainedData(folder), accessible);
  if (!S_ISREG(st.st_mode) || st.st_size == 0) {
    const std::string name(language->englishName);
    if (accessible) return "Recognition data for " + name + " is damaged.";
    return "The recognition data for " + name + " (" + file.string() + ") is " +
           (S_ISREG(st.st_mode) ? "empty" : "not a regular file") +
           ". scripts/install-tessdata of Pagora's sources installs the trained data of every "
           "language there; the environment variable PAGORA_TESSDATA names another folder.";
  }
  return std::nullopt;
}

void SetLimitTesseractThreads(bool limit) { limitTesseractThreads.store(limit); }

PixPtr ConvertKitBitsToPix(const std::uint8_t* bits, int width, int height) {
  if (bits == nullptr || width < 1 || height < 1 || width > kMaxPageSide ||
      height > kMaxPageSide) {
    return nullptr;
  }
  // A header over the caller's bits; detached again before it is destroyed.
  PixPtr header(pixCreateHeader(width, height, 1));
  if (!header) return nullptr;
  pixSetData(header.get(), reinterpret_cast<l_uint32*>(const_cast<std::uint8_t*>(bits)));
  PixPtr copy(pixCopy(nullptr, header.get()));
  pixSetData(header.get(), nullptr);
  header.reset();
  if (!copy) return nullptr;
  // The kit stores bytes in file order; Leptonica wants whole native words.
  pixEndianByteSwap(copy.get());
  PixPtr inverted(pixInvert(nullptr, copy.get()));
  copy.reset();
  if (!inverted) return nullptr;
  PixPtr flipped(pixFlipTB(nullptr, inverted.get()));
  inverted.reset();
  if (!flipped) return nullptr;
  // The pad bits were paper, so the inversion made them ink.
  pixSetPadBits(flipped.get(), 0);
  return flipped;
}

namespace {

// Median height of the ink pieces in BOXES taller than two pixels (specks
// left out); 0 when there is none.
int MedianPieceHeight(Boxa* boxes) {
  const int count = boxaGetCount(boxes);
  std::vector<int> heights;
  heights.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    l_int32 x, y, w, h;
    if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) == 0 && h > 2) heights.push_back(h);
  }
  if (heights.empty()) return 0;
  std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
  return heights[heights.size() / 2];
}

// A table or a form: rules around its rows or fields, not a line or two
// under a heading.
bool IsRuledPage(Pix* image) {
  int rules = 0;
  return FindRules(image, &rules) && rules >= kRulesOfARuledPage;
}

}  // namespace

int PrintResolution(Pix* image) {
  if (image == nullptr || pixGetDepth(image) != 1) return 0;
  Boxa* boxes = pixConnCompBB(image, 8);
  if (boxes == nullptr) return 0;
  const int letter = MedianPieceHeight(boxes);
  boxaDestroy(&boxes);
  if (letter == 0) return 0;
  return std::clamp(letter * kResolutionPerLetterPixel, kLowestResolution, kHighestResolution);
}

PaperMargins PaperMarginsFor(Pix* image) {
  PaperMargins margins;
  if (image == nullptr || pixGetDepth(image) != 1) return margins;
  const int width = pixGetWidth(image), height = pixGetHeight(image);
  Boxa* boxes = pixConnCompBB(image, 8);
  if (boxes == nullptr) return margins;
  const int count = boxaGetCount(boxes);
  // A letter's height on this page: the median height of its ink pieces.
  const int pieceHeight = MedianPieceHeight(boxes);
  if (pieceHeight == 0) {
    boxaDestroy(&boxes);
    return margins;
  }
  const int letter = std::max(3, pieceHeight);
  // A piece no larger than a few letters, and no longer than a short word,
  // is print; anything larger reaching an edge (a shaded band, a rule, a
  // frame, a dark border) is part of the page's own layout.
  const int longestPrintHeight = kLettersPerPrintPiece * letter;
  const int longestPrintWidth = kLettersPerPrintWord * letter;
  enum Side { kLeft, kTop, kRight, kBottom };
  bool print[4] = {false, false, false, false};
  bool other[4] = {false, false, false, false};
  for (int i = 0; i < count; ++i) {
    l_int32 x, y, w, h;
    if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) != 0) continue;
    const bool printPiece = h <= longestPrintHeight && w <= longestPrintWidth;
    const bool touches[4] = {x <= kEdgeBand, y <= kEdgeBand, x + w >= width - kEdgeBand,
                             y + h >= height - kEdgeBand};
    for (int side = kLeft; side <= kBottom; ++side) {
      if (!touches[side]) continue;
      (printPiece ? print : other)[side] = true;
    }
  }
  boxaDestroy(&boxes);
  auto margin = [&](int side) { return print[side] && !other[side] ? kPaperMargin : 0; };
  margins.left = margin(kLeft);
  margins.top = margin(kTop);
  margins.right = margin(kRight);
  margins.bottom = margin(kBottom);
  return margins;
}

PixPtr PageForTesseract(Pix* image) {
  const PaperMargins m = PaperMarginsFor(image);
  PixPtr page;
  if (m.left || m.top || m.right || m.bottom)
    page.reset(pixAddBorderGeneral(image, m.left, m.right, m.top, m.bottom, 0));
  else
    page.reset(pixClone(image));
  // The page's bits carry no resolution, and Tesseract then takes it for
  // 70 dpi. At 70 dpi the rules of a table scanned at 300 are too thick to
  // be lines: the grid becomes a picture and the text in it is lost. Pages
  // without rules stay as they are (their print reads a little better so).
  if (page && pixGetXRes(page.get()) <= 0 && pixGetYRes(page.get()) <= 0 && IsRuledPage(page.get())) {
    if (const int dpi = PrintResolution(page.get()); dpi > 0) pixSetResolution(page.get(), dpi, dpi);
  }
  return page;
}

bool RecogniseWithTesseract(Pix* image, const std::string& code,
                            const std::filesystem::path& folder, std::string& text,
                            std::vector<std::string>* installed, std::stop_token stop) {
  text.clear();
  if (stop.stop_requested()) return false;
  CNumericLocale cLocale;
  EnginePtr engine(new tesseract::TessBaseAPI());
  const std::string dataPath = folder.string();
  // The engine's own words on data it cannot load name its TESSDATA_PREFIX,
  // which Pagora does not read; our message says what it reads instead.
  engine->SetVariable("debug_file", "/dev/null");
  const int initialised = engine->Init(dataPath.c_str(), code.c_str(), tesseract::OEM_TESSERACT_LSTM_COMBINED);
  engine->SetVariable("debug_file", "");
  if (initialised != 0) {
    // The failed engine still knows its data folder and lists what is there.
    if (installed != nullptr) engine->GetAvailableLanguagesAsVector(installed);
    return false;
  }
  if (stop.stop_requested()) return false;
  engine->SetPageSegMode(tesseract::PSM_AUTO);
  PixPtr page = PageForTesseract(image);
  engine->SetImage(page.get());
  // The engine asks the monitor between words whether to go on; loading the
  // data and finding the layout are not asked about, so stop is looked at
  // around them too.
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = [](void* token, int) { return static_cast<std::stop_token*>(token)->stop_requested(); };
  monitor.cancel_this = &stop;
  if (!stop.stop_requested()) engine->Recognize(&monitor);
  if (stop.stop_requested()) {
    engine->Clear();
    return false;
  }
  // As before the monitor: the text of whatever the engine recognised.
  std::unique_ptr<char[]> utf8(engine->GetUTF8Text());
  if (utf8) text.assign(utf8.get());
  engine->Clear();
  return true;
}

bool RunRecognition(PixPtr image, const RecognitionSettings& settings, RecognitionOutlet& outlet,
                    std::stop_token stop, bool* readingStarted) {
  return RunRecognitionWith(std::move(image), settings, outlet, stop, readingStarted, nullptr);
}

namespace {

// READY: the engine's text of a page recognised ahead, taken instead of
// running the engine (its image may then be gone).
bool RunRecognitionWith(PixPtr image, const RecognitionSettings& settings, RecognitionOutlet& outlet,
                        std::stop_token stop, bool* readingStarted, const EngineText* ready) {
  WorkDoneFlag().store(0);
  outlet.recognitionStarted();
  StageScope stage(kStageOcr);

  const int languageBit = settings.language;
  const LanguageInfo* language = FindLanguage(languageBit);
  const std::string code = language ? std::string(language->ocrCode) : std::string();
  const std::filesystem::path folder = TessdataFolder();

  recognisedTextBuffer().Clear();
  std::string utf8;
  bool ran = false;
  std::vector<std::string> installed;
  const bool haveImage = image != nullptr || ready != nullptr;
  const bool accessible = settings.mode() == Mode::Accessible;
  std::optional<std::string> problem;
  if (haveImage) problem = TrainedDataProblem(languageBit, folder, accessible);
  const bool byPieces = RecognitionRoadFor(accessible) == RecognitionRoad::ByPieces;
  const bool growing = byPieces && accessible && readingStarted && outlet.readsGrowingPages();
  if (haveImage && !problem && byPieces) {
    ran = RecognisePiecesIntoBuffer(image.get(), code, folder, [&] {
      if (!growing || stop.stop_requested()) return;
      if (*readingStarted) return outlet.pageTextGrew();
      if (recognisedTextBuffer().Empty()) return;
      outlet.startGrowingReading();  // the voice takes over from the ticker
      *readingStarted = true;
    }, nullptr, stop);
    // Without data the whole-page run fails alike and lists what is there.
    if (!ran && !stop.stop_requested()) RecogniseWithTesseract(image.get(), code, folder, utf8, &installed, stop);
    if (stop.stop_requested()) ran = false;
  } else if (haveImage && !problem && ready) {
    ran = ready->ran && !stop.stop_requested();
    utf8 = ready->utf8;
    installed = ready->installed;
  } else if (haveImage && !problem) {
    ran = RecogniseWithTesseract(image.get(), code, folder, utf8, &installed, stop);
  }
  image.reset();
  // Cancelled: the buffer stays empty and nothing is told (the user ended it).
  const bool cancelled = !ran && stop.stop_requested();

  if (ran) {
    if (!byPieces)
      recognisedTextBuffer().Set(NarrowToLatin1(CleanRecognisedText(utf8), kRecognisedTextLimit));
    recognisedTextBuffer().AppendLineFeedIfNotEmpty();
  }
  if (growing && *readingStarted) {
    outlet.pageTextComplete();  // a stopped page ends its reading with what arrived
  } else if (cancelled) {
    recognisedTextBuffer().Clear();
  }
  // The flag goes up after the line feed so that whoever sees it reads the
  // finished text.
  WorkDoneFlag().store(1);

  if (!ran && haveImage && !cancelled) {
    const std::string message =
        problem ? *problem : RecognitionFailureMessage(languageBit, code, folder, installed, accessible);
    LogWarning(lcRecognition) << message;
    outlet.recognitionFailed(message, settings.mode());
  }
  return ran;
}

}  // namespace

bool StartRecognition(const std::uint8_t* bits, int width, int height,
                      const RecognitionSettings& settings, RecognitionOutlet& outlet,
                      std::stop_token stop) {
  PixPtr image = ConvertKitBitsToPix(bits, width, height);
  if (!image) {
    LogWarning(lcRecognition) << "page of" << width << "x" << height << "cannot be recognised";
    return false;
  }
  return StartThread(std::move(image), settings, outlet, false, std::move(stop));
}

bool StartPageRecognition(const std::uint8_t* bits, int width, int height,
                          const RecognitionSettings& settings, RecognitionOutlet& outlet,
                          std::stop_token stop) {
  {
    std::unique_lock lock(RecognitionRuns().mutex);
    // The page before opens the gate when its text is handed on.
    // Pages recognised ahead are handed over first.
    const bool open = RecognitionRuns().changed.wait(lock, stop, [] {
      if (RecognitionRuns().aheadInFlight > 0) return false;
      int expected = 1;
      return PageGate().compare_exchange_strong(expected, 0);
    });
    if (stop.stop_requested()) {
      // Stopped while waiting: the gate stays as the page before left it.
      if (open) PageGate().store(1);
      return false;
    }
  }
  PixPtr image = ConvertKitBitsToPix(bits, width, height);
  if (!image || !StartThread(std::move(image), settings, outlet, true, std::move(stop))) {
    OpenPageGate();
    return false;
  }
  return true;
}

bool StartFilePageRecognition(const std::uint8_t* bits, int width, int height,
                              const RecognitionSettings& settings, RecognitionOutlet& outlet,
                              std::stop_token stop) {
  // By pieces a page uses every engine of the pool by itself.
  if (RecognitionRoadFor(settings.mode() == Mode::Accessible) == RecognitionRoad::ByPieces)
    return StartPageRecognition(bits, width, height, settings, outlet, std::move(stop));
  {
    std::unique_lock lock(RecognitionRuns().mutex);
    const int most = AheadPages();
    RecognitionRuns().changed.wait(lock, stop, [most] { return RecognitionRuns().aheadInFlight < most; });
    if (stop.stop_requested()) return false;
  }
  PixPtr image = ConvertKitBitsToPix(bits, width, height);
  if (!image) {
    LogWarning(lcRecognition) << "page of" << width << "x" << height << "cannot be recognised";
    return false;
  }
  return StartThread(std::move(image), settings, outlet, true, std::move(stop), true);
}

void WaitForRecognitionIdle() {
  std::unique_lock lock(RecognitionRuns().mutex);
  for (;;) {
    JoinFinished(lock);
    if (RecognitionRuns().runs.empty()) return;
    RecognitionRuns().changed.wait(lock, [] {
      const auto& runs = RecognitionRuns().runs;
      return std::any_of(runs.begin(), runs.end(), [](const auto& run) { return run->done; });
    });
  }
}

void CancelRecognition() {
  std::vector<std::stop_source> running;
  {
    std::lock_guard lock(RecognitionRuns().mutex);
    for (const auto& run : RecognitionRuns().runs) running.push_back(run->stop);
  }
  for (auto& stop : running) stop.request_stop();
}

std::atomic<int>& PageGate() {
  static std::atomic<int> gate{1};
  return gate;
}

std::atomic<int>& MultiPageCounter() {
  static std::atomic<int> counter{0};
  return counter;
}

}  // namespace pagora
