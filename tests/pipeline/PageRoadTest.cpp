// The page road without Tesseract: crops, preparation by depth and caller,
// line joining, the orientation search with the real K-OCR on real pages,
// light level and edge warnings, and the serial page worker.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "acquire/imagingkit/ImagingKit.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/PageQuality.h"
#include "pipeline/PageWorker.h"
#include "pipeline/PreparePage.h"
#include "kocr/Kocr.h"
#include "pipeline/RecognisedText.h"

using namespace pagora;
namespace fs = std::filesystem;

namespace {

const std::string kData = PAGORA_TESTDATA;

kit::ImgHandle Load(const std::string& name) { return kit::ImgLoadFile(kData + "/" + name); }

// VALUE fills whole bytes, not pixels: at 8 bits 0xC0 is an even grey of 192, at 1 bit it is a
// pattern of two set and six clear bits. Rows are padded to 4 bytes, so 641 pixels at 1 bit take
// 84 bytes.
kit::ImgHandle UniformPage(int width, int height, int bits, std::uint8_t value) {
  const int stride = ((width * bits + 31) / 32) * 4;
  std::vector<std::uint8_t> rows(std::size_t(stride) * std::size_t(height), value);
  return kit::ImgFromRows(width, height, bits, rows.data());
}

}  // namespace

// The expected sizes follow a step that must lie strictly below the page size: for an opened file
// 641 goes to 640, but 640, already a multiple of 32, goes down to 608. Heights step by 8 in the
// same way, 480 to 472, except for the scanner, camera and magnify callers, which keep theirs.
TEST(CropRules, SizesByCaller) {
  struct Case {
    PageCaller caller;
    int width, height;
    bool magnify;
    int wantWidth, wantHeight;
  };
  // Sizes on a multiple and one pixel above it are both listed, since rounding down without the
  // strict rule would pass only the latter. The last case shows the limit: 32x8 leaves nothing in
  // either direction.
  const Case cases[] = {
      {PageCaller::OpenedFile, 641, 481, false, 640, 480},
      {PageCaller::OpenedFile, 640, 480, false, 608, 472},
      {PageCaller::OcrCommand, 640, 480, false, 632, 472},
      {PageCaller::Pasted, 641, 481, false, 640, 480},
      {PageCaller::ScannerPage, 2550, 3300, false, 2528, 3300},
      {PageCaller::ScannerPage, 2560, 3300, false, 2528, 3300},
      {PageCaller::CameraStill, 1111, 2010, false, 1088, 2010},
      {PageCaller::CameraStill, 1111, 2010, true, 1104, 2010},
      {PageCaller::MagnifyCommand, 641, 481, false, 640, 481},
      {PageCaller::ImageCommand, 33, 9, false, 32, 8},
      {PageCaller::ImageCommand, 32, 9, false, 0, 8},
      {PageCaller::OpenedFile, 32, 8, false, 0, 0},
  };
  for (const Case& c : cases) {
    const CropSize got = CropFor(c.caller, c.width, c.height, c.magnify);
    EXPECT_EQ(got.width, c.wantWidth) << int(c.caller) << " " << c.width << "x" << c.height;
    EXPECT_EQ(got.height, c.wantHeight) << int(c.caller) << " " << c.width << "x" << c.height;
  }
}

