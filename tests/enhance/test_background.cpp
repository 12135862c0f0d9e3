// Contrast equalize and background removal.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Oracles.h"
#include "TestPages.h"
#include "enhance/Background.h"
#include "enhance/Binarize.h"

namespace pagora {
namespace {

using test::GreyPage;
using test::LoadGreyPage;
using test::MakePage;

std::vector<std::uint8_t> Remove(const std::vector<std::uint8_t>& b, const std::vector<std::uint8_t>& r, int w, int h,
                                 int strength) {
  std::vector<std::uint8_t> out(b.size(), 77);
  std::string error;
  EXPECT_TRUE(RemoveBackground(b.data(), r.data(), out.data(), w, h, strength, {}, &error)) << error;
  return out;
}

// Worked by hand. A 5 x 5 reference, 0 except 90 in the middle (0-based
// (2, 2)): the 3 x 3 means of the inner 3 x 3 pixels are 10, the border
// keeps 0 (its windows shrink to the border row or column). At (1, 1):
// gx = (0 + 2*10 + 10) - 0 = 30, gy = 30, E = 60. A lone ink pixel there
// has one outline pixel with mean 60: it stays at strength 60 and goes at 61.
//
// A 4 x 1 reference [0, 0, 30, 30]: means [0, 10, 20, 30] (the window shrinks
// to the row), E = 4 x (right - left) = [40, 80, 80, 40]. Ink [0, 0, 255,
// 255]: both pixels lie on the page border, outline mean (40 + 80) / 2 = 60.
TEST(RemoveBackground, HandWorkedOutlineMeans) {
  struct Case {
    int w, h;
    std::vector<std::uint8_t> reference, bilevel;
    int keepsAt, goesAt;
  };
  std::vector<std::uint8_t> centre(25, 0), lone(25, 255);
  centre[2 * 5 + 2] = 90;
  lone[1 * 5 + 1] = 0;
  const Case cases[] = {{5, 5, centre, lone, 60, 61},
                        {4, 1, {0, 0, 30, 30}, {0, 0, 255, 255}, 60, 61},
                        {4, 1, {0, 0, 30, 30}, {255, 0, 0, 255}, 80, 81}};
  for (const Case& c : cases) {
    EXPECT_EQ(Remove(c.bilevel, c.reference, c.w, c.h, c.keepsAt), c.bilevel);
    EXPECT_EQ(Remove(c.bilevel, c.reference, c.w, c.h, c.goesAt), std::vector<std::uint8_t>(c.bilevel.size(), 255));
  }
}

// Only the weak blob goes; its neighbour across a diagonal is another blob.
TEST(RemoveBackground, BlobsAreFourConnectedAndJudgedAlone) {
  // Reference: a sharp step under the left blob, flat under the right one.
  const int w = 12, h = 6;
  const GreyPage reference = MakePage(w, h, [](int x, int) { return x < 3 ? 0 : 200; });
  std::vector<std::uint8_t> b(w * h, 255);
  auto ink = [&](int x, int y) { b[y * w + x] = 0; };
  ink(2, 2), ink(3, 2), ink(2, 3), ink(3, 3);  // on the step
  ink(8, 2), ink(9, 3);                         // two diagonal single pixels on flat grey
  const auto out = Remove(b, reference.pixels, w, h, 20);
  EXPECT_EQ(out, test::OracleRemoveBackground(b.data(), reference.data(), w, h, 20));
  EXPECT_EQ(out[2 * w + 2], 0);
  EXPECT_EQ(out[2 * w + 8], 255);
  EXPECT_EQ(out[3 * w + 9], 255);
}

TEST(RemoveBackground, MatchesBlobLabellingOnRealPages) {
  struct Case {
    const char* file;
    int cropW, cropH;
    int strength;
  };
  const Case cases[] = {{"zanotti-78.jpg", 520, 640, 61},
                        {"DIBCO2011_P06.png", 700, 500, 150},
                        {"cavalerie.29.jpg", 600, 600, 30}};
  for (const Case& c : cases) {
    const GreyPage page = LoadGreyPage(c.file, c.cropW, c.cropH);
    ASSERT_FALSE(page.pixels.empty());
    std::vector<std::uint8_t> b(page.pixels.size());
    ASSERT_TRUE(LocalThreshold(page.data(), page.width, page.height, b.data()));
    const auto out = Remove(b, page.pixels, page.width, page.height, c.strength);
    EXPECT_EQ(out, test::OracleRemoveBackground(b.data(), page.data(), page.width, page.height, c.strength)) << c.file;
    EXPECT_LT(test::CountInk(out), test::CountInk(b)) << c.file << ": nothing was removed";
  }
}

// A page that is one ink blob: the walks keep no stack, so this neither
// recurses nor grows memory; over a flat reference it all goes.
TEST(RemoveBackground, PageSizedBlobWithoutRecursion) {
  const int w = 1600, h = 1200;
  std::vector<std::uint8_t> b(static_cast<std::size_t>(w) * h, 0);
  // A comb makes the walk turn back thousands of times.
  for (int x = 1; x < w; x += 2)
    for (int y = (x % 4 == 1) ? 0 : 1; y < h - 1 + (x % 4 == 1 ? 0 : 1); ++y) b[static_cast<std::size_t>(y) * w + x] = 255;
  const std::vector<std::uint8_t> flat(b.size(), 128);
  EXPECT_EQ(test::CountInk(Remove(b, flat, w, h, 1)), 0);
  // Over a reference with strong edges everywhere it stays.
  const GreyPage stripes = MakePage(w, h, [](int x, int) { return (x / 2) % 2 ? 255 : 0; });
  EXPECT_EQ(Remove(b, stripes.pixels, w, h, 1), b);
}

// One blob whose outline sum passes 2^24, so the single-precision sum
// depends on the arrival order. Its left part lies on sharp stripes (edge
// 255), its right part on a gentle ramp (edges near 4); the two parts meet
// only along the bottom row. Walked from the left, the sum is past 2^27
// before the right part's small values arrive and they round away; walked
// from the top right, they count. The blob's first pixel in row order is in
// the right part, its first pixel column by column in the left part: the
// result must be the column scan's, checked against the walks exactly as
// described at a strength between the two means.
TEST(RemoveBackground, HugeBlobsAreMeasuredFromTheColumnScansStart) {
  const int w = 2000, h = 1502, split = 1000;
  std::vector<std::uint8_t> b(static_cast<std::size_t>(w) * h, 0);
  auto at = [&](int x, int y) -> std::uint8_t& { return b[static_cast<std::size_t>(y) * w + x]; };
  for (int y = 0; y < h; y += 3)
    for (int x = (y / 3) % 3; x < w; x += 3) at(x, y) = 255;  // paper dots
  for (int y = 0; y < h - 1; ++y) at(split, y) = 255;         // the wall
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < split; ++x) at(x, y) = 255;           // the left part starts lower
  const GreyPage reference =
      MakePage(w, h, [&](int x, int) { return x < split ? ((x / 2) % 2 ? 255 : 0) : ((x - split) / 2) % 200; });
  const auto edge = test::OracleEdgePlane(reference.data(), w, h);
  int rowX = -1, rowY = -1, colX = -1, colY = -1;
  for (std::size_t q = 0; q < b.size() && rowY < 0; ++q)
    if (b[q] == 0) rowX = static_cast<int>(q % w), rowY = static_cast<int>(q / w);
  for (int x = 0; x < w && colX < 0; ++x)
    for (int y = 0; y < h && colX < 0; ++y)
      if (at(x, y) == 0) colX = x, colY = y;
  ASSERT_GT(rowX, split);
  ASSERT_LT(colX, split);
  const float fromColumnStart = test::OracleBlobMean(b.data(), edge.data(), w, h, colX, colY);
  const float fromRowStart = test::OracleBlobMean(b.data(), edge.data(), w, h, rowX, rowY);
  const int strength = static_cast<int>(std::max(fromColumnStart, fromRowStart));
  ASSERT_GT(static_cast<float>(strength), std::min(fromColumnStart, fromRowStart))
      << "the two arrival orders must judge the blob differently: " << fromColumnStart << " " << fromRowStart;
  const auto out = Remove(b, reference.pixels, w, h, strength);
  EXPECT_EQ(out, test::OracleRemoveBackgroundWalks(b.data(), edge.data(), w, h, strength));
}

TEST(RemoveBackground, WalksUpTo32767PixelsAndRefusesMore) {
  for (auto [w, h] : {std::pair{32767, 2}, std::pair{2, 32767}}) {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(w) * h, 0), r(b.size(), 100);
    b[0] = 255;
    EXPECT_EQ(test::CountInk(Remove(b, r, w, h, 1)), 0) << w << "x" << h;
  }
  for (auto [w, h] : {std::pair{32768, 1}, std::pair{1, 32768}}) {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(w) * h, 0), r(b.size(), 100), out(b.size(), 77);
    std::string error;
    EXPECT_FALSE(RemoveBackground(b.data(), r.data(), out.data(), w, h, 61, {}, &error));
    EXPECT_NE(error.find("32767"), std::string::npos) << error;
    EXPECT_EQ(out[0], 77) << "the output must stay untouched";
  }
}

