/*
 * Turns a grey page into ink and paper and packs such a page into bits. The three entry points
 * differ only in the switches they pass on; one shared procedure checks the request, equalizes the
 * page when some later step reads the result, thresholds it, and erases background blobs in place.
 * The default threshold compares each pixel with the mean and deviation of its window, using
 * integer sums that slide along the row and down the page. Rows are cut into one band per thread,
 * and the bands share only the output buffer, a count of finished rows and a failure flag.
 */
#include "enhance/Binarize.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>

#include "enhance/Background.h"
#include "enhance/ContrastMax.h"
#include "enhance/FilterSupport.h"

namespace pagora {
namespace {

using filters::Fail;
using filters::Report;

constexpr int kHalfWindow = 64;  // window 128 x 128: rows y-64 .. y+63

// Rows before which progress is reported: height x 0.1 ... x 0.9 when that
// product is a whole number (so a 35-row page reports nothing).
std::array<long long, 9> ProgressRows(int height) {
  static constexpr double kFractions[9] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
  std::array<long long, 9> rows{};
  for (int k = 0; k < 9; ++k) {
    const double at = height * kFractions[k];
    // -1 marks a fraction that gives no whole row. It never matches, because the count of finished
    // rows it is compared with starts at 1.
    rows[k] = (at == static_cast<double>(static_cast<long long>(at))) ? static_cast<long long>(at) : -1;
  }
  return rows;
}

// Thresholds rows [y0, y1) of the page. The column sums are started afresh
// for Y0 (rows y0-64 .. y0+63, edge rows repeated), which gives exactly the
// sums that sliding from row 0 would give: all sums are integers.
void ThresholdBand(const std::uint8_t* grey, int width, int height, int y0, int y1,
                   std::uint8_t* out, const std::array<long long, 9>& progressRows,
                   std::atomic<long long>& rowsDone, const ProgressSink& sink) {
  // Column sums with the edge columns repeated 64 times on each side, so the
  // window slide needs no clamping: column c lives at index c + 64.
  const std::size_t padded = static_cast<std::size_t>(width) + 2 * kHalfWindow;
  std::vector<std::uint32_t> colSum(padded, 0), colSq(padded, 0);
  std::uint32_t* K = colSum.data() + kHalfWindow;
  std::uint32_t* Q = colSq.data() + kHalfWindow;
  auto rowAt = [&](int y) { return grey + static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * width; };
  // Must run after every change to the column sums; otherwise windows near the left and right
  // edges would mix in sums of the previous row.
  auto refreshPads = [&]() {
    for (int i = 1; i <= kHalfWindow; ++i) {
      K[-i] = K[0];
      Q[-i] = Q[0];
      K[width - 1 + i] = K[width - 1];
      Q[width - 1 + i] = Q[width - 1];
    }
  };

  // Clamped rows count repeatedly: for y0 = 0 on a page of several rows, row 0 is added 65 times,
  // for dy = -64 .. 0.
  for (int dy = -kHalfWindow; dy < kHalfWindow; ++dy) {
    const std::uint8_t* row = rowAt(y0 + dy);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = row[x];
      K[x] += v;
      Q[x] += v * v;
    }
  }
  refreshPads();

  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = grey + static_cast<std::size_t>(y) * width;
    std::uint8_t* dst = out + static_cast<std::size_t>(y) * width;
    std::uint32_t S = 0, Z = 0;
    for (int c = -kHalfWindow; c < kHalfWindow; ++c) {
      S += K[c];
      Z += Q[c];
    }
    for (int x = 0; x < width; ++x) {
      const std::int32_t v = row[x];
      // a / 16384 is 5v - 4m, with m the window mean. Negative means the pixel is darker than
      // 0.8m, which is ink whatever the deviation. The largest product, 5 x 255 x 16384, fits 32
      // bits.
      const std::int32_t a = 5 * v * 16384 - 4 * static_cast<std::int32_t>(S);
      std::uint8_t pixel = 0;
      if (a >= 0) {
        // With s the window's standard deviation, the test below amounts to v < m * (1 + 0.2 * (s
        // / 64 - 1)), squared to avoid a root. d is 16 * (5v - 4m), and the shifts keep every
        // product within 32 bits. For m = 128 and s = 64, r is 4194304: v = 127 gives d = 1968,
        // whose square is smaller, so ink; v = 128 gives d = 2048, whose square is equal, so
        // paper.
        const std::uint32_t d = static_cast<std::uint32_t>(a) >> 10;
        const std::uint32_t mean = S >> 7;
        const std::uint32_t m2 = mean * mean;
        // Z >= m2 always (the sum of squares bounds the square of the sum).
        const std::uint32_t r = (((Z - m2) >> 14) * (m2 >> 14) + 15) >> 4;
        // The strict comparison makes an evenly grey window paper, even at grey 0: there r is 15
        // >> 4 = 0, and no square is below 0.
        pixel = (d * d < r) ? 0 : 255;
      }
      dst[x] = pixel;
      // At the last column this reads K[width + 63], the final padded entry. The unsigned
      // difference may wrap, but the sum comes out right modulo 2^32.
      S += K[x + kHalfWindow] - K[x - kHalfWindow];
      Z += Q[x + kHalfWindow] - Q[x - kHalfWindow];
    }
    // Moves the window from rows y-64 .. y+63 to y-63 .. y+64. The last row of the band needs no
    // successor, since the next band builds its own sums.
    if (y + 1 < y1) {
      const std::uint8_t* leaving = rowAt(y - kHalfWindow);
      const std::uint8_t* entering = rowAt(y + kHalfWindow);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t out1 = leaving[x], in1 = entering[x];
        K[x] += in1 - out1;
        Q[x] += in1 * in1 - out1 * out1;
      }
      refreshPads();
    }
    // Counts rows finished by all threads, not the position y. Each count is handed to exactly one
    // thread, so a percentage is reported at most once, from whichever thread reaches it.
    const long long done = rowsDone.fetch_add(1) + 1;
    for (int k = 0; k < 9; ++k) {
      if (progressRows[k] == done) Report(sink, kStageBinarizing, 10 * (k + 1));
    }
  }
}

