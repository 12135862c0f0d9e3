#include "pipeline/PieceRecognition.h"

#include <leptonica/allheaders.h>
#include <locale.h>
#include <omp.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <tesseract/baseapi.h>

#include "base/Log.h"
#include "pipeline/RecognisedText.h"
#include "pipeline/Recognition.h"

const pagora::LogCategory lcPieces{"pagora.recognition.pieces"};

namespace pagora {

namespace {

constexpr std::size_t kEngineStackSize = 32u * 1024u * 1024u;
// An engine holds about 60 MB of trained data; beyond eight a page has
// rarely pieces enough to keep more busy.
constexpr int kMostEngines = 8;
constexpr int kBodyWidthShare = 4;       // a body block is at least a quarter of the widest
constexpr int kFirstLineWidthShare = 3;  // a first piece spans at least a third of its block
constexpr int kPieceMargin = 16;         // paper around a piece cut out of its block
constexpr std::size_t kLinesPerPiece = 8;  // the rest of a block in pieces of this many lines

std::atomic<int> roadOverride{-1};

std::mutex& LastTimingsMutex() {
  static std::mutex m;
  return m;
}
PieceTimings& LastTimings() {
  static PieceTimings t;
  return t;
}

// The cores this process may run on (taskset, cgroups), at least one.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

using Work = std::function<void(tesseract::TessBaseAPI* engine)>;

struct Task {
  std::filesystem::path folder;
  std::string code;
  Work work;
};

// The engines, one per worker thread. Never destroyed: an engine may still be
// working when the program's static objects are torn down at exit.
class EnginePool {
 public:
  static EnginePool& Shared() {
    static EnginePool* pool = new EnginePool;
    return *pool;
  }

  void Submit(Task task) {
    std::lock_guard lock(mutex_);
    if (quit_) {
      task.work(nullptr);
      return;
    }
    StartLocked();
    tasks_.push_back(std::move(task));
    changed_.notify_one();
  }

  int Size() {
    std::lock_guard lock(mutex_);
    return started_;
  }

  // Starts the threads if they are not running; their number.
  int Start() {
    std::lock_guard lock(mutex_);
    if (!quit_) StartLocked();
    return started_;
  }

 private:
  void StartLocked() {
    if (started_ > 0) return;
    const int cores = std::min(UsableCores(), kMostEngines);
    for (int i = 0; i < cores; ++i) {
      pthread_attr_t attr;
      if (pthread_attr_init(&attr) != 0) break;
      pthread_attr_setstacksize(&attr, kEngineStackSize);
      pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
      pthread_t thread;
      const int rc = pthread_create(&thread, &attr, &EnginePool::WorkerMain, this);
      pthread_attr_destroy(&attr);
      if (rc != 0) break;
      ++started_;
      ++running_;
    }
    if (started_ == 0) LogWarning(lcPieces) << "no recognition engine thread could be started";
  }

  static void* WorkerMain(void* self) {
    static_cast<EnginePool*>(self)->Work();
    return nullptr;
  }

  void Work() {
    // One OpenMP thread per engine: the pool itself fills the cores.
    omp_set_max_active_levels(0);
    omp_set_num_threads(1);
    // Tesseract reads numbers of its data with the C library: this thread
    // keeps the "C" numbers for its whole life, whatever the GUI's locale.
    locale_t numbers = nullptr;
    if (locale_t base = duplocale(LC_GLOBAL_LOCALE)) {
      numbers = newlocale(LC_NUMERIC_MASK, "C", base);
      if (numbers != nullptr)
        uselocale(numbers);
      else
        freelocale(base);
    }
    std::unique_ptr<tesseract::TessBaseAPI> engine;
    std::filesystem::path loadedFolder;
    std::string loadedCode;
    bool loaded = false;
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
        if (quit_) break;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      if (!engine || loadedFolder != task.folder || loadedCode != task.code) {
        if (engine) engine->End();
        engine = std::make_unique<tesseract::TessBaseAPI>();
        engine->SetVariable("debug_file", "/dev/null");
        loaded = engine->Init(task.folder.string().c_str(), task.code.c_str(),
                              tesseract::OEM_TESSERACT_LSTM_COMBINED) == 0;
        engine->SetVariable("debug_file", "");
        loadedFolder = task.folder;
        loadedCode = task.code;
        // Tesseract's cache of shared dictionaries is torn down at exit and
        // must find no engine left holding them: the handler registered
        // after the first data load runs before that.
        static std::once_flag registered;
        std::call_once(registered, [] { std::atexit([] { Shared().Stop(); }); });
      }
      task.work(loaded ? engine.get() : nullptr);
    }
    if (engine) engine->End();
    engine.reset();
    if (numbers != nullptr) {
      uselocale(LC_GLOBAL_LOCALE);
      freelocale(numbers);
    }
    std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_all();
  }

