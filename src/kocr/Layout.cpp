#include "kocr/Layout.h"
#include "kocr/Kocr.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace pagora::kocr {

namespace {

constexpr uint8_t kInk = 1;

inline uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Fills gaps of at most `gap` empty cells between ink cells, along rows and
// then along columns, from src into dst.
void Smooth(const uint8_t* src, uint8_t* dst, int rows, int cols, int gapAcross, int gapDown) {
  std::memcpy(dst, src, static_cast<size_t>(rows) * cols);
  for (int r = 0; r < rows; ++r) {
    uint8_t* row = dst + static_cast<size_t>(r) * cols;
    int last = -1;
    for (int c = 0; c < cols; ++c) {
      if (!(row[c] & kInk)) continue;
      if (last >= 0 && c - last - 1 <= gapAcross)
        for (int k = last + 1; k < c; ++k) row[k] |= kInk;
      last = c;
    }
  }
  for (int c = 0; c < cols; ++c) {
    int last = -1;
    for (int r = 0; r < rows; ++r) {
      if (!(dst[static_cast<size_t>(r) * cols + c] & kInk)) continue;
      if (last >= 0 && r - last - 1 <= gapDown)
        for (int k = last + 1; k < r; ++k) dst[static_cast<size_t>(k) * cols + c] |= kInk;
      last = r;
    }
  }
}

// Labels 4-connected ink regions with 1..254; false when more are needed.
bool Label(const uint8_t* map, uint8_t* labels, int rows, int cols, int32_t* stack, int& count) {
  const size_t n = static_cast<size_t>(rows) * cols;
  std::memset(labels, 0, n);
  count = 0;
  for (size_t start = 0; start < n; ++start) {
    if (!(map[start] & kInk) || labels[start]) continue;
    if (count == 254) return false;
    const uint8_t label = static_cast<uint8_t>(++count);
    size_t top = 0;
    stack[top++] = static_cast<int32_t>(start);
    labels[start] = label;
    while (top) {
      const int32_t i = stack[--top];
      const int r = i / cols, c = i % cols;
      const int32_t nb[4] = {c > 0 ? i - 1 : -1, c + 1 < cols ? i + 1 : -1,
                             r > 0 ? i - cols : -1, r + 1 < rows ? i + cols : -1};
      for (int32_t j : nb)
        if (j >= 0 && (map[j] & kInk) && !labels[j]) {
          labels[j] = label;
          stack[top++] = j;
        }
    }
  }
  return true;
}

// Projection energy of the ink cells sheared by `skew` rows per 1000 columns.
// groups holds per-row ink counts of bands of kBand columns, band-major.
constexpr int kBand = 8;
int64_t ShearEnergy(const int32_t* groups, int rows, int bands, int skew, int32_t* profile,
                    int pad) {
  const int span = rows + 2 * pad;
  std::fill(profile, profile + span, 0);
  for (int g = 0; g < bands; ++g) {
    const int shift = static_cast<int>((static_cast<int64_t>(g * kBand + kBand / 2) * skew) / 1000);
    const int32_t* col = groups + static_cast<size_t>(g) * rows;
    int32_t* out = profile + pad - shift;
    for (int r = 0; r < rows; ++r) out[r] += col[r];
  }
  int64_t energy = 0;
  for (int i = 0; i < span; ++i) energy += int64_t{profile[i]} * profile[i];
  return energy;
}

// Letters of two lines set tight touch where a descender meets an ascender
// ("g" over "l"): one piece, two letters standing on each other. A piece
// over twice the letter height, no wider than a few letters, whose ink
// narrows in its middle half to a touch point two thirds as wide as its
// usual rows, is cut there in two.
void SplitStackedPieces(Layout& layout, Arena& arena) {
  const int median = layout.medianHeight;
  constexpr int kMostRows = 512;
  // Pieces come in the order of their top rows; lowest[q] is the lowest
  // bottom row among the first q + 1 of them. Pieces beside a piece are
  // looked for from the first whose lowest reaches its top to the last that
  // starts above its bottom.
  int32_t* lowest = nullptr;
  auto waist = [&](int32_t index) {  // the row to cut piece index at, or -1
    const Component& c = layout.comps[index];
    const int h = c.H();
    if (h * 10 < median * 22 || h > std::min(5 * median, kMostRows) || c.W() > 4 * median) return -1;
    int ink[kMostRows] = {}, runs[kMostRows] = {};
    for (int32_t r = c.firstRun; r >= 0; r = layout.runNext[r])
      ink[layout.runs[r].y - c.y0] += layout.runs[r].x1 - layout.runs[r].x0 + 1, ++runs[layout.runs[r].y - c.y0];
    int sorted[kMostRows];
    std::copy(ink, ink + h, sorted);
    std::nth_element(sorted, sorted + h / 2, sorted + h);
    const int usual = sorted[h / 2];
    // Both parts are letters with an ascender or a descender: the cut is
    // not taken where it would leave one of x-height only (the neck of a g
    // is as thin as the touch point below it).
    // (Letters a few pixels tall are no print to measure so: specks and
    // bits of letters of strips cut through lines would be cut by it.)
    constexpr int kLeastMeasured = 12;
    const bool measured = median >= kLeastMeasured;
    const int from = measured ? std::max(h / 4, median * 11 / 10) : h / 4;
    const int to = measured ? std::min(h * 3 / 4, h - median * 11 / 10) : h * 3 / 4;
    int best = -1;
    for (int y = from; y <= to; ++y)
      if (best < 0 || ink[y] < ink[best]) best = y;
    const int thin = std::max(2, median / 5);
    const int narrowest = best >= 0 && ink[best] <= thin && ink[best] * 3 <= usual * 2 ? c.y0 + best : -1;
    // The print beside the piece tells better where its lines part: its
    // rows leave a gap there. A tail sweeping into the letter below touches
    // it no thinner than that letter's stem, and a p's stem is as thin
    // as the touch of its foot serif with the l's head below.
    if (!measured) return narrowest;
    int beside[kMostRows] = {};
    const int reach = 8 * median;
    for (int32_t q = static_cast<int32_t>(std::lower_bound(lowest, lowest + layout.compCount, c.y0) - lowest);
         q < layout.compCount && layout.comps[q].y0 <= c.y1; ++q) {
      const Component& o = layout.comps[q];
      if (q == index || o.x1 < c.x0 - reach || o.x0 > c.x1 + reach || o.y1 < c.y0 || o.y0 > c.y1) continue;
      for (int32_t r = o.firstRun; r >= 0; r = layout.runNext[r]) {
        const Run& run = layout.runs[r];
        const int y = run.y - c.y0;
        if (y < 0 || y >= h) continue;
        beside[y] += std::max(0, std::min<int>(run.x1, c.x1 + reach) - std::max<int>(run.x0, c.x0 - reach) + 1);
      }
    }
    int64_t total = 0;
    for (int y = 0; y < h; ++y) total += beside[y];
    int gap = -1;
    for (int y = from; y <= to; ++y)
      if (gap < 0 || beside[y] < beside[gap]) gap = y;
    if (gap < 0) return narrowest;
    const int64_t mean = total / h;
    int above = 0, below = 0;  // the most ink beside in a row above the gap, below it
    for (int y = 0; y < gap; ++y) above = std::max(above, beside[y]);
    for (int y = gap + 1; y < h; ++y) below = std::max(below, beside[y]);
    // Where lines are set tight, the descenders of one and the ascenders
    // and capitals of the next cross the gap in many places: a row with a
    // quarter of the mean ink beside is a gap still (MPH 2B Damase:
    // "KOMMAN\xc9O", "i norer").
    if (mean == 0 || beside[gap] * 4 > mean || above * 2 < mean || below * 2 < mean) return narrowest;
    // The touch itself: descenders reach down and ascenders up into the
    // gap, and meet about its middle; there the piece is cut at its thinnest.
    // Where the lines are set tight, a descender fills the gap and meets
    // the ascender at its lower edge (MPH 2B Damase: "aetrennt"), so the
    // search reaches a row or two past it.
    int g0 = gap, g1 = gap;
    while (g0 > 0 && beside[g0 - 1] * 8 <= mean) --g0;
    while (g1 + 1 < h && beside[g1 + 1] * 8 <= mean) ++g1;
    const int third = (g1 - g0 + 1) / 3;
    auto thinnest = [&](int y0, int y1, int most) {
      int row = -1;
      for (int y = std::max(from, y0); y <= std::min(to, y1); ++y)
        if (row < 0 || ink[y] < ink[row]) row = y;
      return row >= 0 && ink[row] <= most ? row : -1;
    };
    int touch = thinnest(g0 + third, g1 + 2, 2 * thin);
    // A long tail (the loop of an old face's g) may fill the gap and meet
    // what rises from below only at its edge, and broadly: the piece is
    // cut where it is thinner than its usual row there.
    if (touch < 0) touch = thinnest(g0 - third - 1, g1 + third + 1, usual * 9 / 10);
    if (touch < 0) return narrowest;
    // Two strokes side by side in the gap under the touch are the sides of
    // a loop: the lower bowl of a g hanging onto the capital or ascender
    // below (MPH 2B Damase: "Videoaer\xe4t", "Taa"). The letters meet under
    // the loop's bottom, where that narrows most.
    int side = touch;
    while (side <= std::min(g1, to) && runs[side] < 2) ++side;
    if (side <= std::min(g1, to)) {
      int bottom = side;
      while (bottom < to && runs[bottom] >= 2) ++bottom;
      int neck = -1;
      for (int y = bottom; y < std::min(to, bottom + median / 3) && runs[y] == 1; ++y)
        if (neck < 0 || ink[y] < ink[neck]) neck = y;
      if (neck > bottom) touch = neck;
    }
    // A tail that stays thin from high above down to a little below the
    // touch is all the upper letter's (a bracket's foot on the capital
    // under it): the lower letter starts where the piece widens.
    const int thinRun = std::max(ink[touch] * 3 / 2, ink[touch] + 2);
    int a = touch, b = touch;
    while (a > 0 && ink[a - 1] <= thinRun) --a;
    while (b + 1 < h && ink[b + 1] <= thinRun) ++b;
    // So is one that comes thin from above the gap and ends inside it, on
    // the top of a capital set tight beneath (a p's stem on a C: "\xd6MPUTER").
    const bool fromAbove = touch - a > 2 * (b - touch) || (a < g0 && b <= g1 + 1);
    if (b + 1 < h && b - touch <= median / 2 && fromAbove && b + 1 <= to) touch = b + 1;
    return c.y0 + touch;
  };
  // Every piece is judged on the pieces as they were found, before any cut.
  int32_t* cuts = arena.Alloc<int32_t>(static_cast<size_t>(layout.compCount) + 1);
  // (Given back before the pieces are copied, which takes more room.)
  const size_t lowestMark = arena.Mark();
  lowest = arena.Alloc<int32_t>(static_cast<size_t>(layout.compCount) + 1);
  for (int32_t q = 0; q < layout.compCount; ++q)
    lowest[q] = std::max(q > 0 ? lowest[q - 1] : INT32_MIN, layout.comps[q].y1);
  int32_t splits = 0;
  for (int32_t p = 0; p < layout.compCount; ++p) splits += (cuts[p] = waist(p)) >= 0;
  arena.Rewind(lowestMark);
  if (!splits) return;
  Component* comps = arena.Alloc<Component>(static_cast<size_t>(layout.compCount + splits));
  std::copy(layout.comps, layout.comps + layout.compCount, comps);
  int32_t count = layout.compCount;
  for (int32_t p = 0; p < layout.compCount; ++p) {
    const int cut = cuts[p];
    if (cut < 0) continue;
    Component upper = {1 << 30, 1 << 30, -1, -1, 0, -1}, lower = upper;
    int32_t upperTail = -1, lowerTail = -1;
    for (int32_t r = comps[p].firstRun; r >= 0;) {
      const int32_t after = layout.runNext[r];
      const Run& run = layout.runs[r];
      Component& c = run.y < cut ? upper : lower;
      int32_t& tail = run.y < cut ? upperTail : lowerTail;
      c.x0 = std::min<int32_t>(c.x0, run.x0), c.x1 = std::max<int32_t>(c.x1, run.x1);
      c.y0 = std::min(c.y0, run.y), c.y1 = std::max(c.y1, run.y);
      c.area += run.x1 - run.x0 + 1;
      layout.runNext[r] = -1;
      if (tail < 0) c.firstRun = r;
      else layout.runNext[tail] = r;
      tail = r;
      r = after;
    }
    comps[p] = upper;
    comps[count++] = lower;
  }
  layout.comps = comps;
  layout.compCount = count;
}

}  // namespace

