// LocalThreshold, PackBilevelPage and the three binarization entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "Oracles.h"
#include "TestPages.h"
#include "enhance/Background.h"
#include "enhance/Binarize.h"
#include "enhance/ContrastMax.h"

namespace pagora {
namespace {

using test::GreyPage;
using test::LoadGreyPage;
using test::MakePage;

// The output starts as 77, neither ink nor paper, so a pixel the filter fails to write shows up in
// the comparisons.
std::vector<std::uint8_t> Threshold(const GreyPage& page) {
  std::vector<std::uint8_t> out(page.pixels.size(), 77);
  std::string error;
  EXPECT_TRUE(LocalThreshold(page.data(), page.width, page.height, out.data(), {}, &error)) << error;
  return out;
}

// Two-pixel pages worked by hand. For [p, q] the window of column 1 holds 64
// copies of each pixel: S = 8192 (p + q), Z = 8192 (p^2 + q^2). For p = 216,
// q = 168: a = 16384 (3q - 2p) -> d = 1152, d^2 = 1327104; m2 = 24576^2,
// (Z - m2) >> 14 = 576, m2 >> 14 = 36864, r = (21233664 + 15) >> 4 = 1327104:
// d^2 == r, exactly at the threshold (mean 192, deviation 24, t = 168), so
// paper. With q = 167: d^2 = 1218816 < r = 1375200, ink. Column 0 of
// [0, 255] has a < 0 (ink); column 1 of it has d^2 = 149817600 > r =
// 16516096 (paper).
TEST(LocalThreshold, HandWorkedTwoPixelPages) {
  struct Case {
    int left, right;
    std::uint8_t wantLeft, wantRight;
  };
  // The first two pages differ by one grey level on the right, 168 against 167, which pins down
  // that equality counts as paper.
  const Case cases[] = {{216, 168, 255, 255}, {216, 167, 255, 0}, {0, 255, 0, 255}};
  for (const Case& c : cases) {
    const GreyPage page = MakePage(2, 1, [&](int x, int) { return x == 0 ? c.left : c.right; });
    const auto out = Threshold(page);
    EXPECT_EQ(out[0], c.wantLeft) << c.left << "," << c.right;
    EXPECT_EQ(out[1], c.wantRight) << c.left << "," << c.right;
  }
}

// A uniform page, black included, is all paper: a >= 0 and r = 0.
TEST(LocalThreshold, UniformPagesOfEverySizeArePaper) {
  const std::pair<int, int> sizes[] = {{1, 1}, {8, 1}, {1, 8}, {63, 63}, {200, 130}};
  for (auto [w, h] : sizes) {
    for (int value : {0, 1, 128, 255}) {
      const auto out = Threshold(MakePage(w, h, [&](int, int) { return value; }));
      EXPECT_EQ(test::CountInk(out), 0) << w << "x" << h << " value " << value;
    }
  }
}

// Edge rows and columns repeat for pages smaller than the window, and the
// sliding sums match box sums over the padded page everywhere.
TEST(LocalThreshold, MatchesBoxSumsOnSmallAndRealPages) {
  std::vector<GreyPage> pages;
  // A fixed seed and MakePage's row-by-row calls make the noise repeatable. The seed carries on
  // from page to page, and bits 16 to 23 are taken because the low bits of such a generator repeat
  // quickly.
  unsigned seed = 12345;
  auto noise = [&](int, int) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0xFF);
  };
  // The sizes lie on both sides of 64 and 128, where the window begins to fit inside the page and
  // edge repetition matters less.
  for (auto [w, h] : {std::pair{1, 1}, {8, 1}, {1, 8}, {63, 63}, {64, 65}, {129, 127}, {300, 7}}) {
    pages.push_back(MakePage(w, h, noise));
  }
  pages.push_back(LoadGreyPage("DIBCO2011_P06.png", 640, 520));
  pages.push_back(LoadGreyPage("zanotti-78.jpg", 520, 700));
  pages.push_back(LoadGreyPage("lighttext.jpg"));
  for (const GreyPage& page : pages) {
    // A page that failed to load is empty and would compare equal to an empty result, so the test
    // stops here.
    ASSERT_FALSE(page.pixels.empty());
    EXPECT_EQ(Threshold(page), test::OracleLocalThreshold(page.data(), page.width, page.height))
        << page.width << "x" << page.height;
  }
}