TEST(RemoveBackground, TinyAndUniformPages) {
  for (auto [w, h] : {std::pair{1, 1}, {8, 1}, {1, 8}, {63, 63}}) {
    for (int ink : {0, 255}) {
      std::vector<std::uint8_t> b(static_cast<std::size_t>(w) * h, static_cast<std::uint8_t>(ink));
      const std::vector<std::uint8_t> r(b.size(), 90);
      // Flat reference: no edges, every blob has mean 0 and goes at any
      // strength above 0.
      EXPECT_EQ(Remove(b, r, w, h, 61), std::vector<std::uint8_t>(b.size(), 255)) << w << "x" << h;
      EXPECT_EQ(Remove(b, r, w, h, 0), b) << w << "x" << h;
    }
  }
}

TEST(EqualizeContrast, LeavesTheInputAndLiftsTheBackground) {
  const GreyPage page = LoadGreyPage("1555.003.jpg", 800, 900);  // dark camera page
  ASSERT_FALSE(page.pixels.empty());
  const auto before = page.pixels;
  std::string error;
  const auto equalized = EqualizeContrast(page.data(), page.width, page.height, &error);
  ASSERT_EQ(equalized.size(), page.pixels.size()) << error;
  EXPECT_EQ(page.pixels, before);
  // The most frequent grey is the paper: dark before, near 200 after.
  auto commonest = [](const std::vector<std::uint8_t>& v) {
    std::vector<int> histogram(256, 0);
    for (std::uint8_t p : v) ++histogram[p];
    return static_cast<int>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
  };
  EXPECT_LT(commonest(page.pixels), 150);
  EXPECT_NEAR(commonest(equalized), 200, 4);
}

