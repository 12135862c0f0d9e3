/*
 * Enlarges a grey page to twice its width and height in two passes, with weights computed
 * beforehand for each output column and row. The first pass widens each source row into an
 * intermediate plane of 2 x width by height bytes; the second mixes rows of that plane into output
 * rows. Both passes round through Settle, so values are truncated to bytes twice and swapping the
 * passes could change the result. Threads write separate rows and share an atomic count of
 * finished rows for progress.
 */
#include "enhance/Magnify.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>

#include "enhance/FilterSupport.h"

namespace pagora {
namespace {

using filters::Fail;
using filters::Report;

// Contributions tries the positions left .. left + 4, five in all, so the arrays cannot overflow
// even if no weight were dropped.
constexpr int kMaxContributions = 5;

// Cubic B-spline with support 2, evaluated in double precision; the weight
// is then kept as a float like every other quantity of the resampler.
double BSpline(double t) {
  const double u = std::fabs(t);
  if (u < 1.0) return 0.5 * u * u * u - u * u + 2.0 / 3.0;
  if (u < 2.0) {
    const double v = 2.0 - u;
    return v * v * v / 6.0;
  }
  return 0.0;
}

// The first count entries of index and weight are valid, with indexes ascending. weightSum is
// clearly below 1 where the page edge cut sources off.
struct Contribution {
  int count = 0;
  std::array<int, kMaxContributions> index{};
  std::array<float, kMaxContributions> weight{};
  float weightSum = 0.0f;
};

// The source positions and weights of each of OUTPUTS positions, for a
// source of SOURCES positions magnified 2x.
std::vector<Contribution> Contributions(int outputs, int sources) {
  std::vector<Contribution> table(outputs);
#pragma omp parallel for schedule(static)
  for (int i = 0; i < outputs; ++i) {
    Contribution& c = table[i];
    const float centre = static_cast<float>(i) / 2.0f;
    // For i = 7 the centre is 3.5, so left is 2 and right 6; sources 2, 3, 4 and 5 get weight,
    // while 6, at distance 2.5, gets none. For i = 0 the cast truncates -1.5 to -1, and position
    // -1 is then skipped.
    const int left = static_cast<int>(centre + 0.5 - 2.0);
    const int right = static_cast<int>(left + 4.0);
    for (int j = left; j <= right; ++j) {
      if (j < 0 || j >= sources) continue;
      const float weight = static_cast<float>(BSpline(centre - static_cast<float>(j)));
      // Dropping zero weights makes count exactly 3 for inner even positions and 4 for inner odd
      // ones, which FindRegularColumns and VerticalRow rely on to choose their loops.
      if (weight == 0.0f) continue;
      c.index[c.count] = j;
      c.weight[c.count] = weight;
      ++c.count;
      c.weightSum += weight;
    }
  }
  return table;
}

// Dividing by the weights really used keeps edge pixels from darkening: output 0 has weights 2/3
// and 1/6, so a grey of 120 sums to 100, and 100 / (5/6) is 120 again. The divisor is never 0,
// because some source lies within half a position of each output.
inline std::uint8_t Settle(float sum, float weightSum) {
  const int v = static_cast<int>(sum / weightSum);
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Reports PERCENTS[k] once DONE reaches MARKS[k].
template <std::size_t N>
void ReportMarks(const ProgressSink& sink, int stage, long long done,
                 const std::array<long long, N>& marks, const std::array<int, N>& percents) {
  for (std::size_t k = 0; k < N; ++k) {
    if (marks[k] == done) Report(sink, stage, percents[k]);
  }
}

// Output columns 2k and 2k+1 for k in [kLo, kHi] follow one pattern: 2k
// takes source columns k-1, k, k+1 and 2k+1 takes k-1 .. k+2, with the same
// weights everywhere (they depend only on the distance). Such a row runs as
// one vector loop; the few columns at the page edges take the general path.
struct RegularColumns {
  int kLo = 1, kHi = 0;  // empty when kLo > kHi
  float even[3] = {}, evenSum = 0.0f;
  float odd[4] = {}, oddSum = 0.0f;
};

// Takes the weights of output columns 2 and 3 as the pattern and finds a run of k whose indexes
// and weights match it exactly. An empty range sends the whole row through the general path.
RegularColumns FindRegularColumns(const std::vector<Contribution>& across, int width) {
  RegularColumns r;
  if (width < 4) return r;
  const Contribution& e = across[2];
  const Contribution& o = across[3];
  if (e.count != 3 || o.count != 4) return r;
  std::copy(e.weight.begin(), e.weight.begin() + 3, r.even);
  std::copy(o.weight.begin(), o.weight.begin() + 4, r.odd);
  r.evenSum = e.weightSum;
  r.oddSum = o.weightSum;
  auto regular = [&](int k) {
    const Contribution& ce = across[2 * k];
    const Contribution& co = across[2 * k + 1];
    if (ce.count != 3 || co.count != 4 || ce.weightSum != r.evenSum || co.weightSum != r.oddSum) return false;
    for (int i = 0; i < 3; ++i)
      if (ce.index[i] != k - 1 + i || ce.weight[i] != r.even[i]) return false;
    for (int i = 0; i < 4; ++i)
      if (co.index[i] != k - 1 + i || co.weight[i] != r.odd[i]) return false;
    return true;
  };
  r.kLo = 1;
  while (r.kLo < width && !regular(r.kLo)) ++r.kLo;
  // Stopping at width - 3 keeps source k + 2 inside the row: for a width of 10 the run is 1 .. 7,
  // and k = 7 reads source 9.
  r.kHi = r.kLo;
  while (r.kHi + 1 < width - 2 && regular(r.kHi + 1)) ++r.kHi;
  if (r.kLo >= width - 2 || !regular(r.kLo)) r.kHi = r.kLo - 1;
  return r;
}

// Computes the row in three stretches: general columns, the vector run, general columns again. For
// a source width of 10 these are 0 .. 1, 2 .. 15 and 16 .. 19. The vector loop adds its products
// in the order of the general path, because float sums depend on order.
__attribute__((target_clones("avx2", "default")))
void HorizontalRow(const std::uint8_t* src, std::uint8_t* dst, int W, const std::vector<Contribution>& across,
                   const RegularColumns& regular) {
  auto general = [&](int x) {
    const Contribution& c = across[x];
    float sum = 0.0f;
    for (int k = 0; k < c.count; ++k) sum += c.weight[k] * static_cast<float>(src[c.index[k]]);
    dst[x] = Settle(sum, c.weightSum);
  };
  if (regular.kLo > regular.kHi) {
    for (int x = 0; x < W; ++x) general(x);
    return;
  }
  for (int x = 0; x < 2 * regular.kLo; ++x) general(x);
  const float e0 = regular.even[0], e1 = regular.even[1], e2 = regular.even[2], es = regular.evenSum;
  const float o0 = regular.odd[0], o1 = regular.odd[1], o2 = regular.odd[2], o3 = regular.odd[3], os = regular.oddSum;
#pragma omp simd
  for (int k = regular.kLo; k <= regular.kHi; ++k) {
    const float a = src[k - 1], b = src[k], c = src[k + 1], d = src[k + 2];
    float even = 0.0f;
    even += e0 * a;
    even += e1 * b;
    even += e2 * c;
    float odd = 0.0f;
    odd += o0 * a;
    odd += o1 * b;
    odd += o2 * c;
    odd += o3 * d;
    dst[2 * k] = Settle(even, es);
    dst[2 * k + 1] = Settle(odd, os);
  }
  for (int x = 2 * regular.kHi + 2; x < W; ++x) general(x);
}

// Mixes whole rows of the intermediate plane into one output row with a single set of weights.
// Rows with 3 or 4 sources get unrolled loops; the last branch serves the page edges, such as
// output row 0 with 2 sources, or 1 on a one-row page.
__attribute__((target_clones("avx2", "default")))
void VerticalRow(const std::uint8_t* between, std::size_t W, const Contribution& c, std::uint8_t* dst) {
  const std::uint8_t* src[kMaxContributions];
  for (int k = 0; k < c.count; ++k) src[k] = between + static_cast<std::size_t>(c.index[k]) * W;
  const int n = c.count;
  const float ws = c.weightSum;
  if (n == 4) {
    const float w0 = c.weight[0], w1 = c.weight[1], w2 = c.weight[2], w3 = c.weight[3];
#pragma omp simd
    for (std::size_t x = 0; x < W; ++x) {
      float sum = 0.0f;
      sum += w0 * static_cast<float>(src[0][x]);
      sum += w1 * static_cast<float>(src[1][x]);
      sum += w2 * static_cast<float>(src[2][x]);
      sum += w3 * static_cast<float>(src[3][x]);
      dst[x] = Settle(sum, ws);
    }
  } else if (n == 3) {
    const float w0 = c.weight[0], w1 = c.weight[1], w2 = c.weight[2];
#pragma omp simd
    for (std::size_t x = 0; x < W; ++x) {
      float sum = 0.0f;
      sum += w0 * static_cast<float>(src[0][x]);
      sum += w1 * static_cast<float>(src[1][x]);
      sum += w2 * static_cast<float>(src[2][x]);
      dst[x] = Settle(sum, ws);
    }
  } else {
    for (std::size_t x = 0; x < W; ++x) {
      float sum = 0.0f;
      for (int k = 0; k < n; ++k) sum += c.weight[k] * static_cast<float>(src[k][x]);
      dst[x] = Settle(sum, ws);
    }
  }
}

}  // namespace

// OUT is assigned only after both passes are done, so a failure leaves it as it was. The buffers
// and tables are allocated outside the parallel loops, because an exception must not leave an
// OpenMP region and would miss the catch below.
bool MagnifyX2(const std::uint8_t* grey, int width, int height, MagnifiedPage& out,
               const ProgressSink& sink, std::string* error) {
  if (!filters::CheckPageSize(width, height, error)) return false;
  // Kept as double so that neither the doubling nor the product can overflow int. A 12000 x 12000
  // page passes the check above with 144 million pixels but fails here with 576 million, the limit
  // being 536870911.
  const double newWidth = std::trunc(width * 2.0), newHeight = std::trunc(height * 2.0);
  if (newWidth * newHeight > std::numeric_limits<int>::max() / 4) {
    return Fail(error, "the page is too large to magnify (" + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels)");
  }
  const int W = static_cast<int>(newWidth), H = static_cast<int>(newHeight);
  const int stage = CurrentProcessingStage().load();
  try {
    std::vector<std::uint8_t> magnified(static_cast<std::size_t>(W) * H);
    filters::LargeBuffer<std::uint8_t> between(static_cast<std::size_t>(W) * height);
    const std::vector<Contribution> across = Contributions(W, width);
    const RegularColumns regular = FindRegularColumns(across, width);

    // Rows first: each output column of a row from its source columns.
    const std::array<long long, 5> rowMarks = {
        static_cast<long long>(height * 0.1), static_cast<long long>(height * 0.2),
        static_cast<long long>(height * 0.3), static_cast<long long>(height * 0.4),
        static_cast<long long>(height * 0.5)};
    const std::array<int, 5> rowPercents = {10, 20, 30, 40, 50};
    // On pages lower than 10 rows the first mark is 0, which the count in the loop never equals,
    // so it is reported here.
    ReportMarks(sink, stage, 0, rowMarks, rowPercents);
    std::atomic<long long> rowsDone{0};
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
      HorizontalRow(grey + static_cast<std::size_t>(y) * width, between.data() + static_cast<std::size_t>(y) * W, W,
                    across, regular);
      // fetch_add gives each count to one thread only, so a mark is reported once, but on
      // whichever thread reaches it; the sink must cope with calls from worker threads.
      ReportMarks(sink, stage, rowsDone.fetch_add(1) + 1, rowMarks, rowPercents);
    }

    // Then columns. Every output pixel is computed on its own with the same
    // float operations in the same order, so the pass may go row-wise here,
    // which keeps the reads contiguous.
    const std::vector<Contribution> down = Contributions(H, height);
    const std::array<long long, 5> columnMarks = {
        static_cast<long long>(H * 0.6), static_cast<long long>(H * 0.7),
        static_cast<long long>(H * 0.8), static_cast<long long>(H * 0.9), H};
    const std::array<int, 5> columnPercents = {60, 70, 80, 90, 100};
    std::atomic<long long> outputRowsDone{0};
#pragma omp parallel for schedule(static)
    for (int r = 0; r < H; ++r) {
      VerticalRow(between.data(), W, down[r], magnified.data() + static_cast<std::size_t>(r) * W);
      ReportMarks(sink, stage, outputRowsDone.fetch_add(1) + 1, columnMarks, columnPercents);
    }
    out.width = W;
    out.height = H;
    out.pixels = std::move(magnified);
  } catch (const std::bad_alloc&) {
    return Fail(error, "not enough memory to magnify a " + std::to_string(width) + " x " +
                           std::to_string(height) + " page");
  }
  return true;
}

}  // namespace pagora
