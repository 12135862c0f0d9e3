// Lines into a page: depths, colour frames, unknown heights, short pages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "acquire/scanner/PageAssembler.h"

using namespace pagora;
using namespace pagora::scanner;

namespace {

// Builds the parameters a backend would report for one frame. A BYTESPERLINE of 0 asks for tightly
// packed lines; any other value is passed through as given, so a test can describe padded lines or
// lines too short for their pixels.
SANE_Parameters Frame(SANE_Frame format, int width, int lines, int depth, int bytesPerLine = 0, bool last = true) {
  SANE_Parameters p{};
  p.format = format;
  p.last_frame = last;
  p.pixels_per_line = width;
  p.lines = lines;
  p.depth = depth;
  const int channels = format == SANE_FRAME_RGB ? 3 : 1;
  // Rounds up to whole bytes: 10 pixels of one bit give (10 + 7) / 8 = 2. A single-colour frame
  // counts one channel, so its lines are a third of an RGB line at the same depth and width,
  // before rounding.
  p.bytes_per_line = bytesPerLine ? bytesPerLine : (width * channels * depth + 7) / 8;
  return p;
}

// The kit page's pixel row Y counted from the top.
const std::uint8_t* TopRow(const kit::KitImage* img, int y) {
  const kit::ImageInfo info = kit::ImgInfo(img);
  // Rows are stored bottom-up, so the top row is the last one in memory: with a height of 2, Y = 0
  // lies one stride in and Y = 1 at the start.
  return kit::ImgPixels(img) + std::size_t(info.height - 1 - y) * info.stride();
}

}  // namespace

TEST(PageAssembler, GreyLinesBecomeABottomUpGreyPage) {
  PageAssembler a;
  ASSERT_TRUE(a.BeginFrame(Frame(SANE_FRAME_GRAY, 3, 2, 8, 4)));  // one byte of padding a line
  const std::uint8_t bytes[] = {10, 20, 30, 99, 40, 50, 60, 99};
  // The cut falls just before the first line's padding byte, so the assembler has to carry its
  // position within a line from one call to the next. The 99s must not turn up as pixels.
  a.Add(bytes, 3);  // lines arrive in any pieces
  a.Add(bytes + 3, 5);
  EXPECT_EQ(a.Percent(), 100);
  ASSERT_TRUE(a.EndFrame());
  ASSERT_TRUE(a.PageComplete());
  kit::ImgHandle page = a.TakePage(300);
  ASSERT_TRUE(page);
  const kit::ImageInfo info = kit::ImgInfo(page.get());
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.bitCount, 8);
  // 300 dpi / 0.0254 m per inch = 11811.02, kept as a whole number.
  EXPECT_EQ(info.xPelsPerMeter, 11811);
  EXPECT_EQ(std::vector<int>(TopRow(page.get(), 0), TopRow(page.get(), 0) + 3), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(std::vector<int>(TopRow(page.get(), 1), TopRow(page.get(), 1) + 3), (std::vector<int>{40, 50, 60}));
}

TEST(PageAssembler, LineartBlackBecomesInkAndSixteenBitsKeepTheirHighByte) {
  PageAssembler a;
  ASSERT_TRUE(a.BeginFrame(Frame(SANE_FRAME_GRAY, 10, 1, 1)));
  const std::uint8_t line[] = {0b10000001, 0b01000000};  // SANE: a set bit is black
  a.Add(line, 2);
  ASSERT_TRUE(a.EndFrame());
  kit::ImgHandle page = a.TakePage(0);
  ASSERT_EQ(kit::ImgInfo(page.get()).bitCount, 1);
  const std::uint8_t* row = TopRow(page.get(), 0);
  EXPECT_EQ(row[0], 0b01111110);          // the kit: a set bit is paper
  // Ten pixels use only two bits of the second byte: 01 inverts to 10. The mask leaves the six
  // unused bits out of the comparison.
  EXPECT_EQ(row[1] & 0b11000000, 0b10000000);

  PageAssembler b;
  ASSERT_TRUE(b.BeginFrame(Frame(SANE_FRAME_GRAY, 2, 1, 16)));
  // The low byte FF tells cutting from rounding: rounding 0x12FF to eight bits would give 0x13,
  // not 0x12.
  const std::uint16_t samples[] = {0x12FF, 0xAB00};  // machine byte order
  b.Add(reinterpret_cast<const std::uint8_t*>(samples), 4);
  ASSERT_TRUE(b.EndFrame());
  kit::ImgHandle grey = b.TakePage(0);
  ASSERT_EQ(kit::ImgInfo(grey.get()).bitCount, 8);
  EXPECT_EQ(TopRow(grey.get(), 0)[0], 0x12);
  EXPECT_EQ(TopRow(grey.get(), 0)[1], 0xAB);
}