// The shared procedure of the three entry points.
struct BinarizeRule {
  int method;              // 1: contrast maximize, else LocalThreshold
  int strength;            // removal strength, 0 = off
  bool removalSkipped;     // TURBO for the camera entry
  bool maximizeEqualized;  // contrast maximize reads the equalized page in mode 2
};

std::vector<std::uint8_t> Binarize(const std::uint8_t* grey, int width, int height, int mode,
                                   const BinarizeRule& rule, const ProgressSink& sink,
                                   std::string* error) {
  if (!filters::CheckPageSize(width, height, error)) return {};
  if (mode != kEqualizePlain && mode != kEqualizeContrast) {
    Fail(error, "unknown equalize mode " + std::to_string(mode) + " (1 plain, 2 contrast equalize)");
    return {};
  }
  StageScope stage(kStageBinarizing);
  const bool removal = rule.strength != 0 && !rule.removalSkipped;
  const bool maximize = rule.method == 1;
  // Checked before any pixel work, so an oversized page is refused without first being equalized
  // and thresholded.
  if (removal && (width > kMaxWalkExtent || height > kMaxWalkExtent)) {
    Fail(error, "background removal handles pages of at most 32767 x 32767 pixels; this one is " +
                    std::to_string(width) + " x " + std::to_string(height));
    return {};
  }
  try {
    const std::size_t size = static_cast<std::size_t>(width) * height;
    // The reference page: the grey page itself in mode 1 (nothing writes
    // it), the equalized page in mode 2. Only made when someone reads it.
    std::vector<std::uint8_t> equalized;
    const std::uint8_t* reference = grey;
    if (mode == kEqualizeContrast && (removal || (maximize && rule.maximizeEqualized))) {
      equalized = EqualizeContrast(grey, width, height, error);
      if (equalized.empty()) return {};
      reference = equalized.data();
    }
    std::vector<std::uint8_t> thresholded;
    if (maximize) {
      // In mode 2 the threshold may still read the plain grey page while removal reads the
      // equalized one.
      const std::uint8_t* input = (mode == kEqualizeContrast && rule.maximizeEqualized) ? reference : grey;
      thresholded = ContrastMaxThreshold(input, width, height, sink, error);
      if (thresholded.empty()) return {};
    } else {
      thresholded.resize(size);
      // The default method takes the grey page in both modes; equalizing then affects only the
      // removal.
      if (!LocalThreshold(grey, width, height, thresholded.data(), sink, error)) return {};
    }
    if (!removal) return thresholded;
    // Input and output may be the same buffer here, while the reference must stay separate from
    // the output, as it does: it is either the caller's page or the equalized copy.
    if (!RemoveBackground(thresholded.data(), reference, thresholded.data(), width, height,
                          rule.strength, sink, error)) {
      return {};
    }
    return thresholded;
  } catch (const std::bad_alloc&) {
    Fail(error, "not enough memory to binarize a " + std::to_string(width) + " x " +
                    std::to_string(height) + " page");
    return {};
  }
}

}  // namespace