  // Ends the engines; an engine still recognising is waited for a while.
  void Stop() {
    std::unique_lock lock(mutex_);
    quit_ = true;
    tasks_.clear();
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return running_ == 0; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> tasks_;
  int started_ = 0;
  int running_ = 0;
  bool quit_ = false;
};

// Runs WORK on an engine of the pool and waits for it.
template <typename R>
R RunOnEngine(const std::filesystem::path& folder, const std::string& code,
              std::function<R(tesseract::TessBaseAPI*)> work) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<R> result;
  };
  auto slot = std::make_shared<Slot>();
  EnginePool::Shared().Submit({folder, code, [slot, work = std::move(work)](tesseract::TessBaseAPI* e) {
                                 R r = work(e);
                                 std::lock_guard lock(slot->mutex);
                                 slot->result = std::move(r);
                                 slot->done.notify_all();
                               }});
  std::unique_lock lock(slot->mutex);
  slot->done.wait(lock, [&] { return slot->result.has_value(); });
  return std::move(*slot->result);
}

PieceBox BoxAt(tesseract::PageIterator* it, tesseract::PageIteratorLevel level) {
  int left = 0, top = 0, right = 0, bottom = 0;
  // The box GetBinaryImage's image has.
  it->BoundingBoxInternal(level, &left, &top, &right, &bottom);
  return {left, top, right - left, bottom - top};
}

// The blocks the whole page's text leaves out (Tesseract's GetUTF8Text does).
bool HoldsText(tesseract::PolyBlockType type) {
  switch (type) {
    case tesseract::PT_FLOWING_IMAGE:
    case tesseract::PT_HEADING_IMAGE:
    case tesseract::PT_PULLOUT_IMAGE:
    case tesseract::PT_HORZ_LINE:
    case tesseract::PT_VERT_LINE:
    case tesseract::PT_NOISE:
      return false;
    default:
      return true;
  }
}

std::optional<std::vector<LayoutBlock>> LayoutOn(tesseract::TessBaseAPI* engine, Pix* page) {
  if (engine == nullptr) return std::nullopt;
  std::vector<LayoutBlock> blocks;
  engine->SetPageSegMode(tesseract::PSM_AUTO);
  engine->SetImage(page);
  std::unique_ptr<tesseract::PageIterator> it(engine->AnalyseLayout());
  if (it) {
    it->Begin();
    do {
      if (it->Empty(tesseract::RIL_BLOCK) || !HoldsText(it->BlockType())) continue;
      LayoutBlock block;
      block.box = BoxAt(it.get(), tesseract::RIL_BLOCK);
      block.ink.reset(it->GetBinaryImage(tesseract::RIL_BLOCK), [](Pix* p) { pixDestroy(&p); });
      if (!block.ink) continue;
      for (;;) {
        if (!it->Empty(tesseract::RIL_TEXTLINE)) block.lines.push_back(BoxAt(it.get(), tesseract::RIL_TEXTLINE));
        if (it->IsAtFinalElement(tesseract::RIL_BLOCK, tesseract::RIL_TEXTLINE)) break;
        if (!it->Next(tesseract::RIL_TEXTLINE)) break;
      }
      blocks.push_back(std::move(block));
    } while (it->Next(tesseract::RIL_BLOCK));
  }
  it.reset();
  // The pieces are read at the resolution the whole page was found to have,
  // not one guessed again from each small piece.
  const int resolution = engine->GetSourceYResolution();
  for (LayoutBlock& block : blocks) pixSetResolution(block.ink.get(), resolution, resolution);
  engine->Clear();
  return blocks;
}

