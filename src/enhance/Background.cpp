#include "enhance/Background.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

struct Planes {
  int width, height;
  const std::uint8_t* edge;
  std::uint8_t* out;
};

// One depth-first walk over the 4-connected ink blob that holds (x, y), with
// its trail in MARKS. Without ERASE it sums the edge values of the outline
// pixels; with ERASE it paints every pixel of the blob as paper.
template <bool kErase>
void Walk(const Planes& p, std::uint8_t* marks, int x, int y, float& sum, int& count) {
  const int w = p.width, h = p.height;
  std::size_t q = static_cast<std::size_t>(y) * w + x;
  for (;;) {
    // Arrival at (x, y).
    if constexpr (kErase) {
      p.out[q] = 255;
    } else if ((marks[q] & 0x0F) == 0 && p.out[q] != 255) {
      const bool outline = x == 0 || x == w - 1 || y == 0 || y == h - 1 || p.out[q - 1] == 255 ||
                           p.out[q + 1] == 255 || p.out[q - w] == 255 || p.out[q + w] == 255;
      if (outline) {
        sum += p.edge[q];
        ++count;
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
      switch (marks[q] & 0xF0) {
        case 0x00: return;  // back at the start pixel
        case 0x40: ++x; ++q; break;
        case 0x10: --x; --q; break;
        case 0x20: ++y; q += w; break;
        default: --y; q -= w; break;  // 0x80
      }
    }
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

// The bilevel page column by column (a blocked transpose), so the scan for
// walk starts reads memory in order.
void Transpose(const std::uint8_t* src, std::uint8_t* dst, int w, int h) {
  constexpr int kBlock = 64;
#pragma omp parallel for schedule(static)
  for (int x0 = 0; x0 < w; x0 += kBlock) {
    const int x1 = std::min(x0 + kBlock, w);
    for (int y0 = 0; y0 < h; y0 += kBlock) {
      const int y1 = std::min(y0 + kBlock, h);
      for (int x = x0; x < x1; ++x) {
        std::uint8_t* out = dst + static_cast<std::size_t>(x) * h;
        for (int y = y0; y < y1; ++y) out[y] = src[static_cast<std::size_t>(y) * w + x];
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
  filters::LargeBuffer<std::uint8_t> smoothed, edge, traceMarks, eraseMarks, byColumn;
  try {
    smoothed = filters::LargeBuffer<std::uint8_t>(size);
    edge = filters::LargeBuffer<std::uint8_t>(size);
    traceMarks = filters::LargeBuffer<std::uint8_t>(size, true);
    eraseMarks = filters::LargeBuffer<std::uint8_t>(size, true);
    byColumn = filters::LargeBuffer<std::uint8_t>(size);
  } catch (const std::bad_alloc&) {
    return Fail(error, "not enough memory for background removal");
  }

  Smooth(reference, smoothed.data(), width, height);
  Report(sink, kStageBackground, 10);
  EdgeStrength(smoothed.data(), edge.data(), width, height);
  Report(sink, kStageBackground, 20);
  // The mark planes start cleared (zeroed above).
  Report(sink, kStageBackground, 30);
  std::memcpy(out, bilevel, size);
  Report(sink, kStageBackground, 40);

  const Planes planes{width, height, edge.data(), out};
  std::uint8_t* M = traceMarks.data();
  std::uint8_t* N = eraseMarks.data();
  const float threshold = static_cast<float>(strength);
  // The bilevel page column by column: the scan below visits it in that
  // order and only stops at ink, which is all that can start a walk.
  Transpose(bilevel, byColumn.data(), width, height);
  int nextTenth = 1;
  // Column by column, top of the buffer down: the first pixel reached is the
  // walk's start, which fixes the arrival order inside each blob.
  for (int x = 0; x < width; ++x) {
    while (nextTenth <= 9 && static_cast<long long>(x) * 10 >= static_cast<long long>(width) * nextTenth) {
      Report(sink, kStageBackground, 40);
      ++nextTenth;
    }
    const std::uint8_t* column = byColumn.data() + static_cast<std::size_t>(x) * height;
    const std::uint8_t* end = column + height;
    for (const std::uint8_t* at = column;;) {
      at = static_cast<const std::uint8_t*>(std::memchr(at, 0, end - at));
      if (at == nullptr) break;
      const int y = static_cast<int>(at - column);
      ++at;
      const std::size_t q = static_cast<std::size_t>(y) * width + x;
      if (M[q] != 0 || out[q] != 0) continue;  // visited, or erased
      float sum = 0.0f;
      int count = 0;
      Walk<false>(planes, M, x, y, sum, count);
      if (count == 0 || sum / static_cast<float>(count) < threshold) {
        float unusedSum = 0.0f;
        int unusedCount = 0;
        Walk<true>(planes, N, x, y, unusedSum, unusedCount);
      }
    }
  }
  Report(sink, kStageBackground, 50);
  Report(sink, kStageBackground, 100);
  return true;
}

}  // namespace pagora
