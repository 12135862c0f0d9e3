// Sharpen, noise reduction and thickening.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstring>
#include <functional>
#include <vector>

#include "TestPages.h"
#include "enhance/FilterSupport.h"
#include "enhance/PageFilters.h"
#include "enhance/WorkImages.h"

namespace pagora {
namespace {

using test::GreyPage;
using test::LoadGreyPage;
using test::MakePage;

// The picture the right way up (top row first), as Leptonica reads it.
PixPtr TopDownPix(const GreyPage& page) {
  // GreyPage keeps its bottom row first while a Pix starts at the top, so page row 0 goes to Pix
  // row height - 1. In a page 120 rows high, page row 0 becomes Pix row 119.
  PixPtr pix(pixCreate(page.width, page.height, 8));
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      pixSetPixel(pix.get(), x, page.height - 1 - y, page.pixels[static_cast<std::size_t>(y) * page.width + x]);
  return pix;
}

// Inverse of TopDownPix for an 8-bit Pix. The result has one byte per pixel and no row padding, so
// it compares directly with GreyPage::pixels.
std::vector<std::uint8_t> BottomUpBytes(Pix* pix) {
  const int w = pixGetWidth(pix), h = pixGetHeight(pix);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      l_uint32 v = 0;
      pixGetPixel(pix, x, h - 1 - y, &v);
      bytes[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(v);
    }
  return bytes;
}

TEST(SharpenGrey, IsLeptonicasUnsharpMaskOfTheUprightPicture) {
  const GreyPage page = LoadGreyPage("lucasta-frag.jpg");
  ASSERT_FALSE(page.pixels.empty());
  for (float strength : {2.0f, 3.0f, 0.7f}) {
    const auto sharpened = SharpenGrey(page.data(), page.width, page.height, strength);
    PixPtr upright = TopDownPix(page);
    // Half-width 1 blurs over 3 x 3 pixels. The bytes must match exactly, so a change to the
    // filter's half-width has to be repeated here.
    PixPtr expected(pixUnsharpMasking(upright.get(), 1, strength));
    EXPECT_EQ(sharpened, BottomUpBytes(expected.get())) << strength;
    // Guards against a filter and an expectation that both hand the page back untouched.
    EXPECT_NE(sharpened, page.pixels);
  }
}

TEST(SharpenGrey, StrengthZeroOrLessLeavesThePage) {
  const GreyPage page = LoadGreyPage("table.150.png", 200, 120);
  for (float strength : {0.0f, -1.0f}) EXPECT_EQ(SharpenGrey(page.data(), page.width, page.height, strength), page.pixels);
  const GreyPage dot = MakePage(1, 1, [](int, int) { return 9; });
  // A single pixel at a positive strength must still give a page. Only the size is pinned, not the
  // value.
  EXPECT_EQ(SharpenGrey(dot.data(), 1, 1, 2.0f).size(), 1u);
}

// The page goes to Leptonica in its own row order (not turned upright).
TEST(DenoiseGrey, IsLeptonicasBilateralFilterOnTheRowsAsTheyAre) {
  const GreyPage page = LoadGreyPage("DIBCO2009_P04.png", 480, 200);
  ASSERT_FALSE(page.pixels.empty());
  std::vector<int> percents;
  const auto denoised = DenoiseGrey(page.data(), page.width, page.height, [&](int stage, int p) {
    // The stage must agree in both places while the filter runs: the callback's argument and the
    // global stage.
    EXPECT_EQ(stage, kStageDenoise);
    EXPECT_EQ(CurrentProcessingStage().load(), kStageDenoise);
    percents.push_back(p);
  });
  PixPtr rowsAsGiven(pixCreate(page.width, page.height, 8));
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      pixSetPixel(rowsAsGiven.get(), x, y, page.pixels[static_cast<std::size_t>(y) * page.width + x]);
  // Spatial deviation 5, range deviation 10 grey levels, 10 intermediate components, and reduction
  // 1, which means full resolution.
  PixPtr expected(pixBilateralGray(rowsAsGiven.get(), 5.0f, 10.0f, 10, 1));
  std::vector<std::uint8_t> expectedBytes(page.pixels.size());
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      l_uint32 v = 0;
      pixGetPixel(expected.get(), x, y, &v);
      expectedBytes[static_cast<std::size_t>(y) * page.width + x] = static_cast<std::uint8_t>(v);
    }
  EXPECT_EQ(denoised, expectedBytes);
  // Compared unsorted, so 5 must be reported before 90 and nothing else in between.
  EXPECT_EQ(percents, (std::vector<int>{5, 90}));
  EXPECT_EQ(CurrentProcessingStage().load(), kStageNone);
}

TEST(DenoiseGrey, RefusesPagesTooSmallWithAMessage) {
  const GreyPage dot = MakePage(1, 1, [](int, int) { return 9; });
  std::string error;
  // Refusal shows as an empty vector, and the message must keep the words "11 x 11".
  EXPECT_TRUE(DenoiseGrey(dot.data(), 1, 1, {}, &error).empty());
  EXPECT_NE(error.find("11 x 11"), std::string::npos) << error;
}

// Kit rows of a 40 x 12 page: paper everywhere, ink where INK says.
std::vector<std::uint8_t> InkRows(int w, int h, const std::function<bool(int, int)>& ink) {
  // The predicate uses the same x and y as the later lookups [y * w + x] on the unpacked rows.
  const GreyPage page = MakePage(w, h, [&](int x, int y) { return ink(x, y) ? 0 : 255; });
  return test::ToKitRows(page.pixels, w, h);
}

TEST(DenoiseBilevel, RemovesSpecksAndHairlinesKeepsStrokes) {
  const int w = 40, h = 12;
  // The shapes are 1 x 1, 1 x 8, 2 x 8 and 6 x 5 pixels, so the line between removed and kept runs
  // between widths 1 and 2. At least 6 paper columns separate neighbours, which keeps their
  // results independent.
  auto rows = InkRows(w, h, [](int x, int y) {
    const bool speck = (x == 5 && y == 5);
    const bool hairline = (x == 12 && y >= 2 && y < 10);
    const bool stroke = (x >= 20 && x < 22 && y >= 2 && y < 10);
    const bool block = (x >= 28 && x < 34 && y >= 3 && y < 8);
    return speck || hairline || stroke || block;
  });
  std::string error;
  // Works in place: the cleaned page is read back from the same rows.
  ASSERT_TRUE(DenoiseBilevel(rows.data(), w, h, &error)) << error;
  const auto after = test::FromKitRows(rows, w, h);
  EXPECT_EQ(after[5 * w + 5], 255);
  for (int y = 2; y < 10; ++y) EXPECT_EQ(after[y * w + 12], 255) << y;
  for (int y = 2; y < 10; ++y)
    for (int x = 20; x < 22; ++x) EXPECT_EQ(after[y * w + x], 0) << x << "," << y;
  for (int y = 3; y < 8; ++y)
    for (int x = 28; x < 34; ++x) EXPECT_EQ(after[y * w + x], 0) << x << "," << y;
  // The stroke has 2 x 8 = 16 pixels and the block 6 x 5 = 30. With both found whole above, a
  // total of 46 leaves no ink anywhere else.
  EXPECT_EQ(test::CountInk(after), 16 + 30);
}

TEST(ThickenBilevel, OneThinningStepOfThePaperPerCall) {
  const int w = 64, h = 32;
  // A bar of 3 x 16 pixels and a lone dot, both well away from the page edges so that growth
  // cannot reach them in one call.
  const auto rows = InkRows(w, h, [](int x, int y) { return (x >= 20 && x < 23 && y >= 8 && y < 24) || (x == 40 && y == 16); });
  std::string error;
  const auto once = ThickenBilevel(rows.data(), w, h, &error);
  ASSERT_EQ(once.size(), rows.size()) << error;
  const auto twice = ThickenBilevel(once.data(), w, h, &error);
  const auto b0 = test::FromKitRows(rows, w, h), b1 = test::FromKitRows(once, w, h), b2 = test::FromKitRows(twice, w, h);
  // Thinning only removes paper: ink never shrinks, and grows each call.
  for (std::size_t i = 0; i < b0.size(); ++i) {
    if (b0[i] == 0) {
      ASSERT_EQ(b1[i], 0) << i;
    }
    if (b1[i] == 0) {
      ASSERT_EQ(b2[i], 0) << i;
    }
  }
  EXPECT_GT(test::CountInk(b1), test::CountInk(b0));
  EXPECT_GT(test::CountInk(b2), test::CountInk(b1));
  // Only the ink's surroundings change: the page edges stay paper (no frame).
  for (int x = 0; x < w; ++x) EXPECT_TRUE(b1[x] == 255 && b1[(h - 1) * w + x] == 255) << x;
  for (int y = 0; y < h; ++y) EXPECT_TRUE(b1[y * w] == 255 && b1[y * w + w - 1] == 255) << y;
  // Leptonica's single iteration on the paper, the page lying on paper.
  PixPtr pix = filters::BilevelRowsToPix(rows.data(), w, h);
  // Set bits are paper here. Two extra paper pixels on every side make the picture 68 x 36, so
  // thinning eats into the border's outside instead of the page edge, which would otherwise turn
  // to ink.
  PixPtr framed(pixAddBorder(pix.get(), 2, 1));
  // Thinning the set bits shrinks the paper and so widens the ink. The last argument limits it to
  // one iteration, and 8 keeps the paper's 8-connectivity.
  PixPtr thinned(pixThinConnected(framed.get(), L_THIN_FG, 8, 1));
  PixPtr expected(pixRemoveBorder(thinned.get(), 2));
  // Leptonica stores pixels in 32-bit words, so on a little-endian machine the bytes must be
  // swapped before they can be compared in row order. Pixel access through this Pix is no longer
  // valid afterwards.
  pixEndianByteSwap(expected.get());
  // A width of 64 fills two whole words per row, so there are no padding bits that could differ.
  EXPECT_EQ(0, std::memcmp(once.data(), pixGetData(expected.get()), once.size()));
}

TEST(ThickenBilevel, BlankAndTinyPagesStayBlank) {
  // Widths 1, 8 and 63 leave unused bits in the last word of a row. The size check includes that
  // padding, while the ink count looks at unpacked pixels.
  for (auto [w, h] : {std::pair{1, 1}, {8, 1}, {63, 63}}) {
    const auto rows = InkRows(w, h, [](int, int) { return false; });
    std::string error;
    const auto once = ThickenBilevel(rows.data(), w, h, &error);
    ASSERT_EQ(once.size(), rows.size()) << error;
    EXPECT_EQ(test::CountInk(test::FromKitRows(once, w, h)), 0) << w << "x" << h;
  }
}

}  // namespace
}  // namespace pagora
