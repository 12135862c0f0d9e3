// Contrast maximize and its float matrix.
#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "Oracles.h"
#include "TestPages.h"
#include "enhance/Binarize.h"
#include "enhance/ContrastMax.h"
#include "enhance/FloatMatrix.h"

namespace pagora {
namespace {

using test::GreyPage;
using test::LoadGreyPage;
using test::MakePage;

// The bits of every value, so that NaN deviations compare equal too.
std::vector<std::uint32_t> Bits(const std::vector<float>& values) {
  std::vector<std::uint32_t> bits;
  for (float v : values) bits.push_back(std::bit_cast<std::uint32_t>(v));
  return bits;
}

TEST(FloatMatrix, ColumnsAreContiguousAndClearZeroes) {
  FloatMatrix m(3, 4);
  ASSERT_EQ(m.Columns(), 3);
  ASSERT_EQ(m.Rows(), 4);
  EXPECT_EQ(m.Column(1), m.Column(0) + 4);
  EXPECT_EQ(&m.At(2, 3), m.Column(0) + 11);
  m.At(2, 3) = 5.0f;
  m.Clear();
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 4; ++y) EXPECT_EQ(m.At(x, y), 0.0f);
}

// Worked by hand on a 31 x 31 page (one computed window row, r = 15, and two
// windows, at columns 15 and 16): all 100, except column 30 = 40 and probe
// pixels in row 30, which no window covers. Window 0 (columns 0..29) is
// flat: m = 100, s = 0, t = 100 x (1 - 0.16) = 84. Window 1 holds 870 x 100
// and 30 x 40: m = 98 and the largest deviation, so t = m = 98. Columns 0..14
// take 84; columns 15..30 take 98 (the last threshold of the row also
// overwrites column 15 = width - 16); every row repeats row 15.
TEST(ContrastMaxThreshold, HandWorkedThirtyOnePixelPage) {
  struct Probe {
    int x, value;
    std::uint8_t want;
  };
  const Probe probes[] = {{13, 83, 0}, {14, 90, 255}, {15, 90, 0}, {16, 98, 255}, {20, 97, 0}};
  GreyPage page = MakePage(31, 31, [](int x, int) { return x == 30 ? 40 : 100; });
  for (const Probe& p : probes) page.pixels[30 * 31 + p.x] = static_cast<std::uint8_t>(p.value);
  const auto out = ContrastMaxThreshold(page.data(), 31, 31);
  ASSERT_EQ(out.size(), page.pixels.size());
  for (const Probe& p : probes) EXPECT_EQ(out[30 * 31 + p.x], p.want) << "probe at column " << p.x;
  for (int y = 0; y < 31; ++y) {
    EXPECT_EQ(out[y * 31 + 30], 0) << "row " << y;
    if (y != 30) {
      for (int x = 0; x < 30; ++x) EXPECT_EQ(out[y * 31 + x], 255) << x << "," << y;
    }
  }
}

TEST(ContrastMaxThreshold, MatchesTheLiteralProcedure) {
  std::vector<GreyPage> pages;
  unsigned seed = 99;
  auto noise = [&](int, int) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0xFF);
  };
  pages.push_back(MakePage(30, 31, noise));
  pages.push_back(MakePage(31, 45, noise));
  pages.push_back(MakePage(100, 67, noise));
  pages.push_back(LoadGreyPage("DIBCO2011_P03.png", 600, 363));
  pages.push_back(LoadGreyPage("cat.007.jpg", 400, 500));
  for (const GreyPage& page : pages) {
    ASSERT_FALSE(page.pixels.empty());
    EXPECT_EQ(ContrastMaxThreshold(page.data(), page.width, page.height),
              test::OracleContrastMax(page.data(), page.width, page.height))
        << page.width << "x" << page.height;
    float largest = 0.0f, wantLargest = 0.0f;
    std::vector<float> dev;
    ASSERT_TRUE(ContrastMaxDeviations(page.data(), page.width, page.height, dev, largest));
    EXPECT_TRUE(Bits(dev) == Bits(test::OracleContrastMaxDeviations(page.data(), page.width, page.height, &wantLargest)))
        << page.width << "x" << page.height;
    EXPECT_EQ(largest, wantLargest);
  }
}

