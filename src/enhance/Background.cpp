#include "enhance/Background.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <new>

#include "enhance/FilterSupport.h"

namespace pagora {
namespace {

using filters::Fail;
using filters::Report;

// Walk-state byte: low four bits = directions already tried from the pixel,
// high four bits = the way back (0 on the start pixel of a walk).
struct Direction {
  std::uint8_t tried;  // bit in the low nibble
  int dx, dy;
  std::uint8_t back;   // way back stored in the pixel we step to
};
// Tried in this order; the order decides the arrival order and with it the
// single-precision outline sum of large blobs.
constexpr Direction kDirections[4] = {
    {0x01, -1, 0, 0x40},  // left; back = go right
    {0x04, +1, 0, 0x10},  // right; back = go left
    {0x08, 0, -1, 0x20},  // up (row - 1); back = go down
    {0x02, 0, +1, 0x80},  // down (row + 1); back = go up
};

// Moves (x, y) one step the way back stored in MARK; false at a walk's start.
inline bool StepBack(std::uint8_t mark, int w, int& x, int& y, std::size_t& q) {
  switch (mark & 0xF0) {
    case 0x40: ++x; ++q; return true;
    case 0x10: --x; --q; return true;
    case 0x20: ++y; q += w; return true;
    case 0x80: --y; q -= w; return true;
    default: return false;
  }
}

struct Planes {
  int width, height;
  const std::uint8_t* edge;
  std::uint8_t* out;
};

// The measuring walk: a depth-first walk over the 4-connected ink blob that
// holds (x, y), with its trail in MARKS, summing the edge values of the
// outline pixels in the order of first arrival.
struct Measure {
  float sum = 0.0f;            // in arrival order, single precision
  int count = 0;
  std::uint64_t exactSum = 0;  // the same sum in integers
  int firstX = 0, firstY = 0;  // the blob's first pixel column by column
};

void MeasuringWalk(const Planes& p, std::uint8_t* marks, int x, int y, Measure& m) {
  const int w = p.width, h = p.height;
  std::size_t q = static_cast<std::size_t>(y) * w + x;
  m.firstX = x;
  m.firstY = y;
  for (;;) {
    // Arrival at (x, y).
    if ((marks[q] & 0x0F) == 0 && p.out[q] != 255) {
      const bool outline = x == 0 || x == w - 1 || y == 0 || y == h - 1 || p.out[q - 1] == 255 ||
                           p.out[q + 1] == 255 || p.out[q - w] == 255 || p.out[q + w] == 255;
      if (outline) {
        m.sum += p.edge[q];
        m.exactSum += p.edge[q];
        ++m.count;
      }
      if (x < m.firstX || (x == m.firstX && y < m.firstY)) {
        m.firstX = x;
        m.firstY = y;
      }
    }
    // Try the directions; step back while none is open.
    for (;;) {
      bool stepped = false;
      for (const Direction& d : kDirections) {
        const int nx = x + d.dx, ny = y + d.dy;
        if (nx < 0 || nx >= w || ny < 0 || ny >= h || (marks[q] & d.tried) != 0) continue;
        const std::size_t n = static_cast<std::size_t>(ny) * w + nx;
        if (p.out[n] != 0 || marks[n] != 0) continue;
        marks[q] |= d.tried;
        marks[n] = d.back;
        x = nx;
        y = ny;
        q = n;
        stepped = true;
        break;
      }
      if (stepped) break;
      if (!StepBack(marks[q], w, x, y, q)) return;  // back at the start pixel
    }
  }
}

// Clears the trail of the blob just measured from (x, y), so it can be
// measured again from another start.
void ClearingWalk(std::uint8_t* marks, int w, int x, int y) {
  std::size_t q = static_cast<std::size_t>(y) * w + x;
  for (;;) {
    bool stepped = false;
    for (const Direction& d : kDirections) {
      if ((marks[q] & d.tried) == 0) continue;
      marks[q] &= static_cast<std::uint8_t>(~d.tried);
      x += d.dx;
      y += d.dy;
      q = static_cast<std::size_t>(y) * w + x;
      stepped = true;
      break;
    }
    if (stepped) continue;
    const std::uint8_t mark = marks[q];
    marks[q] = 0;
    if (!StepBack(mark, w, x, y, q)) return;
  }
}

// The erasing walk of the blob just measured from (x, y). The measuring
// walk's trail is the blob's spanning tree: a direction bit is set only
// where that walk stepped to a new pixel, and every pixel but the start
// holds the way back. Following the set bits (clearing each as it is taken)
// reaches exactly the measured blob, without a second mark plane. Every
// pixel reached becomes paper.
void ErasingWalk(const Planes& p, std::uint8_t* marks, int x, int y) {
  const int w = p.width;
  std::size_t q = static_cast<std::size_t>(y) * w + x;
  p.out[q] = 255;
  for (;;) {
    bool stepped = false;
    for (const Direction& d : kDirections) {
      if ((marks[q] & d.tried) == 0) continue;
      marks[q] &= static_cast<std::uint8_t>(~d.tried);
      x += d.dx;
      y += d.dy;
      q = static_cast<std::size_t>(y) * w + x;
      p.out[q] = 255;
      stepped = true;
      break;
    }
    if (stepped) continue;
    if (!StepBack(marks[q], w, x, y, q)) return;
  }
}

// S(x, y) = integer mean of R over a window that shrinks symmetrically at the
// page edges (a corner pixel keeps its value): 3 x 3 inside, 3 x 1 or 1 x 3
// along the edges. Constant divisors keep the inner loop free of divisions.
void Smooth(const std::uint8_t* r, std::uint8_t* s, int w, int h) {
#pragma omp parallel
  {
    std::vector<std::uint16_t> column(w);
#pragma omp for schedule(static)
    for (int y = 0; y < h; ++y) {
      const bool edgeRow = y == 0 || y == h - 1;
      const std::uint8_t* mid = r + static_cast<std::size_t>(y) * w;
      if (edgeRow) {
        for (int x = 0; x < w; ++x) column[x] = mid[x];
      } else {
        const std::uint8_t* up = mid - w;
        const std::uint8_t* down = mid + w;
#pragma omp simd
        for (int x = 0; x < w; ++x) column[x] = static_cast<std::uint16_t>(up[x] + mid[x] + down[x]);
      }
      std::uint8_t* dst = s + static_cast<std::size_t>(y) * w;
      // Edge columns: the window shrinks to one column.
      dst[0] = static_cast<std::uint8_t>(edgeRow ? column[0] : column[0] / 3);
      if (w > 1) dst[w - 1] = static_cast<std::uint8_t>(edgeRow ? column[w - 1] : column[w - 1] / 3);
      const std::uint16_t* c = column.data();
      if (edgeRow) {
#pragma omp simd
        for (int x = 1; x < w - 1; ++x)
          dst[x] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c[x - 1] + c[x] + c[x + 1]) / 3u);
      } else {
#pragma omp simd
        for (int x = 1; x < w - 1; ++x)
          dst[x] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c[x - 1] + c[x] + c[x + 1]) / 9u);
      }
    }
  }
}

