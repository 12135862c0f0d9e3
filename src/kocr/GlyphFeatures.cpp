#include "kocr/GlyphFeatures.h"

#include <algorithm>

namespace pagora::kocr {

GlyphSampler::GlyphSampler(int x0, int y0, int x1, int y1, int xline, int baseline)
    : x0_(x0), y0_(y0), x1_(x1), y1_(y1), xline_(xline), baseline_(baseline) {}

// Grid cells a pixel overlaps: pixel i of n covers [i, i+1) of n, the
// cells [g, g+1) of kGrid scaled to n. Narrow glyphs thus fill every column of
// the grid instead of leaving stripes.
static inline void CellSpan(int i, int n, int& first, int& last) {
  first = i * kGrid / n;
  last = ((i + 1) * kGrid - 1) / n;
}

void GlyphSampler::AddRun(int y, int xa, int xb) {
  if (y < y0_ || y > y1_) return;
  xa = std::max(xa, x0_), xb = std::min(xb, x1_);
  const int w = x1_ - x0_ + 1, h = y1_ - y0_ + 1;
  int gy0, gy1;
  CellSpan(y - y0_, h, gy0, gy1);
  for (int x = xa; x <= xb; ++x) {
    int gx0, gx1;
    CellSpan(x - x0_, w, gx0, gx1);
    for (int gy = gy0; gy <= gy1; ++gy)
      for (int gx = gx0; gx <= gx1; ++gx) ++ink_[gy * kGrid + gx];
  }
}

GlyphFeatures GlyphSampler::Finish() const {
  GlyphFeatures f{};
  const int w = x1_ - x0_ + 1, h = y1_ - y0_ + 1;
  // Pixels that overlap each grid column and row.
  int cols[kGrid] = {}, rows[kGrid] = {};
  for (int i = 0; i < w; ++i) {
    int a, b;
    CellSpan(i, w, a, b);
    for (int g = a; g <= b; ++g) ++cols[g];
  }
  for (int i = 0; i < h; ++i) {
    int a, b;
    CellSpan(i, h, a, b);
    for (int g = a; g <= b; ++g) ++rows[g];
  }
  for (int gy = 0; gy < kGrid; ++gy) {
    for (int gx = 0; gx < kGrid; ++gx) {
      const int area = std::max(1, rows[gy] * cols[gx]);
      f[gy * kGrid + gx] = static_cast<uint8_t>(std::min(255, ink_[gy * kGrid + gx] * 255 / area));
    }
  }
  const int band = std::max(1, baseline_ - xline_);
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  // Width to height, height to band, top and bottom against the band.
  f[kGrid * kGrid + 0] = clamp(w * 64 / h);
  f[kGrid * kGrid + 1] = clamp(h * 64 / band);
  f[kGrid * kGrid + 2] = clamp(128 + (xline_ - y0_) * 64 / band);
  f[kGrid * kGrid + 3] = clamp(128 + (y1_ - baseline_) * 64 / band);
  return f;
}

int32_t FeatureDistance(const GlyphFeatures& a, const GlyphFeatures& b) {
  int32_t grid = 0;
  for (int i = 0; i < kGrid * kGrid; ++i) {
    const int d = int{a[i]} - int{b[i]};
    grid += d * d;
  }
  int32_t shape = 0;
  for (int i = kGrid * kGrid; i < kFeatureCount; ++i) {
    const int d = int{a[i]} - int{b[i]};
    shape += d * d;
  }
  return grid + shape * kShapeWeight;  // shape decides o/O, c/C, l/I, comma/quote
}

}  // namespace pagora::kocr
