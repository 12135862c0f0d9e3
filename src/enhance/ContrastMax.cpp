#include "enhance/ContrastMax.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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
constexpr int kLanes = 32;

// Mean and deviation of the windows of rows [r0, r0 + lanes) (reference
// rows, 15 .. height-16), written at columns 15 .. width-15 of MEAN and DEV.
// Returns the largest deviation found (NaN deviations are never larger).
// IMAGE holds the page column by column, STRIDE bytes a column (height plus
// kLanes rows of padding, so unused lanes of the last block read padding).
float WindowStatistics(const std::uint8_t* image, std::size_t stride, int width, int r0, int lanes,
                       FloatMatrix& mean, FloatMatrix& dev) {
  float sum[kLanes], sq[kLanes];
  float largest = 0.0f;
  auto column = [&](int x) { return image + static_cast<std::size_t>(x) * stride + (r0 - kHalf); };
  auto store = [&](int x) {
    float* m = mean.Column(x) + r0;
    float* s = dev.Column(x) + r0;
    for (int l = 0; l < lanes; ++l) {
      m[l] = sum[l] / kArea;
      s[l] = std::sqrt((sq[l] - sum[l] * sum[l] / kArea) / kArea);
      if (s[l] > largest) largest = s[l];
    }
  };
  for (int l = 0; l < kLanes; ++l) sum[l] = sq[l] = 0.0f;
  // The first window: rows r-15 .. r+14, and in each row columns 0 .. 29.
  for (int wy = 0; wy < kWindow; ++wy) {
    for (int wx = 0; wx < kWindow; ++wx) {
      const std::uint8_t* src = column(wx) + wy;
#pragma omp simd
      for (int l = 0; l < kLanes; ++l) {
        const float v = src[l];
        sum[l] += v;
        sq[l] += v * v;
      }
    }
  }
  store(kHalf);
  for (int i = 1; i <= width - kWindow; ++i) {
    const std::uint8_t* leaving = column(i - 1);
    const std::uint8_t* entering = column(i + kWindow - 1);
    for (int wy = 0; wy < kWindow; ++wy) {
#pragma omp simd
      for (int l = 0; l < kLanes; ++l) {
        const float a = leaving[wy + l];
        const float b = entering[wy + l];
        sum[l] -= a;
        sq[l] -= a * a;
        sum[l] += b;
        sq[l] += b * b;
      }
    }
    store(i + kHalf);
  }
  return largest;
}

// The computed position whose threshold an edge pixel repeats: the first
// computed column for columns 0..15, the last one for the last 16 columns
// (which also takes column width-16 from its right neighbour), and rows 15
// and height-16 for the rows above and below.
inline int SourceColumn(int x, int width) {
  if (x >= width - 16) return width - 15;
  if (x <= kHalf) return kHalf;
  return x;
}
inline int SourceRow(int y, int height) { return std::clamp(y, kHalf, height - 16); }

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
    // The working image, column by column.
    const std::size_t stride = static_cast<std::size_t>(height) + kLanes;
    std::vector<std::uint8_t> image(stride * width, 0);
#pragma omp parallel for schedule(static)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* col = image.data() + static_cast<std::size_t>(x) * stride;
      for (int y = 0; y < height; ++y) col[y] = grey[static_cast<std::size_t>(y) * width + x];
    }
    Report(sink, kStageBinarizing, 5);

    FloatMatrix mean(width, height), dev(width, height), surface(width, height);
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

    Report(sink, kStageBinarizing, 52);
    std::atomic<int> columnsDone{0};
#pragma omp parallel for schedule(static)
    for (int x = 0; x < width; ++x) {
      const int cx = SourceColumn(x, width);
      const float* m = mean.Column(cx);
      const float* s = dev.Column(cx);
      float* t = surface.Column(x);
      for (int y = 0; y < height; ++y) {
        const int ry = SourceRow(y, height);
        t[y] = m[ry] * (1.0f + kWeight * (s[ry] / smax - 1.0f));
      }
      const int done = columnsDone.fetch_add(1) + 1;
      if (done * 10 / width != (done - 1) * 10 / width && omp_get_thread_num() == 0) {
        Report(sink, kStageBinarizing, 52 + 43 * done / width);
      }
    }
    Report(sink, kStageBinarizing, 95);

    // A pixel equal to its threshold (and every pixel against a NaN
    // threshold) is paper.
    result.resize(size);
    Report(sink, kStageBinarizing, 97);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
      std::uint8_t* dst = result.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        const float v = image[static_cast<std::size_t>(x) * stride + y];
        dst[x] = v < surface.At(x, y) ? 0 : 255;
      }
    }
    Report(sink, kStageBinarizing, 99);
  } catch (const std::bad_alloc&) {
    Fail(error, "not enough memory to threshold a " + std::to_string(width) + " x " +
                    std::to_string(height) + " page");
    return {};
  }
  return result;
}

}  // namespace pagora