void FindZones(const EnginePage& page, const CellRegion& region, const BuiltinTable& table,
               Arena& arena, Layout& layout) {
  const int rows = page.height / 8, cols = page.rowBytes;
  if (region.top < 0 || region.left < 0 || region.bottom < 0 || region.right < 0)
    throw EngineError{kErrRegionNegative};
  if (region.bottom > rows || region.right > cols) throw EngineError{kErrRegionBeyondPage};
  if (region.bottom <= region.top || region.right <= region.left)
    throw EngineError{kErrRegionEmpty};

  const int rr = region.bottom - region.top, rc = region.right - region.left;
  const size_t n = static_cast<size_t>(rr) * rc;
  uint8_t* cells = arena.Alloc<uint8_t>(n);
  uint8_t* count = arena.Alloc<uint8_t>(n);
  // Set bits of each byte value: a table, for a plain build calls a library
  // routine for std::popcount and this runs once per byte of the page.
  static constexpr auto kBits = [] {
    std::array<uint8_t, 256> bits{};
    for (int v = 0; v < 256; ++v) bits[v] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(v)));
    return bits;
  }();
  for (int r = 0; r < rr; ++r)
    for (int c = 0; c < rc; ++c) {
      int ink = 0;
      for (int k = 0; k < 8; ++k) ink += kBits[page.Row((region.top + r) * 8 + k)[region.left + c]];
      count[static_cast<size_t>(r) * rc + c] = static_cast<uint8_t>(ink);
      if (ink) cells[static_cast<size_t>(r) * rc + c] = kInk;
    }
  // Lone specks of a pixel or two are dirt, not print.
  for (int r = 0; r < rr; ++r)
    for (int c = 0; c < rc; ++c) {
      const size_t i = static_cast<size_t>(r) * rc + c;
      if (!cells[i] || count[i] > 2) continue;
      bool alone = true;
      for (int dr = -1; dr <= 1 && alone; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int y = r + dr, x = c + dc;
          if ((dr || dc) && y >= 0 && y < rr && x >= 0 && x < rc &&
              count[static_cast<size_t>(y) * rc + x]) {
            alone = false;
            break;
          }
        }
      if (alone) cells[i] = 2;  // flag: speck, no ink
    }
  layout.cells = cells;
  layout.cellRows = rr;
  layout.cellCols = rc;

  // Skew of the text lines from the map.
  constexpr int kMaxSkew = 100;
  const int pad = static_cast<int>((static_cast<int64_t>(rc) * kMaxSkew) / 1000) + 2;
  int32_t* profile = arena.Alloc<int32_t>(static_cast<size_t>(rr) + 2 * pad);
  const int bands = (rc + kBand - 1) / kBand;
  int32_t* groups = arena.Alloc<int32_t>(static_cast<size_t>(bands) * rr);
  for (int r = 0; r < rr; ++r)
    for (int c = 0; c < rc; ++c)
      if (cells[static_cast<size_t>(r) * rc + c] & kInk) ++groups[static_cast<size_t>(c / kBand) * rr + r];
  int64_t best = -1;
  int bestSkew = 0;
  for (int s = -kMaxSkew; s <= kMaxSkew; s += 4) {
    const int64_t e = ShearEnergy(groups, rr, bands, s, profile, pad);
    if (e > best || (e == best && std::abs(s) < std::abs(bestSkew))) best = e, bestSkew = s;
  }
  for (int s = bestSkew - 3; s <= bestSkew + 3; ++s) {
    if (s == bestSkew || s < -kMaxSkew || s > kMaxSkew) continue;
    const int64_t e = ShearEnergy(groups, rr, bands, s, profile, pad);
    if (e > best) best = e, bestSkew = s;
  }
  layout.skew = bestSkew;

  // Outside the band the map is straightened column by column before labelling.
  const uint8_t* map = cells;
  int mapRows = rr;
  int shiftBase = 0;
  layout.mapCorrected = bestSkew < -34 || bestSkew > 34;
  if (layout.mapCorrected) {
    mapRows = rr + 2 * pad;
    shiftBase = pad;
    uint8_t* corrected = arena.Alloc<uint8_t>(static_cast<size_t>(mapRows) * rc);
    for (int c = 0; c < rc; ++c) {
      const int shift = static_cast<int>((static_cast<int64_t>(c) * bestSkew) / 1000);
      for (int r = 0; r < rr; ++r)
        corrected[static_cast<size_t>(r - shift + pad) * rc + c] = cells[static_cast<size_t>(r) * rc + c];
    }
    map = corrected;
  }

  const size_t mapCells = static_cast<size_t>(mapRows) * rc;
  uint8_t* smooth = arena.Alloc<uint8_t>(mapCells);
  uint8_t* labels = arena.Alloc<uint8_t>(mapCells);
  int32_t* stack = arena.Alloc<int32_t>(mapCells);
  int labelCount = 0;
  bool fitted = false;
  for (int attempt = 0; attempt < 8 && !fitted; ++attempt) {
    layout.attempts = attempt + 1;
    Smooth(map, smooth, mapRows, rc, table.smoothing[0][attempt], table.smoothing[1][attempt]);
    fitted = Label(smooth, labels, mapRows, rc, stack, labelCount);
  }

  Zone* zones = arena.Alloc<Zone>(255);
  int zoneCount = 0;
  layout.wholeRegion = !fitted;
  if (!fitted) {
    zones[0] = {region.top * 8, region.left * 8, region.bottom * 8, region.right * 8, 0, 0};
    zoneCount = 1;
  } else {
    struct Box { int r0, c0, r1, c1; bool used; };
    Box boxes[255];
    for (int i = 0; i <= labelCount; ++i) boxes[i] = {1 << 30, 1 << 30, -1, -1, false};
    for (int r = 0; r < mapRows; ++r)
      for (int c = 0; c < rc; ++c) {
        const size_t i = static_cast<size_t>(r) * rc + c;
        // Only cells that hold ink decide the rectangle, in page rows.
        if (!labels[i] || !(map[i] & kInk)) continue;
        int orow = r;
        if (layout.mapCorrected)
          orow = r - shiftBase + static_cast<int>((static_cast<int64_t>(c) * bestSkew) / 1000);
        Box& b = boxes[labels[i]];
        b.r0 = std::min(b.r0, orow), b.r1 = std::max(b.r1, orow);
        b.c0 = std::min(b.c0, c), b.c1 = std::max(b.c1, c);
        b.used = true;
      }
    // Rectangles that overlap belong to one zone.
    bool merged = true;
    while (merged) {
      merged = false;
      for (int a = 1; a <= labelCount; ++a) {
        if (!boxes[a].used) continue;
        for (int b = a + 1; b <= labelCount; ++b) {
          if (!boxes[b].used) continue;
          Box& x = boxes[a];
          const Box& y = boxes[b];
          if (x.r0 <= y.r1 && y.r0 <= x.r1 && x.c0 <= y.c1 && y.c0 <= x.c1) {
            x.r0 = std::min(x.r0, y.r0), x.r1 = std::max(x.r1, y.r1);
            x.c0 = std::min(x.c0, y.c0), x.c1 = std::max(x.c1, y.c1);
            boxes[b].used = false;
            merged = true;
          }
        }
      }
    }
    for (int a = 1; a <= labelCount; ++a) {
      if (!boxes[a].used) continue;
      const Box& b = boxes[a];
      zones[zoneCount++] = {(std::clamp(b.r0, 0, rr - 1) + region.top) * 8,
                            (b.c0 + region.left) * 8,
                            (std::clamp(b.r1, 0, rr - 1) + 1 + region.top) * 8,
                            (b.c1 + 1 + region.left) * 8, 0, 0};
    }
    std::sort(zones, zones + zoneCount, [](const Zone& a, const Zone& b) {
      return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
  }
  layout.zones = zones;
  layout.zoneCount = zoneCount;
}

void FindComponents(const EnginePage& page, Arena& arena, Layout& layout) {
  // Runs go to the end of the free work area; what is left after them holds
  // the pieces.
  int32_t* rowStart = arena.Alloc<int32_t>(static_cast<size_t>(page.height) + 1);
  const size_t capacity = arena.Free() / sizeof(Run) / 4;
  Run* runs = arena.AllocRaw<Run>(capacity);
  int32_t count = 0;
  const int words = page.rowBytes / 4;
  for (int y = 0; y < page.height; ++y) {
    rowStart[y] = count;
    const uint8_t* row = page.Row(y);
    bool inRun = false;
    int start = 0;
    for (int wi = 0; wi < words; ++wi) {
      const uint32_t w = LoadBE32(row + wi * 4);
      if (!inRun && w == 0) continue;
      if (inRun && w == 0xFFFFFFFFu) continue;
      const int base = wi * 32;
      int pos = 0;
      while (pos < 32) {
        if (!inRun) {
          const uint32_t rest = w << pos;
          if (!rest) break;
          pos += std::countl_zero(rest);
          start = base + pos;
          inRun = true;
        } else {
          const uint32_t rest = ~w << pos;
          if (!rest) break;
          pos += std::countl_zero(rest);
          if (static_cast<size_t>(count) >= capacity) throw EngineError{kErrWorkAreaFull};
          runs[count++] = {static_cast<uint16_t>(start), static_cast<uint16_t>(base + pos - 1), y};
          inRun = false;
        }
      }
    }
    if (inRun) {
      if (static_cast<size_t>(count) >= capacity) throw EngineError{kErrWorkAreaFull};
      runs[count++] = {static_cast<uint16_t>(start), static_cast<uint16_t>(page.width - 1), y};
    }
  }
  rowStart[page.height] = count;
  arena.Shrink(runs, static_cast<size_t>(count));

  // Union-find over runs that touch (8-connected).
  int32_t* parent = arena.Alloc<int32_t>(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) parent[i] = i;
  auto find = [&](int32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (int y = 1; y < page.height; ++y) {
    int32_t a = rowStart[y - 1];
    const int32_t aEnd = rowStart[y];
    for (int32_t b = rowStart[y]; b < rowStart[y + 1]; ++b) {
      while (a < aEnd && runs[a].x1 + 1 < runs[b].x0) ++a;
      for (int32_t k = a; k < aEnd && runs[k].x0 <= runs[b].x1 + 1; ++k) {
        const int32_t ra = find(k), rb = find(b);
        if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
      }
    }
  }
  // Pieces in order of their first run; runs chained per piece.
  int32_t* next = arena.Alloc<int32_t>(static_cast<size_t>(count));
  int32_t pieces = 0;
  int32_t* pieceOf = arena.Alloc<int32_t>(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t r = find(i);
    if (r == i) pieceOf[i] = pieces++;
    else pieceOf[i] = pieceOf[r];
  }
  Component* comps = arena.Alloc<Component>(static_cast<size_t>(pieces));
  for (int32_t p = 0; p < pieces; ++p) comps[p] = {1 << 30, 1 << 30, -1, -1, 0, -1};
  int32_t* tail = arena.Alloc<int32_t>(static_cast<size_t>(pieces));
  for (int32_t i = 0; i < count; ++i) {
    Component& c = comps[pieceOf[i]];
    const Run& run = runs[i];
    c.x0 = std::min<int32_t>(c.x0, run.x0), c.x1 = std::max<int32_t>(c.x1, run.x1);
    c.y0 = std::min(c.y0, run.y), c.y1 = std::max(c.y1, run.y);
    c.area += run.x1 - run.x0 + 1;
    next[i] = -1;
    if (c.firstRun < 0) c.firstRun = i;
    else next[tail[pieceOf[i]]] = i;
    tail[pieceOf[i]] = i;
  }
  layout.runs = runs;
  layout.runCount = count;
  layout.runNext = next;
  layout.comps = comps;
  layout.compCount = pieces;

  // Letter size: the median height of pieces that could be letters.
  int32_t* heights = arena.Alloc<int32_t>(static_cast<size_t>(pieces) + 1);
  int hc = 0;
  auto letterSized = [&](const Component& c) {
    return c.H() >= 6 && c.H() <= std::min(page.height * 3 / 4, 400) && c.W() <= 4 * c.H() && c.area >= 12;
  };
  for (int32_t p = 0; p < pieces; ++p)
    if (letterSized(comps[p])) heights[hc++] = comps[p].H();
  // Dot leaders ("Introduction ........ 5") may outnumber the letters of a
  // page: solid round pieces under half the height of its tall letters (the
  // tenth tallest in a hundred), a score or more of one size, are stops, not
  // letters, and do not count. (The specks of worn print come in all sizes.)
  int median = 0;
  if (hc >= 20) {
    std::nth_element(heights, heights + hc * 9 / 10, heights + hc);
    const int tall = heights[hc * 9 / 10];
    auto isDot = [&](const Component& c) {
      return std::abs(c.H() - c.W()) * 3 <= std::max(c.H(), c.W()) && c.area * 10 >= c.H() * c.W() * 6 &&
             c.H() * 2 < tall && letterSized(c);
    };
    int32_t dotCount = 0;
    for (int32_t p = 0; p < pieces; ++p)
      if (isDot(comps[p])) heights[dotCount++] = comps[p].H();
    int32_t alike = 0;
    if (dotCount >= 20) {
      std::nth_element(heights, heights + dotCount / 2, heights + dotCount);
      const int dotHeight = heights[dotCount / 2];
      for (int32_t k = 0; k < dotCount; ++k) alike += std::abs(heights[k] - dotHeight) <= 1;
    }
    const bool leaders = alike >= 20 && alike * 4 >= dotCount * 3;
    hc = 0;
    for (int32_t p = 0; p < pieces; ++p)
      if (letterSized(comps[p]) && !(leaders && isDot(comps[p]))) heights[hc++] = comps[p].H();
  }
  if (hc) {
    std::nth_element(heights, heights + hc / 2, heights + hc);
    median = heights[hc / 2];
  }
  layout.medianHeight = median;
  if (median) {
    SplitStackedPieces(layout, arena);
    pieces = layout.compCount;
    comps = layout.comps;
  }
  uint8_t* isChar = arena.Alloc<uint8_t>(static_cast<size_t>(pieces) + 1);
  for (int32_t p = 0; p < pieces && median; ++p) {
    const Component& c = comps[p];
    const int h = c.H(), w = c.W();
    // Ascender letters and capitals reach about 1.6 x the median; headings more.
    if (h * 10 >= median * 5 && h <= median * 6 && w <= 3 * h + 2 && w * 8 >= h &&
        c.area * 20 >= h * w && c.area * 20 <= 19 * h * w + 20)
      isChar[p] = 1;
  }
  layout.isChar = isChar;
}

namespace {

struct CellRect {
  int r0, c0, r1, c1;  // cells, r1/c1 exclusive
};

// A page's cell columns at most (its widest side, in cells of 8 pixels).
constexpr int kMostCellColumns = kKocrMaxSide / 8;

struct ColumnCut {
  const Layout& layout;
  int minGutter;   // empty cell columns that part two columns
  int minSide;     // cell columns of print on each side of a gutter
  int minRows;     // cell rows a region needs before it is parted into columns
  Zone* out = nullptr;
  int count = 0;
  int cap = 0;

  bool Ink(int r, int c) const {
    return layout.cells[static_cast<size_t>(r) * layout.cellCols + c] & kInk;
  }

  // The region shrunk to the cells that hold ink; false when it holds none.
  bool Trim(CellRect& rect) const {
    CellRect t{rect.r1, rect.c1, rect.r0, rect.c0};
    for (int r = rect.r0; r < rect.r1; ++r)
      for (int c = rect.c0; c < rect.c1; ++c)
        if (Ink(r, c)) t.r0 = std::min(t.r0, r), t.r1 = std::max(t.r1, r + 1),
                       t.c0 = std::min(t.c0, c), t.c1 = std::max(t.c1, c + 1);
    if (t.r1 <= t.r0) return false;
    rect = t;
    return true;
  }

  void Emit(const CellRect& rect) {
    if (count < cap) out[count++] = {rect.r0 * 8, rect.c0 * 8, rect.r1 * 8, rect.c1 * 8, 0, 0};
  }

  // Whether white as wide as the gutter [c0, c1) parts words all over the
  // region too: word gaps of a typewriter or monospaced face, which line
  // up by chance over a few lines ("who comes", "execution displays").
  // Word gaps are judged in the rows through the letters' bodies, where ink
  // is dense between them (not among ascenders and descenders); white that
  // crosses a gutter (free: cell columns almost free of ink over the
  // region) is no word gap.
  bool WordGapsAsWide(const CellRect& rect, int c0, int c1, const bool* free) const {
    const int width = c1 - c0;
    int rowsWith = 0, bodyRows = 0;
    for (int r = rect.r0; r < rect.r1; ++r) {
      int first = -1, last = -1, inked = 0;
      for (int c = rect.c0; c < rect.c1; ++c)
        if (Ink(r, c)) last = c, first = first < 0 ? c : first, ++inked;
      // Cells of a gutter are no part of the row's text.
      int span = last - first + 1;
      for (int c = std::max(first, rect.c0); c <= last; ++c) span -= free[c - rect.c0];
      if (first < 0 || inked * 5 < span * 3) continue;
      ++bodyRows;
      for (int c = first + 1, lastInk = first; c <= last; ++c) {
        if (!Ink(r, c)) continue;
        if (c - lastInk - 1 >= width &&
            std::none_of(free + (lastInk + 1 - rect.c0), free + (c - rect.c0), [](bool f) { return f; })) {
          ++rowsWith;
          break;
        }
        lastInk = c;
      }
    }
    return bodyRows > 0 && rowsWith * 4 >= bodyRows * 3;
  }

  int InkInRow(int r, int c0, int c1) const {
    int n = 0;
    for (int c = c0; c < c1; ++c) n += Ink(r, c);
    return n;
  }

  // A gutter that something wider (a picture, a heading) blocks for some of
  // the region's height: the region is cut into bands above, beside and
  // below the blocking rows, each cut moved to the emptiest nearby row, and
  // the bands are tried again. False (nothing emitted) when no band parts.
  bool PartAtBlockedGutter(const CellRect& rect, int depth) {
    const int rows = rect.r1 - rect.r0;
    int bestC = -1, bestEnd = -1, bestInk = rows * 2 / 5 + 1;
    for (int c = rect.c0 + minSide; c + minGutter <= rect.c1 - minSide; ++c) {
      int worst = 0;
      for (int k = c; k < c + minGutter && worst < bestInk; ++k) {
        int n = 0;
        for (int r = rect.r0; r < rect.r1; ++r) n += Ink(r, k);
        worst = std::max(worst, n);
      }
      if (worst < bestInk) bestInk = worst, bestC = c, bestEnd = c + minGutter;
    }
    if (bestC < 0) return false;
    // Rows where the gutter holds ink; a free stretch lower than a few lines
    // counts as blocked (word gaps of wider text crossing the gutter).
    uint8_t blocked[1024];
    if (rows > 1024) return false;
    for (int r = 0; r < rows; ++r) blocked[r] = InkInRow(rect.r0 + r, bestC, bestEnd) > 0;
    for (int r = 0; r < rows;) {
      if (blocked[r]) {
        ++r;
        continue;
      }
      int end = r;
      while (end < rows && !blocked[end]) ++end;
      const bool inside = r > 0 && end < rows;
      if (end - r < minRows && (inside || end - r < minRows / 2))
        for (int k = r; k < end; ++k) blocked[k] = 1;
      r = end;
    }
    int cuts[66];
    int cutCount = 0;
    const int reachRows = std::max(1, minGutter);
    for (int r = 1; r < rows && cutCount < 64; ++r) {
      if (blocked[r] == blocked[r - 1]) continue;
      // The emptiest row near the change, so that text lines stay whole.
      int at = rect.r0 + r, least = INT32_MAX;
      for (int k = std::max(rect.r0 + 1, rect.r0 + r - reachRows); k <= std::min(rect.r1 - 1, rect.r0 + r + reachRows); ++k)
        if (int n = InkInRow(k, rect.c0, rect.c1); n < least) least = n, at = k;
      const int last = cutCount == 0 ? rect.r0 : cuts[cutCount - 1];
      if (at > last) cuts[cutCount++] = at;
    }
    if (cutCount > 0 && rect.r1 - cuts[cutCount - 1] < minRows) --cutCount;
    if (cutCount == 0) return false;
    const int mark = count;
    bool parted = false;
    int top = rect.r0;
    for (int k = 0; k <= cutCount; ++k) {
      const int bottom = k < cutCount ? cuts[k] : rect.r1;
      if (bottom <= top) continue;
      const CellRect band{top, rect.c0, bottom, rect.c1};
      const int before = count;
      if (Split(band, depth + 1)) {
        parted = true;
      } else {
        count = before;
        CellRect whole = band;
        if (Trim(whole)) Emit(whole);
      }
      top = bottom;
    }
    if (!parted) {
      count = mark;
      return false;
    }
    // The columns run on past what blocks them: each side is read down the
    // whole region before the other. A zone across nearly all the region (a
    // heading) ends one such run of columns; a narrower one (a picture)
    // belongs to the side that holds its centre.
    const int gutter = (bestC + bestEnd) * 8 / 2;
    const int wide = (rect.c1 - rect.c0) * 8 * 3 / 4;
    for (int first = mark; first < count;) {
      int last = first;
      while (last < count && out[last].right - out[last].left < wide) ++last;
      std::stable_partition(out + first, out + last, [&](const Zone& z) { return z.left + z.right < 2 * gutter; });
      first = last + 1;
    }
    return true;
  }

  // Emits the columns of the region in reading order (XY cut): the region is
  // parted at white gutters that run its whole height; where none does, it
  // is cut at its widest white row gap and each part tried again. False (and
  // nothing emitted) when no part of the region has columns.
  bool Split(CellRect rect, int depth) {
    if (!Trim(rect) || depth > 8) return false;
    const int rows = rect.r1 - rect.r0;
    if (rows >= minRows) {
      // Cell columns almost free of ink: a skewed gutter may catch a few cells.
      const int tolerance = rows / 50;
      bool free[kMostCellColumns];
      for (int c = rect.c0; c < rect.c1; ++c) {
        int inked = 0;
        for (int r = rect.r0; r < rect.r1 && inked <= tolerance; ++r) inked += Ink(r, c);
        free[c - rect.c0] = inked <= tolerance;
      }
      int cuts[64][2];
      int cutCount = 0;
      int lastEnd = rect.c0;
      for (int c = rect.c0; c < rect.c1 && cutCount < 64;) {
        if (!free[c - rect.c0]) {
          ++c;
          continue;
        }
        int end = c + 1;
        while (end < rect.c1 && free[end - rect.c0]) ++end;
        if (end - c >= minGutter && c - lastEnd >= minSide && rect.c1 - end >= minSide &&
            !WordGapsAsWide(rect, c, end, free)) {
          cuts[cutCount][0] = c, cuts[cutCount][1] = end;
          ++cutCount;
          lastEnd = end;
        }
        c = end;
      }
      if (cutCount > 0) {
        int left = rect.c0;
        for (int k = 0; k <= cutCount; ++k) {
          const CellRect part{rect.r0, left, rect.r1, k < cutCount ? cuts[k][0] : rect.c1};
          const int mark = count;
          if (!Split(part, depth + 1)) {
            count = mark;
            CellRect whole = part;
            if (Trim(whole)) Emit(whole);
          }
          if (k < cutCount) left = cuts[k][1];
        }
        return true;
      }
    }
    if (rows >= minRows && PartAtBlockedGutter(rect, depth)) return true;
    // The widest run of empty rows inside the region.
    int bestStart = -1, bestLength = 0;
    for (int r = rect.r0; r < rect.r1;) {
      bool empty = true;
      for (int c = rect.c0; c < rect.c1 && empty; ++c) empty = !Ink(r, c);
      if (!empty) {
        ++r;
        continue;
      }
      int end = r + 1;
      while (end < rect.r1) {
        bool e = true;
        for (int c = rect.c0; c < rect.c1 && e; ++c) e = !Ink(end, c);
        if (!e) break;
        ++end;
      }
      if (end - r > bestLength) bestLength = end - r, bestStart = r;
      r = end;
    }
    if (bestStart < 0) return false;
    const int mark = count;
    const CellRect above{rect.r0, rect.c0, bestStart, rect.c1};
    const CellRect below{bestStart + bestLength, rect.c0, rect.r1, rect.c1};
    CellRect a = above, b = below;
    const bool aSplit = Split(above, depth + 1);
    const int afterAbove = count;
    // Columns below: the part above must come first, as one zone.
    const bool bSplit = Split(below, depth + 1);
    if (!aSplit && !bSplit) {
      count = mark;
      return false;
    }
    if (!aSplit) {
      // Put the unsplit part above in front of the columns below.
      const int belowCount = count - afterAbove;
      Zone moved[255];
      std::copy(out + afterAbove, out + count, moved);
      count = mark;
      if (Trim(a)) Emit(a);
      for (int k = 0; k < belowCount; ++k)
        if (count < cap) out[count++] = moved[k];
    } else if (!bSplit) {
      if (Trim(b)) Emit(b);
    }
    return true;
  }
};

}  // namespace

void SplitColumns(Layout& layout, Arena& arena) {
  const int h = layout.medianHeight;
  if (h <= 0 || !layout.cells || layout.mapCorrected || layout.wholeRegion) return;
  ColumnCut cut{layout, std::max(2, (h * 12 + 79) / 80), std::max(4, 6 * h / 8), std::max(6, 6 * h / 8), nullptr};
  Zone* zones = arena.Alloc<Zone>(255);
  cut.out = zones;
  cut.cap = 255;
  int n = 0;
  for (int z = 0; z < layout.zoneCount && cut.count < cut.cap; ++z) {
    const Zone& zone = layout.zones[z];
    const CellRect rect{zone.top / 8, zone.left / 8, std::min(zone.bottom / 8, layout.cellRows),
                        std::min(zone.right / 8, layout.cellCols)};
    const int mark = cut.count;
    if (!cut.Split(rect, 0)) {
      cut.count = mark;
      zones[cut.count++] = zone;
    }
    n = cut.count;
  }
  layout.zones = zones;
  layout.zoneCount = n;
}

void JoinWordZones(Layout& layout) {
  // Widely spaced print (typewriter pitch, large type) leaves word gaps wider
  // than the smoothing bridged; a column gutter is wider still.
  const int reach = layout.medianHeight * 2;
  if (reach <= 0 || layout.wholeRegion) return;
  Zone* zones = layout.zones;
  int count = layout.zoneCount;
  bool joined = true;
  while (joined) {
    joined = false;
    for (int a = 0; a < count; ++a)
      for (int b = a + 1; b < count; ++b) {
        Zone& x = zones[a];
        const Zone& y = zones[b];
        const int overlapDown = std::min(x.bottom, y.bottom) - std::max(x.top, y.top);
        const int lowest = std::min(x.bottom - x.top, y.bottom - y.top);
        const int gapAcross = std::max(x.left, y.left) - std::min(x.right, y.right);
        const bool touching = overlapDown > 0 && gapAcross < 0;
        if (!touching && !(overlapDown * 2 >= lowest && gapAcross <= reach)) continue;
        x.top = std::min(x.top, y.top), x.bottom = std::max(x.bottom, y.bottom);
        x.left = std::min(x.left, y.left), x.right = std::max(x.right, y.right);
        std::copy(zones + b + 1, zones + count, zones + b);
        --count;
        joined = true;
        --b;
      }
  }
  layout.zoneCount = count;
}

namespace {

// Whether a letter among a line's pieces (sorted by left edge) lies right
// under or over piece c.
bool OverALetter(const Layout& layout, const int32_t* items, int32_t count, const Component& c) {
  const int32_t* end = std::upper_bound(items, items + count, c.x1,
                                        [&](int x, int32_t p) { return x < layout.comps[p].x0; });
  for (const int32_t* it = end; it != items && end - it < 4;) {
    const Component& letter = layout.comps[*--it];
    if (layout.isChar[*it] && letter.x1 >= c.x0) return true;
  }
  return false;
}

}  // namespace

void FindLines(Arena& arena, Layout& layout) {
  const int32_t n = layout.compCount;
  int32_t* zoneOf = arena.Alloc<int32_t>(static_cast<size_t>(n) + 1);
  int32_t* order = arena.Alloc<int32_t>(static_cast<size_t>(n) + 1);
  int32_t m = 0;
  for (int32_t p = 0; p < n; ++p) {
    const Component& c = layout.comps[p];
    const int cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2;
    zoneOf[p] = -1;
    for (int32_t z = 0; z < layout.zoneCount; ++z) {
      const Zone& zone = layout.zones[z];
      if (cx >= zone.left && cx < zone.right && cy >= zone.top && cy < zone.bottom) {
        zoneOf[p] = z;
        break;
      }
    }
    if (zoneOf[p] >= 0 && layout.isChar[p]) order[m++] = p;
  }
  auto centre = [&](int32_t p) {
    const Component& c = layout.comps[p];
    return Straight(layout, (c.x0 + c.x1) / 2, c.y0 + c.y1);  // doubled
  };
  // Letters of each zone from left to right; each joins the open line whose
  // centre it continues (near enough across, close enough in height), so
  // curved lines and lines of neighbouring columns stay apart.
  std::sort(order, order + m, [&](int32_t a, int32_t b) {
    return zoneOf[a] != zoneOf[b] ? zoneOf[a] < zoneOf[b]
                                  : layout.comps[a].x0 < layout.comps[b].x0;
  });
  struct Track {
    int32_t right, cy, h, zone, count;
    int64_t sumCy;
    int32_t maxH;
    int32_t left;
  };
  Track* tracks = arena.Alloc<Track>(static_cast<size_t>(m) + 1);
  int32_t trackCount = 0;
  int32_t* trackOf = arena.Alloc<int32_t>(static_cast<size_t>(n) + 1);
  // The zone's tracks a piece may still join, in the order they were opened:
  // one that ends further left than three times its own height or the
  // zone's tallest letter can join no piece further right (the pieces come
  // by their left edge), and is dropped from the search.
  const size_t openMark = arena.Mark();
  int32_t* open = arena.Alloc<int32_t>(static_cast<size_t>(m) + 1);
  int32_t openCount = 0, tallest = 0;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t p = order[i];
    const Component& c = layout.comps[p];
    if (i == 0 || zoneOf[p] != zoneOf[order[i - 1]]) {
      openCount = 0, tallest = 0;
      for (int32_t j = i; j < m && zoneOf[order[j]] == zoneOf[p]; ++j) tallest = std::max(tallest, layout.comps[order[j]].H());
    }
    const int cy = centre(p), h = c.H();
    // A track of a piece or two (a comma that came before) yields to a
    // line of letters within reach.
    int32_t best = -1, bestDy = 1 << 30;
    bool bestIsLine = false;
    int32_t kept = 0;
    for (int32_t k = 0; k < openCount; ++k) {
      const int32_t t = open[k];
      const Track& tr = tracks[t];
      if (c.x0 - tr.right > 3 * std::max(tallest, tr.h)) continue;  // out of reach from now on
      open[kept++] = t;
      const int reach = std::max(h, tr.h);
      if (c.x0 - tr.right > 3 * reach) continue;
      const int dy = std::abs(cy - tr.cy);  // doubled units
      const bool isLine = tr.count >= 3;
      if (dy <= reach * 9 / 10 && (isLine > bestIsLine || (isLine == bestIsLine && dy < bestDy)))
        bestDy = dy, best = t, bestIsLine = isLine;
    }
    openCount = kept;
    if (best < 0) {
      best = trackCount++;
      tracks[best] = {c.x1, cy, h, zoneOf[p], 0, 0, 0, c.x0};
      open[openCount++] = best;
    }
    Track& tr = tracks[best];
    tr.right = std::max(tr.right, c.x1);
    // A piece much taller than the line's letters is most often a descender
    // touching a letter of the next line: it must not pull the line.
    if (tr.count == 0 || h * 5 <= tr.h * 8) {
      tr.cy = (tr.cy * 2 + cy) / 3;
      tr.h = (tr.h * 2 + h) / 3;
    }
    tr.sumCy += cy;
    tr.maxH = std::max(tr.maxH, h);
    ++tr.count;
    trackOf[p] = best;
  }
  arena.Rewind(openMark);
  // However wide the gap, where a row of dots on the baseline or of dashes
  // leads across it ("Introduction ........ 5", "Miscellaneous ------ This").
  // The dots are looked for among the small pieces of the zone in order of
  // their left edge (smalls, below), from the left line's end to the right
  // line's start; a gap too wide for a leader ends the search. More dots
  // than the search keeps: the first kMostDots pieces of the page that
  // qualify decide, as they always did.
  constexpr int kMostDots = 512;
  int32_t* smalls = nullptr;
  int32_t smallCount = 0;
  auto isDot = [&](const Track& left, const Track& right, int32_t p) {
    const Component& c = layout.comps[p];
    if (layout.isChar[p] || zoneOf[p] != left.zone || c.x0 <= left.right || c.x1 >= right.left) return false;
    const int h = left.h, centre = left.cy / 2;
    const int y = Straight(layout, (c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
    return c.H() * 3 <= h && c.W() <= 2 * h && y >= centre - h / 4 && y <= centre + h / 2 + 2;
  };
  auto leaderByPieceOrder = [&](const Track& left, const Track& right) {
    int xs[kMostDots];
    int count = 0;
    const int h = left.h;
    for (int32_t p = 0; p < n && count < kMostDots; ++p)
      if (isDot(left, right, p)) xs[count++] = layout.comps[p].x0;
    if (count < 4) return false;
    std::sort(xs, xs + count);
    int widest = std::max(xs[0] - left.right, right.left - xs[count - 1]);
    for (int k = 1; k < count; ++k) widest = std::max(widest, xs[k] - xs[k - 1]);
    return widest <= 3 * h;
  };
  auto leaderBetween = [&](const Track& left, const Track& right) {
    const int h = left.h;
    const auto byPlace = [&](int32_t p, std::pair<int32_t, int32_t> at) {
      return std::pair{zoneOf[p], layout.comps[p].x0} < at;
    };
    int32_t k = static_cast<int32_t>(std::lower_bound(smalls, smalls + smallCount, std::pair{left.zone, left.right + 1}, byPlace) - smalls);
    int count = 0, last = left.right;
    for (; k < smallCount && zoneOf[smalls[k]] == left.zone && layout.comps[smalls[k]].x0 < right.left; ++k) {
      if (!isDot(left, right, smalls[k])) continue;
      const int x = layout.comps[smalls[k]].x0;
      if (x - last > 3 * h) return false;  // however many more: no leader
      last = x, ++count;
    }
    if (count < 4 || right.left - last > 3 * h) return false;
    return count < kMostDots || leaderByPieceOrder(left, right);
  };
  // A line broken at a wide gap (a letter joined to an underline and left
  // out, a tab) goes on in a second track at the same height: the right part
  // joins the left one, or it would be read before it when it sits higher.
  // So do two tracks of one line side by side, where a mark standing high
  // ("varmistaa! Aja KOMENTO") opened a track that the capitals after it
  // followed while the small letters kept to the first.
  {
    int32_t* into = arena.Alloc<int32_t>(static_cast<size_t>(trackCount) + 1);
    for (int32_t t = 0; t < trackCount; ++t) into[t] = t;
    // The small pieces of the zones by zone and left edge, for the leaders;
    // given back after the joins (what follows takes more than they do).
    const size_t smallsMark = arena.Mark();
    smalls = arena.Alloc<int32_t>(static_cast<size_t>(n - m) + 1);
    for (int32_t p = 0; p < n; ++p)
      if (zoneOf[p] >= 0 && !layout.isChar[p]) smalls[smallCount++] = p;
    std::sort(smalls, smalls + smallCount, [&](int32_t a, int32_t b) {
      return std::pair{zoneOf[a], layout.comps[a].x0} < std::pair{zoneOf[b], layout.comps[b].x0};
    });
    for (int32_t b = 0; b < trackCount; ++b) {
      Track& right = tracks[b];
      const int32_t cyRight = static_cast<int32_t>(right.sumCy / right.count);
      int32_t best = -1, bestGap = 1 << 30;
      // (Tracks were opened zone by zone: those of right's zone lie together.)
      const auto zoneBelow = [](const Track& t, int32_t zone) { return t.zone < zone; };
      const int32_t zoneEnd =
          static_cast<int32_t>(std::lower_bound(tracks, tracks + trackCount, right.zone + 1, zoneBelow) - tracks);
      for (int32_t a = static_cast<int32_t>(std::lower_bound(tracks, tracks + trackCount, right.zone, zoneBelow) - tracks);
           a < zoneEnd; ++a) {
        const Track& left = tracks[a];
        if (a == b || into[a] != a || left.zone != right.zone || left.count < 3) continue;
        const int gap = right.left - left.right;
        const int32_t cyLeft = static_cast<int32_t>(left.sumCy / left.count);
        const int dy = std::abs(cyLeft - cyRight);
        // A piece or two beside the line that stand high (the stroke of a
        // "!", the hook of a "?") belong to it if they reach into its band.
        const bool overlap = right.left < left.right && right.right > left.left;
        const int h = std::min(left.h, right.h);
        // (A piece or two: within the line's span or just past either end.)
        const bool besideEnd = std::max(right.left - left.right, left.left - right.right) <= h;
        const bool aligned = (overlap || gap > 0) && dy * 10 <= h * 9;
        const bool near = right.count >= 3 ? aligned : (overlap || besideEnd) && dy <= std::max(left.h, right.h);
        // (the leader is looked for only where nothing else joins the two:
        // a page number, say)
        if (gap < bestGap && ((near && gap <= 8 * h) || (aligned && gap > 0 && leaderBetween(left, right))))
          best = a, bestGap = gap;
      }
      if (best < 0 || into[b] != b) continue;
      Track& left = tracks[best];
      left.left = std::min(left.left, right.left);
      left.right = std::max(left.right, right.right);
      left.count += right.count, left.sumCy += right.sumCy;
      left.maxH = std::max(left.maxH, right.maxH);
      into[b] = best;
      right.count = 0;
    }
    for (int32_t i = 0; i < m; ++i) {
      int32_t t = trackOf[order[i]];
      while (into[t] != t) t = into[t];
      trackOf[order[i]] = t;
    }
    arena.Rewind(smallsMark);
  }
  // A "line" of one or two small pieces is a comma, a quote or a speck beside
  // a real line: its pieces join the nearest line later as small pieces.
  // Beside real lines somewhat larger pieces go the same way: the tail of a
  // comma that the scan parted from its dot, hanging below a typewriter line.
  uint8_t* zoneHasLine = arena.Alloc<uint8_t>(static_cast<size_t>(layout.zoneCount) + 1);
  std::fill(zoneHasLine, zoneHasLine + layout.zoneCount, uint8_t{0});
  for (int32_t t = 0; t < trackCount; ++t)
    if (tracks[t].count > 2) zoneHasLine[tracks[t].zone] = 1;
  int32_t kept = 0;
  for (int32_t t = 0; t < trackCount; ++t) {
    const bool small = tracks[t].maxH * 4 <= layout.medianHeight * 3;
    const bool stray = zoneHasLine[tracks[t].zone] && tracks[t].maxH * 6 <= layout.medianHeight * 5;
    if (tracks[t].count == 0 || (tracks[t].count <= 2 && (small || stray))) tracks[t].zone = -1;
    else ++kept;
  }
  for (int32_t i = 0; i < m; ++i)
    if (tracks[trackOf[order[i]]].zone < 0) layout.isChar[order[i]] = 0;
  // Lines of a zone from top to bottom.
  int32_t* lineOrder = arena.Alloc<int32_t>(static_cast<size_t>(trackCount) + 1);
  for (int32_t t = 0; t < trackCount; ++t) lineOrder[t] = t;
  std::sort(lineOrder, lineOrder + trackCount, [&](int32_t a, int32_t b) {
    // Dissolved tracks (zone -1) sort first and are skipped below.
    if (tracks[a].zone != tracks[b].zone) return tracks[a].zone < tracks[b].zone;
    return tracks[a].sumCy * tracks[b].count < tracks[b].sumCy * tracks[a].count;
  });
  const int32_t dropped = trackCount - kept;
  int32_t* rank = arena.Alloc<int32_t>(static_cast<size_t>(trackCount) + 1);
  for (int32_t k = 0; k < trackCount; ++k) rank[lineOrder[k]] = k - dropped;
  lineOrder += dropped;

  TextLine* lines = arena.Alloc<TextLine>(static_cast<size_t>(m) + 1);
  const int32_t lineCount = kept;
  int32_t* items = arena.Alloc<int32_t>(static_cast<size_t>(n) + 1);
  int32_t itemCount = 0;
  for (int32_t k = 0; k < lineCount; ++k) {
    lines[k] = TextLine{};
    lines[k].first = itemCount;
    lines[k].count = tracks[lineOrder[k]].count;
    lines[k].zone = tracks[lineOrder[k]].zone;
    itemCount += lines[k].count;
  }
  {
    int32_t* fillAt = arena.Alloc<int32_t>(static_cast<size_t>(lineCount) + 1);
    for (int32_t k = 0; k < lineCount; ++k) fillAt[k] = lines[k].first;
    for (int32_t i = 0; i < m; ++i) {
      const int32_t p = order[i];
      if (rank[trackOf[p]] >= 0) items[fillAt[rank[trackOf[p]]]++] = p;
    }
  }
  // Per line: extent and the medians of skew-corrected tops and bottoms.
  int32_t* scratch = arena.Alloc<int32_t>(2 * static_cast<size_t>(m) + 1);
  for (int32_t l = 0; l < lineCount; ++l) {
    TextLine& line = lines[l];
    int32_t* it = items + line.first;
    std::sort(it, it + line.count,
              [&](int32_t a, int32_t b) { return layout.comps[a].x0 < layout.comps[b].x0; });
    line.left = layout.comps[it[0]].x0;
    line.right = line.left;
    for (int32_t k = 0; k < line.count; ++k) {
      const Component& c = layout.comps[it[k]];
      line.right = std::max(line.right, c.x1);
      scratch[k] = Straight(layout, (c.x0 + c.x1) / 2, c.y0);
    }
    std::nth_element(scratch, scratch + line.count / 2, scratch + line.count);
    line.xline = scratch[line.count / 2];
    int32_t* bottoms = scratch + line.count;  // in item order, kept for below
    for (int32_t k = 0; k < line.count; ++k) {
      const Component& c = layout.comps[it[k]];
      bottoms[k] = Straight(layout, (c.x0 + c.x1) / 2, c.y1);
    }
    std::copy(bottoms, bottoms + line.count, scratch);
    std::nth_element(scratch, scratch + line.count / 2, scratch + line.count);
    line.baseline = scratch[line.count / 2];
    // A line of many capitals ("BASIS, WITHOUT WARRANTIES OR ... either")
    // has its median top at the capitals. Where a good share of the letters
    // on its baseline end well below that, at a height fit for small
    // letters (at most some three quarters of the capitals), those mark the
    // top of the small letters.
    line.smallTop = line.xline;
    const int band = line.baseline - line.xline;
    if (band >= 6) {
      int32_t low = 0;
      for (int32_t k = 0; k < line.count; ++k) {
        const Component& c = layout.comps[it[k]];
        const int top = Straight(layout, (c.x0 + c.x1) / 2, c.y0);
        if (std::abs(bottoms[k] - line.baseline) * 6 <= band && top - line.xline >= band / 5) scratch[low++] = top;
      }
      if (low >= 3 && low * 5 >= line.count) {
        std::nth_element(scratch, scratch + low / 2, scratch + low);
        const int small = line.baseline - scratch[low / 2];
        if (small * 2 >= band && small * 100 <= band * 77) line.smallTop = scratch[low / 2];
      }
    }
  }
  // Lines of a zone in top-to-bottom order already; record the zones' ranges.
  for (int32_t z = 0; z < layout.zoneCount; ++z) layout.zones[z].firstLine = 0, layout.zones[z].lineCount = 0;
  for (int32_t l = lineCount - 1; l >= 0; --l) {
    Zone& zone = layout.zones[lines[l].zone];
    zone.firstLine = l;
    ++zone.lineCount;
  }
  // A line set all in capitals has its band at the capitals, and read so its
  // capitals pass for small letters ("wrrnour" for "WITHOUT"). Among lines of
  // the same face it stands out: its band is as tall as the capitals and
  // ascenders of the zone's other lines, a quarter or more above their band.
  // It takes their small letters' top.
  for (int32_t z = 0; z < layout.zoneCount; ++z) {
    const Zone& zone = layout.zones[z];
    if (zone.lineCount < 3) continue;
    int32_t* bands = scratch;
    for (int32_t k = 0; k < zone.lineCount; ++k) {
      const TextLine& line = lines[zone.firstLine + k];
      bands[k] = line.baseline - line.smallTop;
    }
    std::nth_element(bands, bands + zone.lineCount / 2, bands + zone.lineCount);
    const int typical = bands[zone.lineCount / 2];
    if (typical < 6) continue;
    // Heights of the tall letters (capitals, ascenders) of lines of the typical band.
    int32_t tallCount = 0;
    int32_t* tall = scratch;
    for (int32_t k = 0; k < zone.lineCount && tallCount < m; ++k) {
      const TextLine& line = lines[zone.firstLine + k];
      if (std::abs(line.baseline - line.smallTop - typical) * 10 > typical) continue;
      for (int32_t j = 0; j < line.count && tallCount < m; ++j) {
        const Component& c = layout.comps[items[line.first + j]];
        const int bottom = Straight(layout, (c.x0 + c.x1) / 2, c.y1);
        const int h = bottom - Straight(layout, (c.x0 + c.x1) / 2, c.y0);
        if (std::abs(bottom - line.baseline) * 6 <= typical && h * 100 >= typical * 125 && h <= 2 * typical)
          tall[tallCount++] = h;
      }
    }
    if (tallCount < 8) continue;
    std::nth_element(tall, tall + tallCount / 2, tall + tallCount);
    const int tallHeight = tall[tallCount / 2];
    for (int32_t k = 0; k < zone.lineCount; ++k) {
      TextLine& line = lines[zone.firstLine + k];
      const int band = line.baseline - line.smallTop;
      if (band * 100 >= typical * 125 && std::abs(band - tallHeight) * 10 <= tallHeight)
        line.smallTop = line.baseline - typical;
    }
  }
  // Small pieces (dots, accents, punctuation, hyphens) join the line whose
  // x-height band lies nearest.
  int32_t* lineOf = arena.Alloc<int32_t>(static_cast<size_t>(n) + 1);
  for (int32_t p = 0; p < n; ++p) lineOf[p] = -1;
  for (int32_t l = 0; l < lineCount; ++l)
    for (int32_t k = 0; k < lines[l].count; ++k) lineOf[items[lines[l].first + k]] = l;
  const int hm = std::max(1, layout.medianHeight);
  for (int32_t p = 0; p < n; ++p) {
    if (layout.isChar[p] || zoneOf[p] < 0) continue;
    const Component& c = layout.comps[p];
    if (c.H() > 2 * hm || c.W() > 8 * hm) continue;
    const Zone& zone = layout.zones[zoneOf[p]];
    const int cx = (c.x0 + c.x1) / 2;
    const int cy = Straight(layout, cx, (c.y0 + c.y1) / 2);
    // A mark right over a capital of a line, close to its top.
    bool overACapital = false;
    for (int32_t l = zone.firstLine; l < zone.firstLine + zone.lineCount && !overACapital; ++l) {
      const TextLine& line = lines[l];
      const int band = std::max(2, line.baseline - line.xline);
      if (cy >= line.xline || line.xline - cy > band) continue;
      for (int32_t k = 0; k < line.count && !overACapital; ++k) {
        const Component& letter = layout.comps[items[line.first + k]];
        overACapital = layout.isChar[items[line.first + k]] && letter.x0 <= c.x1 && letter.x1 >= c.x0 &&
                       letter.y0 > c.y1 && letter.y0 - c.y1 <= band / 2 &&
                       Straight(layout, cx, letter.y0) < line.xline - band / 4;
      }
    }
    int best = 1 << 30, bestLine = -1;
    for (int32_t l = zone.firstLine; l < zone.firstLine + zone.lineCount; ++l) {
      const TextLine& line = lines[l];
      const int band = std::max(2, line.baseline - line.xline);
      if (c.x1 < line.left - 2 * band || c.x0 > line.right + 2 * band) continue;
      const int d = cy < line.xline ? line.xline - cy : (cy > line.baseline ? cy - line.baseline : 0);
      if (d > band) continue;
      // An accent stands well above the x-height (over a capital) while
      // what hangs below a line (a comma's tail) stays close: between two
      // lines set tight, a mark right over a letter counts half as far.
      // A small mark over a letter that hangs clear below the line above is
      // no comma or stop (they stand on the baseline) but the accent of a
      // capital ("\xc8" whose grave sits right under an i): it counts twice
      // as far from the line above.
      const bool hangsClear = overACapital && cy > line.baseline && Straight(layout, cx, c.y0) > line.baseline + band / 5 &&
                              c.W() * 2 <= band && c.H() * 2 <= band;
      const int rank = cy < line.xline && OverALetter(layout, items + line.first, line.count, c) ? d / 2
                       : hangsClear                                                             ? d * 2
                                                                                                : d;
      if (rank < best) best = rank, bestLine = l;
    }
    lineOf[p] = bestLine;
  }
  // Every line's pieces together again, sorted left to right.
  int32_t* fill = arena.Alloc<int32_t>(static_cast<size_t>(lineCount) + 1);
  for (int32_t l = 0; l < lineCount; ++l) lines[l].count = 0;
  for (int32_t p = 0; p < n; ++p)
    if (lineOf[p] >= 0) ++lines[lineOf[p]].count;
  int32_t total = 0;
  for (int32_t l = 0; l < lineCount; ++l) lines[l].first = total, fill[l] = total, total += lines[l].count;
  for (int32_t p = 0; p < n; ++p)
    if (lineOf[p] >= 0) items[fill[lineOf[p]]++] = p;
  for (int32_t l = 0; l < lineCount; ++l) {
    int32_t* it = items + lines[l].first;
    std::sort(it, it + lines[l].count,
              [&](int32_t a, int32_t b) { return layout.comps[a].x0 < layout.comps[b].x0; });
  }
  layout.lines = lines;
  layout.lineCount = lineCount;
  layout.lineItems = items;
  layout.lineItemCount = total;
}

}  // namespace pagora::kocr