// True when, on some row, sliding the square sums as described (subtract the
// leaving square, then add the entering one) and in the other order give
// different sums somewhere: the fixture below must tell the orders apart.
bool OrderOfAdditionsMatters(const GreyPage& page) {
  auto sq = [&](int x, int y) {
    const int v = page.pixels[static_cast<std::size_t>(y) * page.width + x];
    return static_cast<float>(v * v);
  };
  for (int top = 0; top + 30 <= page.height; ++top) {
    float described = 0.0f;
    for (int wy = 0; wy < 30; ++wy)
      for (int wx = 0; wx < 30; ++wx) described += sq(wx, top + wy);
    float other = described;
    for (int i = 1; i <= page.width - 30; ++i) {
      for (int wy = 0; wy < 30; ++wy) {
        described -= sq(i - 1, top + wy);
        described += sq(i + 29, top + wy);
        other += sq(i + 29, top + wy);
        other -= sq(i - 1, top + wy);
      }
      if (described != other) return true;
    }
  }
  return false;
}

// Mid-grey noise whose square sums hover about 2^24, where the float sums
// start and stop rounding, so that they depend on the order of additions
// (squares are 0 or 1 modulo 4, which well above 2^24 makes the rounding
// of single additions cancel whatever the order) at sizes around the filter's
// internal blocking: rows handled 128 at a time, columns prepared 32 at a
// time in a ring of 64; one and two threads.
TEST(ContrastMaxThreshold, MatchesTheLiteralProcedureAtBlockEdges) {
  const std::pair<int, int> sizes[] = {{30, 158}, {31, 159}, {33, 286}, {63, 287}, {64, 31},
                                       {65, 200}, {95, 160}, {97, 40},  {250, 300}};
  const int saved = omp_get_max_threads();
  bool orderMatters = false;
  for (auto [w, h] : sizes) {
    unsigned seed = static_cast<unsigned>(w * 1000 + h);
    const GreyPage page = MakePage(w, h, [&](int x, int y) {
      seed = seed * 1103515245u + 12345u;
      // Paper with dark strokes, so that some pixels are ink.
      const int base = ((x / 7 + y / 5) % 9 == 0) ? 40 : 118;
      return base + static_cast<int>((seed >> 16) % 40);
    });
    orderMatters = orderMatters || OrderOfAdditionsMatters(page);
    const auto want = test::OracleContrastMax(page.data(), w, h);
    ASSERT_GT(test::CountInk(want), 0);
    float wantLargest = 0.0f;
    const auto wantDev = Bits(test::OracleContrastMaxDeviations(page.data(), w, h, &wantLargest));
    for (int threads : {1, 2}) {
      omp_set_num_threads(threads);
      EXPECT_EQ(ContrastMaxThreshold(page.data(), w, h), want) << w << "x" << h << ", " << threads << " threads";
      // The bilevel result rarely shows a rounding slip; the deviations do.
      std::vector<float> dev;
      float largest = -1.0f;
      ASSERT_TRUE(ContrastMaxDeviations(page.data(), w, h, dev, largest));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(largest), std::bit_cast<std::uint32_t>(wantLargest)) << w << "x" << h;
      EXPECT_TRUE(Bits(dev) == wantDev) << w << "x" << h << ", " << threads << " threads";
    }
  }
  omp_set_num_threads(saved);
  EXPECT_TRUE(orderMatters) << "no page here tells the orders of additions apart";
}

// Uniform pages are paper, including the all-zero deviation case where
// s / smax is not a number.
TEST(ContrastMaxThreshold, UniformPagesArePaper) {
  for (int value : {0, 77, 255}) {
    const GreyPage page = MakePage(64, 48, [&](int, int) { return value; });
    EXPECT_EQ(test::CountInk(ContrastMaxThreshold(page.data(), page.width, page.height)), 0) << value;
  }
}

// Pages without a complete window row fall back to LocalThreshold.
TEST(ContrastMaxThreshold, SmallPagesFallBackToLocalThreshold) {
  for (auto [w, h] : {std::pair{1, 1}, {8, 1}, {29, 29}, {29, 64}, {64, 30}}) {
    const GreyPage page = MakePage(w, h, [](int x, int y) { return (x * 53 + y * 29) % 256; });
    std::vector<std::uint8_t> local(page.pixels.size());
    ASSERT_TRUE(LocalThreshold(page.data(), w, h, local.data()));
    EXPECT_EQ(ContrastMaxThreshold(page.data(), w, h), local) << w << "x" << h;
    std::vector<float> dev;
    float largest = 0.0f;
    EXPECT_FALSE(ContrastMaxDeviations(page.data(), w, h, dev, largest)) << w << "x" << h;
  }
}

}  // namespace
}  // namespace pagora