// Preparation of whole pages: the working page is 1-bit at the crop (or
// doubled) size; pages without anything left or of other depths stop cleanly.
TEST(PreparePage, DepthsCallersAndLimits) {
  struct Case {
    const char* what;
    int bits, width, height;
    PageCaller caller;
    int doResEnhance;
    PrepareStatus want;
    int wantWidth, wantHeight;
  };
  // The doubled case crops first and magnifies afterwards: 200x100 becomes 192x96, then 384x192.
  // The 32 pixel scanner strip fails on its width alone, which crops to 0 although its height
  // would do.
  const Case cases[] = {
      {"grey file", 8, 641, 481, PageCaller::OpenedFile, 0, PrepareStatus::Ok, 640, 480},
      {"colour file", 24, 641, 481, PageCaller::OpenedFile, 0, PrepareStatus::Ok, 640, 480},
      {"bilevel command", 1, 640, 480, PageCaller::OcrCommand, 0, PrepareStatus::Ok, 632, 472},
      {"small print doubles", 8, 200, 100, PageCaller::Pasted, 1, PrepareStatus::Ok, 384, 192},
      {"smaller than a step", 8, 31, 7, PageCaller::OpenedFile, 0, PrepareStatus::TooSmall, 0, 0},
      {"scanner strip too narrow", 1, 32, 500, PageCaller::ScannerPage, 0, PrepareStatus::TooSmall, 0, 0},
      {"4-bit", 4, 640, 480, PageCaller::OpenedFile, 0, PrepareStatus::UnsupportedDepth, 0, 0},
      {"32-bit", 32, 640, 480, PageCaller::Pasted, 0, PrepareStatus::UnsupportedDepth, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::ImgHandle page = UniformPage(c.width, c.height, c.bits, 0xC0);
    ASSERT_TRUE(page);
    PageSettings s;
    s.doResEnhance = c.doResEnhance;
    WorkingPage wp;
    EXPECT_EQ(PreparePage(page.get(), c.caller, s, wp), c.want);
    // A refused page must leave the working page empty, so there is no image to measure below.
    if (c.want != PrepareStatus::Ok) {
      EXPECT_FALSE(wp.page);
      continue;
    }
    const kit::ImageInfo info = kit::ImgInfo(wp.page.get());
    EXPECT_EQ(info.bitCount, 1);
    EXPECT_EQ(info.width, c.wantWidth);
    EXPECT_EQ(info.height, c.wantHeight);
    // The sizes stored beside the image must agree with the image itself, because callers can use
    // either.
    EXPECT_EQ(wp.width, c.wantWidth);
    EXPECT_EQ(wp.height, c.wantHeight);
  }
  WorkingPage none;
  EXPECT_EQ(PreparePage(nullptr, PageCaller::OpenedFile, PageSettings{}, none), PrepareStatus::NoImage);
}

// The camera type thresholds the page itself; the scanner type leaves the
// page to the kit. Both must keep the ink of a real scanned page.
TEST(PreparePage, RealPageKeepsItsInkWithEitherBinarization) {
  kit::ImgHandle page = Load("lucasta-frag.jpg");
  ASSERT_TRUE(page);
  for (int type : {0, 1}) {
    PageSettings s;
    s.binarizationType = type;
    WorkingPage wp;
    ASSERT_EQ(PreparePage(page.get(), PageCaller::OpenedFile, s, wp), PrepareStatus::Ok);
    const kit::ImageInfo info = kit::ImgInfo(wp.page.get());
    const std::uint8_t* rows = wp.pixels();
    // Ink is a clear bit, the leftmost pixel being 0x80. Row order does not matter here, as only
    // the total is used.
    long ink = 0;
    for (int y = 0; y < info.height; ++y)
      for (int x = 0; x < info.width; ++x)
        if (!(rows[std::size_t(y) * info.stride() + x / 8] & (0x80 >> (x % 8)))) ++ink;
    const double share = double(ink) / (double(info.width) * info.height);
    // The two bounds catch a page that came out blank as well as one that came out mostly black or
    // inverted.
    EXPECT_GT(share, 0.02) << "type " << type;
    EXPECT_LT(share, 0.30) << "type " << type;
  }
}

TEST(PrepareCommandPage, GreyCopyAndBilevelAtTheWordCrop) {
  kit::ImgHandle page = Load("lucasta-frag.jpg");
  ASSERT_TRUE(page);
  CommandPage cp;
  ASSERT_EQ(PrepareCommandPage(page.get(), PageSettings{}, cp), PrepareStatus::Ok);
  EXPECT_EQ(kit::ImgInfo(cp.grey.get()).bitCount, 8);
  EXPECT_EQ(kit::ImgInfo(cp.bilevel.get()).bitCount, 1);
  // A width step of 8 would give 968, so 960 shows that the wider step is used.
  EXPECT_EQ(cp.width, 960);  // 972 -> 960
  EXPECT_EQ(cp.height, 344); // 351 -> 344
  EXPECT_EQ(kit::ImgInfo(cp.bilevel.get()).width, 960);
}

// Only the pair CR LF counts as a line break. A single one becomes a space, or disappears together
// with a hyphen before it; a double one is a paragraph and stays. A lone CR is left as it is.
TEST(FlowLayout, JoinsLinesKeepsParagraphs) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"exam-\r\nple text", "example text"},
      {"one\r\ntwo\r\nthree", "one two three"},
      {"para one\r\n\r\npara two", "para one\r\n\r\npara two"},
      {"\r\nstart", " start"},
      {"ends-\r\n", "ends"},
      {"lone\rcarriage", "lone\rcarriage"},
      {"no breaks", "no breaks"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinFlowLayout(c.in), c.want) << c.in;
}