TEST(LocalThreshold, ReportsOnlyWholeTenthsOfTheHeight) {
  struct Case {
    int height;
    std::vector<int> percents;
  };
  // A tenth is reported when it falls on a whole row. For height 35, 20 percent is row 7 and is
  // reported, while 10 percent would be row 3.5 and is not; height 7 has no such row below 100
  // percent.
  const Case cases[] = {{10, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
                        {35, {20, 40, 60, 80}},
                        {4, {50}},
                        {7, {}}};
  for (const Case& c : cases) {
    std::vector<int> seen;
    // The lock and the later sort let reports come from several threads in any order. A vector
    // rather than a set is used, so a percentage reported twice fails the test.
    std::mutex mutex;
    const GreyPage page = MakePage(16, c.height, [](int x, int y) { return (x * 37 + y * 11) % 256; });
    std::vector<std::uint8_t> out(page.pixels.size());
    ASSERT_TRUE(LocalThreshold(page.data(), page.width, page.height, out.data(), [&](int stage, int percent) {
      std::lock_guard lock(mutex);
      EXPECT_EQ(stage, kStageBinarizing);
      seen.push_back(percent);
    }));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, c.percents) << "height " << c.height;
  }
}

TEST(LocalThreshold, RefusesEmptyPages) {
  // The pointers are valid, so the zero width is the one reason to refuse.
  std::uint8_t pixel = 0;
  std::string error;
  EXPECT_FALSE(LocalThreshold(&pixel, 0, 5, &pixel, {}, &error));
  EXPECT_NE(error.find("empty"), std::string::npos);
}

TEST(PackBilevelPage, PacksMostSignificantBitFirstAt128) {
  // Row 0: 127 packs to 0 and 128 to 1; row 1 alternates.
  const std::vector<std::uint8_t> page = {127, 128, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 200,
                                          255, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The first eight pixels give bits 01011110, which is 0x5E, and the 200 at the end of the row
  // sets the lowest bit of the second byte. Rows here take two bytes each, without the 32-bit
  // padding of ToKitRows.
  EXPECT_EQ(PackBilevelPage(page.data(), 16, 2), (std::vector<std::uint8_t>{0x5E, 0x01, 0xAA, 0x00}));
  // Three pixels give bits 101 at the top of the byte; the five unused low bits stay 0, hence
  // 0xA0.
  const std::vector<std::uint8_t> narrow = {255, 0, 255};
  EXPECT_EQ(PackBilevelPage(narrow.data(), 3, 1), (std::vector<std::uint8_t>{0xA0}));
}

// The entry points: which setting picks the method and the strength, what
// the removal and the maximize read in mode 2.
class EntryPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = LoadGreyPage("zanotti-78.jpg", 512, 600);
    ASSERT_FALSE(page_.pixels.empty());
    plain_ = Threshold(page_);
    std::string error;
    equalized_ = EqualizeContrast(page_.data(), page_.width, page_.height, &error);
    ASSERT_FALSE(equalized_.empty()) << error;
  }
  std::vector<std::uint8_t> Removed(const std::vector<std::uint8_t>& b, const std::vector<std::uint8_t>& r,
                                    int strength) {
    std::vector<std::uint8_t> out(b.size());
    EXPECT_TRUE(RemoveBackground(b.data(), r.data(), out.data(), page_.width, page_.height, strength));
    return out;
  }
  std::vector<std::uint8_t> Maximized(const std::vector<std::uint8_t>& grey) {
    return ContrastMaxThreshold(grey.data(), page_.width, page_.height);
  }
  GreyPage page_;
  std::vector<std::uint8_t> plain_, equalized_;
  BinarizeSettings switches_;
};

