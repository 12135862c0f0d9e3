// The image commands of the "Image  " menu on real pages and on the edge
// depths and sizes, through the same entry the menu and `pagora filter` use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "acquire/imagingkit/ImagingKit.h"
#include "acquire/imagingkit/KitAdjust.h"
#include "base/Settings.h"
#include "pipeline/ImageOperations.h"

namespace pagora {
namespace {

const std::string kData = PAGORA_TESTDATA;

kit::ImgHandle Load(const std::string& name) {
  kit::ImgHandle image = kit::ImgLoadFile(kData + "/" + name);
  // EXPECT rather than ASSERT, because ASSERT can only leave a function that returns nothing.
  // Callers check the handle themselves before they use it.
  EXPECT_TRUE(image) << name << ": " << kit::ImgLastErrorText();
  return image;
}

// Gives each command that needs a value one with a visible effect, so that it has work to do. The
// scale target is half of the 1192 x 956 page.
ImageOpOptions DefaultOptions(ImageOp op) {
  ImageOpOptions o;
  o.page = PageSettings{};
  o.page.binarizationType = 1;
  if (op == ImageOp::Brightness) o.amount = 20;
  if (op == ImageOp::Contrast) o.percent = 50;
  if (op == ImageOp::Sharpen) o.strength = 2.0f;
  if (op == ImageOp::Scale) o.width = 596, o.height = 478;
  if (op == ImageOp::Colors) o.colours = 256;
  return o;
}

// One command with its expected caption and the size and depth of its result.
struct CommandCase {
  ImageOp op;
  const char* caption;
  int width, height, bits;
};

// A 1192 x 956 colour page (DIBCO 2013 P03): word crop 1184, byte crop 1184,
// row crop 952.
TEST(ImageCommands, EachCommandsCaptionSizeAndDepthOnARealColourPage) {
  // Magnify crops the width but not the height before doubling: 2368 is 2 x 1184 and 1912 is 2 x
  // 956. The quarter turns swap the sides without any crop, while Flip keeps them.
  const CommandCase cases[] = {
      {ImageOp::Colors, "Image Color Change", 1192, 956, 8},
      {ImageOp::Brightness, "Image Brightness", 1192, 956, 24},
      {ImageOp::Contrast, "Image Contrast", 1192, 956, 24},
      {ImageOp::Invert, "Image Invert", 1192, 956, 24},
      {ImageOp::Scale, "Image Scale", 596, 478, 24},
      {ImageOp::Binarize, "Binarize", 1184, 952, 1},
      {ImageOp::Equalize, "Image Equalize", 1192, 956, 8},
      {ImageOp::ContrastStretch, "Image Contrast Stretch", 1192, 956, 8},
      {ImageOp::Deskew, "Image Deskew", 1184, 952, 1},
      {ImageOp::NoiseReduction, "Noise Reduction", 1184, 952, 1},
      {ImageOp::Sharpen, "Image Sharpen", 1192, 956, 24},
      {ImageOp::Thicken, "Thicken Text", 1184, 952, 1},
      {ImageOp::Magnify, "Zoomed Image", 2368, 1912, 8},
      {ImageOp::RotateLeft, "Rotate Image", 956, 1192, 24},
      {ImageOp::Flip, "Rotate Image", 1192, 956, 24},
      {ImageOp::RotateRight, "Rotate Image", 956, 1192, 24},
      {ImageOp::StraightenText, "Straighten Multiple Columns", 1184, 952, 1},
  };
  kit::ImgHandle page = Load("DIBCO2013_P03.png");
  ASSERT_TRUE(page);
  ASSERT_EQ(kit::ImgInfo(page.get()).bitCount, 24);
  // A copy of all 956 rows, compared after the loop. Every command gets the same page, so one that
  // wrote to it would also disturb the cases after it.
  std::vector<std::uint8_t> before(kit::ImgPixels(page.get()),
                                   kit::ImgPixels(page.get()) + kit::ImgInfo(page.get()).stride() * 956);
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_STREQ(InfoOf(c.op).caption, c.caption);
    ImageOpResult r = RunImageOp(c.op, page.get(), DefaultOptions(c.op));
    // Stops here on any other status, since the checks below read the result image.
    ASSERT_EQ(r.status, ImageOpStatus::Done) << r.message;
    const kit::ImageInfo info = kit::ImgInfo(r.image.get());
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.bitCount, c.bits);
  }
  // No command changes its source.
  EXPECT_EQ(0, std::memcmp(before.data(), kit::ImgPixels(page.get()), before.size()));
}