TEST(PageAssembler, ColourOnePassAndThreePassGiveTheSamePage) {
  // Two pixels: pure red and (1, 2, 3).
  PageAssembler one;
  ASSERT_TRUE(one.BeginFrame(Frame(SANE_FRAME_RGB, 2, 1, 8)));
  const std::uint8_t rgb[] = {255, 0, 0, 1, 2, 3};
  one.Add(rgb, 6);
  ASSERT_TRUE(one.EndFrame());
  kit::ImgHandle a = one.TakePage(0);

  PageAssembler three;
  const std::uint8_t r[] = {255, 1}, g[] = {0, 2}, b[] = {0, 3};
  // A device may send the colours in any order (this one: green, blue, red).
  ASSERT_TRUE(three.BeginFrame(Frame(SANE_FRAME_GREEN, 2, 1, 8, 0, false)));
  three.Add(g, 2);
  ASSERT_TRUE(three.EndFrame());
  // The green frame is whole, but its last_frame is false, so the page still waits for the other
  // colours.
  EXPECT_FALSE(three.PageComplete());
  ASSERT_TRUE(three.BeginFrame(Frame(SANE_FRAME_BLUE, 2, 1, 8, 0, false)));
  three.Add(b, 2);
  ASSERT_TRUE(three.EndFrame());
  ASSERT_TRUE(three.BeginFrame(Frame(SANE_FRAME_RED, 2, 1, 8, 0, true)));
  three.Add(r, 2);
  ASSERT_TRUE(three.EndFrame());
  ASSERT_TRUE(three.PageComplete());
  kit::ImgHandle c = three.TakePage(0);

  ASSERT_EQ(kit::ImgInfo(a.get()).bitCount, 24);
  ASSERT_EQ(kit::ImgInfo(c.get()).bitCount, 24);
  // The page stores each pixel as blue, green, red, so pure red is 0, 0, 255 and (1, 2, 3) becomes
  // 3, 2, 1.
  const std::uint8_t bgr[] = {0, 0, 255, 3, 2, 1};
  EXPECT_EQ(std::memcmp(TopRow(a.get(), 0), bgr, 6), 0);
  EXPECT_EQ(std::memcmp(TopRow(c.get(), 0), bgr, 6), 0);
}

TEST(PageAssembler, FramesThatDoNotFitOnePageAreRefused) {
  struct Case {
    const char* what;
    SANE_Parameters first, second;
  } cases[] = {
      {"a second grey frame", Frame(SANE_FRAME_RED, 4, 2, 8, 0, false), Frame(SANE_FRAME_GRAY, 4, 2, 8)},
      {"the same colour twice", Frame(SANE_FRAME_RED, 4, 2, 8, 0, false), Frame(SANE_FRAME_RED, 4, 2, 8)},
      {"another width", Frame(SANE_FRAME_RED, 4, 2, 8, 0, false), Frame(SANE_FRAME_GREEN, 5, 2, 8)},
      {"another depth", Frame(SANE_FRAME_RED, 4, 2, 8, 0, false), Frame(SANE_FRAME_GREEN, 4, 2, 16, 8)},
  };
  for (const Case& c : cases) {
    PageAssembler a;
    ASSERT_TRUE(a.BeginFrame(c.first)) << c.what;
    // Fills the first frame exactly (4 bytes x 2 lines = 8), so it ends well and the refusal can
    // only come from the second frame not matching it.
    std::vector<std::uint8_t> bytes(std::size_t(c.first.bytes_per_line * c.first.lines), 7);
    a.Add(bytes.data(), bytes.size());
    ASSERT_TRUE(a.EndFrame()) << c.what;
    EXPECT_FALSE(a.BeginFrame(c.second)) << c.what;
  }
  PageAssembler bad;
  // The line size is given as 1 because zero pixels would compute to 0 bytes; the width is then
  // what is wrong, not an empty line.
  EXPECT_FALSE(bad.BeginFrame(Frame(SANE_FRAME_GRAY, 0, 10, 8, 1)));  // no pixels
  EXPECT_FALSE(bad.BeginFrame(Frame(SANE_FRAME_GRAY, 10, 10, 4)));    // a depth SANE never sends
  EXPECT_FALSE(bad.BeginFrame(Frame(SANE_FRAME_RGB, 10, 10, 1)));
  EXPECT_FALSE(bad.BeginFrame(Frame(SANE_FRAME_GRAY, 100, 10, 8, 50)));  // lines shorter than their pixels
}

