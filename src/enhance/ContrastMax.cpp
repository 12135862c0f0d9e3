#include "enhance/ContrastMax.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "enhance/Binarize.h"
#include "enhance/FilterSupport.h"
#include "enhance/FloatMatrix.h"

namespace pagora {
namespace {

using filters::Fail;
using filters::Report;

constexpr int kWindow = 30;
constexpr int kHalf = 15;          // window columns x-15 .. x+14
constexpr float kArea = 900.0f;
constexpr float kWeight = 0.16f;
// Rows of the page handled together: each lane is one output row with its
// own running sums, so every row sees exactly the same sequence of float
// operations as when rows are done one by one, while the lanes vectorise.
constexpr int kLanes = 64;
constexpr int kVector = 8;  // lanes per vector register (AVX2; two SSE registers otherwise)
constexpr int kGroups = kLanes / kVector;

typedef float FloatLanes __attribute__((vector_size(kVector * sizeof(float))));

// Mean and deviation of the windows of rows [r0, r0 + lanes) (reference
// rows, 15 .. height-16), stored at columns 15 .. width-15 of MEAN and DEV
// (column-major, with kLanes rows of padding that the last block may fill).
// IMAGE holds the page's grey values as floats column by column, STRIDE
// values a column (height plus kLanes rows of padding). Returns the largest
// deviation of the real lanes (NaN deviations are never larger).
__attribute__((target_clones("avx2", "default")))
float WindowStatistics(const float* image, std::size_t stride, int width, int r0, int lanes,
                       FloatMatrix& mean, FloatMatrix& dev) {
  FloatLanes sum[kGroups], sq[kGroups];
  float largest = 0.0f;
  auto column = [&](int x) { return image + static_cast<std::size_t>(x) * stride + (r0 - kHalf); };
  auto store = [&](int x) {
    float* m = mean.Column(x) + r0;
    float* d = dev.Column(x) + r0;
    for (int g = 0; g < kGroups; ++g) {
      const FloatLanes mg = sum[g] / kArea;
      const FloatLanes variance = (sq[g] - sum[g] * sum[g] / kArea) / kArea;
      std::memcpy(m + g * kVector, &mg, sizeof mg);
      std::memcpy(d + g * kVector, &variance, sizeof variance);
    }
#pragma omp simd
    for (int l = 0; l < kLanes; ++l) d[l] = std::sqrt(d[l]);
    for (int l = 0; l < lanes; ++l) {
      if (d[l] > largest) largest = d[l];
    }
  };
  for (int g = 0; g < kGroups; ++g) sum[g] = sq[g] = FloatLanes{};
  // The first window: rows r-15 .. r+14, and in each row columns 0 .. 29.
  for (int wy = 0; wy < kWindow; ++wy) {
    for (int wx = 0; wx < kWindow; ++wx) {
      const float* src = column(wx) + wy;
      for (int g = 0; g < kGroups; ++g) {
        FloatLanes v;
        std::memcpy(&v, src + g * kVector, sizeof v);
        sum[g] += v;
        sq[g] += v * v;
      }
    }
  }
  store(kHalf);
  for (int i = 1; i <= width - kWindow; ++i) {
    const float* leaving = column(i - 1);
    const float* entering = column(i + kWindow - 1);
    if (i + kWindow + 3 < width) {
      const float* ahead = column(i + kWindow + 3);
      for (int k = 0; k < kLanes + kWindow; k += 16) __builtin_prefetch(ahead + k);
    }
    for (int g = 0; g < kGroups; ++g) {
      FloatLanes s = sum[g], q = sq[g];
      for (int wy = 0; wy < kWindow; ++wy) {
        FloatLanes a, b;
        std::memcpy(&a, leaving + wy + g * kVector, sizeof a);
        std::memcpy(&b, entering + wy + g * kVector, sizeof b);
        s -= a;
        q -= a * a;
        s += b;
        q += b * b;
      }
      sum[g] = s;
      sq[g] = q;
    }
    store(i + kHalf);
  }
  return largest;
}

// Thresholds columns [x0, x1) of the page into OUT (rows of WIDTH bytes),
// through TILE (one column of decisions per STRIDE bytes) so that the writes
// into OUT go a row of the block at a time. The threshold of a pixel is that
// of the nearest computed position: the first computed column serves columns
// 0..15, the last one the last 16 columns (so column width-16 takes its right
// neighbour's), and rows 15 and height-16 serve the rows above and below. A
// pixel equal to its threshold, and every pixel against a NaN threshold, is
// paper.
__attribute__((target_clones("avx2", "default")))
void ThresholdColumns(const float* image, std::size_t stride, int width, int height, int x0, int x1,
                      const FloatMatrix& mean, const FloatMatrix& dev, float smax, std::uint8_t* tile,
                      std::uint8_t* out) {
  const int top = kHalf, bottom = height - 16;
  for (int x = x0; x < x1; ++x) {
    const int cx = x >= width - 16 ? width - 15 : (x <= kHalf ? kHalf : x);
    const float* m = mean.Column(cx);
    const float* s = dev.Column(cx);
    const float* v = image + static_cast<std::size_t>(x) * stride;
    std::uint8_t* dst = tile + static_cast<std::size_t>(x - x0) * stride;
    const float tTop = m[top] * (1.0f + kWeight * (s[top] / smax - 1.0f));
    const float tBottom = m[bottom] * (1.0f + kWeight * (s[bottom] / smax - 1.0f));
    for (int y = 0; y < top; ++y) dst[y] = v[y] < tTop ? 0 : 255;
#pragma omp simd
    for (int y = top; y <= bottom; ++y) {
      const float t = m[y] * (1.0f + kWeight * (s[y] / smax - 1.0f));
      dst[y] = v[y] < t ? 0 : 255;
    }
    for (int y = bottom + 1; y < height; ++y) dst[y] = v[y] < tBottom ? 0 : 255;
  }
  const int n = x1 - x0;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = out + static_cast<std::size_t>(y) * width + x0;
    for (int c = 0; c < n; ++c) row[c] = tile[static_cast<std::size_t>(c) * stride + y];
  }
}

}  // namespace

