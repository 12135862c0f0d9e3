// The process-wide engine behind RecognizePage, AnalysePage and PageEdgeFlags.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kocr/Classifier.h"
#include "kocr/Confusions.h"
#include "kocr/Dictionary.h"
#include "kocr/EngineBlocks.h"
#include "kocr/Glyphs.h"
#include "kocr/Kocr.h"
#include "kocr/KocrErrors.h"
#include "kocr/Latin1.h"
#include "kocr/Layout.h"
#include "kocr/Orientation.h"
#include "kocr/PageLearning.h"
#include "kocr/Pictures.h"
#include "kocr/Resources.h"
#include "kocr/TextOut.h"
#include "kocr/WordContext.h"
#include "kocr/ZoneRules.h"

namespace pagora {

namespace {

using namespace kocr;

constexpr char kBanner[] = "K-OCR Version .95";
constexpr uint32_t kWorkSize = 8300000;
constexpr size_t kStreamSize = 8192;
constexpr int kLargeLetters = 40;  // letter height (pixels) above which the page is halved
constexpr int kStopHeights = 16;   // stops are counted by height up to this many pixels

// The parts of a page's glyphs classified by its first reading, with their
// features and the model's match: the second reading, with the page's
// prototypes learnt, searches only those for the parts it meets again.
struct PartMemo {
  struct Key {
    int32_t line, first, end, xa, xb;
    uint32_t cuts;  // the bent cuts that bound the part (a hash of their columns), or 0
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    Key key;
    uint32_t page;  // the page it was stored for: older entries are empty
    int32_t bound;  // the search's bound
    GlyphFeatures features;
    GlyphModel::Match byModel;
  };
  static constexpr size_t kSlots = 16384;  // a page of type reads some 7000 parts
  // Empties the table for a new page.
  void Start() {
    if (!slots) slots = std::make_unique<Entry[]>(kSlots);  // a first-use resource
    if (++page == 0) std::fill_n(slots.get(), kSlots, Entry{}), page = 1;  // the count came round
    filled = 0, recall = false;
  }
  bool Used(const Entry& entry) const { return entry.page == page; }
  // The entry of key, or the empty one it would take (null when full).
  Entry* Slot(const Key& key) {
    uint64_t h = 1469598103934665603u;
    for (int32_t v : {key.line, key.first, key.end, key.xa, key.xb, static_cast<int32_t>(key.cuts)})
      h = (h ^ static_cast<uint32_t>(v)) * 1099511628211u;
    for (size_t i = h & (kSlots - 1), probes = 0; probes < 32; i = (i + 1) & (kSlots - 1), ++probes) {
      if (!Used(slots[i])) return filled * 4 < kSlots * 3 ? &slots[i] : nullptr;
      if (slots[i].key == key) return &slots[i];
    }
    return nullptr;
  }
  std::unique_ptr<Entry[]> slots;
  uint32_t page = 0;
  size_t filled = 0;
  bool recall = false;  // the second reading: look up, do not store
};

struct Engine {
  bool started = false;
  EngineParams params;
  std::filesystem::path folder;  // the data folder in full (the block holds 100 characters)
  std::unique_ptr<uint8_t[]> workArea;
  Arena arena;
  int version = 0;
  int capacities[3] = {};
  int pageCapacity = 0;
  BuiltinTable table;
  ResourceTable resources;
  std::unique_ptr<DictionarySet> dictionaries;
  bool pageSetUp = false;
  PageDescriptor page;
  int stripMode = 0;
  EnginePage image;     // the page as the engine works on it
  int scale = 1;        // 1, 2 or 4: how much the page was reduced to fit
  int fullWidth = 0, fullHeight = 0;  // padded size of the page handed over
  int stripRows = 0;    // rows received so far, at full size
  size_t afterImage = 0;  // work-area mark just past the page
  Layout layout;
  std::vector<ZoneRecord> zoneTable;
  int lastWidth = 0, lastHeight = 0;
  // First-use resources.
  int languageResource = 0;
  LanguageData language;
  bool modelLoaded = false;
  GlyphModel model;
  LearntConfusions confusions;  // of the language's group; empty without the file
  PartMemo partMemo;
  PartMemo* memo = nullptr;  // &partMemo while a page is read twice
  // The page's own full stop: how many marks of each height in pixels its
  // first reading took for stops, and their median for the second (0 when
  // too few were seen).
  int stopHeights[kStopHeights] = {};
  int stopHeight = 0;
  // How many i dots the first reading met and how many of them lean; whether
  // the page's i dots are round, so that one that leans is an accent.
  int iDots = 0, leaningIDots = 0;
  bool iDotsRound = false;
  // A page whose ink does not fit the work area at once is laid out and
  // read in bands, rectangles of the engine page, whose answers are added up.
  struct Band {
    int x0, y0, x1, y1;  // engine-page pixels, ends exclusive; x0 and x1 multiples of 8
    int64_t runs;        // its ink runs
  };
  static constexpr int kMostBands = 64;
  Band bands[kMostBands] = {};
  int bandCount = 0;        // 0: the page is laid out whole
  EnginePage whole;         // the engine page while its bands are laid out
  int wholeScale = 1;
  size_t afterWhole = 0;    // work-area mark past the page and the bands' text
  unsigned char* bandText = nullptr;  // the bands' readings, one after another
  int originX = 0, originY = 0;       // page pixels of the laid-out band's top left corner
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

std::filesystem::path& ConfiguredFolder() {
  static std::filesystem::path folder;
  return folder;
}

std::function<void(const std::string&)>& DebugSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

std::function<void(int, int)>& EdgeWarning() {
  static std::function<void(int, int)> warn;
  return warn;
}

void Debug(const std::string& line) {
  if (DebugSink()) DebugSink()(line);
}

// Start-up of the first call: parameters, work area, built-in table.
// Returns 0, -1 (no work area) or an engine code.
int StartEngine(Engine& e) {
  e.params = EngineParams{};
  e.params.workSize = kWorkSize;
  std::string folder = ConfiguredFolder().string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::strncpy(e.params.dataFolder, folder.c_str(), sizeof(e.params.dataFolder) - 1);
  e.folder = ConfiguredFolder();
  e.workArea.reset(new (std::nothrow) uint8_t[e.params.workSize]);
  if (!e.workArea) return kKocrNoWorkArea;
  e.arena.Attach(e.workArea.get(), e.params.workSize);
  e.version = std::atoi(std::strrchr(kBanner, '.') + 1);
  e.capacities[0] = 4000, e.capacities[1] = 30000, e.capacities[2] = 84000;
  e.resources.SetFolder(e.folder);
  e.zoneTable.reserve(256);
  const auto bytes = e.resources.Acquire(0, 102);
  if (bytes.empty()) {
    e.workArea.reset();
    return kErrTableMissing;
  }
  const int rc = DecodeBuiltinTable(bytes, e.table);
  e.resources.Release(0, 102);
  if (rc) {
    e.workArea.reset();
    return rc;
  }
  e.started = true;
  return 0;
}

// Loads the language file of the row and the glyph model on first use.
void LoadLanguage(Engine& e, const LanguageRow& row) {
  if (e.languageResource != row.resource) {
    e.languageResource = 0;
    const auto bytes = e.resources.Acquire(5, row.resource);
    const bool ok = !bytes.empty() && DecodeLanguageData(bytes, row.group, e.language);
    if (!bytes.empty()) e.resources.Release(5, row.resource);
    if (!ok) throw EngineError{kErrNoLanguageData};
    e.languageResource = row.resource;
    e.modelLoaded = false;
    // The learnt confusions are a help, not a need: without them (or with a
    // damaged file) the word check goes without.
    const auto confusions = e.resources.Acquire(8, 102);
    if (confusions.empty() || !e.confusions.Load(confusions, e.language.group)) e.confusions.Clear();
    if (!confusions.empty()) e.resources.Release(8, 102);
  }
  if (!e.modelLoaded) {
    const auto bytes = e.resources.Acquire(0, 101);
    const bool ok = !bytes.empty() && e.model.Load(bytes);
    if (!bytes.empty()) e.resources.Release(0, 101);
    if (!ok) throw EngineError{kErrNoLanguageData};
    e.model.SelectLanguage(e.language);
    e.modelLoaded = true;
  }
}

// Page set-up: checks the descriptor, carves the page out of the work area.
void SetUpPage(Engine& e, const PageDescriptor& page) {
  if (!e.started) throw EngineError{kErrNotStarted};
  if (int rc = CheckPageDescriptor(page, e.pageSetUp)) throw EngineError{rc};
  const int width = page.bytesPerRow * 8, height = page.rows;
  if (width <= 0 || height <= 0) throw EngineError{kErrBadGeometry};
  if (width > kKocrMaxSide || height > kKocrMaxSide) throw EngineError{kErrPageTooLarge};
  // A page larger than a 300 dpi A4 or Letter page (a camera still) is
  // reduced by 2 or 4 on the way in, so that its ink pieces fit the work area.
  const size_t limit = e.params.workSize / 6;
  int scale = 1;
  while (scale < 4 && static_cast<size_t>(page.bytesPerRow) * height / (scale * scale) > limit) scale *= 2;
  if (static_cast<size_t>(page.bytesPerRow) * height / (scale * scale) > limit)
    throw EngineError{kErrPageTooLarge};
  const LanguageRow* row = FindLanguageRow(page.languages & 0x0FFF);
  if (!row) throw EngineError{kErrNoLanguageData};
  LoadLanguage(e, *row);
  e.pageCapacity = CapacityForResolution(page.resolution);
  e.page = page;
  e.arena.Reset();
  e.layout = Layout{};
  e.zoneTable.clear();
  e.scale = scale;
  e.fullWidth = width;
  e.fullHeight = height;
  e.image = EnginePage{};
  e.image.width = ((width + scale - 1) / scale + 31) / 32 * 32;
  e.image.height = ((height + scale - 1) / scale + 31) / 32 * 32;
  e.image.rowBytes = e.image.width / 8;
  e.image.bits = e.arena.Alloc<uint8_t>(static_cast<size_t>(e.image.rowBytes) * e.image.height);
  e.afterImage = e.arena.Mark();
  e.stripRows = 0;
  e.stripMode = 0;
  e.bandCount = 0;
  e.originX = e.originY = 0;
  e.pageSetUp = true;
}

void SelectProcessingMode(int mode) {
  if (mode != 256) throw EngineError{kErrProcessingMode};
}

void DeclareImage(Engine& e, int width, int height, int bitsPerPixel) {
  if (width % 32 || height % 32 || width != e.fullWidth || height != e.fullHeight ||
      bitsPerPixel != 1)
    throw EngineError{kErrImageNotMultipleOf32};
}

// Bits of a byte ORed in pairs (4 bits) and in fours (2 bits).
struct ReduceTables {
  uint8_t pairs[256], fours[256];
  ReduceTables() {
    for (int b = 0; b < 256; ++b) {
      pairs[b] = fours[b] = 0;
      for (int k = 0; k < 4; ++k)
        if (b & (0xC0 >> (2 * k))) pairs[b] |= static_cast<uint8_t>(0x8 >> k);
      for (int k = 0; k < 2; ++k)
        if (b & (0xF0 >> (4 * k))) fours[b] |= static_cast<uint8_t>(0x2 >> k);
    }
  }
};

// Takes the next strip of rows (top row first, set bit = ink, full size);
// a reduced page ORs each block of scale x scale pixels into one.
void AcceptStrip(Engine& e, const uint8_t* strip, int rows) {
  static const ReduceTables tables;
  rows = std::min(rows, e.fullHeight - e.stripRows);
  const int inBytes = e.fullWidth / 8, outBytes = e.image.rowBytes;
  for (int r = 0; r < rows; ++r) {
    const uint8_t* in = strip + static_cast<size_t>(r) * inBytes;
    uint8_t* out = e.image.bits + static_cast<size_t>((e.stripRows + r) / e.scale) * outBytes;
    if (e.scale == 1) {
      std::memcpy(out, in, static_cast<size_t>(inBytes));
    } else if (e.scale == 2) {
      for (int j = 0; j < outBytes; ++j) {
        const int a = 2 * j, b = 2 * j + 1;
        out[j] |= static_cast<uint8_t>((a < inBytes ? tables.pairs[in[a]] << 4 : 0) |
                                       (b < inBytes ? tables.pairs[in[b]] : 0));
      }
    } else {
      for (int j = 0; j < outBytes; ++j) {
        uint8_t v = 0;
        for (int k = 0; k < 4; ++k)
          if (4 * j + k < inBytes) v |= static_cast<uint8_t>(tables.fours[in[4 * j + k]] << (6 - 2 * k));
        out[j] |= v;
      }
    }
  }
  e.stripRows += rows;
}

// Strip input mode: 16, or 64 when the image mode allows it.
int SelectStripMode(Engine& e, int mode) {
  if (mode == 64) return e.page.mode == 3 ? (e.stripMode = 64, 0) : kErrStripModeNeedsImageMode;
  if (mode != 16) return kErrStripModeUnsupported;
  e.stripMode = 16;
  return 0;
}

// Hands the caller's kit rows to the engine in strips of 32 rows.
void FeedStrips(Engine& e, const uint8_t* rows, int width, int height) {
  const size_t kitRow = static_cast<size_t>((width + 31) / 32) * 4;
  const int rowBytes = e.fullWidth / 8;
  const size_t mark = e.arena.Mark();
  uint8_t* strip = e.arena.Alloc<uint8_t>(static_cast<size_t>(32) * rowBytes);
  const int fullBytes = width / 8, tailBits = width % 8;
  for (int top = 0; top < e.fullHeight; top += 32) {
    std::memset(strip, 0, static_cast<size_t>(32) * rowBytes);
    for (int r = 0; r < 32; ++r) {
      const int y = top + r;
      if (y >= height) break;
      const uint8_t* src = rows + kitRow * static_cast<size_t>(height - 1 - y);
      uint8_t* dst = strip + static_cast<size_t>(r) * rowBytes;
      for (int b = 0; b < fullBytes; ++b) dst[b] = static_cast<uint8_t>(~src[b]);
      // Bits past the page's width are padding, never ink.
      if (tailBits) dst[fullBytes] = static_cast<uint8_t>(~src[fullBytes] & (0xFF << (8 - tailBits)));
    }
    AcceptStrip(e, strip, 32);
  }
  e.arena.Rewind(mark);
}

// Halves the engine page in place (each 2 x 2 block ORed into one pixel) and
// gives back everything carved after it. Large type, above all typewriter and
// worn print, falls apart into specks at full size; halved, its letters join.
void HalvePage(Engine& e) {
  static const ReduceTables tables;
  EnginePage& img = e.image;
  const int outWidth = (img.width / 2 + 31) / 32 * 32, outHeight = (img.height / 2 + 31) / 32 * 32;
  const int outBytes = outWidth / 8;
  e.arena.Rewind(e.afterImage);
  uint8_t* row = e.arena.Alloc<uint8_t>(static_cast<size_t>(outBytes));
  for (int y = 0; y < outHeight; ++y) {
    std::memset(row, 0, static_cast<size_t>(outBytes));
    for (int k = 0; k < 2; ++k) {
      if (2 * y + k >= img.height) break;
      const uint8_t* in = img.Row(2 * y + k);
      for (int j = 0; j < outBytes; ++j) {
        const int a = 2 * j, b = 2 * j + 1;
        row[j] |= static_cast<uint8_t>((a < img.rowBytes ? tables.pairs[in[a]] << 4 : 0) |
                                       (b < img.rowBytes ? tables.pairs[in[b]] : 0));
      }
    }
    std::memcpy(img.bits + static_cast<size_t>(y) * outBytes, row, static_cast<size_t>(outBytes));
  }
  img.width = outWidth, img.height = outHeight, img.rowBytes = outBytes;
  img.realWidth = (img.realWidth + 1) / 2, img.realHeight = (img.realHeight + 1) / 2;
  e.scale *= 2;
  e.arena.Rewind(e.afterImage);
}

// One record per zone that holds text lines, with its edge value.
void FillZoneTable(Engine& e) {
  const int W = e.lastWidth, H = e.lastHeight;
  for (int32_t z = 0; z < e.layout.zoneCount; ++z) {
    const Zone& zone = e.layout.zones[z];
    if (zone.lineCount == 0) continue;  // no text in it: not a text zone
    ZoneRecord rec;
    const int s = e.scale;
    rec.top = std::min(e.originY + zone.top * s, e.fullHeight);
    rec.left = std::min(e.originX + zone.left * s, e.fullWidth);
    rec.width = std::min(e.originX + zone.right * s, e.fullWidth) - rec.left;
    rec.height = std::min(e.originY + zone.bottom * s, e.fullHeight) - rec.top;
    rec.lines = static_cast<int16_t>(std::min<int32_t>(zone.lineCount, 32767));
    // This engine makes zones of one kind only.
    rec.edge = ZoneEdgeValue(rec, W, H);
    e.zoneTable.push_back(rec);
  }
}

// Classifies the part of a glyph between columns xa..xb (inclusive) as it
// stands, or turned upside down (the line's band turned with it). The part's
// box is the extent of its own ink.
// features: where given, receives the part's features.
// left, right: where given, cuts (columns relative to the glyph's box) that
// bound the part on each row as well.
GlyphModel::Match ClassifyPart(const Engine& e, const TextLine& line, const Glyph& g, int xa, int xb,
                               bool turned, int64_t bound = INT32_MAX, GlyphFeatures* features = nullptr,
                               const GlyphCut* left = nullptr, const GlyphCut* right = nullptr) {
  const Layout& L = e.layout;
  const int32_t limit = static_cast<int32_t>(std::min<int64_t>(bound, INT32_MAX));
  const int rows = g.y1 - g.y0 + 1;
  uint32_t cuts = 0;
  for (const GlyphCut* cut : {left, right})
    if (cut)
      for (int y = 0; y < rows; ++y) cuts = (cuts ^ static_cast<uint16_t>(cut->x[y])) * 16777619u + 1;
  // The run's columns a..b narrowed to the part on its row; false when none are left.
  auto within = [&](const Run& run, int& a, int& b) {
    a = std::max<int>(run.x0, xa), b = std::min<int>(run.x1, xb);
    if (left || right) {
      if (run.y < g.y0 || run.y > g.y1) return false;
      if (left) a = std::max(a, g.x0 + left->x[run.y - g.y0] + 1);
      if (right) b = std::min(b, g.x0 + right->x[run.y - g.y0] - 1);
    }
    return a <= b;
  };
  PartMemo::Entry* memo = nullptr;
  const PartMemo::Key key{static_cast<int32_t>(&line - L.lines), g.first, g.end, xa, xb, cuts};
  if (e.memo && !turned) {
    memo = e.memo->Slot(key);
    if (memo && e.memo->Used(*memo) && e.memo->recall && limit <= memo->bound) {
      // The model's match within the narrower bound, then the page's.
      GlyphModel::Match m = memo->byModel;
      if (m.secondDistance >= limit) m.second = 0, m.secondDistance = limit;
      if (m.distance >= limit) m = {}, m.distance = m.secondDistance = limit;
      if (features) *features = memo->features;
      const GlyphModel::Match onPage = e.model.ClassifyOnPage(memo->features, m);
      // The page's own letter keeps its counters: a glyph whose counters
      // differ from the ones that letter always has is not the page's one
      // (OpenDIN's learnt D taken for its B, its learnt R for its H).
      if (onPage.code != m.code && !left && !right && xa <= g.x0 && xb >= g.x1) {
        const auto code = static_cast<char>(onPage.code);
        const int usual = std::string_view("B8").find(code) != std::string_view::npos       ? 2
                          : std::string_view("DOQ0RP").find(code) != std::string_view::npos ? 1
                                                                                             : -1;
        if (usual >= 0 && CountersOf(L, line, g).count != usual) return m;
      }
      return onPage;
    }
    if (memo && (e.memo->Used(*memo) || e.memo->recall)) memo = nullptr;
  }
  // Specks of rough paper beside a large letter would stretch its box.
  const int32_t speck = SpeckArea(line);
  auto counts = [&](const Component& c) { return c.area > speck || g.end - g.first == 1; };
  int y0 = INT32_MAX, y1 = INT32_MIN, x0 = INT32_MAX, x1 = INT32_MIN;
  for (int32_t j = g.first; j < g.end; ++j) {
    const Component& c = L.comps[L.lineItems[line.first + j]];
    if (!counts(c)) continue;
    for (int32_t r = c.firstRun; r >= 0; r = L.runNext[r]) {
      int a, b;
      if (!within(L.runs[r], a, b)) continue;
      y0 = std::min(y0, L.runs[r].y), y1 = std::max(y1, L.runs[r].y);
      x0 = std::min(x0, a), x1 = std::max(x1, b);
    }
  }
  if (y1 < y0) return {};  // no ink in the part: nothing to keep
  const int cx = (x0 + x1) / 2;
  const int shift = -Straight(L, cx, 0);  // skew drop at this column
  const int xline = line.smallTop + shift, baseline = line.baseline + shift;
  GlyphSampler sampler = turned ? GlyphSampler(-x1, -y1, -x0, -y0, -baseline, -xline)
                                : GlyphSampler(x0, y0, x1, y1, xline, baseline);
  for (int32_t j = g.first; j < g.end; ++j) {
    const Component& c = L.comps[L.lineItems[line.first + j]];
    if (!counts(c)) continue;
    for (int32_t r = c.firstRun; r >= 0; r = L.runNext[r]) {
      const Run& run = L.runs[r];
      int a, b;
      if (!within(run, a, b)) continue;
      if (turned) sampler.AddRun(-run.y, -b, -a);
      else sampler.AddRun(run.y, a, b);
    }
  }
  const GlyphFeatures f = sampler.Finish();
  if (features) *features = f;
  const GlyphModel::Match m = e.model.Classify(f, limit);
  if (memo) {
    *memo = {key, e.memo->page, limit, f, m};
    ++e.memo->filled;
  }
  return m;
}

// The character the classifier found nearly as close as its first choice
// (within a tenth of the distance), kSureReading, or 0: a second reading for
// the word check of the text.
unsigned char CloseSecond(const GlyphModel& model, const GlyphModel::Match& m) {
  // A letter matched this closely, with nothing else half as near, is not
  // taken for its look-alike by the word check ("Exif" mended to "Exit").
  // Not a stroke: many faces draw l and I alike.
  if (m.code && m.distance < model.DistanceFor(MatchLevel::kSure) &&
      (!m.second || m.secondDistance / 2 >= m.distance) &&
      std::string_view("lI1|").find(static_cast<char>(m.code)) == std::string_view::npos)
    return kSureReading;
  if (!m.second || m.secondDistance == INT32_MAX) return 0;
  return int64_t{m.secondDistance} * 10 <= int64_t{m.distance} * 11 ? m.second : 0;
}

// Puts one classified glyph: its character, or the letters of a ligature
// (which have no features of their own).
template <class Put>
void PutMatch(const GlyphModel& model, const GlyphModel::Match& m, const GlyphFeatures& f, Put& put) {
  const std::string_view letters = LigatureLetters(m.code);
  if (letters.empty()) {
    put(m.code, CloseSecond(model, m), &f);
    return;
  }
  for (char c : letters) put(static_cast<unsigned char>(c), 0, nullptr);
}

// Reads a glyph into put(code, second, features). Print often joins letters ("rn",
// "te", "ffi"); a glyph wider than a letter is also read as a row of parts
// cut at thin columns, and the parts win when even the worst of them matches
// better than the whole glyph and together they match about as well.
// whole: the glyph classified as it is, from its features wholeFeatures;
// smallBand: the line has letters standing well above its band.
template <class Put>
void ReadGlyph(Engine& e, const TextLine& line, const Glyph& g, const GlyphModel::Match& whole,
               const GlyphFeatures& wholeFeatures, bool turned, bool smallBand, Put put) {
  constexpr int kMostCuts = 10;
  // A glyph that matches a character this well is that character (most
  // good matches lie below it, misreadings of joined letters below "bad").
  const int32_t poorMatch = e.model.DistanceFor(MatchLevel::kPoor);
  const int32_t badMatch = e.model.DistanceFor(MatchLevel::kBad);
  const int w = g.x1 - g.x0 + 1;
  const int band = std::max(4, line.baseline - line.smallTop);
  // A ligature is also tried as its parts: joined letters of a heavy face
  // ("tt", "tf", "fn") pass for one.
  const bool ligature = !LigatureLetters(whole.code).empty();
  // A glyph that matches nothing at all may be two narrow letters joined
  // ("rt" of a tightly kerned sans) no wider than one broad letter; so may
  // one read as a ligature (the joined "ft" of an Arial-like face as "ff").
  const bool wide = w * 10 >= band * 11 || (w * 10 >= band * 9 && (whole.distance > badMatch || ligature)) ||
                    (w * 10 >= band * 6 && (g.y1 - g.y0 + 1) * 10 >= band * 9 &&
                     whole.distance > e.model.DistanceFor(MatchLevel::kWorst));
  // (Not a dash, however poorly matched: a monospaced face's hyphen fills its
  // cell, and its halves read as two, "UUID--tunnuksen" in Monoid. Nor a
  // typewriter's i, as wide as its feet.)
  if (wide && w <= 512 && (whole.distance > poorMatch || ligature) && !IsDashOrStop(e.layout, line, g) &&
      !DotOverFlaggedStem(e.layout, line, g)) {
    // The glyph's ink per column and, for cuts that bend, a bit per pixel.
    // (Specks beside the glyph may lie outside its box.) Cuts bend only
    // through a glyph wide enough for two letters with bodies of their own
    // that matches nothing at all, as merged letters do not.
    const int h = g.y1 - g.y0 + 1;
    const bool bent = h <= kTallestCut && w * 10 >= band * 13 && whole.distance > badMatch;
    GlyphBits bits;
    if (bent) bits.Reset(w, h);
    int32_t ink[512] = {};
    const Layout& L = e.layout;
    for (int32_t j = g.first; j < g.end; ++j) {
      const Component& c = L.comps[L.lineItems[line.first + j]];
      for (int32_t r = c.firstRun; r >= 0; r = L.runNext[r]) {
        const Run& run = L.runs[r];
        for (int x = std::max<int>(run.x0, g.x0); x <= std::min<int>(run.x1, g.x1); ++x) {
          ++ink[x - g.x0];
          if (bent && run.y >= g.y0 && run.y <= g.y1) bits.Set(x - g.x0, run.y - g.y0);
        }
      }
    }
    // A part may be two x-heights wide: the M and W of a wide face.
    const int narrowest = std::max(2, band / 5), widest = band * 2;
    CutCandidate candidates[64];
    const int candidateCount = FindCutCandidates(ink, w, bent ? &bits : nullptr, band, candidates, 64);
    // Node 0 is the left end, node k a cut near column nodes[k].x, the last
    // node the right end. The thinnest cuts are taken first and none near
    // one taken, so that on a long glyph ("UTTR" joined at their serifs)
    // rough edges early on do not use up the cuts before its last letters.
    CutCandidate nodes[kMostCuts + 2];
    int nodeCount = 0;
    nodes[nodeCount++] = {-1, 0, false};
    for (int k = 0; k < candidateCount && nodeCount <= kMostCuts; ++k) {
      bool clear = true;
      for (int j = 1; j < nodeCount && clear; ++j) clear = std::abs(nodes[j].x - candidates[k].x) > narrowest / 2;
      if (clear) nodes[nodeCount++] = candidates[k];
    }
    // In order of column (a handful: insertion).
    for (int k = 2; k < nodeCount; ++k)
      for (int j = k; j > 1 && nodes[j].x < nodes[j - 1].x; --j) std::swap(nodes[j], nodes[j - 1]);
    nodes[nodeCount++] = {w, 0, false};
    GlyphCut cuts[kMostCuts + 2];
    bool anyBent = false;
    for (int k = 0; k < nodeCount; ++k) {
      if (nodes[k].bent) cuts[k] = LeastInkCut(bits, nodes[k].x, CutReach(band));
      else std::fill_n(cuts[k].x, kTallestCut, static_cast<int16_t>(nodes[k].x));
      anyBent |= nodes[k].bent;
    }
    if (nodeCount > 2) {
      struct Step {
        int64_t worst = INT64_MAX, sum = 0;
        int from = -1, parts = 0;
        GlyphModel::Match m;
        GlyphFeatures f;
      };
      Step best[kMostCuts + 2];
      best[0].worst = 0;
      for (int j = 1; j < nodeCount; ++j)
        for (int i = 0; i < j; ++i) {
          if (best[i].worst == INT64_MAX) continue;
          const int pw = nodes[j].x - nodes[i].x - 1;
          if (pw < narrowest || pw > widest || (i == 0 && j == nodeCount - 1)) continue;
          // A bent cut parts letters: a sliver beside one is a bit of a
          // serif, not a stop.
          if ((nodes[i].bent || nodes[j].bent) && InkRows(bits, cuts[i], cuts[j]) * 2 < band) continue;
          // The part's columns: those between its cuts on some row.
          int xa = w, xb = -1;
          for (int y = 0; y < std::min(h, kTallestCut); ++y)
            xa = std::min(xa, cuts[i].x[y] + 1), xb = std::max(xb, cuts[j].x[y] - 1);
          // A part no closer than the whole cannot be in a chosen cut; the
          // bound leaves room for the close second of one that can.
          GlyphFeatures f;
          const GlyphModel::Match m =
              ClassifyPart(e, line, g, g.x0 + xa, g.x0 + xb, turned, int64_t{whole.distance} * 11 / 10 + 1, &f,
                           anyBent ? &cuts[i] : nullptr, anyBent ? &cuts[j] : nullptr);
          if (!m.code) continue;
          const int64_t worst = std::max<int64_t>(best[i].worst, m.distance);
          const int64_t sum = best[i].sum + m.distance;
          Step& s = best[j];
          if (worst < s.worst || (worst == s.worst && sum < s.sum))
            s = {worst, sum, i, best[i].parts + 1, m, f};
        }
      const Step& end = best[nodeCount - 1];
      if (end.parts >= 2 && end.worst < whole.distance &&
          end.sum * 10 < int64_t{whole.distance} * (10 + 2 * (end.parts - 1))) {
        const Step* parts[kMostCuts + 2];
        int count = 0;
        for (int j = nodeCount - 1; j > 0; j = best[j].from) parts[count++] = &best[j];
        // parts[] runs right to left; a turned line is read right to left.
        for (int k = 0; k < count; ++k) {
          const Step& part = *parts[turned ? k : count - 1 - k];
          PutMatch(e.model, part.m, part.f, put);
        }
        return;
      }
    }
  }
  if (!whole.code) return;
  GlyphModel::Match m = whole;
  if (!turned) {
    // Small marks are told by where they sit more surely than by shape: a dash
    // floats in the middle of the band, a full stop stands on the baseline.
    const int drop = -Straight(e.layout, (g.x0 + g.x1) / 2, 0);
    const int bottom = g.y1 - (line.baseline + drop), h = g.y1 - g.y0 + 1;
    const bool small = h * 2 <= band && w <= band;
    if (small && (m.code == '.' || m.code == '-')) {
      if (bottom * 4 < -band && w * 5 >= h * 7) m.code = '-';
      else if (bottom * 6 >= -band && w * 5 < h * 7) m.code = '.';
      // A speck of a pixel or two in the band's middle is dirt, not a stop.
      if (m.code == '.' && bottom * 4 < -band && w * 8 <= band && h * 8 <= band) return;
    }
    // A comma's tail hangs a fifth of the band below the baseline, where a
    // stop and a colon's lower dot stand on it.
    const bool hangs = bottom * 5 >= band;
    if (small && m.code == '.' && hangs && h * 4 >= w * 5) m.code = ',';
    // A small face's comma may hang only a pixel or two, but it stands
    // nearly twice as tall as it is wide; a stop is round or square, and a
    // "comma" that short standing on the baseline is one.
    if (small && m.code == '.' && bottom >= 2 && h * 4 > w * 7) m.code = ',';
    if (small && m.code == ',' && h * 4 < w * 5 && bottom * 8 < band) m.code = '.';
    // A face whose comma is short and stubby ("disso." for "disso,", Mekanus
    // ADF) is told by the page's own stops: a comma stands a good deal taller
    // than they do, and reaches below the baseline.
    if (small && m.code == '.' && e.stopHeight && h * 4 >= e.stopHeight * 5 && h >= e.stopHeight + 2 && h > w && bottom >= 0)
      m.code = ',';
    if (small && m.code == '.' && h < kStopHeights && e.memo && !e.memo->recall) ++e.stopHeights[h];
    if (m.code == ':' && hangs) m.code = ';';
    // A stroke over a dot of its own on the baseline is an exclamation mark,
    // however like an l or I its stroke ("gefundenl", "identitetenI").
    if (std::string_view("lI|1i!").find(static_cast<char>(m.code)) != std::string_view::npos &&
        StrokeOverDot(e.layout, line, g))
      m.code = '!', m.second = 0, m.secondDistance = INT32_MAX;
    // And an exclamation mark has a dot of its own: one piece read as one is
    // a stroke whose taper misled the model (GFS Neohellenic: "pitk\xe4!!e").
    else if (m.code == '!' && g.end - g.first == 1)
      m.code = std::string_view("lI1|").find(static_cast<char>(m.second)) != std::string_view::npos ? m.second : 'l',
      m.second = 0, m.secondDistance = INT32_MAX;
    // An i whose stem itself rises well above the x-height is an l whose top
    // came apart from it in a light face (Quicksand: "neil'utiiizzo").
    if (m.code == 'i' && LargestPiece(e.layout, line, g).y0 < line.baseline - Straight(e.layout, (g.x0 + g.x1) / 2, 0) - band * 5 / 4)
      m.code = 'l';
    // A dotted stroke is an i on the baseline and a j hanging below it, where
    // a face draws its j without a hook (Universalis: "tjtolo", "p\xe5b\xf6rlas").
    int marks = 0;
    const Component* mark = MarkAbove(e.layout, line, g, &marks);
    const bool dottedStroke = mark != nullptr;
    // A small letter without an ascender never rises a third of the
    // x-height above it: a glyph that does, with nothing over it, read so
    // (by the page's own letters, most often) is the tall letter of its
    // second reading (Fantasque Sans Mono's looped k read "n": "worn").
    if (std::string_view("aemnru").find(static_cast<char>(m.code)) != std::string_view::npos && !mark &&
        std::string_view("bdhklt").find(static_cast<char>(m.second)) != std::string_view::npos &&
        g.y0 * 3 < (line.smallTop - Straight(e.layout, (g.x0 + g.x1) / 2, 0)) * 3 - band && bottom * 6 < band &&
        bottom * 6 > -band)
      m = {m.second, m.secondDistance, 0, INT32_MAX};
    // Letters the model confuses in a face far from its fonts have counters
    // (the white the ink closes all round) that tell them apart: a B has
    // two, a D one as wide all down, an R one in its upper half (an 8 two),
    // a 6 one and a G none (OpenDIN, condensed and heavy: "BAIs", "86B",
    // "PI6"). A wide stem matched that poorly is a letter whose counters
    // the ink filled (OpenDIN's N: "LIEIS"). And a stroke no taller than the
    // x-height whose top reaches out no bar is an i whose dot was lost to
    // the line above, not a t ("btppes" in Artemisia, set close).
    std::string_view among;
    const bool wideStem = m.code == 'I' && w * 2 >= band && m.distance > badMatch;
    // (and an A whose top is an arch, its counter over the bar and its legs
    // open, read as a letter closed below or as one with no counter: 3270's
    // "\xf8ls", "BESTOND", "Wn6R")
    const bool archedA = h * 4 >= band * 5 && !mark &&
                         std::string_view("O0DQ6nu\xd8\xf8\xfb").find(static_cast<char>(m.code)) != std::string_view::npos;
    if (std::string_view("B86").find(static_cast<char>(m.code)) != std::string_view::npos || wideStem || archedA) {
      const Counters k = CountersOf(e.layout, line, g);
      const bool counterUp = k.count == 1 && (k.tallestTop + k.tallest) * 5 <= h * 3;
      if (m.code == 'B' && k.count == 1 && k.tallest * 2 >= h && k.narrowest * 2 >= k.widest) among = "DOQ";
      else if ((m.code == 'B' || m.code == '8') && counterUp) among = "RP";
      else if (m.code == '6' && k.count == 0) among = "GC";
      else if (wideStem && k.count == 0) among = "HNMU";
      else if (archedA && counterUp) among = "AP";
    } else if (m.code == 't' && !mark && h <= band && std::abs(bottom) * 6 < band && TopReach(e.layout, line, g) * 4 <= w) {
      among = "il";
    }
    if (!among.empty()) {
      const GlyphModel::Match r = e.model.ClassifyAmong(wholeFeatures, among);
      if (r.code) m = {r.code, r.distance, 0, INT32_MAX};
    }
    // A stem under a bar reaching out on both sides at its top, with no
    // foot, is a T whose bar is short (OpenDIN: "Iodennus", "10SI").
    if (m.code == 'I' && BarOverStem(e.layout, line, g)) m.code = 'T', m.second = 0, m.secondDistance = INT32_MAX;
    // Two stems joined by a stroke that falls from left to right are an N
    // whose hairline diagonal the model took for an H's bar (Mekanus ADF).
    if (m.code == 'H' && StrokeFallsBetweenStems(e.layout, line, g))
      m.code = 'N', m.second = 0, m.secondDistance = INT32_MAX;
    // An inky typewriter face runs its i's dot into the stem, and the model
    // reads the one piece as an l ("destlnatlonsreglster"): the i's flag at
    // the x-height with ink over it tells it.
    const bool bareStroke = std::string_view("lI1|").find(static_cast<char>(m.code)) != std::string_view::npos &&
                            !mark && std::abs(bottom) * 6 < band;
    if (bareStroke && DotOverFlaggedStem(e.layout, line, g)) m.code = 'i', m.second = 'l', m.secondDistance = INT32_MAX;
    // A stroke crossed by a short bar at the x-height is a t, however like
    // an l its tall stem (3270: "hel" for "het").
    else if (bareStroke && BarAcrossStem(e.layout, line, g)) m.code = 't', m.second = 'l', m.secondDistance = INT32_MAX;
    if (m.code == 'j' && dottedStroke && bottom * 6 < band && bottom * 6 > -band) m.code = 'i';
    // And a stroke of the x-height on the baseline under a round dot is an
    // i, however like an l the two together ("komprlmerlngsforholdet"): no
    // language here puts a mark on an l.
    else if (m.code == 'l' && dottedStroke && bottom * 6 < band && bottom * 6 > -band &&
             std::abs(mark->H() - mark->W()) * 3 <= std::max(mark->H(), mark->W()) && mark->H() * 2 <= band &&
             LargestPiece(e.layout, line, g).y0 >= line.smallTop - Straight(e.layout, (g.x0 + g.x1) / 2, 0) - band / 5)
      m.code = 'i', m.second = 'l', m.secondDistance = INT32_MAX;
    else if (std::string_view("liI|[]").find(static_cast<char>(m.code)) != std::string_view::npos && dottedStroke && bottom * 3 >= band &&
             w * 3 <= band)
      m.code = 'j';
    // A p standing on the baseline as tall as a capital is a P (3270:
    // "pNG", "HTTp").
    if (m.code == 'p' && std::abs(bottom) * 10 < band && h * 4 >= band * 5) m.code = 'P';
    // Letters whose capitals differ only in size (c o v w x z): one that
    // stands a sixth above the line's x-height (and more than a round
    // letter's overshoot) on the baseline is a capital ("Versuche" read
    // "versuche" in a face of tall small letters). Not the s: some faces
    // draw it taller than their x-height ("Suo", "Segurança" in Romande).
    // And an m that tall is an M in a face that draws it round, like its m
    // (an uncial face: "mechanism" read for "Mechanism" in Berenika).
    if (std::string_view("covwxzm").find(static_cast<char>(m.code)) != std::string_view::npos &&
        h * 6 >= band * 7 && h >= band + 3 && bottom * 6 < band && bottom * 6 > -band)
      m.code = static_cast<uint8_t>(m.code - 32);
    // And the other way: such a capital no taller than the small letters of
    // a line that has taller ones is a small letter. A face may draw its u
    // as a small U, without the stem ("qUesta" in Universalis).
    else if (smallBand && std::string_view("COUVWXZ").find(static_cast<char>(m.code)) != std::string_view::npos &&
             h * 8 <= band * 9 && bottom * 6 < band && bottom * 6 > -band)
      m.code = static_cast<uint8_t>(m.code + 32);
    // A ring set down on its a joins it into one piece as tall as an
    // ascender, which the model takes for a bare a ("pa" for "p\xe5" in
    // Dustismo Roman).
    if (m.code == 'a' && !mark && g.end - g.first == 1 && h * 3 >= band * 4 && bottom * 6 < band &&
        bottom * 6 > -band && e.language.Allows(0xE5))
      m.code = 0xE5, m.second = 'a', m.secondDistance = INT32_MAX;
    // A letter with a mark above it is read by its body alone too: the
    // model's accented letters come from fewer shapes than its bare ones,
    // and a face unlike them has its \xe4 read as an \xf6 while its a is
    // read right (Routed Gothic: "V\xf6ljer"). Where the body is another
    // letter that takes marks, and matches well, the accent goes on that one.
    if (mark && m.code >= 'A') {
      int32_t body = g.first;
      for (int32_t j = g.first; j < g.end; ++j)
        if (e.layout.comps[e.layout.lineItems[line.first + j]].area >
            e.layout.comps[e.layout.lineItems[line.first + body]].area)
          body = j;
      const Component& c = e.layout.comps[e.layout.lineItems[line.first + body]];
      const Glyph alone{body, body + 1, c.x0, c.y0, c.x1, c.y1};
      const GlyphModel::Match bare = ClassifyPart(e, line, alone, c.x0, c.x1, turned);
      if (bare.code && bare.code != BaseLetter(m.code) &&
          std::string_view("aeouyncAEOUYNC").find(static_cast<char>(bare.code)) != std::string_view::npos &&
          bare.distance < e.model.DistanceFor(MatchLevel::kWell))
        m.code = bare.code;
    }
    // A letter with a mark above it that was read as the bare letter (an
    // \xd6 of a face far from the model's taken for an O): the nearest of its
    // accented forms.
    if (std::string_view("aeouyncAEIOUYNC").find(static_cast<char>(m.code)) != std::string_view::npos && mark) {
      char accented[8];
      size_t count = 0;
      for (int c = 0xC0; c <= 0xFF && count < std::size(accented); ++c)
        if (c != 0xD7 && c != 0xF7 && BaseLetter(static_cast<unsigned char>(c)) == m.code) accented[count++] = static_cast<char>(c);
      const GlyphModel::Match withMark = e.model.ClassifyAmong(wholeFeatures, {accented, count});
      if (withMark.code) m.second = m.code, m.secondDistance = INT32_MAX, m.code = withMark.code;
    }
    // The marks themselves tell their kind where the classifier's coarse
    // grid barely can: two pieces are the dots of a diaeresis, one ring the
    // ring of an \xe5 ("h\xe5l" read "h\xe4l"), one leaning piece an acute
    // or a grave accent ("\xc8" read "\xc9").
    if (mark) {
      const unsigned char base = BaseLetter(m.code);
      auto variant = [&](std::string_view kind) -> unsigned char {
        for (char v : kind)
          if (BaseLetter(static_cast<unsigned char>(v)) == base && e.language.Allows(static_cast<uint8_t>(v)))
            return static_cast<unsigned char>(v);
        return 0;
      };
      constexpr std::string_view kDiaeresis = "\xe4\xeb\xef\xf6\xfc\xff\xc4\xcb\xcf\xd6\xdc";
      constexpr std::string_view kGrave = "\xe0\xe8\xec\xf2\xf9\xc0\xc8\xcc\xd2\xd9";
      constexpr std::string_view kAcute = "\xe1\xe9\xed\xf3\xfa\xfd\xc1\xc9\xcd\xd3\xda\xdd";
      const bool hasDiaeresis = kDiaeresis.find(static_cast<char>(m.code)) != std::string_view::npos;
      unsigned char better = 0;
      if (base != m.code && marks >= 2 && !hasDiaeresis) better = variant(kDiaeresis);
      if (marks == 1 && base != 'I') {
        // An i's dot is round in most faces, and one that leans is an accent
        // in its place ("linea" for "l\xednea" in Dustismo Roman); but not
        // where the page's i dots lean as a rule (Oldania ADF).
        const int lean = MarkLean(e.layout, *mark);
        if (base == 'i' && e.memo && !e.memo->recall) ++e.iDots, e.leaningIDots += lean != 0;
        if (base == 'i') {
          if (e.iDotsRound && lean) better = variant(lean > 0 ? kAcute : kGrave);
        } else if (lean && IsTilde(e.layout, *mark)) {
          better = variant("\xe3\xf5\xf1\xc3\xd5\xd1");
        } else if (lean > 0) {
          better = variant(kAcute);
        } else if (lean < 0) {
          better = variant(kGrave);
        } else if (IsRing(e.layout, *mark)) {
          better = variant("\xe5\xc5");
        }
      }
      if (better && better != m.code) m.second = m.code, m.secondDistance = INT32_MAX, m.code = better;
    }
    // A typewriter face draws a diaeresis as two upright bars that run into
    // the letter under them, and the piece or two is read as a ring ("\xe5r"
    // for "\xe4r" in GNU Typewriter).
    if ((m.code == 0xE5 || m.code == 0xC5) && e.language.Allows(m.code - 1) && TwoProngsOnTop(e.layout, line, g))
      m.second = m.code, m.secondDistance = INT32_MAX, m.code = static_cast<uint8_t>(m.code - 1);
  }
  PutMatch(e.model, m, wholeFeatures, put);
}

// Reads one line into put(code, second, features), as it stands or upside down (then right to
// left); words are parted where the gap exceeds the line's word gap.
template <class Put>
void ReadLine(Engine& e, const TextLine& line, bool turned, Put put) {
  const size_t mark = e.arena.Mark();
  Glyph* glyphs = e.arena.Alloc<Glyph>(static_cast<size_t>(line.count) + 1);
  int32_t n = SplitGlyphs(e.layout, line, glyphs, line.count + 1);
  const int band = std::max(4, line.baseline - line.smallTop);
  GlyphModel::Match* match = e.arena.Alloc<GlyphModel::Match>(static_cast<size_t>(n) + 1);
  GlyphFeatures* features = e.arena.AllocRaw<GlyphFeatures>(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i < n; ++i)
    match[i] = ClassifyPart(e, line, glyphs[i], glyphs[i].x0, glyphs[i].x1, turned, INT32_MAX, &features[i]);
  // A hook come off a tall letter's top (the ball of Berenis ADF's f, its
  // hairline lost) lies over the next letter and is taken for a piece of
  // it, an accent or a dot ("lhrve" for "farve", "fi)r" for "for"), or for
  // a quote of its own ("ol\"the"). A piece above the x-height that opens a
  // glyph or is one, as high as the letter before it and right beside it,
  // goes to that letter where both then match better in sum.
  for (int32_t i = 1; i < n && !turned; ++i) {
    Glyph& g = glyphs[i];
    Glyph& prev = glyphs[i - 1];
    if (prev.end != g.first) continue;
    const Component& hook = e.layout.comps[e.layout.lineItems[line.first + g.first]];
    const int xTop = line.smallTop - Straight(e.layout, hook.x0, 0);
    if (hook.y1 >= xTop || prev.y0 > xTop - band * 2 / 3 || hook.y0 > prev.y0 + band / 4 || hook.x0 - prev.x1 > band / 4 ||
        hook.area * 8 > band * band)
      continue;
    const Glyph withHook{prev.first, prev.end + 1, std::min(prev.x0, hook.x0), std::min(prev.y0, hook.y0),
                         std::max(prev.x1, hook.x1), std::max(prev.y1, hook.y1)};
    GlyphFeatures hookFeatures, restFeatures;
    const GlyphModel::Match byHook =
        ClassifyPart(e, line, withHook, withHook.x0, withHook.x1, turned, INT32_MAX, &hookFeatures);
    if (g.end - g.first == 1) {
      // The hook alone, read as a quote or a stop: it goes where the letter
      // then matches better.
      if (!byHook.code || byHook.distance >= match[i - 1].distance) continue;
      prev = withHook, match[i - 1] = byHook, features[i - 1] = hookFeatures;
      std::copy(glyphs + i + 1, glyphs + n, glyphs + i);
      std::copy(match + i + 1, match + n, match + i);
      std::copy(features + i + 1, features + n, features + i);
      --n, --i;
      continue;
    }
    Glyph rest{g.first + 1, g.end, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t j = rest.first; j < rest.end; ++j) {
      const Component& c = e.layout.comps[e.layout.lineItems[line.first + j]];
      rest.x0 = std::min(rest.x0, c.x0), rest.x1 = std::max(rest.x1, c.x1);
      rest.y0 = std::min(rest.y0, c.y0), rest.y1 = std::max(rest.y1, c.y1);
    }
    const GlyphModel::Match byRest = ClassifyPart(e, line, rest, rest.x0, rest.x1, turned, INT32_MAX, &restFeatures);
    // (Over a stroke it is the dot of an i: "koppelingen", "servidor".)
    if (!byHook.code || !byRest.code || std::string_view("lI1|ij!").find(static_cast<char>(byRest.code)) != std::string_view::npos ||
        int64_t{byHook.distance} + byRest.distance >= int64_t{match[i - 1].distance} + match[i].distance)
      continue;
    prev = withHook, g = rest;
    match[i - 1] = byHook, match[i] = byRest;
    features[i - 1] = hookFeatures, features[i] = restFeatures;
  }
  // Worn print breaks letters ("h" into "l" and a hook): neighbours almost
  // touching are joined when the whole matches clearly better than each part.
  // A face of hairlines loses them when the page is made black and white:
  // an o falls into two halves a counter apart. Pieces that match nothing
  // well are tried with the piece beside them that far apart, when the two
  // make a round letter ("o", "e", "O") that matches well; not a wide one
  // ("nn" taken for an "m" and a stroke).
  const int32_t brokenPiece = e.model.DistanceFor(MatchLevel::kBroken);
  const int32_t wellJoined = e.model.DistanceFor(MatchLevel::kWellJoined);
  // Whether pieces a and b (a left of b, matched as ma and mb) join; if so
  // the join goes to joined, its match to mj.
  auto join = [&](const Glyph& a, const GlyphModel::Match& ma, const Glyph& b, const GlyphModel::Match& mb,
                  Glyph& joined, GlyphModel::Match& mj) {
    const bool broken = ma.distance > brokenPiece || mb.distance > brokenPiece;
    const int gap = b.x0 - a.x1, touching = std::max(1, band / 5);
    if (gap > (broken ? band * 2 / 3 : touching)) return false;
    joined = {a.first, b.end, std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    if (joined.x1 - joined.x0 > 2 * band) return false;
    if (gap > touching && (joined.x1 - joined.x0) * 5 > (joined.y1 - joined.y0) * 6) return false;
    // A hyphen or a full stop beside a letter is no broken piece of it
    // ("apt-mark" read "apvmark", "proxy-server" "proxpserver", "sokkel."
    // "sokkeL").
    if (IsDashOrStop(e.layout, line, b) || IsDashOrStop(e.layout, line, a)) return false;
    // Most joins fail: the search stops at the distance a join must beat,
    // and only a join that is taken is classified in full.
    int64_t beat = (int64_t{ma.distance} + mb.distance) * 4;
    if (gap > touching) {
      // Pieces that far apart join where the whole matches well. Two
      // pieces that both match nothing at all are the halves of a letter
      // whose hairlines were lost, where together they match clearly
      // better than either: the join need not match well itself (an o of
      // Berenis ADF, its top and bottom gone).
      const int64_t better = std::min(ma.distance, mb.distance);
      const int64_t well = better > e.model.DistanceFor(MatchLevel::kTwiceBroken) ? std::max<int64_t>(better * 6, int64_t{wellJoined} * 10)
                                                     : int64_t{wellJoined} * 10;
      // Nor need it where one piece matches nothing and the whole, a
      // letter with a bowl or an arch, matches better than the pieces as
      // near ones would (a G come apart into "(}"); but strokes joined
      // that way make an H of "ll" and an R of "l'".
      if (std::max(ma.distance, mb.distance) > brokenPiece) {
        mj = ClassifyPart(e, line, joined, joined.x0, joined.x1, turned, beat / 10 + 1);
        return mj.code && int64_t{mj.distance} * 10 < beat &&
               (int64_t{mj.distance} * 10 < well ||
                std::string_view("CDGOQSabcdegnopqsu").find(static_cast<char>(mj.code)) != std::string_view::npos);
      }
      beat = std::min(beat, well);
    }
    mj = ClassifyPart(e, line, joined, joined.x0, joined.x1, turned, beat / 10 + 1);
    return mj.code && int64_t{mj.distance} * 10 < beat;
  };
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    Glyph g = glyphs[i];
    GlyphModel::Match m = match[i];
    GlyphFeatures f = features[i];
    Glyph joined, halves;
    GlyphModel::Match byJoin, byHalves;
    while (i + 1 < n && join(g, m, glyphs[i + 1], match[i + 1], joined, byJoin)) {
      // The next piece may rather be the left half of a round letter whose
      // right half follows (an n and the halves of an o read "m,": "tom,s";
      // an l and the bowl of an a, its stem left over, "kt" for "la"): the
      // reading whose glyphs match better in sum wins.
      if (i + 2 < n && match[i + 1].distance > brokenPiece && match[i + 2].distance > brokenPiece &&
          join(glyphs[i + 1], match[i + 1], glyphs[i + 2], match[i + 2], halves, byHalves) &&
          std::string_view("oeOa\xe6").find(static_cast<char>(byHalves.code)) != std::string_view::npos &&
          int64_t{m.distance} + byHalves.distance < int64_t{byJoin.distance} + match[i + 2].distance)
        break;
      g = joined;
      m = ClassifyPart(e, line, joined, joined.x0, joined.x1, turned, INT32_MAX, &f);
      ++i;
    }
    match[kept] = m;
    features[kept] = f;
    glyphs[kept++] = g;
  }
  n = kept;
  const int wordGap = WordGap(glyphs, n, band);
  const int pitch = MonospacePitch(glyphs, n, band);
  // Ascenders or capitals standing well above the band show that the band is
  // the small letters' (a line all in capitals has its band at their top).
  int tall = 0;
  for (int32_t i = 0; i < n; ++i) {
    const Glyph& g = glyphs[i];
    const int bottom = g.y1 - (line.baseline - Straight(e.layout, (g.x0 + g.x1) / 2, 0));
    if ((g.y1 - g.y0 + 1) * 10 >= band * 13 && std::abs(bottom) * 6 < band) ++tall;
  }
  const bool smallBand = tall >= 2;
  for (int32_t i = 0; i < n; ++i) {
    const Glyph& g = glyphs[turned ? n - 1 - i : i];
    if (i > 0) {
      const Glyph& prev = glyphs[turned ? n - i : i - 1];
      int gap = turned ? prev.x0 - g.x1 : g.x0 - prev.x1;
      // The hook of an f reaches over the gap after it ("af et"): there the
      // gap is taken from its ink within the x-height, halfway between its
      // bar's end and its stem (from the stem alone, the long bar of a sans f
      // parted "Def inierad"; from the bar alone, a bar as long as a letter
      // gap joined "aufder" in IPA P Gothic).
      const uint8_t left = match[turned ? n - i : i - 1].code;
      if (!turned && (left == 'f' || left == kFirstLigature) && gap <= wordGap)
        gap = g.x0 - (InkRightBelow(e.layout, line, prev, line.smallTop) +
                      InkRightBelow(e.layout, line, prev, line.smallTop + band / 3)) / 2;
      // So does the tail of a j under the letter before it ("sä ja"): there
      // the gap is taken from the j's body.
      if (!turned && gap <= wordGap && g.y1 - (line.baseline - Straight(e.layout, g.x0, 0)) > band / 4)
        gap += InkLeftAbove(e.layout, line, g, line.baseline) - g.x0;
      // A stop or comma after a closing bracket or quote belongs to it,
      // however far the bracket's curve leaves it ("(oletus) .").
      const uint8_t code = match[turned ? n - 1 - i : i].code;
      const bool closes = !turned && (left == ')' || left == ']' || left == '\'' || left == '"') &&
                          (code == '.' || code == ',') && IsDashOrStop(e.layout, line, g);
      // A sentence's first capital after a stop: a face may set the space
      // after a stop narrower than its word gaps between letters
      // ("sistema.Tipo"). Stops inside a word ("z.B.", "U.S.A.") leave no
      // more than a third of the x-height.
      const bool sentence =
          !turned && !pitch && left == '.' && IsUpper(code) && gap * 3 > wordGap * 2 && gap * 5 >= band * 2;
      // A stop or comma that ends a word is no word of its own, however
      // wide the cell a typewriter face centres it in ("Bereichs .",
      // "tarvita ,"), nor is a stop after a stop ("..."). A comma is told
      // by the model alone: its tail keeps it from the shape of a stop.
      const bool ends = !turned && ((code == '.' && IsDashOrStop(e.layout, line, g)) || code == ',') &&
                        (left == '.' || ((IsLetter(left) || IsDigit(left)) &&
                                         (i + 1 == n || glyphs[i + 1].x0 - g.x1 > wordGap)));
      // A monospaced face sets each letter in a cell of its own, the narrow
      // ones with white on either side as wide as a proportional face's word
      // gap ("ti l", "Rea l"): its words part where a cell stands empty.
      const bool apart = pitch ? std::abs(g.x0 + g.x1 - prev.x0 - prev.x1) * 10 >= pitch * 17 : gap > wordGap;
      if ((apart || sentence) && !closes && !ends) put(' ', 0, nullptr);
    }
    const int32_t at = turned ? n - 1 - i : i;
    ReadGlyph(e, line, g, match[at], features[at], turned, smallBand, put);
  }
  e.arena.Rewind(mark);
}

// Reads the glyphs of the page's lines into the result stream; seconds[i]
// is the close second reading of stream[i] (0 for none). Where features is
// given, features[i] receives the features stream[i] was read from and
// known[i] whether there are any (a space or a ligature's letter has none).
size_t ReadLines(Engine& e, unsigned char* stream, unsigned char* seconds, size_t cap,
                 GlyphFeatures* features = nullptr, bool* known = nullptr) {
  const Layout& L = e.layout;
  size_t n = 0;
  bool quoteStoodHigh = false;  // the last glyph read as a quote stood as quotes do
  auto put = [&](unsigned char c, unsigned char second = 0, const GlyphFeatures* f = nullptr) {
    // A double quotation mark comes apart into two single ones ('' or ,,).
    const bool single = c == '\'' || c == ',' || c == '`';
    if (single && n > 0 && stream[n - 1] == c && (n < 2 || stream[n - 2] != c)) {
      stream[n - 1] = '"', seconds[n - 1] = 0;
      if (known) known[n - 1] = false;
      return;
    }
    // A comma whose dot and tail came apart: the dot was read as a quote.
    // Not a quote that stands as quotes do, closing a quotation before a
    // comma ("'password',").
    if (c == ',' && n > 0 && stream[n - 1] == '\'' && !quoteStoodHigh) {
      stream[n - 1] = ',';
      if (known) known[n - 1] = false;
      return;
    }
    if (n + 1 >= cap) return;
    // A quote stands a quarter of the band tall or more, no wider than
    // tall, its foot above the band's middle (a speck struck beside a
    // comma on a typewritten page is lower and squat). The shape features
    // hold width to height (64 when square), height to band (64 a band)
    // and the foot against the band (128 on the baseline, 64 a band higher).
    const int shape = kGrid * kGrid;
    if (c == '\'') quoteStoodHigh = f && (*f)[shape] <= 64 && (*f)[shape + 1] >= 16 && (*f)[shape + 3] < 96;
    if (known) {
      known[n] = f != nullptr;
      if (f) features[n] = *f;
    }
    seconds[n] = second, stream[n++] = c;
  };
  int lastZone = -1;
  for (int32_t li = 0; li < L.lineCount && n + 1 < cap; ++li) {
    const TextLine& line = L.lines[li];
    if (lastZone >= 0 && line.zone != lastZone) put('\n');
    lastZone = line.zone;
    ReadLine(e, line, false, put);
    put('\n');
  }
  stream[n] = 0;
  return n;
}

// Words of the language found when the page is read as it stands and when it
// is read upside down: decides pages whose layout leaves the question open.
void DictionaryVotes(Engine& e, int& upright, int& turned) {
  upright = turned = 0;
  constexpr int kMostLines = 40;
  for (int pass = 0; pass < 2; ++pass) {
    int& hits = pass == 0 ? upright : turned;
    std::string word;
    auto flush = [&] {
      size_t a = 0, b = word.size();
      while (a < b && !IsLower(static_cast<unsigned char>(word[a]))) ++a;
      while (b > a && !IsLower(static_cast<unsigned char>(word[b - 1]))) --b;
      // Print puts a quote or a bracket before a word and a mark or two
      // after it; a word among other specks (".,;1lie", "ute{:") is chance.
      const std::string_view before = std::string_view(word).substr(0, a), after = std::string_view(word).substr(b);
      const bool plainEdges = before.size() <= 1 && after.size() <= 2 &&
                              before.find_first_not_of("\"'(\xab\xbf\xa1") == std::string_view::npos &&
                              after.find_first_not_of(".,;:!?'\")\xbb") == std::string_view::npos;
      // Two letters make a word of the list too often by chance.
      if (plainEdges && b - a >= 3 && e.dictionaries->Contains(std::string_view(word).substr(a, b - a))) ++hits;
      word.clear();
    };
    int used = 0;
    for (int32_t li = 0; li < e.layout.lineCount && used < kMostLines; ++li) {
      const TextLine& line = e.layout.lines[pass == 0 ? li : e.layout.lineCount - 1 - li];
      if (line.count < 2) continue;
      ++used;
      ReadLine(e, line, pass == 1, [&](unsigned char c, unsigned char, const GlyphFeatures*) {
        if (c == ' ') flush();
        else word += static_cast<char>(Lower(c));
      });
      flush();
    }
  }
}

// Zones, pieces and lines of e.image; a page of large type is halved
// first. Returns 0, kKocrZonesFailed, kKocrRecognitionFailed, or
// kErrWorkAreaFull when the page's ink does not fit the work area.
int LayOut(Engine& e) {
  auto failure = [](const EngineError& err, int code) { return err.code == kErrWorkAreaFull ? kErrWorkAreaFull : code; };
  for (int pass = 0; pass < 2; ++pass) {
    try {
      FindZones(e.image, {0, 0, e.image.height / 8, e.image.rowBytes}, e.table, e.arena, e.layout);
    } catch (const EngineError& err) {
      return failure(err, kKocrZonesFailed);
    }
    try {
      FindComponents(e.image, e.arena, e.layout);
    } catch (const EngineError& err) {
      return failure(err, kKocrRecognitionFailed);
    }
    if (pass > 0 || e.layout.medianHeight < kLargeLetters || e.scale >= 4) break;
    HalvePage(e);
    e.layout = Layout{};
  }
  try {
    JoinWordZones(e.layout);
    SplitColumns(e.layout, e.arena);
    FindLines(e.arena, e.layout);
  } catch (const EngineError& err) {
    return failure(err, kKocrRecognitionFailed);
  }
  return 0;
}

// Clearly more words of the language one way up than the other decide.
void SettleByWords(OrientationVotes& votes, int wordsUp, int wordsDown) {
  if (wordsUp >= 3 && wordsUp >= 3 * wordsDown + 1) votes.verdict = 1;
  else if (wordsDown >= 3 && wordsDown >= 3 * wordsUp + 1) votes.verdict = -1;
}

void DebugVotes(const Engine& e, int width, int height, const OrientationVotes& votes, int wordsUp,
                int wordsDown) {
  if (!DebugSink()) return;
  char line[200];
  std::snprintf(line, sizeof line,
                "page %dx%d skew %d letters %d lines %d across %d down %d up %d under %d "
                "reads %d/%d lean %d words %d/%d -> %d\n",
                width, height, e.layout.skew, e.layout.medianHeight, e.layout.lineCount, votes.across,
                votes.down, votes.up, votes.under, votes.readsUp, votes.readsDown, votes.lean, wordsUp,
                wordsDown, votes.verdict);
  Debug(line);
}

// Set bits of every byte.
constexpr std::array<uint8_t, 256> kBitsSet = [] {
  std::array<uint8_t, 256> bits{};
  for (int v = 0; v < 256; ++v) bits[v] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(v)));
  return bits;
}();

// Ink runs that start in byte v of a row (ink = set bit) after a byte whose
// last pixel was prevInk.
inline int RunStarts(unsigned v, unsigned prevInk) { return kBitsSet[v & ~((v >> 1) | (prevInk << 7)) & 0xFFu]; }

// What reading a laid-out band takes of the work area beyond its layout: the
// result streams and their features, the samples the page teaches, and the
// scratch of one line.
constexpr size_t kReadingRoom =
    kStreamSize * (3 + sizeof(GlyphFeatures) + sizeof(bool) + 1 + sizeof(GlyphModel::PageSample)) +
    (size_t{1} << 19);
constexpr int kLeastBandSide = 32;  // pixels a band keeps on each side of a cut

// Replaces band i by two halves, cut where the cut parts the fewest pieces
// of ink (a white gutter or the white between lines where there is one),
// among the cuts that leave each half between a quarter and three quarters
// of the band's ink runs; across or down the band, whichever is cleaner.
// Cuts lie on the 8-pixel cells of the zone map, so that the bands' zones
// stay on them. False when the band is too small to cut or the list is full.
bool SplitBand(Engine& e, int i) {
  if (e.bandCount >= Engine::kMostBands) return false;
  const Engine::Band b = e.bands[i];
  const int w = b.x1 - b.x0, h = b.y1 - b.y0, cols = w / 8;
  if (w < 2 * kLeastBandSide && h < 2 * kLeastBandSide) return false;
  struct Rewind {
    Arena& arena;
    size_t mark;
    ~Rewind() { arena.Rewind(mark); }
  } rewind{e.arena, e.arena.Mark()};
  // Per row and per byte column: ink runs that start there, ink pixels, and
  // ink pixels touching ink across the cut before it.
  int64_t *rowRuns, *rowInk, *rowCross, *colRuns, *colInk, *colCross;
  try {
    rowRuns = e.arena.Alloc<int64_t>(static_cast<size_t>(h)), rowInk = e.arena.Alloc<int64_t>(static_cast<size_t>(h));
    rowCross = e.arena.Alloc<int64_t>(static_cast<size_t>(h));
    colRuns = e.arena.Alloc<int64_t>(static_cast<size_t>(cols)), colInk = e.arena.Alloc<int64_t>(static_cast<size_t>(cols));
    colCross = e.arena.Alloc<int64_t>(static_cast<size_t>(cols));
  } catch (const EngineError&) {
    return false;
  }
  int64_t total = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = e.whole.Row(b.y0 + y) + b.x0 / 8;
    const uint8_t* above = y > 0 ? e.whole.Row(b.y0 + y - 1) + b.x0 / 8 : nullptr;
    unsigned prev = 0;
    for (int c = 0; c < cols; ++c) {
      const unsigned v = row[c];
      if (v == 0) {  // paper: nothing starts, nothing touches
        prev = 0;
        continue;
      }
      const int starts = RunStarts(v, prev), ink = kBitsSet[v];
      rowRuns[y] += starts, colRuns[c] += starts, rowInk[y] += ink, colInk[c] += ink;
      if (above) rowCross[y] += kBitsSet[v & above[c]];
      colCross[c] += (prev & (v >> 7)) & 1u;
      prev = v & 1u;
      total += starts;
    }
  }
  // Best cut so far: its cost per pixel of its length (pieces parted, then
  // ink beside it), then how far it leaves the halves from even.
  bool found = false, across = false;
  int at = 0;
  double bestCost = 0;
  int64_t bestBalance = 0;
  auto consider = [&](bool acrossCut, int pos, int64_t before, double cost, bool anyShare) {
    if (!anyShare && (4 * before < total || 4 * before > 3 * total)) return;
    const int64_t balance = std::abs(2 * before - total);
    if (anyShare) cost = 0;  // no cut keeps the shares: the most even one
    if (found && (cost > bestCost || (cost == bestCost && balance >= bestBalance))) return;
    found = true, across = acrossCut, at = pos, bestCost = cost, bestBalance = balance;
  };
  for (int pass = 0; pass < 2 && !found; ++pass) {
    int64_t before = 0;
    for (int y = 1; y < h; ++y) {
      before += rowRuns[y - 1];
      if (y % 8 == 0 && y >= kLeastBandSide && h - y >= kLeastBandSide)
        consider(true, y, before, (rowCross[y] + (rowInk[y] + rowInk[y - 1]) / 16.0) / w, pass == 1);
    }
    before = 0;
    for (int c = 1; c < cols; ++c) {
      before += colRuns[c - 1];
      if (8 * c >= kLeastBandSide && w - 8 * c >= kLeastBandSide)
        consider(false, c, before, (colCross[c] + (colInk[c] + colInk[c - 1]) / 128.0) / h, pass == 1);
    }
  }
  if (!found) return false;
  Engine::Band first = b, second = b;
  if (across) first.y1 = second.y0 = b.y0 + at;
  else first.x1 = second.x0 = b.x0 + 8 * at;
  int64_t before = 0;
  if (across) for (int y = 0; y < at; ++y) before += rowRuns[y];
  else for (int c = 0; c < at; ++c) before += colRuns[c];
  first.runs = before, second.runs = total - before;
  std::copy_backward(e.bands + i + 1, e.bands + e.bandCount, e.bands + e.bandCount + 1);
  e.bands[i] = first, e.bands[i + 1] = second;
  ++e.bandCount;
  return true;
}

