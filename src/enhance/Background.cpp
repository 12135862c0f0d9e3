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
// page edges (a corner pixel keeps its value).
void Smooth(const std::uint8_t* r, std::uint8_t* s, int w, int h) {
#pragma omp parallel
  {
    std::vector<std::uint32_t> column(w);
#pragma omp for schedule(static)
    for (int y = 0; y < h; ++y) {
      const int ry = std::min({1, y, h - 1 - y});
      for (int x = 0; x < w; ++x) {
        std::uint32_t c = 0;
        for (int yy = y - ry; yy <= y + ry; ++yy) c += r[static_cast<std::size_t>(yy) * w + x];
        column[x] = c;
      }
      std::uint8_t* dst = s + static_cast<std::size_t>(y) * w;
      const std::uint32_t rows = 2 * ry + 1;
      for (int x = 0; x < w; ++x) {
        const int rx = std::min({1, x, w - 1 - x});
        std::uint32_t sum = 0;
        for (int xx = x - rx; xx <= x + rx; ++xx) sum += column[xx];
        dst[x] = static_cast<std::uint8_t>(sum / (rows * (2 * rx + 1)));
      }
    }
  }
}

// Sobel strength of S, rows and columns clamped at the edges, capped at 255.
void EdgeStrength(const std::uint8_t* s, std::uint8_t* e, int w, int h) {
#pragma omp parallel for schedule(static)
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* U = s + static_cast<std::size_t>(std::max(y - 1, 0)) * w;
    const std::uint8_t* V = s + static_cast<std::size_t>(y) * w;
    const std::uint8_t* W = s + static_cast<std::size_t>(std::min(y + 1, h - 1)) * w;
    std::uint8_t* dst = e + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const int l = std::max(x - 1, 0), r = std::min(x + 1, w - 1);
      const int gx = (U[r] + 2 * V[r] + W[r]) - (U[l] + 2 * V[l] + W[l]);
      const int gy = (W[l] + 2 * W[x] + W[r]) - (U[l] + 2 * U[x] + U[r]);
      dst[x] = static_cast<std::uint8_t>(std::min(255, std::abs(gx) + std::abs(gy)));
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
  std::vector<std::uint8_t> smoothed, edge, traceMarks, eraseMarks;
  try {
    smoothed.resize(size);
    edge.resize(size);
    traceMarks.resize(size);
    eraseMarks.resize(size);
  } catch (const std::bad_alloc&) {
    return Fail(error, "not enough memory for background removal");
  }

  Smooth(reference, smoothed.data(), width, height);
  Report(sink, kStageBackground, 10);
  EdgeStrength(smoothed.data(), edge.data(), width, height);
  Report(sink, kStageBackground, 20);
  // The mark planes start cleared (value-initialised above).
  Report(sink, kStageBackground, 30);
  std::memcpy(out, bilevel, size);
  Report(sink, kStageBackground, 40);

  const Planes planes{width, height, edge.data(), out};
  std::uint8_t* M = traceMarks.data();
  std::uint8_t* N = eraseMarks.data();
  const float threshold = static_cast<float>(strength);
  int nextTenth = 1;
  // Column by column, top of the buffer down: the first pixel reached is the
  // walk's start, which fixes the arrival order inside each blob.
  for (int x = 0; x < width; ++x) {
    while (nextTenth <= 9 && static_cast<long long>(x) * 10 >= static_cast<long long>(width) * nextTenth) {
      Report(sink, kStageBackground, 40);
      ++nextTenth;
    }
    for (int y = 0; y < height; ++y) {
      const std::size_t q = static_cast<std::size_t>(y) * width + x;
      if (M[q] != 0 || out[q] != 0) continue;  // visited, or not ink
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