TEST_F(EntryPoints, OcrEntryUsesBackSizeAndThresholdsTheUnequalizedPage) {
  switches_.ocrWolf = 0;
  switches_.backSize = 0;
  EXPECT_EQ(BinarizeForOcr(page_.data(), page_.width, page_.height, 2, switches_), plain_);
  switches_.backSize = 61;
  const auto removed = Removed(plain_, page_.pixels, 61);
  EXPECT_NE(removed, plain_) << "the page should have weak blobs to remove";
  EXPECT_EQ(BinarizeForOcr(page_.data(), page_.width, page_.height, 1, switches_), removed);
  EXPECT_EQ(BinarizeForOcr(page_.data(), page_.width, page_.height, 2, switches_), Removed(plain_, equalized_, 61));
  // Maximize always reads the grey page in this entry.
  switches_.ocrWolf = 1;
  switches_.backSize = 0;
  EXPECT_EQ(BinarizeForOcr(page_.data(), page_.width, page_.height, 2, switches_), Maximized(page_.pixels));
}

TEST_F(EntryPoints, CaptureSourcePicksTheStrength) {
  switches_.wolf = 0;
  switches_.webcamWolf = 0;
  switches_.turbo = 0;
  switches_.srBack = 0;
  switches_.ocrRemovalS = 150;
  const auto removed150 = Removed(plain_, page_.pixels, 150);
  for (auto entry : {BinarizeForCommand, BinarizeForCamera}) {
    EXPECT_EQ(entry(page_.data(), page_.width, page_.height, 1, 1, switches_, {}, nullptr), plain_);
    EXPECT_EQ(entry(page_.data(), page_.width, page_.height, 1, 0, switches_, {}, nullptr), removed150);
  }
}

TEST_F(EntryPoints, TurboSkipsRemovalOnlyInTheCameraEntry) {
  switches_.wolf = 0;
  switches_.webcamWolf = 0;
  switches_.turbo = 1;
  switches_.srBack = 150;
  EXPECT_EQ(BinarizeForCamera(page_.data(), page_.width, page_.height, 1, 1, switches_), plain_);
  EXPECT_EQ(BinarizeForCommand(page_.data(), page_.width, page_.height, 1, 1, switches_), Removed(plain_, page_.pixels, 150));
}

TEST_F(EntryPoints, MaximizeReadsTheEqualizedPageInModeTwoOfCommandAndCamera) {
  switches_.wolf = 1;
  switches_.webcamWolf = 1;
  switches_.srBack = 61;
  const auto maxEqualized = Maximized(equalized_);
  EXPECT_EQ(BinarizeForCommand(page_.data(), page_.width, page_.height, 2, 1, switches_), Removed(maxEqualized, equalized_, 61));
  switches_.turbo = 1;
  EXPECT_EQ(BinarizeForCamera(page_.data(), page_.width, page_.height, 2, 1, switches_), maxEqualized);
  EXPECT_EQ(BinarizeForCamera(page_.data(), page_.width, page_.height, 1, 1, switches_), Maximized(page_.pixels));
}

TEST_F(EntryPoints, RefuseUnknownModesAndSetTheStage) {
  std::string error;
  EXPECT_TRUE(BinarizeForOcr(page_.data(), page_.width, page_.height, 3, switches_, {}, &error).empty());
  EXPECT_NE(error.find("equalize mode"), std::string::npos);
  // Thresholding shows stage 2, the removal inside it stage 10, and the
  // stage is back to 0 afterwards.
  std::set<int> stages;
  std::mutex mutex;
  switches_.ocrWolf = 0;
  switches_.backSize = 61;
  BinarizeForOcr(page_.data(), page_.width, page_.height, 1, switches_, [&](int stage, int) {
    std::lock_guard lock(mutex);
    EXPECT_EQ(CurrentProcessingStage().load(), stage);
    stages.insert(stage);
  });
  EXPECT_EQ(stages, (std::set<int>{kStageBinarizing, kStageBackground}));
  EXPECT_EQ(CurrentProcessingStage().load(), kStageNone);
}

}  // namespace
}  // namespace pagora