// Ink runs in the rectangle of the page (x0 and x1 multiples of 8); taken
// 64 pixels at a time, as every page call counts its page's runs.
int64_t CountRuns(const EnginePage& page, int x0, int y0, int x1, int y1) {
  int64_t runs = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = page.Row(y);
    unsigned prev = 0;
    int c = x0 / 8;
    for (; c + 8 <= x1 / 8; c += 8) {
      uint64_t v;
      std::memcpy(&v, row + c, 8);
      if (v == 0) {
        prev = 0;
        continue;
      }
      v = __builtin_bswap64(v);  // the leftmost pixel in the top bit
      runs += std::popcount(v & ~((v >> 1) | (static_cast<uint64_t>(prev) << 63)));
      prev = static_cast<unsigned>(v & 1u);
    }
    for (; c < x1 / 8; ++c) {
      const unsigned v = row[c];
      if (v) runs += RunStarts(v, prev);
      prev = v & 1u;
    }
  }
  return runs;
}

// Whether band i has more ink runs than its layout has room for, roughly: a
// band that is sure not to fit is cut before it is tried.
bool BandLooksTooDense(Engine& e, int i) {
  const Engine::Band& b = e.bands[i];
  const size_t image = static_cast<size_t>((b.x1 - b.x0 + 31) / 32 * 4) * ((b.y1 - b.y0 + 31) / 32 * 32);
  const size_t used = e.afterWhole + 2 * image + kReadingRoom;
  if (used >= e.params.workSize) return true;
  return static_cast<size_t>(b.runs) * 32 > e.params.workSize - used;
}

