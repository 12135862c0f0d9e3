// MagnifyX2.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "Oracles.h"
#include "TestPages.h"
#include "base/Progress.h"
#include "enhance/Magnify.h"

namespace pagora {
namespace {

using test::GreyPage;
using test::LoadGreyPage;
using test::MakePage;

MagnifiedPage Magnify(const GreyPage& page) {
  MagnifiedPage out;
  std::string error;
  EXPECT_TRUE(MagnifyX2(page.data(), page.width, page.height, out, {}, &error)) << error;
  return out;
}

// Worked by hand in single precision for the page [0, 255] (2 x 1). Output
// column 0 uses source columns 0 and 1 with weights 2/3 and 1/6: 1/6 x 255
// rounds to 42.5, the weight sum to 0.83333337, and 42.5 / 0.83333337 =
// 50.999996, truncated to 50 (not 51). Column 1 uses columns 0 and 1 with
// equal weights f(0.5) (column 2 is outside the page and dropped):
// 127.5 or just below -> 127.
TEST(MagnifyX2, HandWorkedEdgeColumns) {
  const GreyPage page = MakePage(2, 1, [](int x, int) { return x == 0 ? 0 : 255; });
  const MagnifiedPage out = Magnify(page);
  ASSERT_EQ(out.width, 4);
  ASSERT_EQ(out.height, 2);
  EXPECT_EQ(out.pixels[0], 50);
  EXPECT_EQ(out.pixels[1], 127);
  // Single source row: both output rows take it with one renormalised weight.
  EXPECT_EQ(out.pixels[4], out.pixels[0]);
}

TEST(MagnifyX2, MatchesTheLiteralProcedure) {
  std::vector<GreyPage> pages;
  unsigned seed = 7;
  auto noise = [&](int, int) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0xFF);
  };
  pages.push_back(MakePage(1, 1, noise));
  pages.push_back(MakePage(8, 1, noise));
  pages.push_back(MakePage(1, 8, noise));
  pages.push_back(MakePage(63, 63, noise));
  pages.push_back(LoadGreyPage("german.png", 480, 300));
  pages.push_back(LoadGreyPage("lucasta-frag.jpg"));
  for (const GreyPage& page : pages) {
    ASSERT_FALSE(page.pixels.empty());
    const MagnifiedPage out = Magnify(page);
    EXPECT_EQ(out.width, 2 * page.width);
    EXPECT_EQ(out.height, 2 * page.height);
    EXPECT_EQ(out.pixels, test::OracleMagnifyX2(page.data(), page.width, page.height))
        << page.width << "x" << page.height;
  }
}

// Weights are renormalised and values truncated, never rounded up. Worked
// in single precision for every byte value: away from the edges the weights
// (1/6, 2/3, 1/6 and 1/48, 0.4791667, 0.4791667, 1/48) give back v exactly;
// the edge positions with dropped sources may lose 1 in each pass.
TEST(MagnifyX2, UniformPagesStayUniformAwayFromTheEdges) {
  for (int value = 0; value < 256; value += 17) {
    const MagnifiedPage out = Magnify(MakePage(24, 16, [&](int, int) { return value; }));
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        const int v = out.pixels[static_cast<std::size_t>(y) * out.width + x];
        const bool inner = x >= 4 && x < out.width - 4 && y >= 4 && y < out.height - 4;
        if (inner) {
          ASSERT_EQ(v, value) << x << "," << y;
        } else {
          ASSERT_LE(v, value);
          ASSERT_GE(v, value - 2);
        }
      }
  }
}

TEST(MagnifyX2, ReportsUnderTheCallersStage) {
  const GreyPage page = MakePage(40, 20, [](int x, int y) { return x * 3 + y; });
  std::vector<int> percents;
  std::mutex mutex;
  MagnifiedPage out;
  {
    StageScope stage(kStageMagnify);
    ASSERT_TRUE(MagnifyX2(page.data(), page.width, page.height, out, [&](int s, int p) {
      std::lock_guard lock(mutex);
      EXPECT_EQ(s, kStageMagnify);
      percents.push_back(p);
    }));
  }
  std::sort(percents.begin(), percents.end());
  EXPECT_EQ(percents, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

TEST(MagnifyX2, RefusesEmptyPagesAndLeavesTheRecord) {
  MagnifiedPage out;
  out.width = 3;
  std::string error;
  EXPECT_FALSE(MagnifyX2(nullptr, 0, 0, out, {}, &error));
  EXPECT_EQ(out.width, 3);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace pagora