// Lines FIRST..LAST (inclusive) of BLOCK as one rectangle, as wide as the
// block, from halfway between this run's first line and the one above to
// halfway between its last line and the one below (neighbouring lines'
// boxes overlap by their ascenders and descenders).
PieceBox LineRun(const LayoutBlock& block, std::size_t first, std::size_t last) {
  const auto& lines = block.lines;
  auto bottomOf = [](const PieceBox& b) { return b.top + b.height; };
  int top = block.box.top, bottom = bottomOf(block.box);
  if (first > 0) top = (bottomOf(lines[first - 1]) + lines[first].top) / 2;
  if (last + 1 < lines.size()) bottom = (bottomOf(lines[last]) + lines[last + 1].top) / 2;
  for (std::size_t i = first; i <= last; ++i) {
    if (first == 0) top = std::min(top, lines[i].top);
    if (last + 1 == lines.size()) bottom = std::max(bottom, bottomOf(lines[i]));
  }
  int left = block.box.left, right = block.box.left + block.box.width;
  for (std::size_t i = first; i <= last; ++i) {
    left = std::min(left, lines[i].left);
    right = std::max(right, lines[i].left + lines[i].width);
  }
  // Within the block: its ink is all there is to read.
  const PieceBox& b = block.box;
  left = std::max(left, b.left);
  top = std::max(top, b.top);
  right = std::min(right, b.left + b.width);
  bottom = std::min(bottom, b.top + b.height);
  return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
}

// The text of PIECE, cut out of its block's INK (whose box is BLOCK_BOX),
// on ENGINE.
std::string RecognisePiece(tesseract::TessBaseAPI* engine, Pix* ink, const PieceBox& blockBox,
                           const Piece& piece) {
  Box* clip = boxCreate(piece.box.left - blockBox.left, piece.box.top - blockBox.top, piece.box.width,
                        piece.box.height);
  PixPtr cut(pixClipRectangle(ink, clip, nullptr));
  boxDestroy(&clip);
  if (!cut) return {};
  // Paper around the piece, as it had on the page.
  PixPtr framed(pixAddBorder(cut.get(), kPieceMargin, 0));
  if (!framed) return {};
  pixCopyResolution(framed.get(), ink);
  // Each piece as if the engine were new: what it learnt on other pieces and
  // pages must not change this one.
  engine->ClearAdaptiveClassifier();
  engine->SetPageSegMode(piece.singleLine ? tesseract::PSM_SINGLE_LINE : tesseract::PSM_SINGLE_BLOCK);
  engine->SetImage(framed.get());
  std::string text;
  std::unique_ptr<char[]> utf8(engine->GetUTF8Text());
  if (utf8) text.assign(utf8.get());
  engine->Clear();
  return text;
}

}  // namespace

RecognitionRoad RecognitionRoadFor(bool accessible) {
  const int road = roadOverride.load();
  if (road >= 0) return static_cast<RecognitionRoad>(road);
  if (const char* env = std::getenv("PAGORA_RECOGNITION")) {
    if (std::string_view(env) == "pieces") return RecognitionRoad::ByPieces;
    if (std::string_view(env) == "whole") return RecognitionRoad::WholePage;
  }
  return accessible ? RecognitionRoad::ByPieces : RecognitionRoad::WholePage;
}

void SetRecognitionRoad(RecognitionRoad road) { roadOverride.store(static_cast<int>(road)); }
void ResetRecognitionRoad() { roadOverride.store(-1); }

std::vector<Piece> PiecesOfLayout(const std::vector<LayoutBlock>& blocks) {
  std::vector<Piece> pieces;
  int widest = 0;
  for (const LayoutBlock& b : blocks) widest = std::max(widest, b.box.width);
  bool bodyFound = false;
  for (std::size_t index = 0; index < blocks.size(); ++index) {
    const LayoutBlock& block = blocks[index];
    const bool body = !bodyFound && block.box.width * kBodyWidthShare >= widest;
    const std::size_t count = block.lines.size();
    if (count == 0) {
      pieces.push_back({index, block.box, false});
      bodyFound = bodyFound || body;
      continue;
    }
    std::size_t next = 0;
    if (body) {
      // The first piece: lines until one spans a third of the block.
      std::size_t last = 0;
      while (last + 1 < count && block.lines[last].width * kFirstLineWidthShare < block.box.width) ++last;
      pieces.push_back({index, LineRun(block, 0, last), last == 0});
      next = last + 1;
      bodyFound = true;
    }
    while (next < count) {
      const std::size_t last = std::min(count, next + kLinesPerPiece) - 1;
      pieces.push_back({index, next == 0 && last + 1 == count ? block.box : LineRun(block, next, last), false});
      next = last + 1;
    }
  }
  return pieces;
}

int RecognitionPoolSize() { return EnginePool::Shared().Size(); }