// Lays out band i of the page in place of the whole: its pixels are copied
// past the page, its zones are placed at its corner. Returns as LayOut.
int LayOutBand(Engine& e, int i) {
  const Engine::Band& b = e.bands[i];
  e.arena.Rewind(e.afterWhole);
  EnginePage band;
  band.width = (b.x1 - b.x0 + 31) / 32 * 32;
  band.height = (b.y1 - b.y0 + 31) / 32 * 32;
  band.rowBytes = band.width / 8;
  band.realWidth = b.x1 - b.x0, band.realHeight = b.y1 - b.y0;
  try {
    band.bits = e.arena.Alloc<uint8_t>(static_cast<size_t>(band.rowBytes) * band.height);
  } catch (const EngineError&) {
    return kErrWorkAreaFull;
  }
  for (int y = b.y0; y < b.y1; ++y)
    std::memcpy(band.bits + static_cast<size_t>(y - b.y0) * band.rowBytes, e.whole.Row(y) + b.x0 / 8,
                static_cast<size_t>(b.x1 - b.x0) / 8);
  e.image = band;
  e.afterImage = e.arena.Mark();
  e.scale = e.wholeScale;
  e.originX = b.x0 * e.wholeScale, e.originY = b.y0 * e.wholeScale;
  e.layout = Layout{};
  return LayOut(e);
}