TEST(PageAssembler, AHandScannerPageIsAsLongAsItsWholeLines) {
  PageAssembler a;
  ASSERT_TRUE(a.BeginFrame(Frame(SANE_FRAME_GRAY, 4, -1, 8)));
  EXPECT_EQ(a.Percent(), 0);
  // 23 bytes at 4 a line: five whole lines, and the 3 left over are dropped when the frame ends.
  std::vector<std::uint8_t> bytes(4 * 5 + 3, 200);  // five lines and a part line
  a.Add(bytes.data(), bytes.size());
  ASSERT_TRUE(a.EndFrame());
  kit::ImgHandle page = a.TakePage(0);
  ASSERT_TRUE(page);
  EXPECT_EQ(kit::ImgInfo(page.get()).height, 5);

  PageAssembler none;
  ASSERT_TRUE(none.BeginFrame(Frame(SANE_FRAME_GRAY, 4, -1, 8)));
  none.Add(bytes.data(), 3);
  // Three bytes do not fill one line of four, so there is no height to give the page and the frame
  // fails.
  EXPECT_FALSE(none.EndFrame());
}

TEST(PageAssembler, APageThatEndsShortIsIncompleteAndNeverMadeAPage) {
  PageAssembler a;
  ASSERT_TRUE(a.BeginFrame(Frame(SANE_FRAME_GRAY, 100, 50, 8)));
  std::vector<std::uint8_t> bytes(100 * 30, 128);
  a.Add(bytes.data(), bytes.size());
  EXPECT_EQ(a.LinesReceived(), 30);
  // 3000 bytes at 100 a line are 30 lines, and 30 of 50 is 60 percent.
  EXPECT_EQ(a.Percent(), 60);
  EXPECT_FALSE(a.EndFrame());
  EXPECT_NE(a.Error().find("30 of its 50 lines"), std::string::npos) << a.Error();
  EXPECT_FALSE(a.PageComplete());
  EXPECT_FALSE(a.TakePage(300));

  // Extra bytes past the declared lines do not make a longer page.
  PageAssembler b;
  ASSERT_TRUE(b.BeginFrame(Frame(SANE_FRAME_GRAY, 10, 2, 8)));
  // Two lines of 10 take 20 bytes; the other 15, a whole line and a half, are ignored and the
  // frame still ends well.
  std::vector<std::uint8_t> more(35, 1);
  b.Add(more.data(), more.size());
  ASSERT_TRUE(b.EndFrame());
  EXPECT_EQ(kit::ImgInfo(b.TakePage(0).get()).height, 2);

  // A three-pass device that calls its second frame the last one.
  PageAssembler c;
  ASSERT_TRUE(c.BeginFrame(Frame(SANE_FRAME_RED, 2, 1, 8, 0, false)));
  c.Add(more.data(), 2);
  ASSERT_TRUE(c.EndFrame());
  ASSERT_TRUE(c.BeginFrame(Frame(SANE_FRAME_GREEN, 2, 1, 8, 0, true)));
  c.Add(more.data(), 2);
  // Green itself arrived whole, but it was declared last while blue never came, so ending the
  // frame fails instead of giving a page with a missing colour.
  EXPECT_FALSE(c.EndFrame());
  EXPECT_FALSE(c.PageComplete());
}