std::vector<std::uint8_t> ContrastMaxThreshold(const std::uint8_t* grey, int width, int height,
                                               const ProgressSink& sink, std::string* error) {
  if (!filters::CheckPageSize(width, height, error)) return {};
  const std::size_t size = static_cast<std::size_t>(width) * height;
  std::vector<std::uint8_t> result;
  // With fewer than 30 columns or 31 rows no window row is ever computed and
  // the threshold surface would stay undefined: threshold such pages with
  // the default method instead.
  if (width < kWindow || height < kWindow + 1) {
    try {
      result.resize(size);
    } catch (const std::bad_alloc&) {
      Fail(error, "not enough memory to threshold the page");
      return {};
    }
    if (!LocalThreshold(grey, width, height, result.data(), sink, error)) return {};
    return result;
  }
  try {
    // The working image, column by column (a blocked transpose), as floats
    // so the window sums load whole vectors.
    const std::size_t stride = static_cast<std::size_t>(height) + kLanes;
    filters::LargeBuffer<float> image(stride * width);
    // The padding rows are read by unused lanes; keep them defined.
    for (int x = 0; x < width; ++x) std::memset(image.data() + x * stride + height, 0, kLanes * sizeof(float));
#pragma omp parallel for schedule(static)
    for (int x0 = 0; x0 < width; x0 += 64) {
      const int x1 = std::min(x0 + 64, width);
      for (int y0 = 0; y0 < height; y0 += 64) {
        const int y1 = std::min(y0 + 64, height);
        for (int x = x0; x < x1; ++x) {
          float* col = image.data() + static_cast<std::size_t>(x) * stride;
          for (int y = y0; y < y1; ++y) col[y] = grey[static_cast<std::size_t>(y) * width + x];
        }
      }
    }
    Report(sink, kStageBinarizing, 5);

    // Local mean and deviation maps, column by column like the image.
    FloatMatrix mean(width, height + kLanes), dev(width, height + kLanes);
    const int firstRow = kHalf, lastRow = height - 16;
    const int blocks = (lastRow - firstRow + 1 + kLanes - 1) / kLanes;
    float smax = 0.0f;
    std::atomic<int> blocksDone{0};
    int reported = 5;
#pragma omp parallel
    {
      float localMax = 0.0f;
#pragma omp for schedule(dynamic, 1) nowait
      for (int b = 0; b < blocks; ++b) {
        const int r0 = firstRow + b * kLanes;
        const int lanes = std::min(kLanes, lastRow - r0 + 1);
        const float m = WindowStatistics(image.data(), stride, width, r0, lanes, mean, dev);
        if (m > localMax) localMax = m;
        const int done = blocksDone.fetch_add(1) + 1;
        if (omp_get_thread_num() == 0) {
          const int percent = 5 + 45 * done / blocks;
          if (percent / 10 > reported / 10) {
            reported = percent;
            Report(sink, kStageBinarizing, percent);
          }
        }
      }
#pragma omp critical(pagora_contrast_max)
      if (localMax > smax) smax = localMax;
    }
    Report(sink, kStageBinarizing, 50);

    // The threshold surface and every pixel against it, column by column.
    Report(sink, kStageBinarizing, 52);
    result.resize(size);
    constexpr int kBlockColumns = 64;
    std::atomic<int> columnsDone{0};
#pragma omp parallel
    {
      std::vector<std::uint8_t> tile(kBlockColumns * stride);
#pragma omp for schedule(static)
      for (int x0 = 0; x0 < width; x0 += kBlockColumns) {
        const int x1 = std::min(x0 + kBlockColumns, width);
        ThresholdColumns(image.data(), stride, width, height, x0, x1, mean, dev, smax, tile.data(), result.data());
        const int done = columnsDone.fetch_add(x1 - x0) + (x1 - x0);
        if (omp_get_thread_num() == 0) Report(sink, kStageBinarizing, 52 + 43 * done / width);
      }
    }
    Report(sink, kStageBinarizing, 95);
    Report(sink, kStageBinarizing, 97);
    Report(sink, kStageBinarizing, 99);
  } catch (const std::bad_alloc&) {
    Fail(error, "not enough memory to threshold a " + std::to_string(width) + " x " +
                    std::to_string(height) + " page");
    return {};
  }
  return result;
}

}  // namespace pagora
