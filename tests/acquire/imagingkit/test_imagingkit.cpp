// The imaging kit on real files: layout conventions, paging, EXIF, PDF,
// bad input, saving and the Qt meeting points.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>

#include "acquire/imagingkit/ImagingKit.h"
#include "acquire/imagingkit/KitQt.h"

using namespace pagora::kit;

namespace {

const std::string kData = PAGORA_TESTDATA;
const std::string kFixtures = std::string(PAGORA_SOURCE_DIR) + "/tests/acquire/imagingkit/fixtures";

std::string Data(const std::string& name) { return kData + "/" + name; }

// Clipboard and painting need a QGuiApplication. It is made once for the whole program, as Qt
// allows only one at a time.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Qt keeps referring to argc and argv as long as the application lives, so they must not be
    // locals that vanish when SetUp returns.
    static int argc = 1;
    static char arg0[] = "test_imagingkit";
    static char* argv[] = {arg0, nullptr};
    app_ = new QGuiApplication(argc, argv);
  }
  void TearDown() override { delete app_; }
  QGuiApplication* app_ = nullptr;
};
// Runs before main so that the environment is registered in time; the variable serves only to make
// the call. GoogleTest takes ownership of the object and deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The bit at (x, y) of a 1-bit kit page, y counted from the top.
bool PaperAt(const KitImage* img, int x, int y) {
  // Kit rows are stored bottom-up: in a page 480 high, the row at y 0 is stored row 479.
  const ImageInfo info = ImgInfo(img);
  const std::uint8_t* row = ImgPixels(img) + static_cast<std::size_t>(info.height - 1 - y) * info.stride();
  // The leftmost pixel is the highest bit. For x = 10 that is byte 1, shifted right by 5. A set
  // bit is paper, a clear one ink.
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the caller can open the file
  // straight away. An existing file is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration. A file that cannot be opened gives an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- Opening real files ---------------------------------------------------------

struct OpenCase {
  const char* file;
  // The resolution asked for when opening; in the table below it changes the size of the PDF
  // pages, while image files have their own pixels.
  int dpi;
  // The resolution the page must report, 0 where the file states none.
  int width, height, bitCount, pages, ppi;
};

class OpenFiles : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFiles, SizeDepthPagesAndResolution) {
  const OpenCase& c = GetParam();
  ImgHandle h = ImgOpenFile(Data(c.file), 24, c.dpi);
  ASSERT_TRUE(h) << c.file << ": " << ImgLastErrorText();
  const ImageInfo info = ImgInfo(h.get());
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  EXPECT_EQ(info.bitCount, c.bitCount);
  EXPECT_EQ(ImgPageCount(h.get()), c.pages);
  // The kit keeps whole pixels per metre, so the way back to inches is not exact: 7874 per metre
  // is 199.9996 per inch. The tolerance absorbs that rounding.
  EXPECT_NEAR(info.xPelsPerMeter * 0.0254, c.ppi, 0.5);
  // A successful open must leave no error behind, or a later caller would take an old code for its
  // own.
  EXPECT_EQ(ImgLastError(), 0);
  ASSERT_NE(ImgPixels(h.get()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Testdata, OpenFiles,
    ::testing::Values(OpenCase{"phototest.tif", 240, 640, 480, 1, 1, 200},
                      OpenCase{"feyn.tif", 240, 2528, 3300, 1, 1, 300},
                      OpenCase{"multi-page-images.tiff", 240, 2476, 3204, 8, 3, 300},
                      OpenCase{"german.png", 240, 483, 871, 24, 1, 93},
                      OpenCase{"linn.png", 240, 2550, 3300, 1, 1, 0},
                      OpenCase{"lucasta-frag.jpg", 240, 972, 351, 8, 1, 0},
                      // EXIF orientation 6: stored 180 x 320, shown 320 x 180... turned upright
                      OpenCase{"simple-90.jpg", 240, 320, 180, 24, 1, 94},
                      OpenCase{"cardinal.pdf", 240, 2040, 2640, 24, 4, 240},
                      OpenCase{"cardinal.pdf", 72, 612, 792, 24, 4, 72},
                      OpenCase{"epson.pdf", 240, 1984, 2804, 24, 1, 240}),
    [](const auto& info) {
      // The resolution is part of the name because cardinal.pdf appears twice and test names must
      // be unique.
      std::string n = std::string(info.param.file) + "_" + std::to_string(info.param.dpi);
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      // GoogleTest accepts only letters, digits and underscores in a name, so cardinal.pdf at 240
      // becomes cardinal_pdf_240.
      return n;
    });

TEST(ImagingKit, OneBitPageKeepsInkAsClearBitsBottomUp) {
  const std::string path = Data("phototest.tif");
  ImgHandle h = ImgOpenFile(path);
  ASSERT_TRUE(h);
  PIX* ref = pixRead(path.c_str());
  ASSERT_NE(ref, nullptr);
  const int w = pixGetWidth(ref), hgt = pixGetHeight(ref);
  l_int32 inkRef = 0;
  // Leptonica sets a bit for ink, the kit clears it, so the count of set pixels here must equal
  // the count of clear bits below.
  pixCountPixels(ref, &inkRef, nullptr);
  int ink = 0, mismatches = 0;
  for (int y = 0; y < hgt; ++y) {
    for (int x = 0; x < w; ++x) {
      l_uint32 v = 0;
      pixGetPixel(ref, x, y, &v);
      const bool paper = PaperAt(h.get(), x, y);
      ink += paper ? 0 : 1;
      // A pixel agrees when the kit says paper exactly where Leptonica has 0. Equal ink totals
      // alone would not notice a mirrored page; this position check does.
      mismatches += (paper == (v == 0)) ? 0 : 1;
    }
  }
  pixDestroy(&ref);
  // Makes sure the reference has real content, since two blank pages would agree whatever the row
  // order.
  EXPECT_GT(inkRef, 1000);
  EXPECT_EQ(ink, inkRef);
  EXPECT_EQ(mismatches, 0);
  // Palette: entry 0 black, entry 1 white.
  const auto pal = ImgPalette(h.get());
  ASSERT_EQ(pal.size(), 2u);
  EXPECT_EQ(pal[0].red, 0);
  EXPECT_EQ(pal[1].red, 255);
}

TEST(ImagingKit, TwentyFourBitRowsAreBgrBottomUpAndPadded) {
  QImage q(5, 3, QImage::Format_RGB32);  // width 5: 15 bytes, padded to 16
  q.fill(Qt::white);
  q.setPixel(0, 0, qRgb(10, 20, 30));   // top-left
  q.setPixel(4, 2, qRgb(200, 100, 50)); // bottom-right
  ImgHandle h = ImgFromBitmap(q);
  ASSERT_TRUE(h);
  const ImageInfo info = ImgInfo(h.get());
  ASSERT_EQ(info.bitCount, 24);
  ASSERT_EQ(info.stride(), 16);
  const std::uint8_t* p = ImgPixels(h.get());
  const std::uint8_t* top = p + 2 * 16;  // the top row is stored last
  // Blue comes first: the colour 10, 20, 30 is stored as 30, 20, 10.
  EXPECT_EQ(top[0], 30);
  EXPECT_EQ(top[1], 20);
  EXPECT_EQ(top[2], 10);
  const std::uint8_t* bottom = p;
  // The fifth pixel starts at byte 4 x 3 = 12; byte 15 is the padding.
  EXPECT_EQ(bottom[12], 50);
  EXPECT_EQ(bottom[13], 100);
  EXPECT_EQ(bottom[14], 200);
  // Through Leptonica and back the bytes are unchanged.
  PixPtr pix = ImgToPix(h.get());
  ASSERT_TRUE(pix);
  l_int32 r = 0, g = 0, b = 0;
  pixGetRGBPixel(pix.get(), 0, 0, &r, &g, &b);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(b, 30);
  ImgHandle back = ImgFromPix(pix.get());
  ASSERT_TRUE(back);
  // Compares all 48 bytes, the padding of each row included, so padding must have a fixed content
  // and not leftovers.
  EXPECT_EQ(0, std::memcmp(ImgPixels(back.get()), p, 3 * 16));
}

TEST(ImagingKit, GreyRowsFromCallerBecomeGreyPalettePage) {
  // 3 x 2 grey page, rows bottom-up with a caller stride of 3 (unpadded).
  const std::uint8_t rows[] = {0, 128, 255, 7, 8, 9};
  // The caller's stride of 3 differs from the kit's own, so the rows have to be copied one by one.
  // 11811 pixels per metre is 300 per inch.
  ImgHandle h = ImgFromRows(3, 2, 8, rows, 3, 11811);
  ASSERT_TRUE(h);
  const ImageInfo info = ImgInfo(h.get());
  EXPECT_EQ(info.stride(), 4);
  EXPECT_EQ(info.xPelsPerMeter, 11811);
  const auto pal = ImgPalette(h.get());
  ASSERT_EQ(pal.size(), 256u);
  // Each palette entry holds its own index as grey, so a stored byte is directly the brightness.
  EXPECT_EQ(pal[77].green, 77);
  // The second stored row starts at byte 4 in the kit although it started at 3 in the caller's
  // data; its third pixel is the 9.
  EXPECT_EQ(ImgPixels(h.get())[4 + 2], 9);
  // Leptonica sees the top row (7 8 9) first.
  PixPtr pix = ImgToPix(h.get());
  l_uint32 v = 0;
  pixGetPixel(pix.get(), 2, 0, &v);
  EXPECT_EQ(v, 9u);
  // Bad sizes and depths are refused.
  EXPECT_FALSE(ImgFromRows(0, 2, 8, rows, 3));
  EXPECT_EQ(ImgLastError(), kErrBadArgument);
  EXPECT_FALSE(ImgFromRows(3, 2, 7, rows, 3));
  // Depth 7 was refused above; here three 8-bit pixels cannot fit into a stride of 2, so accepting
  // it would mean overlapping rows.
  EXPECT_FALSE(ImgFromRows(3, 2, 8, rows, 2));
}

TEST(ImagingKit, JpegExifOrientationIsApplied) {
  // simple-90.jpg stores the text turned: its raw pixels are 180 wide, 320 high.
  PIX* raw = pixRead(Data("simple-90.jpg").c_str());
  ASSERT_NE(raw, nullptr);
  ImgHandle h = ImgLoadFile(Data("simple-90.jpg"));
  ASSERT_TRUE(h);
  // Width and height change places, because the quarter turn is done while loading and callers see
  // only the upright page.
  EXPECT_EQ(ImgInfo(h.get()).width, pixGetHeight(raw));
  EXPECT_EQ(ImgInfo(h.get()).height, pixGetWidth(raw));
  // Orientation 6 = turn 90 degrees clockwise to show: raw top-left lands top-right.
  PIX* turned = pixRotateOrth(raw, 1);
  PixPtr ours = ImgToPix(h.get());
  l_int32 same = 0;
  // Sizes alone would also match a turn the wrong way. Comparing with Leptonica's clockwise turn
  // settles the direction and shows that no pixel was resampled.
  pixEqual(turned, ours.get(), &same);
  EXPECT_TRUE(same);
  pixDestroy(&turned);
  pixDestroy(&raw);
}

TEST(ImagingKit, JpegAndPngPagesMatchLeptonicasReader) {
  // The kit decodes JPEG and plain PNG itself; the pixels must be Leptonica's.
  for (const char* file : {"zanotti-78.jpg", "lucasta-frag.jpg", "binding-example.45.jpg", "german.png",
                           "DIBCO2009_P04.png", "DIBCO2011_P03.png", "table.150.png"}) {
    PIX* ref = pixRead(Data(file).c_str());
    ASSERT_NE(ref, nullptr);
    ImgHandle h = ImgOpenFile(Data(file));
    ASSERT_TRUE(h) << file;
    PixPtr ours = ImgToPix(h.get());
    // Brings both sides to one depth, as pixEqual needs comparable images. pixClone only adds a
    // reference, so destroying both names below is right in either case.
    PIX* refDepth = pixGetDepth(ref) == 32 ? pixClone(ref) : pixConvertTo8(ref, 0);
    l_int32 same = 0;
    pixEqual(refDepth, ours.get(), &same);
    EXPECT_TRUE(same) << file;
    // The kit's own decoders must also carry over the resolution, which the pixel comparison does
    // not cover.
    EXPECT_EQ(pixGetXRes(ref), pixGetXRes(ours.get())) << file;
    pixDestroy(&refDepth);
    pixDestroy(&ref);
  }
}

TEST(ImagingKit, MultiPageTiffPagesOnDemand) {
  ImgHandle h = ImgOpenFile(Data("multi-page-images.tiff"));
  ASSERT_TRUE(h);
  ASSERT_EQ(ImgPageCount(h.get()), 3);
  EXPECT_TRUE(ImgInfo(h.get()).flags & kInfoFlagMultiPage);
  // Leptonica counts TIFF pages from 0, like ImgSetPage, so 2 is the third page for both.
  PIX* ref = pixReadTiff(Data("multi-page-images.tiff").c_str(), 2);
  ASSERT_TRUE(ImgSetPage(h.get(), 2));
  EXPECT_EQ(ImgCurrentPage(h.get()), 2);
  PixPtr ours = ImgToPix(h.get());
  l_int32 same = 0;
  pixEqual(ref, ours.get(), &same);
  EXPECT_TRUE(same);
  pixDestroy(&ref);
  EXPECT_FALSE(ImgSetPage(h.get(), 3));
  EXPECT_EQ(ImgLastError(), kErrBadArgument);
  // A refused page number leaves the page shown before in place.
  EXPECT_EQ(ImgCurrentPage(h.get()), 2);
  // Load gives a single image, no paging.
  ImgHandle single = ImgLoadFile(Data("multi-page-images.tiff"));
  ASSERT_TRUE(single);
  // The same file that pages after ImgOpenFile has one page after ImgLoadFile; callers that want
  // paging must use the former.
  EXPECT_EQ(ImgPageCount(single.get()), 1);
}

TEST(ImagingKit, FiveHundredPageTiffOpensAtOnce) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("many.tif").toStdString();
  PIX* page = pixCreate(200, 100, 1);
  for (int i = 0; i < 500; ++i) {
    // The one image is reused without clearing, so page i holds the dots of the earlier pages as
    // well. This makes the last page distinguishable from the first ones.
    pixSetPixel(page, i % 200, 50, 1);
    // The first page creates the file, the others are appended as further directories.
    ASSERT_EQ(pixWriteTiff(path.c_str(), page, IFF_TIFF_G4, i == 0 ? "w" : "a"), 0);
  }
  pixDestroy(&page);
  ImgHandle h = ImgOpenFile(path);
  ASSERT_TRUE(h);
  EXPECT_EQ(ImgPageCount(h.get()), 500);
  ASSERT_TRUE(ImgSetPage(h.get(), 499));
  // Each page adds one dot on row 50; by the last page the row is full.
  int ink = 0;
  for (int x = 0; x < 200; ++x) ink += PaperAt(h.get(), x, 50) ? 0 : 1;
  EXPECT_EQ(ink, 200);
  // A dot must be on row 50 and none on the row above, which also catches a page read one row off.
  EXPECT_FALSE(PaperAt(h.get(), 0, 50));
  EXPECT_TRUE(PaperAt(h.get(), 0, 49));
}

TEST(ImagingKit, PdfPagesAndRotateEntry) {
  ImgHandle h = ImgOpenFile(Data("cardinal.pdf"), 24, 72);
  ASSERT_TRUE(h);
  ASSERT_TRUE(ImgSetPage(h.get(), 3));  // the fourth page is landscape
  // At 72 dpi one point is one pixel, so the page box in points can be compared directly.
  EXPECT_EQ(ImgInfo(h.get()).width, 792);
  EXPECT_EQ(ImgInfo(h.get()).height, 612);
  // A page of 200 x 100 points with /Rotate 90 shows 100 wide, 200 high.
  QTemporaryDir dir;
  const std::string path = dir.filePath("rot.pdf").toStdString();
  // The file has no cross-reference table, so the reader has to find the objects by scanning.
  WriteFile(path,
            "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
            "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
            "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Rotate 90/Contents 4 0 R>>endobj\n"
            "4 0 obj<</Length 26>>stream\n0 0 0 rg 0 0 50 100 re f\nendstream endobj\n"
            "trailer<</Root 1 0 R>>\n%%EOF\n");
  ImgHandle r = ImgOpenFile(path, 24, 72);
  ASSERT_TRUE(r) << ImgLastErrorText();
  EXPECT_EQ(ImgInfo(r.get()).width, 100);
  EXPECT_EQ(ImgInfo(r.get()).height, 200);
  // The black strip (x 0..50 of the unrotated page) is at the top after a
  // clockwise quarter turn.
  const ImageInfo info = ImgInfo(r.get());
  // The last stored row is the top one. Turned clockwise, the left edge of the original page
  // becomes the top edge.
  const std::uint8_t* topRow = ImgPixels(r.get()) + static_cast<std::size_t>(info.height - 1) * info.stride();
  const std::uint8_t* bottomRow = ImgPixels(r.get());
  // Byte 150 is pixel 50, the middle of the 100 wide page. The bounds leave room for smoothing and
  // rounding by the renderer.
  EXPECT_LT(topRow[3 * 50], 40);
  EXPECT_GT(bottomRow[3 * 50], 200);
}

// ---- Bad input ------------------------------------------------------------------------

struct BadCase {
  const char* name;
  std::string bytes;
  int code;
};

// Keeps the given share of the file's bytes from the start: with 0.3 the header survives and the
// data breaks off.
std::string Truncated(const std::string& file, double fraction) {
  const std::string all = ReadFile(Data(file));
  return all.substr(0, static_cast<std::size_t>(all.size() * fraction));
}

std::uint32_t Crc32(const unsigned char* p, std::size_t n) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // Handles one bit at a time. The bracket is all ones when the lowest bit is set and zero
    // otherwise, so the polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

std::string HugePngHeader() {
  // A valid PNG signature and IHDR claiming 30000 x 30000 8-bit grey, no data.
  std::string s("\x89PNG\r\n\x1a\n", 8);
  // 0x7530 is 30000, for width and then height. The first four bytes give the length 13 of the
  // data that follows the chunk name.
  const unsigned char ihdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 0, 0, 0, 0};
  s.append(reinterpret_cast<const char*>(ihdr), sizeof ihdr);
  // The checksum covers the chunk name and data but not the length, hence the 4 bytes skipped. It
  // has to be right: a damaged header could be reported as corrupt before its size is looked at.
  const std::uint32_t crc = Crc32(ihdr + 4, sizeof ihdr - 4);
  // PNG numbers are stored with the highest byte first.
  const char crcBytes[] = {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16), static_cast<char>(crc >> 8),
                           static_cast<char>(crc)};
  s.append(crcBytes, 4);
  // The length is passed because the text begins with zero bytes, where a plain C string would
  // end. This closing chunk has no data.
  s.append("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  return s;
}