// Compares addresses, not contents: both lookups must lead to the same entry, so a filter name
// shared by two commands would fail for one of them.
TEST(ImageCommands, EveryMenuIdAndFilterNameFindsItsCommand) {
  const int ids[] = {32839, 32772, 32999, 32804, 32780, 32916, 4008,  4009,
                     32906, 32911, 32907, 32873, 32924, 32823, 32872};
  for (int id : ids) {
    const ImageOpInfo* info = FindImageOpByCommand(id);
    ASSERT_NE(info, nullptr) << id;
    EXPECT_EQ(FindImageOpByFilterName(info->filterName), info);
  }
}

// Pages of every depth the kit holds, and a 1 x 1 page.
kit::ImgHandle MakeDepth(int bits) {
  kit::ImgHandle colour = kit::ImgLoadFile(kData + "/DIBCO2013_P03.png");
  // Cuts out 300 x 200 pixels. The scale test counts on this size for its case that has nothing to
  // do, so change both together.
  kit::Rect rect{100, 100, 300, 200};
  colour = kit::ImgCopy(colour.get(), 0, 0, &rect, kit::kCopyExact);
  switch (bits) {
    case 1: return kit::ImgReduceColours(colour.get(), 2, 0);
    case 4: return kit::ImgReduceColours(colour.get(), 16, 0);       // colour palette
    case 8: return kit::ImgReduceColours(colour.get(), 256, kit::kReduceGrey);
    case 80: return kit::ImgReduceColours(colour.get(), 256, 0);     // 8-bit colour palette
    case 32: return kit::ImgRaiseDepth(colour.get(), 32);
    default: return colour;
  }
}

// Runs every listed command on every depth. A refusal counts as a failure here, so a new command
// needs usable values from DefaultOptions for a 300 x 200 page.
TEST(ImageCommands, EveryDepthGivesItsRowsResultOrNothingAndNeverACrash) {
  struct DepthCase {
    int bits;             // 80: 8-bit with a colour palette
    int resultBits;       // depth of the results of the grey filters, 0: nothing
  };
  for (const DepthCase d : {DepthCase{1, 0}, DepthCase{4, 0}, DepthCase{8, 8}, DepthCase{80, 8}, DepthCase{24, 8},
                            DepthCase{32, 8}}) {
    kit::ImgHandle page = MakeDepth(d.bits);
    ASSERT_TRUE(page) << d.bits;
    for (const ImageOpInfo& info : ImageOps()) {
      SCOPED_TRACE(std::string(info.filterName) + " on depth " + std::to_string(d.bits));
      ImageOpResult r = RunImageOp(info.op, page.get(), DefaultOptions(info.op));
      EXPECT_TRUE(r.status == ImageOpStatus::Done || r.status == ImageOpStatus::Nothing) << r.message;
      if (r.status == ImageOpStatus::Done) {
        EXPECT_GT(kit::ImgInfo(r.image.get()).width, 0);
      }
      // These two work on grey values: the 1-bit and 4-bit pages give nothing, and deeper ones,
      // with or without a palette, come out as 8-bit.
      if (info.op == ImageOp::Equalize || info.op == ImageOp::ContrastStretch) {
        if (d.resultBits == 0) {
          EXPECT_EQ(r.status, ImageOpStatus::Nothing);
        } else {
          ASSERT_EQ(r.status, ImageOpStatus::Done);
          EXPECT_EQ(kit::ImgInfo(r.image.get()).bitCount, d.resultBits);
        }
      }
      // Here resultBits only tells whether the depth is taken at all; the 8 in it is not the depth
      // of a binarized page.
      if (info.op == ImageOp::Binarize) {
        EXPECT_EQ(r.status, d.resultBits == 0 ? ImageOpStatus::Nothing : ImageOpStatus::Done);
      }
      // The bilevel commands make every depth they take 1-bit.
      if ((info.op == ImageOp::Deskew || info.op == ImageOp::Thicken) && r.status == ImageOpStatus::Done) {
        EXPECT_EQ(kit::ImgInfo(r.image.get()).bitCount, 1);
      }
    }
  }
}