// The real quick recogniser on the shared phototest page in all four turns.
TEST(FindOrientation, TurnedPhototestPagesAreFoundUpright) {
  ConfigureKocrData();
  struct Case {
    const char* file;
    int angle;
  };
  // Angles are hundredths of a degree, so 9000 is a quarter turn.
  const Case cases[] = {
      {"phototest.tif", 0},
      {"phototest-rotated-R.png", 9000},
      {"phototest-rotated-L.png", 27000},
      {"phototest-rotated-180.png", 18000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    kit::ImgHandle page = Load(c.file);
    ASSERT_TRUE(page);
    WorkingPage wp;
    ASSERT_EQ(PreparePage(page.get(), PageCaller::OpenedFile, PageSettings{}, wp), PrepareStatus::Ok);
    OrientationResult o = FindOrientation(wp.page.get(), 1, 0, 1);
    EXPECT_TRUE(o.found);
    EXPECT_EQ(o.angle, c.angle);
    // A word from the page proves that the text came from the turn reported, not merely that
    // something was read.
    EXPECT_NE(o.text.find("quick"), std::string::npos) << o.text;
    // The result is also left in the shared buffer, which must hold the same text.
    EXPECT_EQ(recognisedTextBuffer().Text(), o.text);
    const bool portrait = o.height > o.width;
    EXPECT_FALSE(portrait) << "upright phototest is landscape";
  }
}

TEST(FindOrientation, BlankPageHasNoTextAfterFourAttempts) {
  ConfigureKocrData();
  kit::ImgHandle page = UniformPage(640, 480, 8, 0xFF);
  WorkingPage wp;
  ASSERT_EQ(PreparePage(page.get(), PageCaller::OpenedFile, PageSettings{}, wp), PrepareStatus::Ok);
  // Both values of the camera flag must end the same way, with no text in the result or in the
  // shared buffer.
  for (bool camera : {false, true}) {
    OrientationResult o = FindOrientation(wp.page.get(), 1, 0, 1, camera);
    EXPECT_FALSE(o.found);
    EXPECT_TRUE(o.text.empty());
    EXPECT_TRUE(recognisedTextBuffer().Empty());
    ASSERT_TRUE(o.turned);  // the unturned copy
    // 640 crops to 608; a copy left in a quarter turn would be 472 wide.
    EXPECT_EQ(kit::ImgInfo(o.turned.get()).width, 608);
  }
}

// A real page's grey levels pressed together: ink at INK, paper at PAPER
// (a faded print, a dim photo), a little grain added so that the page is
// not two clean levels; SHRINK > 1 averages SHRINK x SHRINK blocks (a
// low-resolution photo of the page). GRAIN: the largest step of the grain,
// up or down; DRAWS: how many such steps are added (more draws: a hump
// like a camera's noise rather than flat grain).
kit::ImgHandle HardPage(const std::string& name, int ink, int paper, int shrink, int grainStep = 3, int draws = 1) {
  kit::ImgHandle page = Load(name);
  if (!page) return {};
  if (kit::ImgInfo(page.get()).bitCount == 1) page = kit::ImgRaiseDepth(page.get(), 24);
  kit::ImgHandle grey = GreyCopy(page.get());
  if (!grey) return {};
  const kit::ImageInfo info = kit::ImgInfo(grey.get());
  const std::vector<std::uint8_t> bytes = GreyBytes(grey.get());
  const int width = info.width / shrink, height = info.height / shrink;
  std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height));
  unsigned grain = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int sum = 0;
      for (int dy = 0; dy < shrink; ++dy)
        for (int dx = 0; dx < shrink; ++dx)
          sum += bytes[std::size_t(y * shrink + dy) * std::size_t(info.width) + std::size_t(x * shrink + dx)];
      const int v = sum / (shrink * shrink);
      grain = grain * 1103515245u + 12345u;
      int noise = 0;
      for (int d = 0; d < draws; ++d) {
        if (d > 0) grain = grain * 1103515245u + 12345u;
        noise += int((grain >> 16) % unsigned(2 * grainStep + 1)) - grainStep;
      }
      out[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
          std::uint8_t(std::clamp(ink + (paper - ink) * v / 255 + noise, 0, 255));
    }
  return GreyImage(out, width, height);
}