// Sobel strength of S, rows and columns clamped at the edges, capped at 255.
// Inner columns run without clamping so the loop vectorises.
void EdgeStrength(const std::uint8_t* s, std::uint8_t* e, int w, int h) {
#pragma omp parallel for schedule(static)
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* U = s + static_cast<std::size_t>(std::max(y - 1, 0)) * w;
    const std::uint8_t* V = s + static_cast<std::size_t>(y) * w;
    const std::uint8_t* W = s + static_cast<std::size_t>(std::min(y + 1, h - 1)) * w;
    std::uint8_t* dst = e + static_cast<std::size_t>(y) * w;
    auto edgeAt = [&](int x, int l, int r) {
      const int gx = (U[r] + 2 * V[r] + W[r]) - (U[l] + 2 * V[l] + W[l]);
      const int gy = (W[l] + 2 * W[x] + W[r]) - (U[l] + 2 * U[x] + U[r]);
      return static_cast<std::uint8_t>(std::min(255, std::abs(gx) + std::abs(gy)));
    };
    dst[0] = edgeAt(0, 0, std::min(1, w - 1));
    if (w > 1) dst[w - 1] = edgeAt(w - 1, w - 2, w - 1);
#pragma omp simd
    for (int x = 1; x < w - 1; ++x) {
      const int gx = (U[x + 1] + 2 * V[x + 1] + W[x + 1]) - (U[x - 1] + 2 * V[x - 1] + W[x - 1]);
      const int gy = (W[x - 1] + 2 * W[x] + W[x + 1]) - (U[x - 1] + 2 * U[x] + U[x + 1]);
      const int sum = (gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy);
      dst[x] = static_cast<std::uint8_t>(sum < 255 ? sum : 255);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> EqualizeContrast(const std::uint8_t* grey, int width, int height,
                                           std::string* error) {
  if (!filters::CheckPageSize(width, height, error)) return {};
  PixPtr pix = filters::GreyToPix(grey, width, height);
  if (!pix) {
    Fail(error, "not enough memory to equalize the page");
    return {};
  }
  PixPtr normalized(pixBackgroundNormSimple(pix.get(), nullptr, nullptr));
  if (!normalized) {
    Fail(error, "contrast equalize failed on a " + std::to_string(width) + " x " +
                    std::to_string(height) + " page");
    return {};
  }
  std::vector<std::uint8_t> result;
  try {
    result.resize(static_cast<std::size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    Fail(error, "not enough memory to equalize the page");
    return {};
  }
  if (!filters::PixToGrey(normalized.get(), result.data(), width, height)) {
    Fail(error, "contrast equalize returned an image of another kind");
    return {};
  }
  return result;
}

bool RemoveBackground(const std::uint8_t* bilevel, const std::uint8_t* reference, std::uint8_t* out,
                      int width, int height, int strength, const ProgressSink& sink,
                      std::string* error) {
  if (!filters::CheckPageSize(width, height, error)) return false;
  if (width > kMaxWalkExtent || height > kMaxWalkExtent) {
    return Fail(error, "background removal handles pages of at most 32767 x 32767 pixels; this one is " +
                           std::to_string(width) + " x " + std::to_string(height));
  }
  filters::StageSwitch stage(kStageBackground);
  const std::size_t size = static_cast<std::size_t>(width) * height;
  filters::LargeBuffer<std::uint8_t> smoothed, edge, traceMarks;
  try {
    smoothed = filters::LargeBuffer<std::uint8_t>(size);
    edge = filters::LargeBuffer<std::uint8_t>(size);
    traceMarks = filters::LargeBuffer<std::uint8_t>(size, true);
  } catch (const std::bad_alloc&) {
    return Fail(error, "not enough memory for background removal");
  }

  Smooth(reference, smoothed.data(), width, height);
  Report(sink, kStageBackground, 10);
  EdgeStrength(smoothed.data(), edge.data(), width, height);
  Report(sink, kStageBackground, 20);
  // The mark plane starts cleared (zeroed above).
  Report(sink, kStageBackground, 30);
  if (out != bilevel) std::memcpy(out, bilevel, size);
  Report(sink, kStageBackground, 40);

  const Planes planes{width, height, edge.data(), out};
  std::uint8_t* M = traceMarks.data();
  const float threshold = static_cast<float>(strength);
  // Every ink blob is measured and judged once. The blobs are independent,
  // so the page is scanned row by row for them; what a blob's start can
  // change is only the arrival order, and with it the single-precision sum
  // once that sum passes 2^24 (below, all partial sums are exact integers
  // whatever the order). Such a blob is measured again from its first pixel
  // column by column, the start the described column scan would use.
  constexpr std::uint64_t kExactFloatLimit = std::uint64_t{1} << 24;
  int nextTenth = 1;
  for (int y = 0; y < height; ++y) {
    while (nextTenth <= 9 && static_cast<long long>(y) * 10 >= static_cast<long long>(height) * nextTenth) {
      Report(sink, kStageBackground, 40);
      ++nextTenth;
    }
    const std::uint8_t* row = bilevel + static_cast<std::size_t>(y) * width;
    const std::uint8_t* end = row + width;
    for (const std::uint8_t* at = row;;) {
      at = static_cast<const std::uint8_t*>(std::memchr(at, 0, end - at));
      if (at == nullptr) break;
      const int x = static_cast<int>(at - row);
      ++at;
      const std::size_t q = static_cast<std::size_t>(y) * width + x;
      if (M[q] != 0 || out[q] != 0) continue;  // measured already, or erased
      Measure m;
      MeasuringWalk(planes, M, x, y, m);
      int startX = x, startY = y;
      if (m.exactSum > kExactFloatLimit && (m.firstX != x || m.firstY != y)) {
        ClearingWalk(M, width, x, y);
        startX = m.firstX;
        startY = m.firstY;
        m = Measure{};
        MeasuringWalk(planes, M, startX, startY, m);
      }
      if (m.count == 0 || m.sum / static_cast<float>(m.count) < threshold) ErasingWalk(planes, M, startX, startY);
    }
  }
  Report(sink, kStageBackground, 50);
  Report(sink, kStageBackground, 100);
  return true;
}

namespace {

// The letters a rule must run for, and the part of a letter's height it may
// be thick. Five letters is longer than any stroke of print (a dash, the
// bar of a capital) yet shorter than a table cell's side; a quarter of a
// letter is a heavy rule but thinner than a text line whose letters have run
// together on a dark page.
constexpr int kRuleLetters = 5;
constexpr int kRuleThicknessDivisor = 4;

// Median height of the 8-connected ink pieces of INK taller than two pixels
// (specks left out); 0 when there is none.
int MedianPieceHeight(Pix* ink) {
  Boxa* boxes = pixConnCompBB(ink, 8);
  if (boxes == nullptr) return 0;
  std::vector<int> heights;
  const int count = boxaGetCount(boxes);
  heights.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    l_int32 x, y, w, h;
    if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) == 0 && h > 2) heights.push_back(h);
  }
  boxaDestroy(&boxes);
  if (heights.empty()) return 0;
  std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
  return heights[heights.size() / 2];
}

// The thin part of the runs of INK along one direction: opening by a line of
// LENGTH keeps the long runs, and what an opening across them by THICKNESS + 1
// keeps is too thick for a rule.
PixPtr ThinRuns(Pix* ink, bool across, int length, int thickness) {
  PixPtr runs(across ? pixOpenBrick(nullptr, ink, length, 1) : pixOpenBrick(nullptr, ink, 1, length));
  if (!runs) return {};
  PixPtr thick(across ? pixOpenBrick(nullptr, runs.get(), 1, thickness + 1)
                        : pixOpenBrick(nullptr, runs.get(), thickness + 1, 1));
  if (!thick) return {};
  return PixPtr(pixSubtract(nullptr, runs.get(), thick.get()));
}

}  // namespace

