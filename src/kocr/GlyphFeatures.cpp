#include "kocr/GlyphFeatures.h"

#include <algorithm>

namespace pagora::kocr {

GlyphSampler::GlyphSampler(int x0, int y0, int x1, int y1, int xline, int baseline)
    : x0_(x0), y0_(y0), x1_(x1), y1_(y1), xline_(xline), baseline_(baseline) {}

void GlyphSampler::AddRun(int y, int xa, int xb) {
  if (y < y0_ || y > y1_) return;
  xa = std::max(xa, x0_), xb = std::min(xb, x1_);
  const int w = x1_ - x0_ + 1, h = y1_ - y0_ + 1;
  const int gy = (y - y0_) * kGrid / h;
  int32_t* row = ink_.data() + gy * kGrid;
  for (int x = xa; x <= xb; ++x) ++row[(x - x0_) * kGrid / w];
}

GlyphFeatures GlyphSampler::Finish() const {
  GlyphFeatures f{};
  const int w = x1_ - x0_ + 1, h = y1_ - y0_ + 1;
  for (int gy = 0; gy < kGrid; ++gy) {
    // Pixels that fall into this grid row and column.
    const int rows = ((gy + 1) * h + kGrid - 1) / kGrid - (gy * h + kGrid - 1) / kGrid;
    for (int gx = 0; gx < kGrid; ++gx) {
      const int cols = ((gx + 1) * w + kGrid - 1) / kGrid - (gx * w + kGrid - 1) / kGrid;
      const int area = std::max(1, rows * cols);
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
  return grid + shape * 24;
}

}  // namespace pagora::kocr