// Faint, dim and tiny copies of real pages, whose print the local threshold
// loses, are found upright in every turn by looking again at the grey page;
// the plain search on the thresholded page finds nothing on them.
TEST(FindPageOrientation, FaintDimAndSmallPagesAreFoundUprightInEveryTurn) {
  ConfigureKocrData();
  struct Case {
    const char* file;
    int ink, paper, shrink;
    int look;  // the second look that finds it
    int grain = 3, draws = 1;
  };
  const Case cases[] = {
      {"lucasta-frag.jpg", 196, 238, 1, kLookOwnLevels},  // faded print on light paper
      {"phototest.tif", 208, 240, 1, kLookOwnLevels},
      {"eurotext.tif", 196, 236, 1, kLookOwnLevels},
      {"feyn-fract.tif", 0, 255, 4, kLookOwnLevels},      // a thumbnail
      // Grain as strong as the faded print: the page's own levels are one
      // broad hump until the grain is smoothed away.
      {"DIBCO2011_P03.png", 200, 236, 1, kLookSmoothed, 8, 3},
      {"DIBCO2011_P03.png", 6, 42, 1, kLookSmoothed, 8, 3},  // a dim photo as grainy
  };
  for (const Case& c : cases) {
    kit::ImgHandle upright = HardPage(c.file, c.ink, c.paper, c.shrink, c.grain, c.draws);
    ASSERT_TRUE(upright) << c.file;
    for (int turn : kOrientationAngles) {
      SCOPED_TRACE(std::string(c.file) + " turned by " + std::to_string(turn / 100));
      kit::ImgHandle page = turn == 0 ? kit::ImgCopy(upright.get(), 0, 0, nullptr, kit::kCopyExact)
                                      : kit::ImgRotate(upright.get(), turn);
      ASSERT_TRUE(page);
      WorkingPage wp;
      ASSERT_EQ(PreparePage(page.get(), PageCaller::OpenedFile, PageSettings{}, wp), PrepareStatus::Ok);
      ASSERT_FALSE(wp.grey.empty());
      const OrientationResult plain = FindOrientation(wp.page.get(), 1, 0, 1);
      EXPECT_FALSE(plain.found) << "the thresholded page already shows text: no second look tested";
      const OrientationResult o = FindPageOrientation(wp, PageSettings{});
      EXPECT_TRUE(o.found);
      EXPECT_FALSE(o.failed);
      EXPECT_EQ(o.angle, (36000 - turn) % 36000);
      EXPECT_EQ(o.look, c.look);
      // The prepared page goes on, turned by the angle found.
      const kit::KitImage* shown = o.upright(wp.page.get());
      EXPECT_EQ(kit::ImgInfo(shown).bitCount, 1);
      EXPECT_EQ(kit::ImgInfo(shown).width, o.angle == 9000 || o.angle == 27000 ? wp.height : wp.width);
    }
  }
}