// The target is a number of colours, not of bits: 2 gives 1-bit, 256 gives 8-bit and 16777216 (2
// to the 24th) gives 24-bit. A page already at the target gives Nothing.
TEST(ImageCommands, ColorsRaisesReducesOrDoesNothingByTheTarget) {
  struct Case {
    int bits;
    long long target;
    ImageOpStatus status;
    int resultBits;
  };
  const Case cases[] = {
      {1, 256, ImageOpStatus::Done, 8},         {1, 16777216, ImageOpStatus::Done, 24},
      {8, 2, ImageOpStatus::Done, 1},           {8, 16777216, ImageOpStatus::Done, 24},
      {24, 256, ImageOpStatus::Done, 8},        {24, 2, ImageOpStatus::Done, 1},
      {24, 16777216, ImageOpStatus::Nothing, 0}, {4, 256, ImageOpStatus::Done, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " -> " + std::to_string(c.target));
    kit::ImgHandle page = MakeDepth(c.bits);
    ImageOpOptions o;
    o.colours = c.target;
    ImageOpResult r = RunImageOp(ImageOp::Colors, page.get(), o);
    ASSERT_EQ(r.status, c.status) << r.message;
    // Zero marks the case that returns no image to inspect.
    if (c.resultBits) {
      EXPECT_EQ(kit::ImgInfo(r.image.get()).bitCount, c.resultBits);
    }
  }
  ImageOpOptions odd;
  odd.colours = 16;
  // 16 colours are refused by the command, although the kit itself can reduce to 16, as MakeDepth
  // does. The temporary page lives until the whole expression ends, so the pointer stays valid
  // during the call.
  EXPECT_EQ(RunImageOp(ImageOp::Colors, MakeDepth(24).get(), odd).status, ImageOpStatus::Refused);
}

TEST(ImageCommands, AOneByOnePageIsRefusedByTheCroppingCommandsWithAReason) {
  // One pixel of three bytes and one byte that pads the row to 32 bits.
  const std::uint8_t white[4] = {255, 255, 255, 0};
  kit::ImgHandle dot = kit::ImgFromRows(1, 1, 24, white);
  ASSERT_TRUE(dot);
  for (const ImageOpInfo& info : ImageOps()) {
    SCOPED_TRACE(info.filterName);
    ImageOpOptions o = DefaultOptions(info.op);
    // Any size other than 1 x 1 will do, since scaling to the page's own size gives Nothing and
    // would fail the check for Done.
    if (info.op == ImageOp::Scale) o.width = 2, o.height = 2;
    ImageOpResult r = RunImageOp(info.op, dot.get(), o);
    // Commands that first cut the page to whole words or bytes have nothing left of a single
    // pixel. The loop walks the full command list, so a new command that crops must be added here.
    const bool crops = info.op == ImageOp::Binarize || info.op == ImageOp::Deskew ||
                       info.op == ImageOp::NoiseReduction || info.op == ImageOp::Thicken ||
                       info.op == ImageOp::Magnify || info.op == ImageOp::StraightenText ||
                       info.op == ImageOp::NeuralWarp;
    if (crops) {
      EXPECT_EQ(r.status, ImageOpStatus::Refused);
      EXPECT_NE(r.message.find("too small"), std::string::npos) << r.message;
    } else {
      EXPECT_EQ(r.status, ImageOpStatus::Done) << r.message;
    }
  }
}

TEST(ImageCommands, ScaleRefusesZeroAndSizesBeyondTheKitsLimit) {
  kit::ImgHandle page = MakeDepth(8);
  struct Case {
    int width, height;
    ImageOpStatus status;
  };
  // 70000 x 10 is only 700,000 pixels, far fewer than pages the kit accepts, so that case tests
  // the limit on a side. 20000 x 20000 has 400 million pixels. 300 x 200 is the page's own size,
  // and 1 x 1 is the smallest target allowed.
  for (const Case c : {Case{0, 100, ImageOpStatus::Refused}, Case{100, 0, ImageOpStatus::Refused},
                       Case{-5, 10, ImageOpStatus::Refused}, Case{70000, 10, ImageOpStatus::Refused},
                       Case{20000, 20000, ImageOpStatus::Refused}, Case{300, 200, ImageOpStatus::Nothing},
                       Case{1, 1, ImageOpStatus::Done}}) {
    ImageOpOptions o;
    o.width = c.width;
    o.height = c.height;
    ImageOpResult r = RunImageOp(ImageOp::Scale, page.get(), o);
    EXPECT_EQ(r.status, c.status) << c.width << " x " << c.height;
    if (c.status == ImageOpStatus::Refused) {
      EXPECT_FALSE(r.message.empty());
    }
  }
}