int RuleLength(int letter) { return kRuleLetters * std::max(letter, 3); }
int RuleThickness(int letter) { return std::max(2, letter / kRuleThicknessDivisor); }

PixPtr FindRules(Pix* ink, int* count) {
  if (count != nullptr) *count = 0;
  if (ink == nullptr || pixGetDepth(ink) != 1) return {};
  const int letter = MedianPieceHeight(ink);
  const int length = RuleLength(letter);
  if (letter == 0 || (length > pixGetWidth(ink) && length > pixGetHeight(ink)))
    return PixPtr(pixCreateTemplate(ink));
  const int thickness = RuleThickness(letter);
  PixPtr across = ThinRuns(ink, true, length, thickness);
  PixPtr down = ThinRuns(ink, false, length, thickness);
  if (!across || !down) return {};
  if (count != nullptr) {
    // A rule slightly askew breaks into steps; widened along itself and a
    // little across, its steps join into one again.
    PixPtr acrossLines(pixDilateBrick(nullptr, across.get(), length, 2 * thickness + 1));
    PixPtr downLines(pixDilateBrick(nullptr, down.get(), 2 * thickness + 1, length));
    if (!acrossLines || !downLines) return {};
    l_int32 acrossCount = 0, downCount = 0;
    pixCountConnComp(acrossLines.get(), 8, &acrossCount);
    pixCountConnComp(downLines.get(), 8, &downCount);
    *count = acrossCount + downCount;
  }
  return PixPtr(pixOr(nullptr, across.get(), down.get()));
}