// A dim photo whose grain the page's own levels turn into specks: K-OCR
// reads punctuation there and calls a wrong turn upright. That guess gives
// way to the smoothed look, which reads words, in every turn.
TEST(FindPageOrientation, SpeckledGuessesGiveWayToALookThatReadsWords) {
  ConfigureKocrData();
  kit::ImgHandle upright = HardPage("DIBCO2011_P03.png", 6, 42, 1, 8, 3);
  ASSERT_TRUE(upright);
  bool guessed = false;
  for (int turn : kOrientationAngles) {
    SCOPED_TRACE("turned by " + std::to_string(turn / 100));
    kit::ImgHandle page = turn == 0 ? kit::ImgCopy(upright.get(), 0, 0, nullptr, kit::kCopyExact)
                                    : kit::ImgRotate(upright.get(), turn);
    ASSERT_TRUE(page);
    WorkingPage wp;
    ASSERT_EQ(PreparePage(page.get(), PageCaller::OpenedFile, PageSettings{}, wp), PrepareStatus::Ok);
    ASSERT_FALSE(FindOrientation(wp.page.get(), 1, 0, 1).found);
    // What the page's own levels alone make of it.
    const int t = OwnLevelsThreshold(wp.grey.data(), wp.grey.size());
    if (t >= 0) {
      std::vector<std::uint8_t> bilevel(wp.grey.size());
      for (std::size_t i = 0; i < bilevel.size(); ++i) bilevel[i] = wp.grey[i] < t ? 0 : 255;
      kit::ImgHandle grey = GreyImage(bilevel, wp.width, wp.height);
      kit::ImgHandle own = kit::ImgReduceColours(grey.get(), 2, 0);
      const OrientationResult o = FindOrientation(own.get(), 1, 0, 1);
      if (o.found && WordShare(o.text) < kLeastWordShare) guessed = true;
    }
    const OrientationResult o = FindPageOrientation(wp, PageSettings{});
    EXPECT_TRUE(o.found);
    EXPECT_EQ(o.angle, (36000 - turn) % 36000);
    EXPECT_EQ(o.look, kLookSmoothed);
    EXPECT_GE(WordShare(o.text), kLeastWordShare) << o.text;
    EXPECT_EQ(recognisedTextBuffer().Text(), o.text);
  }
  EXPECT_TRUE(guessed) << "the page's own levels read words in every turn: no guess was tested";
}

TEST(WordShare, PrintReadWellScoresHighSpecksLow) {
  struct Case {
    const char* text;
    double low, high;
  };
  const Case cases[] = {
      {"The quick brown fox\r\njumps over the lazy dog.\r\n", 0.9, 1.0},
      {"Linzensoep \xe0 la Waterman\r\n", 0.85, 1.0},  // Latin-1 letters count
      {"v%<j,kz<,'wl\"-', >-{ ,%y% v<j#@sv'J\" ))-{", 0.0, 0.25},  // specks
      {"I I p II]P .8 g /l i I", 0.0, 0.3},                       // broken letters
      {"", 0.0, 0.0},
      {" \r\n ", 0.0, 0.0},
      {"3\xd7" "4 = 12", 0.0, 0.0},  // no letters at all
  };
  for (const Case& c : cases) {
    const double w = WordShare(c.text);
    EXPECT_GE(w, c.low) << c.text;
    EXPECT_LE(w, c.high) << c.text;
  }
}

TEST(MedianOfNine, RemovesSpecksAndKeepsStrokes) {
  // 8 x 6 paper with a lone speck at (1, 1) and a stroke two pixels wide in
  // columns 5 and 6.
  const int w = 8, h = 6;
  std::vector<std::uint8_t> page(w * h, 240);
  page[1 * w + 1] = 10;
  for (int y = 0; y < h; ++y) page[std::size_t(y * w + 5)] = page[std::size_t(y * w + 6)] = 20;
  const std::vector<std::uint8_t> m = MedianOfNine(page.data(), w, h);
  ASSERT_EQ(m.size(), page.size());
  EXPECT_EQ(m[1 * w + 1], 240);
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(m[std::size_t(y * w + 5)], 20) << y;
    EXPECT_EQ(m[std::size_t(y * w + 6)], 20) << y;
    EXPECT_EQ(m[std::size_t(y * w + 3)], 240) << y;
  }
  EXPECT_TRUE(MedianOfNine(nullptr, 4, 4).empty());
  EXPECT_EQ(MedianOfNine(page.data(), 1, 1), std::vector<std::uint8_t>{240});
}

