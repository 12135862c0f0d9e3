#include "enhance/ContrastMax.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "enhance/Binarize.h"
#include "enhance/FilterSupport.h"

namespace pagora {
namespace {

using filters::Fail;
using filters::Report;

constexpr int kWindow = 30;
constexpr int kHalf = 15;  // window columns x-15 .. x+14
constexpr float kArea = 900.0f;
constexpr float kWeight = 0.16f;

// The square sums round once they pass 2^24, so each window's square sum
// must see exactly the additions and subtractions of the sliding procedure,
// in its order. Rows are independent chains, so a block of kLanes rows is
// carried side by side: lane l of every vector is row r0 + l, and every
// lane performs the very same float operations a row done alone would.
// The plain sums only ever hold whole numbers below 2^24, which floats add
// exactly in any order; they come from running column sums instead.
constexpr int kVector = 8;          // lanes per vector register (AVX2; two SSE registers otherwise)
constexpr int kGroups = 8;          // vectors whose chains interleave, to hide the adder's latency
constexpr int kPasses = 2;          // register-sized groups of a block, done one after the other
constexpr int kLanes = kVector * kGroups * kPasses;  // rows of one block
constexpr int kSlabRows = kLanes + kWindow - 1;      // page rows a block reads
constexpr int kColumnFloats = 160;                   // a slab column, padded
constexpr int kChunk = 32;                           // slab columns prepared at once
constexpr int kRing = 64;                            // slab columns kept (a power of 2)
static_assert(kColumnFloats >= kSlabRows && kRing >= kWindow + kChunk);

typedef float Vec __attribute__((vector_size(kVector * sizeof(float))));

// Unaligned, aliasing view of a vector in a float array.
typedef float UnalignedVec __attribute__((vector_size(kVector * sizeof(float)), aligned(4), may_alias));
#define PAGORA_LOAD(p) (*reinterpret_cast<const UnalignedVec*>(p))
#define PAGORA_STORE(p, v) (*reinterpret_cast<UnalignedVec*>(p) = (v))

// Per-thread scratch of one block: the slab's squared grey values and the
// lanes' 30-row column sums, column by column, for the last kRing columns.
struct Slab {
  float squares[kRing * kColumnFloats];
  float columnSums[kRing * kLanes];
};

// Squares and column sums of page columns [C0, C1) for the block whose first
// slab row is Y0 (rows past the page read as 0; only unused lanes see them).
// The column sums come from running totals down the column (whole numbers,
// so their order does not matter).
inline __attribute__((always_inline)) void FillSlab(const std::uint8_t* grey, int width, int height, int y0,
                                                    int c0, int c1, Slab& slab) {
  const int rows = std::min(kSlabRows, height - y0);
  const int columns = c1 - c0;
  // The chunk's bytes first, row by row: walking the page down a column
  // touches a new memory page every few rows.
  alignas(32) std::uint8_t tile[kSlabRows * kChunk];
  const std::uint8_t* from = grey + static_cast<std::size_t>(y0) * width + c0;
  if (columns == kChunk) {  // a fixed size the compiler copies inline
    for (int k = 0; k < rows; ++k) std::memcpy(tile + k * kChunk, from + static_cast<std::size_t>(k) * width, kChunk);
  } else {
    for (int k = 0; k < rows; ++k) std::memcpy(tile + k * kChunk, from + static_cast<std::size_t>(k) * width, columns);
  }
  alignas(32) std::int32_t values[kColumnFloats] = {};
  alignas(32) std::int32_t running[kColumnFloats + 1] = {};
  for (int c = c0; c < c1; ++c) {
    const std::uint8_t* src = tile + (c - c0);
    std::int32_t total = 0;
    for (int k = 0; k < rows; ++k) {
      const std::int32_t v = src[k * kChunk];
      values[k] = v;
      total += v;
      running[k + 1] = total;
    }
    for (int k = rows; k < kColumnFloats; ++k) running[k + 1] = total;
    float* sq = slab.squares + (c & (kRing - 1)) * kColumnFloats;
#pragma omp simd
    for (int k = 0; k < kColumnFloats; ++k) sq[k] = static_cast<float>(values[k] * values[k]);
    float* cs = slab.columnSums + (c & (kRing - 1)) * kLanes;
#pragma omp simd
    for (int l = 0; l < kLanes; ++l) cs[l] = static_cast<float>(running[l + kWindow] - running[l]);
  }
}

// Deviations of the windows of rows [r0, r0 + lanes) (reference rows 15 ..
// height-16), stored at columns 15 .. width-15 of those rows of DEV (rows of
// WIDTH floats). Returns the largest deviation of the block (NaN deviations
// are never larger).
__attribute__((target_clones("avx2", "default")))
float BlockDeviations(const std::uint8_t* grey, int width, int height, int r0, int lanes, Slab& slab,
                      float* dev) {
  const int y0 = r0 - kHalf;
  int filled = 0;
  auto need = [&](int column) {
    while (column >= filled) {
      const int next = std::min(filled + kChunk, width);
      FillSlab(grey, width, height, y0, filled, next, slab);
      filled = next;
    }
  };
  auto squares = [&](int column) { return slab.squares + (column & (kRing - 1)) * kColumnFloats; };
  auto sums = [&](int column) { return slab.columnSums + (column & (kRing - 1)) * kLanes; };

  Vec sum[kGroups * kPasses], sq[kGroups * kPasses];
  alignas(32) float d[kLanes];
  alignas(32) float largest[kLanes] = {};
  auto store = [&](int x) {
    for (int g = 0; g < kGroups * kPasses; ++g) {
      PAGORA_STORE(d + g * kVector, (sq[g] - sum[g] * sum[g] / kArea) / kArea);
    }
#pragma omp simd
    for (int l = 0; l < kLanes; ++l) {
      d[l] = std::sqrt(d[l]);
      largest[l] = d[l] > largest[l] ? d[l] : largest[l];
    }
    float* out = dev + static_cast<std::size_t>(r0) * width + x;
    for (int l = 0; l < lanes; ++l) out[static_cast<std::size_t>(l) * width] = d[l];
  };

  // The first window: rows r-15 .. r+14, and in each row columns 0 .. 29.
  need(kWindow - 1);
  for (int p = 0; p < kPasses; ++p) {
    Vec q[kGroups] = {};
    for (int wy = 0; wy < kWindow; ++wy) {
      for (int wx = 0; wx < kWindow; ++wx) {
        const float* src = squares(wx) + p * kGroups * kVector + wy;
        for (int g = 0; g < kGroups; ++g) q[g] = q[g] + PAGORA_LOAD(src + g * kVector);
      }
    }
    for (int g = 0; g < kGroups; ++g) sq[p * kGroups + g] = q[g];
  }
  for (int g = 0; g < kGroups * kPasses; ++g) {
    Vec s = {};
    for (int wx = 0; wx < kWindow; ++wx) s = s + PAGORA_LOAD(sums(wx) + g * kVector);
    sum[g] = s;
  }
  store(kHalf);

  // Slide: per window row, subtract the leaving column's square, then add
  // the entering column's.
  for (int i = 1; i <= width - kWindow; ++i) {
    need(i + kWindow - 1);
    const float* leaving = squares(i - 1);
    const float* entering = squares(i + kWindow - 1);
    for (int p = 0; p < kPasses; ++p) {
      const int base = p * kGroups * kVector;
      Vec q[kGroups];
      for (int g = 0; g < kGroups; ++g) q[g] = sq[p * kGroups + g];
      for (int wy = 0; wy < kWindow; ++wy) {
        for (int g = 0; g < kGroups; ++g) {
          q[g] = q[g] - PAGORA_LOAD(leaving + base + g * kVector + wy);
          q[g] = q[g] + PAGORA_LOAD(entering + base + g * kVector + wy);
        }
      }
      for (int g = 0; g < kGroups; ++g) sq[p * kGroups + g] = q[g];
    }
    const float* sumLeaving = sums(i - 1);
    const float* sumEntering = sums(i + kWindow - 1);
    for (int g = 0; g < kGroups * kPasses; ++g) {
      sum[g] = sum[g] + PAGORA_LOAD(sumEntering + g * kVector) - PAGORA_LOAD(sumLeaving + g * kVector);
    }
    store(i + kHalf);
  }
  float result = 0.0f;
  for (int l = 0; l < lanes; ++l) result = std::max(result, largest[l]);
  return result;
}

// Per-thread state of the threshold pass: the 30-row column sums of one
// reference row and that row's thresholds.
struct SurfaceRow {
  std::vector<std::int32_t> columnSums, prefix;
  std::vector<float> threshold;
  int row = -1;
};

// Makes S hold the thresholds of reference row RR: t = m * (1 + 0.16 *
// (s / smax - 1)) at columns 15 .. width-15, with m the window sum over 900.
__attribute__((target_clones("avx2", "default")))
void ThresholdRow(const std::uint8_t* grey, int width, const float* dev, float smax, int rr, SurfaceRow& s) {
  std::int32_t* cs = s.columnSums.data();
  if (s.row >= 0 && rr == s.row + 1) {
    const std::uint8_t* leaving = grey + static_cast<std::size_t>(rr - kHalf - 1) * width;
    const std::uint8_t* entering = grey + static_cast<std::size_t>(rr + kHalf - 1) * width;
    for (int x = 0; x < width; ++x) cs[x] += entering[x] - leaving[x];
  } else {
    std::fill(s.columnSums.begin(), s.columnSums.end(), 0);
    for (int y = rr - kHalf; y < rr + kHalf; ++y) {
      const std::uint8_t* src = grey + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) cs[x] += src[x];
    }
  }
  s.row = rr;
  std::int32_t* prefix = s.prefix.data();
  prefix[0] = 0;
  for (int x = 0; x < width; ++x) prefix[x + 1] = prefix[x] + cs[x];
  const float* d = dev + static_cast<std::size_t>(rr) * width;
  float* t = s.threshold.data();
#pragma omp simd
  for (int x = kHalf; x <= width - kHalf; ++x) {
    const float m = static_cast<float>(prefix[x + kHalf] - prefix[x - kHalf]) / kArea;
    t[x] = m * (1.0f + kWeight * (d[x] / smax - 1.0f));
  }
}

// Thresholds page row R against the thresholds of its reference row: the
// first computed threshold serves columns 0..15, the last one the last 16
// columns (column width-16 included). A pixel equal to its threshold, and
// every pixel against a NaN threshold, is paper.
__attribute__((target_clones("avx2", "default")))
void ThresholdPixels(const std::uint8_t* grey, int width, int r, const float* t, std::uint8_t* out) {
  const std::uint8_t* v = grey + static_cast<std::size_t>(r) * width;
  std::uint8_t* o = out + static_cast<std::size_t>(r) * width;
  const float first = t[kHalf], last = t[width - kHalf];
  for (int x = 0; x <= kHalf; ++x) o[x] = static_cast<float>(v[x]) < first ? 0 : 255;
#pragma omp simd
  for (int x = kHalf + 1; x < width - 16; ++x) o[x] = static_cast<float>(v[x]) < t[x] ? 0 : 255;
  for (int x = width - 16; x < width; ++x) o[x] = static_cast<float>(v[x]) < last ? 0 : 255;
}

// Pass one of the filter: the deviation map of reference rows 15 ..
// height-16 into DEV (rows of WIDTH floats) and the largest deviation.
// Needs width >= 30 and height >= 31. Throws std::bad_alloc.
float ComputeDeviations(const std::uint8_t* grey, int width, int height, float* dev, const ProgressSink& sink) {
  // The scratch of every thread is made before the threads start, so that
  // running out of memory is reported instead of ending the program.
  const int threads = std::max(omp_get_max_threads(), 1);
  std::unique_ptr<Slab[]> slabs(new Slab[threads]);
  const int firstRow = kHalf, lastRow = height - 16;
  const int blocks = (lastRow - firstRow + 1 + kLanes - 1) / kLanes;
  float smax = 0.0f;
  std::atomic<int> blocksDone{0};
  int reported = 5;
#pragma omp parallel num_threads(threads)
  {
    float localMax = 0.0f;
    Slab& slab = slabs[omp_get_thread_num()];
#pragma omp for schedule(dynamic, 1) nowait
    for (int b = 0; b < blocks; ++b) {
      const int r0 = firstRow + b * kLanes;
      const int lanes = std::min(kLanes, lastRow - r0 + 1);
      const float m = BlockDeviations(grey, width, height, r0, lanes, slab, dev);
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
  return smax;
}

#undef PAGORA_LOAD
#undef PAGORA_STORE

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
    // Only the deviation map is kept for the whole page (rows of WIDTH
    // floats): it is needed once the largest deviation is known, while the
    // means are whole-number sums that the threshold pass recounts cheaply.
    filters::LargeBuffer<float> dev(size);
    result.resize(size);
    Report(sink, kStageBinarizing, 5);

    const int firstRow = kHalf, lastRow = height - 16;
    const float smax = ComputeDeviations(grey, width, height, dev.data(), sink);
    Report(sink, kStageBinarizing, 50);

    // The threshold surface and every pixel against it, row by row; rows
    // above 15 and below height-16 repeat the nearest computed row.
    Report(sink, kStageBinarizing, 52);
    std::atomic<int> rowsDone{0};
    const int threads = std::max(omp_get_max_threads(), 1);
    std::vector<SurfaceRow> surfaces(threads);
    for (SurfaceRow& s : surfaces) {
      s.columnSums.resize(width);
      s.prefix.resize(static_cast<std::size_t>(width) + 1);
      s.threshold.resize(width);
    }
#pragma omp parallel num_threads(threads)
    {
      SurfaceRow& surface = surfaces[omp_get_thread_num()];
      int reportedRows = 0;
#pragma omp for schedule(static)
      for (int r = 0; r < height; ++r) {
        const int rr = std::clamp(r, firstRow, lastRow);
        if (rr != surface.row) ThresholdRow(grey, width, dev.data(), smax, rr, surface);
        ThresholdPixels(grey, width, r, surface.threshold.data(), result.data());
        if (++reportedRows == 256) {
          const int done = rowsDone.fetch_add(reportedRows) + reportedRows;
          reportedRows = 0;
          if (omp_get_thread_num() == 0) Report(sink, kStageBinarizing, 52 + 43 * done / height);
        }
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

bool ContrastMaxDeviations(const std::uint8_t* grey, int width, int height, std::vector<float>& dev,
                           float& largest) {
  if (width < kWindow || height < kWindow + 1 || !filters::CheckPageSize(width, height, nullptr)) return false;
  try {
    dev.assign(static_cast<std::size_t>(width) * height, 0.0f);
    largest = ComputeDeviations(grey, width, height, dev.data(), {});
  } catch (const std::bad_alloc&) {
    dev.clear();
    return false;
  }
  return true;
}

}  // namespace pagora