TEST(ImagingKit, BadFilesFailWithClearErrors) {
  QTemporaryDir dir;
  // Each entry pairs a file with the exact code it must give, so the kinds of failure stay
  // distinct for callers. The huge PNG is a few dozen bytes long but claims 900 million pixels; it
  // must be refused for its size, not for its missing data.
  const std::vector<BadCase> cases = {
      {"empty.png", "", kErrFileEmpty},
      {"text.png", "this is not an image at all, just some words\n", kErrUnknownFormat},
      {"short.png", Truncated("german.png", 0.3), kErrCorrupt},
      {"short.tif", Truncated("multi-page-images.tiff", 0.001), kErrCorrupt},
      {"huge.png", HugePngHeader(), kErrTooLarge},
      {"nopages.pdf",
       "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
       "trailer<</Root 1 0 R>>\n%%EOF\n",
       kErrPdfNoPages},
      {"garbage.pdf", "%PDF-1.4\n this is not a PDF body\n", kErrCorrupt},
  };
  for (const auto& c : cases) {
    const std::string path = dir.filePath(c.name).toStdString();
    WriteFile(path, c.bytes);
    ImgHandle h = ImgOpenFile(path);
    EXPECT_FALSE(h) << c.name;
    EXPECT_EQ(ImgLastError(), c.code) << c.name << ": " << ImgLastErrorText();
    // The messages must contain a semicolon, a form this test holds for the whole table.
    EXPECT_NE(ImgLastErrorText().find(';'), std::string::npos) << c.name;
  }
  EXPECT_FALSE(ImgOpenFile(dir.filePath("missing.png").toStdString()));
  EXPECT_EQ(ImgLastError(), kErrFileNotFound);
  // A folder exists but is no file to open; it gives the same code as a missing name.
  EXPECT_FALSE(ImgOpenFile(dir.path().toStdString()));
  EXPECT_EQ(ImgLastError(), kErrFileNotFound);
}