TEST(FlattenPaper, PaperComesOutWhiteHoweverItIsLit) {
  // 256 x 16 paper lit from the left: 240 falling to 120 at the right edge,
  // with ink at half the paper's level in columns 8..9 and 248..249.
  const int w = 256, h = 16;
  std::vector<std::uint8_t> page(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int paper = 240 - 120 * x / (w - 1);
      const bool ink = x == 8 || x == 9 || x == 248 || x == 249;
      page[std::size_t(y * w + x)] = std::uint8_t(ink ? paper / 2 : paper);
    }
  const std::vector<std::uint8_t> flat = FlattenPaper(page.data(), w, h, 8);
  ASSERT_EQ(flat.size(), page.size());
  for (int y = 0; y < h; ++y) {
    // The brightest nearby paper lies a little to the left, a little
    // brighter: paper comes out a few levels under white.
    for (int x : {2, 60, 128, 200, 254}) EXPECT_GE(flat[std::size_t(y * w + x)], 225) << x;  // paper
    for (int x : {8, 249}) EXPECT_LE(flat[std::size_t(y * w + x)], 140) << x;  // ink, left and right alike
  }
  // The dim right-hand ink now lies as far below its paper as the bright
  // left-hand ink: one threshold splits both.
  const int t = OwnLevelsThreshold(flat.data(), flat.size());
  ASSERT_GT(t, 0);
  EXPECT_LT(flat[8], t);
  EXPECT_LT(flat[249], t);
  EXPECT_GE(flat[254], t);
  EXPECT_TRUE(FlattenPaper(nullptr, 4, 4, 8).empty());
  EXPECT_TRUE(FlattenPaper(page.data(), w, h, 0).empty());
}

// Nothing on the page, or only the grain of its paper: no second look finds
// text, so the page is still reported as having none.
TEST(FindPageOrientation, BlankAndGrainyPaperStayWithoutText) {
  ConfigureKocrData();
  std::vector<std::uint8_t> grain(640 * 480);
  unsigned r = 99;
  for (auto& v : grain) {
    r = r * 1103515245u + 12345u;
    v = std::uint8_t(200 + int((r >> 16) % 25));  // paper fibres, 200..224
  }
  // Coarse grain, a sum of two draws (a hump, not flat), spread wider than
  // faded print lies from its paper.
  std::vector<std::uint8_t> coarse(640 * 480);
  for (auto& v : coarse) {
    r = r * 1103515245u + 12345u;
    const int a = int((r >> 16) % 31);
    r = r * 1103515245u + 12345u;
    v = std::uint8_t(190 + a + int((r >> 16) % 31));  // 190..250
  }
  const kit::ImgHandle pages[] = {UniformPage(640, 480, 8, 0xFF), UniformPage(640, 480, 8, 0x30),
                                  GreyImage(grain, 640, 480), GreyImage(coarse, 640, 480)};
  for (const kit::ImgHandle& page : pages) {
    WorkingPage wp;
    ASSERT_EQ(PreparePage(page.get(), PageCaller::OpenedFile, PageSettings{}, wp), PrepareStatus::Ok);
    const OrientationResult o = FindPageOrientation(wp, PageSettings{});
    EXPECT_FALSE(o.found);
    EXPECT_FALSE(o.failed);
    EXPECT_TRUE(o.text.empty());
  }
}