// A page whose ink does not fit the work area whole: cut into bands that
// each fit, every band laid out on its own; the zone table gathers the
// bands' zones in page pixels and the upright test adds up their votes.
// runs: the page's ink runs.
int AnalyseInBands(Engine& e, bool& upright, int64_t runs) {
  upright = false;
  e.zoneTable.clear();
  e.arena.Rewind(e.afterImage);
  // A page of print, halftone photos and all, holds up to about twice the
  // runs the work area takes at once (a run takes 32 bytes of it); one with
  // more is mostly specks or a texture (a badly binarized photo), whose
  // layout in bands would take up to a second: it is halved first, as a
  // large page is, which joins the specks.
  const int64_t mostRuns = static_cast<int64_t>(e.params.workSize / 12);
  while (runs > mostRuns && e.scale < 4) {
    HalvePage(e);
    runs = CountRuns(e.image, 0, 0, e.image.width, e.image.height);
  }
  e.whole = e.image;
  e.wholeScale = e.scale;
  try {
    e.bandText = e.arena.Alloc<unsigned char>(kStreamSize);
  } catch (const EngineError&) {
    return kKocrRecognitionFailed;
  }
  e.afterWhole = e.arena.Mark();
  e.bands[0] = {0, 0, e.whole.width, e.whole.height, runs};
  e.bandCount = 1;
  for (int i = 0; i < e.bandCount;)
    if (!BandLooksTooDense(e, i) || !SplitBand(e, i)) ++i;
  OrientationVotes total;
  int mostLetters = -1, letterHeight = 0;
  for (int i = 0; i < e.bandCount; ++i) {
    const size_t zones = e.zoneTable.size();
    int rc = LayOutBand(e, i);
    OrientationVotes votes;
    if (rc == 0) {
      try {
        FillZoneTable(e);
        // The bands share the letters the classifier measures on a page.
        votes = CountOrientationVotes(e.layout, e.model, e.arena,
                                      (kMostClassifiedLetters + e.bandCount - 1) / e.bandCount);
        if (e.arena.Free() < kReadingRoom) rc = kErrWorkAreaFull;
      } catch (const EngineError& err) {
        rc = err.code == kErrWorkAreaFull ? kErrWorkAreaFull : kKocrRecognitionFailed;
      }
    }
    if (rc == kErrWorkAreaFull) {
      // Cut further; a patch denser than the smallest band can hold is no print.
      e.zoneTable.resize(zones);
      if (!SplitBand(e, i)) std::copy(e.bands + i + 1, e.bands + e.bandCount--, e.bands + i);
      --i;
      continue;
    }
    if (rc) {
      e.zoneTable.clear();
      return rc;
    }
    total.across += votes.across, total.down += votes.down, total.up += votes.up, total.under += votes.under;
    total.readsUp += votes.readsUp, total.readsDown += votes.readsDown;
    // The letter height of the band with the most letters stands for the page's.
    if (votes.across + votes.down > mostLetters) mostLetters = votes.across + votes.down, letterHeight = e.layout.medianHeight;
  }
  DecideOrientation(total, letterHeight, e.table);
  int wordsUp = 0, wordsDown = 0;
  if (total.verdict == 0 && total.across > total.down) {
    for (int i = 0; i < e.bandCount; ++i) {
      int up = 0, down = 0;
      try {
        if (LayOutBand(e, i) == 0) DictionaryVotes(e, up, down);
      } catch (const EngineError&) {
        up = down = 0;
      }
      wordsUp += up, wordsDown += down;
    }
    SettleByWords(total, wordsUp, wordsDown);
  }
  upright = total.verdict > 0;
  if (DebugSink()) {
    char line[96];
    std::snprintf(line, sizeof line, "page laid out in %d bands (%lld ink runs, reduced by %d)\n", e.bandCount,
                  static_cast<long long>(runs), e.wholeScale);
    Debug(line);
    DebugVotes(e, e.lastWidth, e.lastHeight, total, wordsUp, wordsDown);
  }
  return 0;
}