void WarmRecognitionPool(const std::string& code, const std::filesystem::path& folder) {
  EnginePool& pool = EnginePool::Shared();
  const int engines = pool.Start();
  // One task per engine, each held until all are taken, so that every
  // engine loads the data (not one engine all the tasks).
  struct Barrier {
    std::mutex mutex;
    std::condition_variable all;
    int taken = 0;
  };
  auto barrier = std::make_shared<Barrier>();
  for (int i = 0; i < engines; ++i) {
    pool.Submit({folder, code, [barrier, engines](tesseract::TessBaseAPI*) {
                   std::unique_lock lock(barrier->mutex);
                   ++barrier->taken;
                   barrier->all.notify_all();
                   barrier->all.wait_for(lock, std::chrono::seconds(10),
                                         [&] { return barrier->taken >= engines; });
                 }});
  }
}

bool AnalysePageLayout(Pix* image, const std::string& code, const std::filesystem::path& folder,
                       std::vector<LayoutBlock>& blocks) {
  blocks.clear();
  PixPtr page = PageForTesseract(image);
  if (!page) return false;
  Pix* raw = page.get();
  auto layout = RunOnEngine<std::optional<std::vector<LayoutBlock>>>(
      folder, code, [raw](tesseract::TessBaseAPI* e) { return LayoutOn(e, raw); });
  if (!layout) return false;
  blocks = std::move(*layout);
  return true;
}

bool RecogniseByPieces(Pix* image, const std::string& code, const std::filesystem::path& folder,
                       const PieceHandler& onPiece, PieceTimings* timings, std::stop_token stop) {
  const auto start = std::chrono::steady_clock::now();
  if (timings) timings->start = start;
  auto elapsed = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  // Shared with the engines, which may outlive this call only in a failure.
  std::shared_ptr<Pix> page(PageForTesseract(image).release(), [](Pix* p) { pixDestroy(&p); });
  if (!page) return false;
  Pix* raw = page.get();
  if (stop.stop_requested()) return false;
  auto layout = RunOnEngine<std::optional<std::vector<LayoutBlock>>>(
      folder, code, [raw](tesseract::TessBaseAPI* e) { return LayoutOn(e, raw); });
  if (!layout) return false;
  if (timings) timings->layout = elapsed();
  const std::vector<Piece> pieces = PiecesOfLayout(*layout);

  struct Results {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::optional<std::string>> texts;
    bool engineFailed = false;
  };
  auto results = std::make_shared<Results>();
  results->texts.resize(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece piece = pieces[i];
    const std::shared_ptr<Pix> ink = (*layout)[piece.block].ink;
    const PieceBox blockBox = (*layout)[piece.block].box;
    EnginePool::Shared().Submit({folder, code, [results, ink, blockBox, piece, i, stop](tesseract::TessBaseAPI* e) {
                                   std::string text;
                                   if (e != nullptr && !stop.stop_requested())
                                     text = RecognisePiece(e, ink.get(), blockBox, piece);
                                   std::lock_guard lock(results->mutex);
                                   if (e == nullptr) results->engineFailed = true;
                                   results->texts[i] = std::move(text);
                                   results->arrived.notify_all();
                                 }});
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string text;
    {
      std::unique_lock lock(results->mutex);
      results->arrived.wait(lock, [&] { return results->texts[i].has_value(); });
      text = std::move(*results->texts[i]);
    }
    onPiece(i, text);
    if (timings) {
      if (i == 0) timings->firstPiece = elapsed();
      timings->lastPiece = elapsed();
    }
  }
  if (timings) timings->pieces = pieces.size();
  std::lock_guard lock(results->mutex);
  return !results->engineFailed && !stop.stop_requested();
}

bool RecognisePiecesIntoBuffer(Pix* image, const std::string& code, const std::filesystem::path& folder,
                               const std::function<void()>& grew, PieceTimings* timings,
                               std::stop_token stop) {
  RecognisedTextBuffer& buffer = recognisedTextBuffer();
  buffer.Clear();
  std::string text;  // the buffer's text, kept here to append to
  PieceTimings own;
  if (timings == nullptr) timings = &own;
  const bool ran = RecogniseByPieces(
      image, code, folder,
      [&](std::size_t, const std::string& utf8) {
        const std::size_t room = kRecognisedTextLimit - std::min(kRecognisedTextLimit, text.size());
        const std::string narrowed = NarrowToLatin1(CleanRecognisedText(utf8), room);
        if (!narrowed.empty()) {
          text += narrowed;
          buffer.Set(text, kRecognisedTextLimit);
        }
        if (grew) grew();
      },
      timings, stop);
  std::lock_guard lock(LastTimingsMutex());
  LastTimings() = *timings;
  return ran;
}

PieceTimings LastPieceTimings() {
  std::lock_guard lock(LastTimingsMutex());
  return LastTimings();
}

}  // namespace pagora