// Pages smaller than one tile have no background map; Leptonica then
// returns the page as it was.
TEST(EqualizeContrast, PagesSmallerThanATileComeBackUnchanged) {
  for (auto [w, h] : {std::pair{1, 1}, {8, 1}, {9, 14}}) {
    const GreyPage page = MakePage(w, h, [](int x, int y) { return 40 + x * 7 + y; });
    std::string error;
    EXPECT_EQ(EqualizeContrast(page.data(), w, h, &error), page.pixels) << w << "x" << h << " " << error;
  }
}

// ---- Rules: long straight lines kept through the cleaning -----------------

// A made-up page: rows of "letters" (6 x 10 ink blocks 4 apart, so a letter
// is 10 pixels tall: rules run for 50 pixels and are at most 2 thick), plus
// whatever LINES draws (ink where it returns true).
std::vector<std::uint8_t> PrintedPage(int w, int h, const std::function<bool(int, int)>& lines) {
  std::vector<std::uint8_t> page(std::size_t(w) * std::size_t(h), 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool letter = y % 40 >= 20 && y % 40 < 30 && x % 10 < 6 && x >= 10 && x < 150;
      if (letter || lines(x, y)) page[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 0;
    }
  return page;
}

PixPtr InkOf(const std::vector<std::uint8_t>& bilevel, int w, int h) {
  PixPtr ink(pixCreate(w, h, 1));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (bilevel[std::size_t(y) * std::size_t(w) + std::size_t(x)] == 0) pixSetPixel(ink.get(), x, y, 1);
  return ink;
}

TEST(FindRules, WhatCountsAsARuleOnAPageOfPrint) {
  constexpr int w = 320, h = 240;
  struct Case {
    const char* what;
    std::function<bool(int, int)> lines;
    int rules;
    long long rulePixels;
  };
  const Case cases[] = {
      {"print only", [](int, int) { return false; }, 0, 0},
      // 3 lines across (300 long) and 2 down (201 long), one pixel thick:
      // the grid is one piece of ink but five rules.
      {"thin grid", [](int x, int y) {
         return ((y == 10 || y == 120 || y == 210) && x >= 10 && x < 310) ||
                ((x == 160 || x == 300) && y >= 10 && y <= 210);
       }, 5, 3 * 300 + 2 * 201 - 6},
      {"two-pixel underline", [](int x, int y) { return (y == 31 || y == 32) && x >= 10 && x < 150; }, 1, 280},
      // Thicker than a quarter of a letter: a dark band, not a rule.
      {"eight-pixel bar", [](int x, int y) { return y >= 200 && y < 208 && x >= 10 && x < 310; }, 0, 0},
      // Shorter than five letters: a dash of print.
      {"dash", [](int x, int y) { return y == 205 && x >= 200 && x < 240; }, 0, 0},
      // Askew by one row every 100 pixels: one rule in three steps.
      {"askew line", [](int x, int y) { return x >= 10 && x < 310 && y == 205 + (x - 10) / 100; }, 1, 300},
  };
  for (const Case& c : cases) {
    const auto page = PrintedPage(w, h, c.lines);
    PixPtr ink = InkOf(page, w, h);
    int count = -1;
    PixPtr rules = FindRules(ink.get(), &count);
    ASSERT_TRUE(rules) << c.what;
    l_int32 pixels = 0;
    pixCountPixels(rules.get(), &pixels, nullptr);
    EXPECT_EQ(count, c.rules) << c.what;
    EXPECT_EQ(pixels, c.rulePixels) << c.what;
  }
  // Nothing to judge letters by, nothing 1-bit.
  PixPtr blank(pixCreate(w, h, 1));
  int count = -1;
  PixPtr none = FindRules(blank.get(), &count);
  ASSERT_TRUE(none);
  EXPECT_EQ(count, 0);
  PixPtr grey(pixCreate(w, h, 8));
  EXPECT_FALSE(FindRules(grey.get(), &count));
  EXPECT_FALSE(FindRules(nullptr, &count));
}

// A thin grey grid has soft outlines and goes with the background; the
// rules come back, sharp print stays as the removal left it, and a soft
// smudge stays away.
TEST(KeepRules, GridComesBackAfterTheRemovalAndTheSmudgeDoesNot) {
  constexpr int w = 320, h = 240;
  const auto layout = PrintedPage(w, h, [](int, int) { return false; });
  const GreyPage grey = MakePage(w, h, [&](int x, int y) {
    if (layout[std::size_t(y) * w + std::size_t(x)] == 0) return 20;                  // print
    if ((y == 10 || y == 120 || y == 210) && x >= 10 && x < 310) return 150;  // grid across
    if ((x == 160 || x == 300) && y >= 10 && y <= 210) return 150;            // grid down
    const int dx = x - 240, dy = y - 150;
    if (dx * dx + dy * dy < 900) return 160 + (dx * dx + dy * dy) / 12;      // smudge
    return 235;
  });
  std::vector<std::uint8_t> thresholded(grey.pixels.size());
  ASSERT_TRUE(LocalThreshold(grey.data(), w, h, thresholded.data()));
  auto cleaned = Remove(thresholded, grey.pixels, w, h, 61);
  auto at = [&](const std::vector<std::uint8_t>& p, int x, int y) { return p[std::size_t(y) * w + std::size_t(x)]; };
  ASSERT_EQ(at(thresholded, 100, 120), 0);
  ASSERT_EQ(at(cleaned, 100, 120), 255) << "the removal keeps the grid: nothing to show";
  ASSERT_EQ(at(thresholded, 240, 150), 0);
  ASSERT_EQ(at(cleaned, 240, 150), 255);
  const auto removed = cleaned;
  std::string error;
  const long long kept = KeepRules(thresholded.data(), cleaned.data(), w, h, &error);
  EXPECT_GT(kept, 0) << error;
  for (int x = 10; x < 310; ++x)
    for (int y : {10, 120, 210}) EXPECT_EQ(at(cleaned, x, y), at(thresholded, x, y)) << x << "," << y;
  for (int y = 10; y <= 210; ++y) EXPECT_EQ(at(cleaned, 160, y), at(thresholded, 160, y)) << y;
  EXPECT_EQ(at(cleaned, 240, 150), 255);
  // Nothing but rule pixels changed.
  long long changed = 0;
  for (std::size_t i = 0; i < cleaned.size(); ++i) changed += cleaned[i] != removed[i];
  EXPECT_EQ(changed, kept);
  EXPECT_EQ(KeepRules(thresholded.data(), cleaned.data(), w, h), 0) << "a second pass finds them kept";
  EXPECT_EQ(KeepRules(nullptr, cleaned.data(), w, h, &error), -1);
  EXPECT_EQ(KeepRules(thresholded.data(), cleaned.data(), 0, h, &error), -1);
}

}  // namespace
}  // namespace pagora