TEST(ImageCommands, MagnifyingAPageAtTheKitsLimitIsRefusedBeforeAnyWork) {
  // 1-bit, so the page itself stays small in memory: 11000 x 10900 pixels.
  std::vector<std::uint8_t> rows(std::size_t((11000 + 31) / 32 * 4) * 10900, 0xff);
  // The kit must still accept this page of about 120 million pixels, in some 15 MB of rows; only
  // its enlargement is too much.
  kit::ImgHandle big = kit::ImgFromRows(11000, 10900, 1, rows.data());
  ASSERT_TRUE(big) << kit::ImgLastErrorText();
  // Doubling would give about 22000 x 21800 pixels, roughly four times the source.
  ImageOpResult r = RunImageOp(ImageOp::Magnify, big.get(), {});
  EXPECT_EQ(r.status, ImageOpStatus::Refused);
  EXPECT_NE(r.message.find("too large"), std::string::npos) << r.message;
}

// Strength zero must still return a page with status Done, not Nothing, so a caller gets an image
// either way.
TEST(ImageCommands, SharpenWithStrengthZeroLeavesThePageUnchanged) {
  kit::ImgHandle page = MakeDepth(8);
  ImageOpOptions o;
  o.strength = 0.0f;
  ImageOpResult r = RunImageOp(ImageOp::Sharpen, page.get(), o);
  ASSERT_EQ(r.status, ImageOpStatus::Done);
  const kit::ImageInfo info = kit::ImgInfo(page.get());
  // Compares whole rows by the source's stride, so any padding bytes must match too. Palettes are
  // not compared.
  EXPECT_EQ(0, std::memcmp(kit::ImgPixels(page.get()), kit::ImgPixels(r.image.get()),
                           std::size_t(info.stride()) * info.height));
}

// The flag is set before the call, so the outcome does not depend on timing: the command has to
// look at it at least once before it hands back a page.
TEST(ImageCommands, ACommandThatSeesCancelReturnsNoPage) {
  kit::ImgHandle page = MakeDepth(24);
  std::atomic<bool> cancel{true};
  ImageOpResult r = RunImageOp(ImageOp::Magnify, page.get(), {}, {}, &cancel);
  EXPECT_EQ(r.status, ImageOpStatus::Cancelled);
  EXPECT_FALSE(r.image);
}

// The distance from the pivot 128 is multiplied by 1 + percent / 100: 100 doubles it and -50
// halves it.
TEST(KitContrast, MidGreyStaysAndAllThreeChannelsOrOneChange) {
  std::uint8_t px[4] = {64, 128, 192, 0};  // B, G, R
  kit::ImgHandle image = kit::ImgFromRows(1, 1, 24, px);
  // Changes the image in place, so the pixels are read from the same handle afterwards.
  ASSERT_TRUE(kit::ImgContrastChannels(image.get(), 100, kit::kPivotMidGrey, kit::kChannelsAll));
  const std::uint8_t* p = kit::ImgPixels(image.get());
  EXPECT_EQ(p[0], 0);     // 128 + (64 - 128) * 2
  EXPECT_EQ(p[1], 128);   // the pivot stays
  EXPECT_EQ(p[2], 255);   // 128 + 64 * 2 = 256, clamped
  // Starts again from px because the first image has been changed.
  kit::ImgHandle redOnly = kit::ImgFromRows(1, 1, 24, px);
  ASSERT_TRUE(kit::ImgContrastChannels(redOnly.get(), -50, kit::kPivotMidGrey, kit::kChannelRed));
  p = kit::ImgPixels(redOnly.get());
  // Blue would be 96 if it had been halved too. Green sits on the pivot and could not show a
  // difference, so it is not checked.
  EXPECT_EQ(p[0], 64);
  EXPECT_EQ(p[2], 160);   // 128 + 64 * 0.5
}

}  // namespace
}  // namespace pagora