// Steps shared by both entries: start-up, set-up, strips, zones, recognition.
// Returns the entry result; upright tells whether the page reads upright.
int AnalyseCommon(Engine& e, int width, int height, int languageBit, const uint8_t* rows,
                  int columnMode, bool& upright) {
  upright = false;
  e.lastWidth = width;
  e.lastHeight = height;
  if (!e.started) {
    if (int rc = StartEngine(e)) return rc;
    char line[96];
    std::snprintf(line, sizeof line, "iinit x = %d y = %d bps = %d\n", width, height, 1);
    Debug(line);
  }
  e.zoneTable.clear();
  if (e.folder != ConfiguredFolder()) {
    // A new data folder: language data and model are read again from there.
    e.folder = ConfiguredFolder();
    e.resources.SetFolder(e.folder);
    e.languageResource = 0;
    e.modelLoaded = false;
  }
  if (!rows || width <= 0 || height <= 0) return kErrBadGeometry;
  if (width > kKocrMaxSide || height > kKocrMaxSide) return kErrPageTooLarge;
  if (!e.dictionaries) e.dictionaries = std::make_unique<DictionarySet>();
  e.dictionaries->SelectLanguage(languageBit);
  const int paddedWidth = (width + 31) / 32 * 32, paddedHeight = (height + 31) / 32 * 32;
  PageDescriptor page;
  page.bytesPerRow = static_cast<uint16_t>(paddedWidth / 8);
  page.rows = static_cast<uint16_t>(paddedHeight);
  page.columnMode = static_cast<int16_t>(std::clamp(columnMode, -32768, 32767));
  page.languages = static_cast<uint16_t>(languageBit);
  page.dictionary = e.dictionaries.get();
  try {
    SetUpPage(e, page);
    e.image.realWidth = (width + e.scale - 1) / e.scale;
    e.image.realHeight = (height + e.scale - 1) / e.scale;
    SelectProcessingMode(256);
    DeclareImage(e, paddedWidth, paddedHeight, 1);
    FeedStrips(e, rows, width, height);
  } catch (const EngineError& err) {
    return err.code;
  }
  if (SelectStripMode(e, 16)) return kKocrStripRefused;
  e.dictionaries->Attach("ocr1.dll", "DCTA", e.folder);  // outcome ignored
  // Photos and solid areas are no text: wiped before layout, their specks
  // give neither zones nor junk, nor cost the time of reading them.
  const PicturesFound pictures = SetPicturesAside(e.image, e.arena);
  if (pictures.pictures && DebugSink()) {
    char line[96];
    std::snprintf(line, sizeof line, "pictures set aside %d (%lld cells of 4 x 4)\n", pictures.pictures,
                  static_cast<long long>(pictures.cells));
    Debug(line);
  }
  // A page with more ink runs than the whole free work area holds (a run
  // takes 32 bytes of it) is cut into bands without trying it whole.
  const int64_t runs = CountRuns(e.image, 0, 0, e.image.width, e.image.height);
  if (static_cast<size_t>(runs) * 32 > e.arena.Free()) return AnalyseInBands(e, upright, runs);
  int rc = LayOut(e);
  if (rc == kErrWorkAreaFull) return AnalyseInBands(e, upright, runs);
  if (rc) return rc;
  try {
    FillZoneTable(e);
    OrientationVotes votes = ScoreOrientation(e.layout, e.table, e.model, e.arena);
    int wordsUp = 0, wordsDown = 0;
    if (votes.verdict == 0 && votes.across > votes.down) {
      // Words settle what the layout leaves open: clearly more words of the
      // language one way up than the other.
      DictionaryVotes(e, wordsUp, wordsDown);
      SettleByWords(votes, wordsUp, wordsDown);
    }
    upright = votes.verdict > 0;
    DebugVotes(e, width, height, votes, wordsUp, wordsDown);
  } catch (const EngineError& err) {
    e.zoneTable.clear();
    if (err.code == kErrWorkAreaFull) return AnalyseInBands(e, upright, runs);
    return kKocrRecognitionFailed;
  }
  return 0;
}