TEST(OwnLevelsThreshold, SplitsPrintFromPaperAndRefusesPlainPaper) {
  struct Case {
    std::vector<std::uint8_t> levels;  // repeated to make the page
    int low, high;                     // the threshold lies in [low, high]; -1 -1: none
  };
  const Case cases[] = {
      {{255}, -1, -1},                        // one level
      {{200, 240, 240, 240}, 201, 240},       // faded print
      {{5, 40, 40, 40, 40}, 6, 40},           // a dim photo
      {{228, 232, 236, 230, 234}, -1, -1},    // paper grain only
      {{0, 255}, 1, 255},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> page;
    for (int i = 0; i < 100; ++i) page.insert(page.end(), c.levels.begin(), c.levels.end());
    const int t = OwnLevelsThreshold(page.data(), page.size());
    if (c.low < 0) {
      EXPECT_EQ(t, -1) << int(c.levels[0]);
    } else {
      EXPECT_GE(t, c.low) << int(c.levels[0]);
      EXPECT_LE(t, c.high) << int(c.levels[0]);
    }
  }
  EXPECT_EQ(OwnLevelsThreshold(nullptr, 0), -1);
}

// Without its data files K-OCR fails; the search says so and never reports
// the page as one without text. The data folder is chosen again after.
TEST(FindPageOrientation, MissingKocrDataIsAFailureNotNoText) {
  const fs::path empty = fs::temp_directory_path() / ("pagora-no-kocr-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  kit::ImgHandle page = Load("phototest.tif");
  ASSERT_TRUE(page);
  WorkingPage wp;
  ASSERT_EQ(PreparePage(page.get(), PageCaller::OpenedFile, PageSettings{}, wp), PrepareStatus::Ok);
  SetKocrDataFolder(empty);
  const OrientationResult plain = FindOrientation(wp.page.get(), 1, 0, 1);
  const OrientationResult o = FindPageOrientation(wp, PageSettings{});
  ConfigureKocrData();
  fs::remove_all(empty);
  for (const OrientationResult* r : {&plain, &o}) {
    EXPECT_FALSE(r->found);
    EXPECT_TRUE(r->failed);
    EXPECT_TRUE(IsKocrDataFailure(r->code)) << r->code;
  }
  EXPECT_NE(KocrFailureMessage(o.code, false).find("missing or damaged"), std::string::npos);
  EXPECT_NE(KocrFailureMessage(o.code, true).find("missing"), std::string::npos);
  // With its data back the same page reads upright again.
  const OrientationResult again = FindPageOrientation(wp, PageSettings{});
  EXPECT_TRUE(again.found);
  EXPECT_FALSE(again.failed);
  EXPECT_EQ(again.angle, 0);
}

TEST(LightLevel, MedianAndSpokenOnlyInDebugMode) {
  std::vector<std::uint8_t> even(400 * 300, 200);
  std::vector<std::string> said;
  auto read = [&](const std::string& t) { said.push_back(t); };
  // The level is returned in either case, but with the fourth argument 0 nothing may be spoken.
  // With it set to 1, the fifth argument picks the wording: 1 and 3 give the two sentences checked
  // below.
  EXPECT_EQ(CheckLightLevel(even.data(), 400, 300, 0, 1, read), 200);
  EXPECT_TRUE(said.empty());
  EXPECT_EQ(CheckLightLevel(even.data(), 400, 300, 1, 1, read), 200);
  EXPECT_EQ(CheckLightLevel(even.data(), 400, 300, 1, 3, read), 200);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], "light level is 200");
  EXPECT_EQ(said[1], "low light level 200");
  // Median, not mean: a third of the page black leaves the level at paper.
  std::fill(even.begin(), even.begin() + even.size() / 3, 0);
  // 40000 of the 120000 bytes are now 0, so a mean would drop to about 133.
  EXPECT_EQ(MeasureLightLevel(even.data(), 400, 300), 200);
  EXPECT_EQ(MeasureLightLevel(nullptr, 400, 300), -1);
}

// The range is wide because the exact level depends on the photo; it only has to lie clearly below
// the 200 used as paper above.
TEST(LightLevel, DarkCameraPhotoMeasuresDark) {
  kit::ImgHandle photo = Load("1555.003.jpg");
  ASSERT_TRUE(photo);
  kit::ImgHandle grey = GreyCopy(photo.get());
  const kit::ImageInfo info = kit::ImgInfo(grey.get());
  const std::vector<std::uint8_t> bytes = GreyBytes(grey.get());
  const int level = MeasureLightLevel(bytes.data(), info.width, info.height);
  EXPECT_GT(level, 40);
  EXPECT_LT(level, 130);
}