TEST(ImagingKit, TruncatedJpegDoesNotCrash) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("short.jpg").toStdString();
  WriteFile(path, Truncated("lucasta-frag.jpg", 0.5));
  ImgHandle h = ImgOpenFile(path);
  // libjpeg fills the missing part, as viewers do; either way no crash and a
  // consistent answer.
  if (h) {
    // The size comes from the header at the start of the file, so a shortened picture keeps its
    // full width.
    EXPECT_EQ(ImgInfo(h.get()).width, 972);
  } else {
    EXPECT_EQ(ImgLastError(), kErrCorrupt);
  }
}

// A page box far beyond any limit (a damaged or hostile file) is refused as
// too large, without overflowing the pixel size on the way.
TEST(ImagingKit, PdfPageOfAbsurdSizeIsRefused) {
  QTemporaryDir dir;
  // The first width fits a 64-bit integer but not a 32-bit one; the second value exceeds both. The
  // size check has to come before the conversion to a pixel count.
  for (const char* box : {"0 0 2000000000000000 100", "0 0 100 22222222222222222222222222222222222222222222222222222222222222222.5"}) {
    const std::string path = dir.filePath("huge.pdf").toStdString();
    WriteFile(path, std::string("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                                "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[") +
                        box + "]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
    ImgHandle h = ImgOpenFile(path);
    EXPECT_FALSE(h) << box;
    // The code must be the one for size: the file itself is well formed, so corrupt would mislead
    // the user.
    EXPECT_EQ(ImgLastError(), kErrTooLarge) << box << ": " << ImgLastErrorText();
  }
}

TEST(ImagingKit, EncryptedPdfIsRefused) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("locked.pdf").toStdString();
  // Standard security handler with a user password we do not know.
  WriteFile(path,
            "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
            "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
            "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>endobj\n"
            "5 0 obj<</Filter/Standard/V 1/R 2/Length 40/P -4"
            "/O<0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef>"
            "/U<fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210>>>endobj\n"
            "trailer<</Root 1 0 R/Encrypt 5 0 R/ID[<00112233445566778899aabbccddeeff><00112233445566778899aabbccddeeff>]>>\n"
            "%%EOF\n");
  ImgHandle h = ImgOpenFile(path);
  EXPECT_FALSE(h);
  // A code of its own lets a caller tell a locked file from a damaged one.
  EXPECT_EQ(ImgLastError(), kErrPdfPassword) << ImgLastErrorText();
}

TEST(ImagingKit, UnusualDepthsLoad) {
  QTemporaryDir dir;
  // A 4-bit colour palette PNG becomes 24-bit colour.
  {
    PIX* p4 = pixCreate(30, 20, 4);
    PIXCMAP* cmap = pixcmapCreate(4);
    for (int i = 0; i < 16; ++i) pixcmapAddColor(cmap, i * 16, 255 - i * 16, 0);
    // The image takes over the colour map, so only the image is destroyed below.
    pixSetColormap(p4, cmap);
    pixSetPixel(p4, 3, 0, 5);
    const std::string path = dir.filePath("p4.png").toStdString();
    ASSERT_EQ(pixWrite(path.c_str(), p4, IFF_PNG), 0);
    pixDestroy(&p4);
    ImgHandle h = ImgOpenFile(path);
    ASSERT_TRUE(h) << ImgLastErrorText();
    EXPECT_EQ(ImgInfo(h.get()).bitCount, 24);
    // 24-bit pixels hold their colour themselves; a palette left over from the file would mislead
    // code that looks for one.
    EXPECT_TRUE(ImgPalette(h.get()).empty());
    // Top row is the last stored row; pixel 3 has colour 5 (R 80, G 175, B 0).
    const ImageInfo info = ImgInfo(h.get());
    const std::uint8_t* top = ImgPixels(h.get()) + static_cast<std::size_t>(info.height - 1) * info.stride();
    // Pixel 3 starts at byte 9, and red is its third byte.
    EXPECT_EQ(top[3 * 3 + 2], 80);
    EXPECT_EQ(top[3 * 3 + 1], 175);
    EXPECT_EQ(top[3 * 3], 0);
  }
  // 16-bit grey PNG becomes 8-bit grey (high byte).
  {
    PIX* p16 = pixCreate(10, 10, 16);
    pixSetAllArbitrary(p16, 0x8000);
    const std::string path = dir.filePath("p16.png").toStdString();
    ASSERT_EQ(pixWrite(path.c_str(), p16, IFF_PNG), 0);
    pixDestroy(&p16);
    ImgHandle h = ImgOpenFile(path);
    ASSERT_TRUE(h) << ImgLastErrorText();
    EXPECT_EQ(ImgInfo(h.get()).bitCount, 8);
    // The page is uniformly 0x8000, so the first byte stored will do; keeping the high byte gives
    // 0x80.
    EXPECT_EQ(ImgPixels(h.get())[0], 0x80);
  }
  // RGBA PNG with real transparency is laid over white paper: 24-bit.
  {
    QImage q(4, 4, QImage::Format_ARGB32);
    q.fill(qRgba(10, 20, 30, 128));
    const std::string path = dir.filePath("rgba.png").toStdString();
    ASSERT_TRUE(q.save(QString::fromStdString(path)));
    ImgHandle h = ImgOpenFile(path);
    ASSERT_TRUE(h) << ImgLastErrorText();
    EXPECT_EQ(ImgInfo(h.get()).bitCount, 24);
    // Alpha 128 leaves 127 of 255 parts of white: red is 10 + 122 = 132, blue 30 + 112 = 142. The
    // tolerance of 1 allows for another way of rounding.
    EXPECT_NEAR(ImgPixels(h.get())[2], 10 + (255 - 10) * 127 / 255, 1);
    EXPECT_NEAR(ImgPixels(h.get())[0], 30 + (255 - 30) * 127 / 255, 1);
  }
  // CMYK JPEG becomes 24-bit colour; the gradient runs red to blue.
  {
    ImgHandle h = ImgOpenFile(kFixtures + "/cmyk.jpg");
    ASSERT_TRUE(h) << ImgLastErrorText();
    EXPECT_EQ(ImgInfo(h.get()).bitCount, 24);
    const ImageInfo info = ImgInfo(h.get());
    const std::uint8_t* top = ImgPixels(h.get()) + static_cast<std::size_t>(info.height - 1) * info.stride();
    EXPECT_GT(top[2], 180);  // red at the top
    EXPECT_LT(top[0], 80);
  }
  // 1 x 1 image.
  {
    PIX* one = pixCreate(1, 1, 8);
    pixSetPixel(one, 0, 0, 200);
    const std::string path = dir.filePath("one.png").toStdString();
    ASSERT_EQ(pixWrite(path.c_str(), one, IFF_PNG), 0);
    pixDestroy(&one);
    ImgHandle h = ImgOpenFile(path);
    ASSERT_TRUE(h);
    EXPECT_EQ(ImgInfo(h.get()).width, 1);
    EXPECT_EQ(ImgPixels(h.get())[0], 200);
    // The smallest page is the edge case for code that derives sizes: a turn by 45 degrees and a
    // reduction must both still give a page.
    ImgHandle r = ImgRotate(h.get(), 4500);
    ASSERT_TRUE(r);
    ImgHandle b = ImgReduceColours(h.get(), 2, 0);
    ASSERT_TRUE(b);
  }
}

// ---- Operations ---------------------------------------------------------------------

TEST(ImagingKit, RotateQuarterTurnsAndAnyAngle) {
  // 3 x 2 grey page; top-left pixel 10.
  const std::uint8_t rows[] = {40, 50, 60, 0, 10, 20, 30, 0};  // bottom row first
  ImgHandle h = ImgFromRows(3, 2, 8, rows);
  ASSERT_TRUE(h);
  struct Case {
    // Angles are in hundredths of a degree, so 9000 is a quarter turn to the left.
    int angle, w, hgt;
    int topLeft;
  };
  // Counter-clockwise: after a left quarter turn the old top-right (30) is top-left.
  for (const Case c : {Case{9000, 2, 3, 30}, Case{27000, 2, 3, 40}, Case{18000, 3, 2, 60}, Case{-9000, 2, 3, 40},
                       Case{0, 3, 2, 10}, Case{36000, 3, 2, 10}}) {
    // The page reads 10 20 30 over 40 50 60. A quarter turn right brings 40 to the top left, a
    // half turn 60. -9000 must equal 27000, and 36000 must equal 0.
    ImgHandle r = ImgRotate(h.get(), c.angle);
    ASSERT_TRUE(r) << c.angle;
    const ImageInfo info = ImgInfo(r.get());
    EXPECT_EQ(info.width, c.w) << c.angle;
    EXPECT_EQ(info.height, c.hgt) << c.angle;
    // The top-left pixel is the first byte of the last stored row.
    EXPECT_EQ(ImgPixels(r.get())[static_cast<std::size_t>(info.height - 1) * info.stride()], c.topLeft) << c.angle;
  }
  // 45 degrees on a black page: the canvas grows to the bounding box, corners white.
  std::vector<std::uint8_t> black(100 * 100, 0);
  ImgHandle sq = ImgFromRows(100, 100, 8, black.data(), 100);
  ImgHandle r = ImgRotate(sq.get(), 4500);
  ASSERT_TRUE(r);
  const ImageInfo info = ImgInfo(r.get());
  // The diagonal of a 100 x 100 square is 141.4, which may be rounded either way.
  EXPECT_NEAR(info.width, 142, 1);
  EXPECT_NEAR(info.height, 142, 1);
  // The first byte is the bottom-left corner, outside the turned square. It must be filled with
  // paper, while the centre checked next stays black.
  EXPECT_EQ(ImgPixels(r.get())[0], 255);
  EXPECT_LT(ImgPixels(r.get())[static_cast<std::size_t>(info.height / 2) * info.stride() + info.width / 2], 10);
}

TEST(ImagingKit, ReduceToTwoColoursUsesGlobalThreshold) {
  ImgHandle h = ImgOpenFile(Data("lucasta-frag.jpg"));
  ASSERT_TRUE(h);
  ImgHandle b = ImgReduceColours(h.get(), 2, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(ImgInfo(b.get()).bitCount, 1);
  EXPECT_EQ(ImgInfo(b.get()).width, 972);
  int ink = 0;
  const ImageInfo info = ImgInfo(b.get());
  for (int y = 0; y < info.height; ++y)
    for (int x = 0; x < info.width; ++x) ink += PaperAt(b.get(), x, y) ? 0 : 1;
  const double share = static_cast<double>(ink) / (info.width * info.height);
  // The bounds are wide because the exact threshold is not at issue; they catch an inverted page,
  // where most pixels would be ink.
  EXPECT_GT(share, 0.03);  // a text page: some ink, mostly paper
  EXPECT_LT(share, 0.30);
  // A page of one grey is all paper.
  std::vector<std::uint8_t> flat(64 * 8, 90);
  ImgHandle f = ImgFromRows(64, 8, 8, flat.data(), 64);
  ImgHandle fb = ImgReduceColours(f.get(), 2, 0);
  ASSERT_TRUE(fb);
  // With a single grey there is nothing to separate. Even this rather dark 90 must become paper,
  // or an empty page would turn solid black.
  EXPECT_TRUE(PaperAt(fb.get(), 10, 3));
  // 256 grey from colour.
  ImgHandle c = ImgOpenFile(Data("linn.png"));
  ImgHandle g = ImgReduceColours(c.get(), 256, kReduceGrey);
  ASSERT_TRUE(g);
  EXPECT_EQ(ImgInfo(g.get()).bitCount, 8);
  // Again entry 200 is grey 200, so the reduced page can be used like other grey pages.
  EXPECT_EQ(ImgPalette(g.get())[200].blue, 200);
  // 255 colours from 24-bit, then back to 24.
  ImgHandle q = ImgReduceColours(c.get(), 255, 0);
  ASSERT_TRUE(q);
  EXPECT_EQ(ImgInfo(q.get()).bitCount, 8);
  EXPECT_LE(ImgPalette(q.get()).size(), 256u);
  // The way back up has to look each index up in the reduced palette, as a 24-bit page has none.
  ImgHandle up = ImgRaiseDepth(q.get(), 24);
  ASSERT_TRUE(up);
  EXPECT_EQ(ImgInfo(up.get()).bitCount, 24);
  // Two colours are the least a page can be reduced to.
  EXPECT_FALSE(ImgReduceColours(c.get(), 1, 0));
  EXPECT_EQ(ImgLastError(), kErrBadArgument);
}

TEST(ImagingKit, CopyRectangleAndScale) {
  ImgHandle h = ImgOpenFile(Data("phototest.tif"));
  ASSERT_TRUE(h);
  const Rect rect{100, 50, 200, 120};
  // With both sizes given as 0 the copy keeps the rectangle's own size, so no scaling happens.
  ImgHandle c = ImgCopy(h.get(), 0, 0, &rect, kCopyExact);
  ASSERT_TRUE(c);
  EXPECT_EQ(ImgInfo(c.get()).width, 200);
  EXPECT_EQ(ImgInfo(c.get()).bitCount, 1);
  // Column 100 of the source lies in the middle of a byte, so the bits have to be shifted. Steps
  // of 3 across the row reach each bit position within a byte.
  for (int y = 0; y < 120; y += 7)
    for (int x = 0; x < 200; x += 3) ASSERT_EQ(PaperAt(c.get(), x, y), PaperAt(h.get(), x + 100, y + 50));
  // Without a rectangle the whole page is scaled, here to half its size.
  ImgHandle s = ImgCopy(h.get(), 320, 240, nullptr, kCopySmooth);
  ASSERT_TRUE(s);
  EXPECT_EQ(ImgInfo(s.get()).width, 320);
  EXPECT_EQ(ImgInfo(s.get()).height, 240);
  // Begins at 700, beyond the page's 640 columns, so nothing is left to copy.
  const Rect outside{700, 10, 10, 10};
  EXPECT_FALSE(ImgCopy(h.get(), 0, 0, &outside));
  EXPECT_EQ(ImgLastError(), kErrBadArgument);
  const Rect partial{600, 400, 100, 100};
  ImgHandle p = ImgCopy(h.get(), 0, 0, &partial);
  ASSERT_TRUE(p);
  // A rectangle that is partly outside is cut to the page: from column 600 only 40 of the 100
  // columns exist.
  EXPECT_EQ(ImgInfo(p.get()).width, 40);
}

TEST(ImagingKit, BrightnessContrastInvertInPlace) {
  const std::uint8_t rows[] = {100, 200, 0, 0};
  ImgHandle h = ImgFromRows(2, 1, 8, rows);
  // The operations change the page in place, so the values below build on each other. 100 + 60
  // gives 160, and 200 + 60 is held at 255.
  ASSERT_TRUE(ImgBrightness(h.get(), 60));
  EXPECT_EQ(ImgPixels(h.get())[0], 160);
  EXPECT_EQ(ImgPixels(h.get())[1], 255);  // clamped
  ASSERT_TRUE(ImgContrast(h.get(), 100));
  // 192 is twice the distance from mid-grey: 128 + 2 x (160 - 128).
  EXPECT_EQ(ImgPixels(h.get())[0], 192);
  ASSERT_TRUE(ImgInvert(h.get()));
  // 255 - 192 = 63.
  EXPECT_EQ(ImgPixels(h.get())[0], 63);
  // 1-bit invert swaps ink and paper but keeps padding clear.
  const std::uint8_t bits[] = {0xA0, 0, 0, 0};
  ImgHandle b = ImgFromRows(3, 1, 1, bits);
  ASSERT_TRUE(ImgInvert(b.get()));
  // The three pixels 1 0 1 become 0 1 0, which is 0x40. The other five bits of the byte are no
  // pixels and stay 0.
  EXPECT_EQ(ImgPixels(b.get())[0], 0x40);
}

// ---- Saving ----------------------------------------------------------------------------------

TEST(ImagingKit, SaveAndReloadEachFormat) {
  QTemporaryDir dir;
  ImgHandle grey = ImgOpenFile(Data("german.png"));
  ImgHandle bits = ImgOpenFile(Data("phototest.tif"));
  ASSERT_TRUE(grey && bits);
  SaveOptions opts;
  // Only the extension of the path changes from pass to pass, so it has to select the format.
  for (const char* ext : {"png", "tif", "bmp", "pgm", "gif", "webp"}) {
    for (KitImage* img : {grey.get(), bits.get()}) {
      // The depth is part of the name, so the two pages do not write to the same file.
      const std::string path = dir.filePath(QString("out%1.%2").arg(ImgInfo(img).bitCount).arg(ext)).toStdString();
      ASSERT_TRUE(ImgSave(img, path, "", opts)) << path << ": " << ImgLastErrorText();
      ImgHandle back = ImgLoadFile(path);
      ASSERT_TRUE(back) << path << ": " << ImgLastErrorText();
      EXPECT_EQ(ImgInfo(back.get()).width, ImgInfo(img).width) << path;
      // Pixels are compared only where the format can hold them unchanged. PGM stores grey only
      // and WebP may be lossy, so for these the width is enough.
      if (std::string(ext) != "webp" && std::string(ext) != "pgm") {
        PixPtr a = ImgToPix(img), b = ImgToPix(back.get());
        // A GIF holds a palette, and a page whose palette is all greys comes
        // back as grey: the same colours at another depth.
        if (std::string(ext) == "gif" && pixGetDepth(a.get()) != pixGetDepth(b.get())) b.reset(pixConvertTo32(b.get()));
        l_int32 same = 0;
        pixEqual(a.get(), b.get(), &same);
        EXPECT_TRUE(same) << path;
      }
    }
  }
  const std::string jpg = dir.filePath("bits.jpg").toStdString();
  ASSERT_TRUE(ImgSave(bits.get(), jpg, "", opts)) << ImgLastErrorText();
  // JPEG has no 1-bit form and is lossy, so the page must have been raised in depth on saving, and
  // only its width can be compared.
  EXPECT_EQ(ImgInfo(ImgLoadFile(jpg).get()).width, 640);
  const std::string pdf = dir.filePath("grey.pdf").toStdString();
  ASSERT_TRUE(ImgSave(grey.get(), pdf, "", opts)) << ImgLastErrorText();
  EXPECT_EQ(ImgPageCount(ImgOpenFile(pdf).get()), 1);
}

TEST(ImagingKit, SaveAllAppendsPagesToOneTiff) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("all.tif").toStdString();
  // Counts how often a path is asked for; the whole series of saves must ask once.
  int asked = 0;
  ImgSetSavePrompter({[&](const std::string& filter, bool multi) -> std::optional<std::string> {
                        ++asked;
                        EXPECT_TRUE(multi);
                        EXPECT_NE(filter.find("*.tif"), std::string::npos);
                        return path;
                      },
                      [](const std::string&) { return true; }});
  SaveOptions opts;
  // Appending applies to the later saves of the series; the old file is no TIFF and must not end
  // up in front of them.
  opts.set("APPEND", "ON");
  opts.set("OVERWRITE", "PROMPT");
  opts.set("COMPRESS", "ON");
  ImgHandle a = ImgOpenFile(Data("phototest.tif"));
  ImgHandle b = ImgOpenFile(Data("german.png"));
  ImgHandle c = ImgOpenFile(Data("simple-90.jpg"));
  // Leave an old file in the way: the first save replaces it.
  WriteFile(path, "old");
  ASSERT_TRUE(ImgSave(a.get(), "", "", opts, kSaveAskPath)) << ImgLastErrorText();
  // Takes the path the first save asked for, so the first save has to come before these two.
  ASSERT_TRUE(ImgSave(b.get(), "", "", opts, kSaveUseLastPath)) << ImgLastErrorText();
  ASSERT_TRUE(ImgSave(c.get(), "", "", opts, kSaveUseLastPath)) << ImgLastErrorText();
  EXPECT_EQ(asked, 1);
  ImgHandle all = ImgOpenFile(path);
  ASSERT_TRUE(all) << ImgLastErrorText();
  // Three pages, one for each save: nothing of the old file remains.
  ASSERT_EQ(ImgPageCount(all.get()), 3);
  EXPECT_EQ(ImgInfo(all.get()).bitCount, 1);
  ASSERT_TRUE(ImgSetPage(all.get(), 2));
  EXPECT_EQ(ImgInfo(all.get()).width, 320);
  // Pages of one TIFF keep their own depth and size: 1 bit on the first, 24 bits and 320 wide on
  // the third.
  EXPECT_EQ(ImgInfo(all.get()).bitCount, 24);
  // The prompter is kept by the kit beyond this test and refers to locals here, so it is taken out
  // before they disappear.
  ImgSetSavePrompter({});
}

TEST(ImagingKit, CancelledAndFailedSaves) {
  QTemporaryDir dir;
  ImgHandle a = ImgOpenFile(Data("phototest.tif"));
  SaveOptions opts;
  opts.set("OVERWRITE", "PROMPT");
  // The first function returns no path, as when the user closes the dialog; the second answers no
  // to overwriting.
  ImgSetSavePrompter({[](const std::string&, bool) { return std::optional<std::string>(); },
                      [](const std::string&) { return false; }});
  EXPECT_FALSE(ImgSave(a.get(), "", "", opts, kSaveAskPath));
  // Cancelling has its own code, so a caller can stay silent instead of reporting a failure.
  EXPECT_EQ(ImgLastError(), kErrCancelled);
  // Refusing to overwrite keeps the old file.
  const std::string keep = dir.filePath("keep.png").toStdString();
  WriteFile(keep, "precious");
  EXPECT_FALSE(ImgSave(a.get(), keep, "", opts));
  EXPECT_EQ(ImgLastError(), kErrCancelled);
  // The answer has to be asked for before the file is opened for writing, or the old content would
  // already be gone.
  EXPECT_EQ(ReadFile(keep), "precious");
  // A folder that does not exist: a write error, nothing left behind.
  EXPECT_FALSE(ImgSave(a.get(), dir.filePath("no/such/dir/x.png").toStdString(), "", SaveOptions{}));
  EXPECT_EQ(ImgLastError(), kErrWriteFailed);
  // Appending to a PNG is refused.
  SaveOptions app;
  app.set("APPEND", "ON");
  const std::string png = dir.filePath("one.png").toStdString();
  // The page must exist first, so that the next call really has a file to append to.
  ASSERT_TRUE(ImgSave(a.get(), png, "", SaveOptions{}));
  EXPECT_FALSE(ImgSave(a.get(), png, "", app));
  // A PNG holds one image. Refusing with a code of its own is better than quietly replacing the
  // page already saved.
  EXPECT_EQ(ImgLastError(), kErrNoPageFormat);
  ImgSetSavePrompter({});
}

// ---- Qt meeting points ---------------------------------------------------------------

TEST(ImagingKit, DrawClipboardAndVector) {
  ImgHandle h = ImgOpenFile(Data("phototest.tif"));
  ASSERT_TRUE(h);
  QImage canvas(640, 480, QImage::Format_RGB32);
  // Red has a grey value of 87 and so counts as ink. An area left undrawn therefore shows up as a
  // mismatch wherever the page has paper.
  canvas.fill(Qt::red);
  {
    // The block ends the painter before the canvas is read.
    QPainter p(&canvas);
    ImgDraw(p, h.get(), QRectF(0, 0, 640, 480));
  }
  int mismatch = 0;
  for (int y = 0; y < 480; y += 5)
    for (int x = 0; x < 640; x += 5)
      mismatch += (qGray(canvas.pixel(x, y)) > 128) != PaperAt(h.get(), x, y) ? 1 : 0;
  // The page is drawn at its own size, so no in-between greys arise from scaling and the halfway
  // threshold decides clearly.
  EXPECT_EQ(mismatch, 0);

  ASSERT_TRUE(ImgClipboardPut(h.get()));
  EXPECT_TRUE(ImgClipboardHasImage());
  ImgHandle back = ImgClipboardGet();
  ASSERT_TRUE(back) << ImgLastErrorText();
  EXPECT_EQ(ImgInfo(back.get()).width, 640);
  // The clipboard must not turn a 1-bit page into colour: depth and polarity have to survive the
  // round trip.
  EXPECT_EQ(ImgInfo(back.get()).bitCount, 1);
  EXPECT_EQ(PaperAt(back.get(), 320, 240), PaperAt(h.get(), 320, 240));

  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect x='0' y='0' width='20' height='20' "
      "fill='black'/></svg>";
  ImgHandle v = ImgFromSvg(svg);
  ASSERT_TRUE(v);
  EXPECT_TRUE(ImgInfo(v.get()).flags & kInfoFlagVector);
  // A vector page has no pixels until it is rendered, so code that reads pixels must be ready for
  // null here.
  EXPECT_EQ(ImgPixels(v.get()), nullptr);
  EXPECT_FALSE(ImgRotate(v.get(), 9000));
  EXPECT_EQ(ImgLastError(), kErrUnsupported);
  // Copying to a given size is the way to get pixels from a vector page; here it doubles the 40 x
  // 20 drawing.
  ImgHandle r = ImgCopy(v.get(), 80, 40);
  ASSERT_TRUE(r);
  const ImageInfo info = ImgInfo(r.get());
  EXPECT_EQ(info.width, 80);
  const std::uint8_t* top = ImgPixels(r.get()) + static_cast<std::size_t>(info.height - 1) * info.stride();
  EXPECT_LT(top[0], 30);              // left half black
  // Pixel 70 of 80 lies in the right half, where the drawing has nothing and white paper must show
  // through.
  EXPECT_GT(top[3 * 70], 220);        // right half white
  QTemporaryDir dir;
  const std::string saved = dir.filePath("vector.png").toStdString();
  ASSERT_TRUE(ImgSave(v.get(), saved, "", SaveOptions{})) << ImgLastErrorText();
  // Saving to a pixel format renders at the drawing's own size of 40.
  EXPECT_EQ(ImgInfo(ImgLoadFile(saved).get()).width, 40);
  ASSERT_TRUE(ImgClipboardPut(v.get()));
  ImgHandle vb = ImgClipboardGet();
  ASSERT_TRUE(vb);
  // The drawing comes back as a drawing and not as a picture of it, so it can still be scaled
  // without loss.
  EXPECT_TRUE(ImgInfo(vb.get()).flags & kInfoFlagVector);
}

TEST(ImagingKit, UnloadReleasesPixelsKeepsInfo) {
  ImgHandle h = ImgOpenFile(Data("multi-page-images.tiff"));
  ImgUnload(h.get());
  // Only the pixels go; the handle stays valid and still answers questions about size.
  EXPECT_EQ(ImgPixels(h.get()), nullptr);
  EXPECT_EQ(ImgInfo(h.get()).width, 2476);
  EXPECT_FALSE(ImgRotate(h.get(), 9000));
  // The code differs from that of a vector page, which has no pixels by nature, whereas here they
  // were released.
  EXPECT_EQ(ImgLastError(), kErrNoImage);
  // Choosing a page reads it from the file again, which makes an unloaded handle usable once more.
  ASSERT_TRUE(ImgSetPage(h.get(), 1));
  EXPECT_NE(ImgPixels(h.get()), nullptr);
}

TEST(ImagingKit, FileFilterNamesTheFormats) {
  const std::string f = ImgFileFilter();
  for (const char* p : {"*.png", "*.jpg", "*.tif", "*.bmp", "*.pnm", "*.gif", "*.webp", "*.pdf", "*.svg"})
    EXPECT_NE(f.find(p), std::string::npos) << p;
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // beginning of the text.
  EXPECT_EQ(f.rfind("Image files (", 0), 0u);
}

}  // namespace