// The median of a histogram of stop heights; 0 when it holds fewer than
// five stops, too few to judge a page's commas by.
int MedianStopHeight(const int (&heights)[kStopHeights]) {
  int count = 0;
  for (int n : heights) count += n;
  if (count < 5) return 0;
  for (int h = 0, seen = 0; h < kStopHeights; ++h)
    if ((seen += heights[h]) * 2 >= count) return h;
  return 0;
}

// Reads the laid-out page (or band) twice, the second time with the
// prototypes its first reading taught; out receives the result stream, in
// the work area. Returns its length. Throws EngineError.
// readCap: the most characters its lines are read into (up to kStreamSize).
size_t ReadLaidOutPage(Engine& e, const unsigned char*& out, size_t readCap = kStreamSize) {
  unsigned char* stream = e.arena.Alloc<unsigned char>(kStreamSize);
  unsigned char* seconds = e.arena.Alloc<unsigned char>(kStreamSize);
  unsigned char* corrected = e.arena.Alloc<unsigned char>(kStreamSize);
  GlyphFeatures* features = e.arena.AllocRaw<GlyphFeatures>(kStreamSize);
  bool* known = e.arena.Alloc<bool>(kStreamSize);
  const WordLookup words{[&](std::string_view w) { return e.dictionaries->Contains(w); },
                         [&](std::string_view w) { return e.dictionaries->HasPrefix(w); },
                         [&](unsigned char a, unsigned char b) { return e.language.PairScore(a, b); },
                         [&](std::string_view w) { return e.dictionaries->IsEnglishLoan(w); },
                         e.confusions.Empty() ? nullptr : &e.confusions};
  // The parts the first reading classifies, kept for the second where
  // room allows: most come again, and the model's matches stay the same.
  e.partMemo.Start();
  std::fill_n(e.stopHeights, kStopHeights, 0);
  e.stopHeight = 0;
  e.iDots = e.leaningIDots = 0;
  e.iDotsRound = false;
  struct Detach {
    Engine& e;
    ~Detach() { e.memo = nullptr; }
  } detach{e};
  e.memo = &e.partMemo;
  std::string rawReading;
  auto read = [&](bool learn) {
    e.partMemo.recall = !learn;
    const size_t n = ReadLines(e, stream, seconds, readCap, learn ? features : nullptr,
                               learn ? known : nullptr);
    // The reading before the word checks, for the tool that learns the
    // classifier's confusions from pages with known text.
    if (DebugSink()) rawReading.assign(reinterpret_cast<const char*>(stream), n);
    FixByContext(stream, seconds, n, words.contains, words.pairScore);
    return std::pair{n, CorrectWords(stream, seconds, n, words, corrected, kStreamSize)};
  };
  const auto [n, m] = read(true);
  e.stopHeight = MedianStopHeight(e.stopHeights);
  e.iDotsRound = e.iDots >= 10 && e.leaningIDots * 5 < e.iDots;
  // The page read once teaches the classifier its own print; then it is
  // read again with what it taught.
  unsigned char* confirmed = e.arena.Alloc<unsigned char>(n + 1);
  ConfirmedLetters({reinterpret_cast<const char*>(stream), n}, {reinterpret_cast<const char*>(corrected), m},
                   words.contains, confirmed);
  size_t sampleCount = 0;
  for (size_t i = 0; i < n; ++i) sampleCount += confirmed[i] && known[i];
  auto* samples = e.arena.AllocRaw<GlyphModel::PageSample>(sampleCount + 1);
  size_t k = 0;
  for (size_t i = 0; i < n; ++i)
    if (confirmed[i] && known[i]) samples[k++] = {confirmed[i], features[i]};
  struct Forget {
    GlyphModel& model;
    ~Forget() { model.ForgetPage(); }
  } forget{e.model};
  const int learnt = e.model.LearnPage({samples, sampleCount});
  if (DebugSink()) {
    char line[80];
    std::snprintf(line, sizeof line, "page samples %zu prototypes %d\n", sampleCount, learnt);
    Debug(line);
  }
  size_t length = m;
  if (learnt > 0) length = read(false).second;
  if (DebugSink()) Debug("raw reading " + std::to_string(rawReading.size()) + "\n" + rawReading);
  out = corrected;
  return length;
}