TEST(EdgeWarnings, TextsByMaskAndLanguage) {
  struct Case {
    int mask, language;
    const char* want;  // nullptr: nothing said
  };
  // Mask bits add up: 10 is 2 (left) plus 8 (bottom) and names both edges. Masks without a
  // sentence of their own, such as 13, must stay silent instead of naming some of their edges.
  // Language 16 expects the English sentence for the bottom edge.
  const Case cases[] = {
      {10, 1, "left and bottom of document may be clipped"},
      {2, 4, "côté gauche du document pourrait être clipsé"},
      {15, 2048, "Asiakirjan kaikki sivut voivat leikattu"},
      {8, 16, "bottom of document may be clipped"},
      {0, 1, nullptr},
      {13, 1, nullptr},
      {1, 1, nullptr},
      {16, 1, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> said;
    const bool spoke = WarnEdges(c.mask, c.language, [&](const std::string& t) { said.push_back(t); });
    EXPECT_EQ(spoke, c.want != nullptr) << c.mask;
    if (c.want) {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0], c.want);
    } else {
      EXPECT_TRUE(said.empty()) << c.mask;
    }
  }
  // None of the cases above speaks this sentence, so it is checked on its own.
  EXPECT_EQ(StoredTopEdgeWarning(), "top of document may be clipped");
}

TEST(PageWorker, OneJobAtATimeInOrder) {
  PageWorker worker;
  std::atomic<int> inside{0};
  // Holds the highest number of jobs ever seen inside at once; 1 at the end means that no two
  // overlapped.
  std::atomic<int> most{0};
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread> posters;
  // Jobs from one poster keep their order; from several, none overlap.
  for (int t = 0; t < 3; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        worker.Post([&, t, i] {
          const int now = ++inside;
          int seen = most.load();
          // A failed exchange reloads seen, so the loop ends once this count is stored or another
          // job has stored one at least as high.
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          // Staying inside for a while gives an overlapping job time to show up in the count.
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          {
            // The lock keeps the list intact even if the worker did let jobs overlap, so the test
            // fails by its checks and not by a data race.
            std::lock_guard lock(mutex);
            // One number carries both parts: job 7 of poster 2 is 207, split again by / 100 and %
            // 100.
            order.push_back(t * 100 + i);
          }
          --inside;
        });
      }
    });
  }
  // All 30 jobs are posted once the threads are joined; waiting for idle earlier could return
  // between two posts.
  for (auto& p : posters) p.join();
  worker.WaitIdle();
  EXPECT_EQ(most.load(), 1);
  ASSERT_EQ(order.size(), 30u);
  // Posters may interleave freely, so the order is checked for each one separately.
  for (int t = 0; t < 3; ++t) {
    int last = -1;
    for (int v : order)
      if (v / 100 == t) {
        EXPECT_GT(v % 100, last);
        last = v % 100;
      }
  }
  EXPECT_EQ(worker.Outstanding(), 0u);
}

TEST(PageWorker, EndingDropsWaitingJobsAndFinishesTheRunningOne) {
  std::atomic<int> ran{0};
  // Set by the first job so that the scope is not left before that job runs; otherwise it could be
  // dropped as a waiting job and the count would be 0. Both atomics stand outside the scope
  // because jobs use them until the worker is gone.
  std::atomic<bool> started{false};
  {
    PageWorker worker;
    worker.Post([&] {
      started = true;
      // Long enough for the five jobs to be posted and the scope to end while this one still runs,
      // so they are still waiting when the worker is destroyed.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ++ran;
    });
    for (int i = 0; i < 5; ++i) worker.Post([&] { ++ran; });
    while (!started) std::this_thread::yield();
  }
  // The count is read after the destructor: 0 would mean it did not wait for the running job, more
  // than 1 that waiting jobs still ran.
  EXPECT_EQ(ran.load(), 1);
}

