// Deskew over a wide range of skews, and the contrast stretch, on byte
// buffers as the image commands hand them over.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cmath>

#include "TestPages.h"
#include "enhance/ContrastStretch.h"
#include "enhance/Deskew.h"

namespace pagora {
namespace {

// phototest.tif turned by DEGREES (white fill, same size) as 1-bit kit rows.
std::vector<std::uint8_t> SkewedPage(float degrees, int& width, int& height) {
  Pix* read = pixRead(PAGORA_TESTDATA "/phototest.tif");
  Pix* grey = pixConvertTo8(read, 0);
  Pix* turned = pixRotate(grey, degrees * 3.14159265f / 180.0f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
  width = pixGetWidth(turned);
  height = pixGetHeight(turned);
  std::vector<std::uint8_t> bilevel(std::size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    const l_uint32* line = pixGetData(turned) + std::size_t(y) * pixGetWpl(turned);
    for (int x = 0; x < width; ++x)  // bottom row first, as the kit keeps them
      bilevel[std::size_t(height - 1 - y) * width + x] = GET_DATA_BYTE(line, x) < 128 ? 0 : 255;
  }
  pixDestroy(&read);
  pixDestroy(&grey);
  pixDestroy(&turned);
  return test::ToKitRows(bilevel, width, height);
}

TEST(Deskew, FindsSkewsWithinThirtyDegreesAndTurnsThePageBack) {
  for (float degrees : {-28.0f, -12.0f, -3.0f, 5.0f, 20.0f}) {
    SCOPED_TRACE(degrees);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> rows = SkewedPage(degrees, w, h);
    std::string error;
    DeskewResult r = DeskewBilevel(rows.data(), w, h, {}, &error);
    ASSERT_EQ(r.rows.size(), rows.size()) << error;
    EXPECT_NEAR(std::fabs(r.angle), std::fabs(degrees), 0.3f);
    // Turned back, the page has no skew left to find.
    EXPECT_LT(std::fabs(DeskewBilevel(r.rows.data(), w, h).angle), 0.5f);
  }
}

TEST(Deskew, AStraightOrBlankPageComesBackUnchanged) {
  int w = 0, h = 0;
  const std::vector<std::uint8_t> straight = SkewedPage(0.0f, w, h);
  DeskewResult r = DeskewBilevel(straight.data(), w, h);
  EXPECT_LT(std::fabs(r.angle), 0.2f);
  std::vector<std::uint8_t> blank(std::size_t(64 / 8) * 64, 0xff);
  r = DeskewBilevel(blank.data(), 64, 64);
  EXPECT_EQ(r.angle, 0.0f);
  EXPECT_EQ(r.rows, blank);
  std::vector<std::uint8_t> dot(4, 0x7f);  // one ink pixel
  r = DeskewBilevel(dot.data(), 1, 1);
  EXPECT_EQ(r.rows.size(), 4u);
  std::string error;
  EXPECT_TRUE(DeskewBilevel(dot.data(), 0, 1, {}, &error).rows.empty());
  EXPECT_FALSE(error.empty());
}

TEST(ContrastStretch, FactorZeroKeepsThePageAndAPositiveFactorSpreadsTheLevels) {
  const test::GreyPage ramp = test::MakePage(256, 4, [](int x, int) { return x; });
  EXPECT_EQ(ContrastStretchGrey(ramp.data(), 256, 4, 0.0f), ramp.pixels);
  const std::vector<std::uint8_t> out = ContrastStretchGrey(ramp.data(), 256, 4, 0.5f);
  ASSERT_EQ(out.size(), ramp.pixels.size());
  EXPECT_LT(out[64], 64);
  EXPECT_GT(out[192], 192);
  for (int x = 1; x < 256; ++x) EXPECT_LE(out[x - 1], out[x]);  // order kept
}

}  // namespace
}  // namespace pagora