// Reads the bands of a page laid out in bands, one after another, into the
// bands' text (a band ends as a zone does, with an empty line); stops when
// the caller's text is full (a character of the stream gives at least one of
// the text, as a rule). Returns its length.
size_t ReadBands(Engine& e) {
  size_t total = 0;
  for (int i = 0; i < e.bandCount && total + 1 < kKocrTextSize; ++i) {
    if (LayOutBand(e, i) != 0) continue;  // laid out before: it fits
    const unsigned char* stream = nullptr;
    // Somewhat more than the text still takes: the word check may shorten it.
    const size_t length = ReadLaidOutPage(e, stream, std::min(kStreamSize, (kKocrTextSize - total) * 5 / 4 + 64));
    if (length == 0) continue;
    if (total > 0) e.bandText[total++] = '\n';
    const size_t n = std::min(length, kStreamSize - 1 - total);
    std::memcpy(e.bandText + total, stream, n);
    total += n;
  }
  e.bandText[total] = 0;
  return total;
}

// The engine is one instance with one work area: page calls from the page
// worker and from an image command's worker take turns.
std::recursive_mutex& EngineMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

int RecognizePage(int width, int height, int languageBit, const uint8_t* rows, char* text,
                  int columnMode, int /*unused*/) {
  std::lock_guard lock(EngineMutex());
  Engine& e = TheEngine();
  if (text) std::memset(text, 0, kKocrTextSize);
  if (!text) return kErrBadGeometry;
  bool upright = false;
  const int rc = AnalyseCommon(e, width, height, languageBit, rows, columnMode, upright);
  if (rc) return rc;
  if (e.zoneTable.empty()) {
    std::memcpy(text, "BAD-DATA", 8);
    return 0;
  }
  if (!upright) return 0;
  try {
    if (e.bandCount == 0) {
      const unsigned char* stream = nullptr;
      size_t length = 0;
      try {
        length = ReadLaidOutPage(e, stream);
      } catch (const EngineError& err) {
        if (err.code != kErrWorkAreaFull) throw;
        // The page's layout fitted, its reading does not: read it in bands.
        if (const int banded =
                AnalyseInBands(e, upright, CountRuns(e.image, 0, 0, e.image.width, e.image.height))) {
          std::memset(text, 0, kKocrTextSize);
          return banded;
        }
        if (!upright) return 0;
      }
      if (e.bandCount == 0) {
        ConvertResultStream({stream, length}, {text, kKocrTextSize});
        return 0;
      }
    }
    const size_t length = ReadBands(e);
    ConvertResultStream({e.bandText, length}, {text, kKocrTextSize});
  } catch (const EngineError&) {
    std::memset(text, 0, kKocrTextSize);
    return kKocrRecognitionFailed;
  }
  return 0;
}

