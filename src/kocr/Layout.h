// Page layout inside the engine: ink pieces (connected components), the 8 x 8
// cell map and its zones, the text lines of each zone. Everything lives in the
// engine's work area; nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "kocr/KocrErrors.h"
#include "kocr/Resources.h"

namespace pagora::kocr {

// Bump allocator over the fixed work area; reset at every page set-up.
class Arena {
 public:
  void Attach(uint8_t* base, size_t size) { base_ = base, size_ = size, used_ = 0; }
  void Reset() { used_ = 0; }
  size_t Free() const { return size_ - used_; }
  size_t Mark() const { return used_; }
  void Rewind(size_t mark) { used_ = mark; }
  // n zero-initialised Ts; throws EngineError{kErrWorkAreaFull} when full.
  template <class T>
  T* Alloc(size_t n) {
    T* p = AllocRaw<T>(n);
    for (size_t i = 0; i < n; ++i) new (p + i) T();
    return p;
  }

  // n uninitialised Ts (plain data only).
  template <class T>
  T* AllocRaw(size_t n) {
    const size_t start = (used_ + 15) & ~size_t{15};
    if (start > size_ || n > (size_ - start) / sizeof(T)) throw EngineError{kErrWorkAreaFull};
    used_ = start + n * sizeof(T);
    return reinterpret_cast<T*>(base_ + start);
  }
  // Gives back the tail of the newest block p, keeping its first n Ts.
  template <class T>
  void Shrink(T* p, size_t n) {
    used_ = static_cast<size_t>(reinterpret_cast<uint8_t*>(p) - base_) + n * sizeof(T);
  }

 private:
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
  size_t used_ = 0;
};

// The engine page: top row first, MSB = leftmost pixel, set bit = ink.
struct EnginePage {
  uint8_t* bits = nullptr;
  int rowBytes = 0;  // padded width / 8
  int width = 0;     // padded
  int height = 0;    // padded
  int realWidth = 0;
  int realHeight = 0;
  const uint8_t* Row(int y) const { return bits + static_cast<size_t>(y) * rowBytes; }
};

struct Component {
  int32_t x0, y0, x1, y1;  // inclusive box
  int32_t area;
  int32_t firstRun;        // runs of the piece are chained through RunChain
  int W() const { return x1 - x0 + 1; }
  int H() const { return y1 - y0 + 1; }
};

struct Run {
  uint16_t x0, x1;  // inclusive
  int32_t y;
};

struct TextLine {
  int32_t first = 0, count = 0;     // into Layout::lineItems, sorted by x
  int32_t left = 0, right = 0;
  int32_t xline = 0, baseline = 0;  // skew-corrected medians of tops and bottoms
  // Top of the small letters for reading them: xline, or lower on a line
  // whose capitals outnumber its small letters.
  int32_t smallTop = 0;
  int32_t zone = 0;
};

struct Zone {
  int32_t top = 0, left = 0, bottom = 0, right = 0;  // pixels, bottom/right exclusive
  int32_t firstLine = 0, lineCount = 0;
};

struct Layout {
  // Ink pieces.
  Run* runs = nullptr;
  int32_t runCount = 0;
  int32_t* runNext = nullptr;  // next run of the same piece, -1 at the end
  Component* comps = nullptr;
  int32_t compCount = 0;
  int32_t medianHeight = 0;    // of letter-sized pieces
  uint8_t* isChar = nullptr;   // 1: letter-sized piece
  // Cell map and zones.
  uint8_t* cells = nullptr;
  int32_t cellRows = 0, cellCols = 0;
  int32_t skew = 0;            // rows of drop per 1000 columns
  bool mapCorrected = false;
  int32_t attempts = 0;        // smoothing attempts used
  bool wholeRegion = false;    // no attempt fitted: the region is the one zone
  Zone* zones = nullptr;
  int32_t zoneCount = 0;
  // Lines.
  TextLine* lines = nullptr;
  int32_t lineCount = 0;
  int32_t* lineItems = nullptr;  // component indices
  int32_t lineItemCount = 0;
};

// Region of the zone search in cells (rows of 8 pixels, byte columns).
struct CellRegion {
  int top, left, bottom, right;  // bottom/right exclusive
};

// Finds the zones of the region; throws EngineError with 300/301/302 for a bad
// region. Fills cells, skew, zones.
void FindZones(const EnginePage& page, const CellRegion& region, const BuiltinTable& table,
               Arena& arena, Layout& layout);

// Finds the ink pieces of the page; throws kErrWorkAreaFull when they do not
// fit the work area.
void FindComponents(const EnginePage& page, Arena& arena, Layout& layout);

// Parts zones that hold columns at their white gutters, in reading order
// (needs pieces: the letter height). Zones of a skew-corrected map stay.
void SplitColumns(Layout& layout, Arena& arena);

// Joins zones that are neighbours on the same rows with a gap of no more
// than two letter heights (needs pieces: the letter height). Runs before
// SplitColumns, which parts columns at wider gutters again.
void JoinWordZones(Layout& layout);

// Groups the pieces of every zone into text lines (needs zones and pieces).
void FindLines(Arena& arena, Layout& layout);

// Skew-corrected vertical position of a point.
inline int Straight(const Layout& layout, int x, int y) {
  return y - static_cast<int>((static_cast<int64_t>(x) * layout.skew) / 1000);
}

}  // namespace pagora::kocr
