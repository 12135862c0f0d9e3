// Contrast maximize and its float matrix.
#include <gtest/gtest.h>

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
  }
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
  }
}

}  // namespace
}  // namespace pagora