AnalysedPage AnalysePage(int width, int height, int languageBit, const uint8_t* rows,
                         int columnMode, bool accessible) {
  std::lock_guard lock(EngineMutex());
  Engine& e = TheEngine();
  AnalysedPage result;
  result.width = width;
  result.height = height;
  bool upright = false;
  result.code = AnalyseCommon(e, width, height, languageBit, rows, columnMode, upright);
  if (result.code == kKocrNoWorkArea || result.code == kKocrStripRefused) return result;
  if (result.code != 0 || e.zoneTable.empty()) return result;
  const int mask = EdgeMaskOf(e.zoneTable, width, height, 4);
  result.pix = StraightenZones(rows, width, height, e.zoneTable);
  if (mask && accessible && EdgeWarning()) EdgeWarning()(mask, languageBit);
  return result;
}

int PageEdgeFlags() {
  std::lock_guard lock(EngineMutex());
  const Engine& e = TheEngine();
  return EdgeMaskOf(e.zoneTable, e.lastWidth, e.lastHeight, 0);
}

std::span<const ZoneRecord> ZoneTable() { return TheEngine().zoneTable; }

void SetKocrDataFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(EngineMutex());
  ConfiguredFolder() = folder;
}

void SetKocrDebugLog(std::function<void(const std::string&)> sink) {
  DebugSink() = std::move(sink);
}

void SetPageEdgeWarning(std::function<void(int, int)> warn) { EdgeWarning() = std::move(warn); }

}  // namespace pagora