long long KeepRules(const std::uint8_t* thresholded, std::uint8_t* cleaned, int width, int height,
                    std::string* error) {
  if (thresholded == nullptr || cleaned == nullptr || width < 1 || height < 1) {
    Fail(error, "not a page");
    return -1;
  }
  PixPtr ink(pixCreate(width, height, 1));
  if (!ink) {
    Fail(error, "out of memory");
    return -1;
  }
  const std::size_t w = std::size_t(width);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = thresholded + std::size_t(y) * w;
    l_uint32* line = pixGetData(ink.get()) + std::size_t(y) * std::size_t(pixGetWpl(ink.get()));
    for (int x = 0; x < width; ++x)
      if (row[x] < 128) SET_DATA_BIT(line, x);
  }
  PixPtr rules = FindRules(ink.get());
  if (!rules) {
    Fail(error, "out of memory");
    return -1;
  }
  long long kept = 0;
  for (int y = 0; y < height; ++y) {
    const l_uint32* line = pixGetData(rules.get()) + std::size_t(y) * std::size_t(pixGetWpl(rules.get()));
    std::uint8_t* row = cleaned + std::size_t(y) * w;
    for (int x = 0; x < width; ++x) {
      if (GET_DATA_BIT(line, x) && row[x] != 0) {
        row[x] = 0;
        ++kept;
      }
    }
  }
  return kept;
}

}  // namespace pagora