bool LocalThreshold(const std::uint8_t* grey, int width, int height, std::uint8_t* out,
                    const ProgressSink& sink, std::string* error) {
  if (!filters::CheckPageSize(width, height, error)) return false;
  const auto progressRows = ProgressRows(height);
  std::atomic<long long> rowsDone{0};
  bool allocated = true;
#pragma omp parallel
  {
    const int threads = omp_get_num_threads();
    const int t = omp_get_thread_num();
    // The long long product keeps height * t from overflowing. Neighbouring bands meet exactly: 10
    // rows on 4 threads start at 0, 2, 5 and 7.
    const int y0 = static_cast<int>(static_cast<long long>(height) * t / threads);
    const int y1 = static_cast<int>(static_cast<long long>(height) * (t + 1) / threads);
    // With more threads than rows some bands are empty, and their threads do nothing.
    if (y0 < y1) {
      try {
        ThresholdBand(grey, width, height, y0, y1, out, progressRows, rowsDone, sink);
      } catch (const std::bad_alloc&) {
#pragma omp atomic write
        allocated = false;
      }
    }
  }
  if (!allocated) return Fail(error, "not enough memory for the threshold's column sums");
  return true;
}

std::vector<std::uint8_t> PackBilevelPage(const std::uint8_t* bilevel, int width, int height) {
  if (width < 1 || height < 1) return {};
  const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8;
  std::vector<std::uint8_t> packed(stride * height, 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = bilevel + static_cast<std::size_t>(y) * width;
    std::uint8_t* dst = packed.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      // Pixel 10, for example, sets mask 0x20 in byte 1. Ink needs no write, as the rows start out
      // zero.
      if (src[x] >= 128) dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }
  return packed;
}

std::vector<std::uint8_t> BinarizeForOcr(const std::uint8_t* grey, int width, int height,
                                         int equalizeMode, const BinarizeSettings& s,
                                         const ProgressSink& sink, std::string* error) {
  // The last false makes contrast maximize read the plain grey page even in mode 2, unlike the
  // other two entry points.
  const BinarizeRule rule{s.ocrWolf, s.backSize, false, false};
  return Binarize(grey, width, height, equalizeMode, rule, sink, error);
}

std::vector<std::uint8_t> BinarizeForCommand(const std::uint8_t* grey, int width, int height,
                                             int equalizeMode, int captureSource,
                                             const BinarizeSettings& s, const ProgressSink& sink,
                                             std::string* error) {
  const int strength = captureSource == 1 ? s.srBack : s.ocrRemovalS;
  const BinarizeRule rule{s.wolf, strength, false, true};
  return Binarize(grey, width, height, equalizeMode, rule, sink, error);
}

std::vector<std::uint8_t> BinarizeForCamera(const std::uint8_t* grey, int width, int height,
                                            int equalizeMode, int captureSource,
                                            const BinarizeSettings& s, const ProgressSink& sink,
                                            std::string* error) {
  const int strength = captureSource == 1 ? s.srBack : s.ocrRemovalS;
  // Only a turbo of exactly 1 skips the removal; the walk size limit then does not apply either.
  const BinarizeRule rule{s.webcamWolf, strength, s.turbo == 1, true};
  return Binarize(grey, width, height, equalizeMode, rule, sink, error);
}

}  // namespace pagora
