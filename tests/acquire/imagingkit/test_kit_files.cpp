// The kit's file readers on files built to the byte: EXIF blocks whose
// offsets point anywhere, TIFF directory chains, PDF stream sizes and page
// boxes, and every pixel depth a page file can come in.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <png.h>
#include <zlib.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "acquire/imagingkit/ImagingKit.h"

using namespace pagora::kit;

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "test_kit_files";
    static char* argv[] = {arg0, nullptr};
    app_ = new QGuiApplication(argc, argv);
  }
  void TearDown() override { delete app_; }
  QGuiApplication* app_ = nullptr;
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

std::string Data(const std::string& name) { return std::string(PAGORA_TESTDATA) + "/" + name; }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes of V in LE or BE order.
std::string Bytes(std::uint64_t v, int n, bool le) {
  std::string s(static_cast<std::size_t>(n), '\0');
  for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(le ? i : n - 1 - i)] = static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// The pixel at (x, y) from the top: the grey level of an 8-bit page, or
// 0xRRGGBB of a 24-bit one.
std::uint32_t PixelAt(const KitImage* img, int x, int y) {
  const ImageInfo info = ImgInfo(img);
  const std::uint8_t* row = ImgPixels(img) + static_cast<std::size_t>(info.height - 1 - y) * info.stride();
  if (info.bitCount == 8) return row[x];
  if (info.bitCount == 24) return (std::uint32_t{row[3 * x + 2]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
  if (info.bitCount == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
  return 0xdeadbeef;
}

// ---- EXIF ------------------------------------------------------------------------

// A W x H grey JPEG (black left half) with an APP1 "Exif" segment holding
// TIFF (a TIFF block without the "Exif\0\0" prefix) right after SOI.
std::string JpegWithExif(int w, int h, const std::string& tiff) {
  PIX* pix = pixCreate(w, h, 8);
  pixSetAllArbitrary(pix, 255);
  pixRasterop(pix, 0, 0, w / 2, h, PIX_CLR, nullptr, 0, 0);
  l_uint8* data = nullptr;
  size_t size = 0;
  pixWriteMemJpeg(&data, &size, pix, 75, 0);
  pixDestroy(&pix);
  const std::string jpeg(reinterpret_cast<char*>(data), size);
  lept_free(data);
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  const std::size_t len = payload.size() + 2;
  std::string app1 = "\xFF\xE1";
  app1 += static_cast<char>(len >> 8);
  app1 += static_cast<char>(len & 0xff);
  return jpeg.substr(0, 2) + app1 + payload + jpeg.substr(2);
}

// A TIFF block whose first directory is at IFD and, when ENTRIES is given,
// a directory of ENTRIES copies of the Orientation tag with VALUE there.
std::string ExifTiff(bool le, std::uint32_t ifd, int entries = 0, int value = 1) {
  std::string t = le ? "II" : "MM";
  t += Bytes(42, 2, le) + Bytes(ifd, 4, le);
  if (entries > 0) {
    t.resize(ifd, '\0');
    t += Bytes(static_cast<std::uint64_t>(entries), 2, le);
    for (int i = 0; i < entries; ++i) t += Bytes(0x0112, 2, le) + Bytes(3, 2, le) + Bytes(1, 4, le) + Bytes(value, 2, le) + Bytes(0, 2, le);
    t += Bytes(0, 4, le);
  }
  return t;
}

TEST(KitFiles, ExifOffsetsOutsideTheBlockAreIgnored) {
  QTemporaryDir dir;
  // TIFF blocks of EXIF segments, in both byte orders: first directory
  // offsets whose sums wrap in 32 bits, point past the block or into its
  // last byte; a directory claiming more entries than the block holds; a
  // header cut short.
  std::vector<std::string> cases;
  for (bool le : {true, false}) {
    for (std::uint32_t ifd : {0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFF4u, 0x7FFFFFFFu, 9u, 7u})
      cases.push_back(ExifTiff(le, ifd));
    cases.push_back(ExifTiff(le, 8) + Bytes(0xFFFF, 2, le) + Bytes(0x0100, 2, le));
    cases.push_back(le ? "II" : "MM");
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string path = dir.filePath(QString("exif%1.jpg").arg(i)).toStdString();
    WriteFile(path, JpegWithExif(64, 64, cases[i]));
    ImgHandle h = ImgOpenFile(path);
    ASSERT_TRUE(h) << "case " << i << ": " << ImgLastErrorText();
    EXPECT_EQ(ImgInfo(h.get()).width, 64) << "case " << i;
    EXPECT_EQ(PixelAt(h.get(), 2, 2), 0u) << "case " << i << ": the page is shown as stored";
  }
}

TEST(KitFiles, ExifOrientationReadInBothByteOrders) {
  QTemporaryDir dir;
  for (bool le : {true, false}) {
    // Orientation 6: the stored 64 x 32 page is shown turned a quarter clockwise.
    const std::string path = dir.filePath(le ? "le.jpg" : "be.jpg").toStdString();
    WriteFile(path, JpegWithExif(64, 32, ExifTiff(le, 8, 1, 6)));
    ImgHandle h = ImgOpenFile(path);
    ASSERT_TRUE(h) << ImgLastErrorText();
    EXPECT_EQ(ImgInfo(h.get()).width, 32) << le;
    EXPECT_EQ(ImgInfo(h.get()).height, 64) << le;
    // The black left half lands on top.
    EXPECT_LT(PixelAt(h.get(), 16, 2), 60u) << le;
    EXPECT_GT(PixelAt(h.get(), 16, 61), 200u) << le;
    // The tag in the last entry whose value would end past the block.
    const std::string cut = ExifTiff(le, 8, 1, 6);
    WriteFile(path, JpegWithExif(64, 32, cut.substr(0, cut.size() - 8)));
    ImgHandle c = ImgOpenFile(path);
    ASSERT_TRUE(c);
    EXPECT_EQ(ImgInfo(c.get()).width, 64) << le;
  }
}

// ---- TIFF -------------------------------------------------------------------------

// A TIFF (BigTIFF when BIG) of uncompressed 8-bit grey pages; PAGE(i)
// gives page i's width, height and its grey level.
struct TiffPage {
  int width, height, grey;
};
std::string BuildTiff(int pages, const std::function<TiffPage(int)>& page, bool le = true, bool big = false) {
  const int offBytes = big ? 8 : 4, countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
  std::string out = std::string(le ? "II" : "MM") + Bytes(big ? 43 : 42, 2, le);
  out += big ? Bytes(8, 2, le) + Bytes(0, 2, le) + Bytes(16, 8, le) : Bytes(8, 4, le);
  for (int i = 0; i < pages; ++i) {
    const TiffPage p = page(i);
    const int entries = 8;
    const std::size_t ifd = out.size();
    const std::size_t data = ifd + countBytes + entryBytes * entries + offBytes;
    const std::size_t bytes = static_cast<std::size_t>(p.width) * p.height;
    auto entry = [&](int tag, int type, std::uint32_t value) {
      std::string e = Bytes(tag, 2, le) + Bytes(type, 2, le) + Bytes(1, offBytes, le);
      e += type == 3 ? Bytes(value, 2, le) + Bytes(0, offBytes - 2, le) : Bytes(value, 4, le) + Bytes(0, offBytes - 4, le);
      return e;
    };
    out += Bytes(entries, countBytes, le);
    out += entry(256, 4, p.width) + entry(257, 4, p.height) + entry(258, 3, 8) + entry(259, 3, 1) +
           entry(262, 3, 1) + entry(273, 4, static_cast<std::uint32_t>(data)) + entry(278, 4, p.height) +
           entry(279, 4, static_cast<std::uint32_t>(bytes));
    const std::size_t next = i + 1 < pages ? data + bytes : 0;
    out += Bytes(next, offBytes, le);
    out += std::string(bytes, static_cast<char>(p.grey));
  }
  return out;
}

TEST(KitFiles, TiffPagesInBothByteOrdersAndAnyOrder) {
  QTemporaryDir dir;
  for (bool big : {false, true}) {
    for (bool le : {true, false}) {
      const std::string what = std::string(big ? "BigTIFF " : "TIFF ") + (le ? "II" : "MM");
      const std::string path = dir.filePath("pages.tif").toStdString();
      WriteFile(path, BuildTiff(5, [](int i) { return TiffPage{10 + i, 20 - i, 40 * i}; }, le, big));
      ImgHandle h = ImgOpenFile(path);
      ASSERT_TRUE(h) << what << ": " << ImgLastErrorText();
      ASSERT_EQ(ImgPageCount(h.get()), 5) << what;
      for (int p : {4, 1, 3, 0, 2}) {
        ASSERT_TRUE(ImgSetPage(h.get(), p)) << what << ": " << ImgLastErrorText();
        EXPECT_EQ(ImgInfo(h.get()).width, 10 + p) << what;
        EXPECT_EQ(ImgInfo(h.get()).height, 20 - p) << what;
        EXPECT_EQ(PixelAt(h.get(), 3, 3), static_cast<std::uint32_t>(40 * p)) << what;
        EXPECT_EQ(ImgPageInfo(h.get(), (p + 1) % 5).width, 10 + (p + 1) % 5) << what;
      }
    }
  }
}

// Each page is reached straight from the directory offsets found when the
// file was opened: the directories before it are not read again.
TEST(KitFiles, TiffPageIsReadWithoutWalkingTheDirectoriesBeforeIt) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("three.tif").toStdString();
  std::string tiff = BuildTiff(3, [](int i) { return TiffPage{8, 8, 100 + i}; });
  WriteFile(path, tiff);
  ImgHandle h = ImgOpenFile(path);
  ASSERT_TRUE(h);
  ASSERT_EQ(ImgPageCount(h.get()), 3);
  // Break the second directory's link: a walk from the start now ends there.
  const std::size_t second = 8 + 2 + 12 * 8 + 4 + 64;
  tiff.replace(second, 2, Bytes(0, 2, true));
  WriteFile(path, tiff);
  ASSERT_TRUE(ImgSetPage(h.get(), 2)) << ImgLastErrorText();
  EXPECT_EQ(PixelAt(h.get(), 0, 0), 102u);
}

TEST(KitFiles, TiffDirectoryChainsThatLoopOrLeaveTheFile) {
  QTemporaryDir dir;
  std::string tiff = BuildTiff(2, [](int i) { return TiffPage{8, 8, 50 * i}; });
  const std::size_t link2 = 8 + 2 + 12 * 8 + 4 + 64 + 2 + 12 * 8;  // the second directory's next offset
  struct Case {
    const char* name;
    std::uint32_t next;
    int pages;
  };
  for (const Case& c : {Case{"loop to the first", 8u, 2}, Case{"loop to itself", 8 + 2 + 12 * 8 + 4 + 64, 2},
                        Case{"past the end", 0xFFFFFFF0u, 2}, Case{"near the end", static_cast<std::uint32_t>(tiff.size() - 1), 2}}) {
    std::string t = tiff;
    t.replace(link2, 4, Bytes(c.next, 4, true));
    const std::string path = dir.filePath("chain.tif").toStdString();
    WriteFile(path, t);
    ImgHandle h = ImgOpenFile(path);
    ASSERT_TRUE(h) << c.name << ": " << ImgLastErrorText();
    EXPECT_EQ(ImgPageCount(h.get()), c.pages) << c.name;
    EXPECT_TRUE(ImgSetPage(h.get(), 1)) << c.name;
  }
  // A first directory out of the file: damaged.
  std::string t = tiff;
  t.replace(4, 4, Bytes(0xFFFFFFFEu, 4, true));
  const std::string path = dir.filePath("lost.tif").toStdString();
  WriteFile(path, t);
  EXPECT_FALSE(ImgOpenFile(path));
  EXPECT_EQ(ImgLastError(), kErrCorrupt);
  // A directory that claims a page too large to hold is refused before decoding.
  WriteFile(path, BuildTiff(1, [](int) { return TiffPage{8, 8, 0}; }).replace(8 + 2 + 8, 4, Bytes(60000, 4, true))
                      .replace(8 + 2 + 12 + 8, 4, Bytes(60000, 4, true)));
  EXPECT_FALSE(ImgOpenFile(path));
  EXPECT_EQ(ImgLastError(), kErrTooLarge) << ImgLastErrorText();
}

// Thousands of pages: paging through them all costs each page once. (Walking
// the chain again for every page took minutes at this size.)
TEST(KitFiles, FourThousandPageTiffPagesThroughInOneWalk) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("many.tif").toStdString();
  constexpr int kPages = 4000;
  WriteFile(path, BuildTiff(kPages, [](int i) { return TiffPage{1 + i % 97, 1 + i / 97, i % 251}; }));
  ImgHandle h = ImgOpenFile(path);
  ASSERT_TRUE(h);
  ASSERT_EQ(ImgPageCount(h.get()), kPages);
  for (int p = 1; p < kPages; ++p) {
    ASSERT_TRUE(ImgSetPage(h.get(), p)) << p << ": " << ImgLastErrorText();
    ASSERT_EQ(ImgInfo(h.get()).width, 1 + p % 97) << p;
    ASSERT_EQ(ImgInfo(h.get()).height, 1 + p / 97) << p;
    ASSERT_EQ(PixelAt(h.get(), 0, 0), static_cast<std::uint32_t>(p % 251)) << p;
  }
}

// ---- PDF ---------------------------------------------------------------------------

// A PDF of PAGES pages; page i is WIDTH(i) x 100 points and draws CONTENT
// (shared by all pages), deflated when DEFLATE.
std::string BuildPdf(int pages, const std::function<int(int)>& width, const std::string& content, bool deflate) {
  std::string stream = content;
  std::string filter;
  if (deflate) {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
              static_cast<uLong>(content.size()), 9);
    packed.resize(size);
    stream = packed;
    filter = "/Filter/FlateDecode";
  }
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
  std::string pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[" + kids +
                    "]/Count " + std::to_string(pages) + ">>endobj\n3 0 obj<</Length " +
                    std::to_string(stream.size()) + filter + ">>stream\n" + stream + "\nendstream\nendobj\n";
  for (int i = 0; i < pages; ++i)
    pdf += std::to_string(4 + i) + " 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 " + std::to_string(width(i)) +
           " 100]/Contents 3 0 R>>endobj\n";
  return pdf + "trailer<</Root 1 0 R>>\n%%EOF\n";
}

std::string Lines(std::size_t bytes) {
  std::string s;
  const std::string line = "0 0 m 10 10 l S\n";
  s.reserve(bytes + line.size());
  while (s.size() < bytes) s += line;
  return s;
}

TEST(KitFiles, PdfPageInfoComesFromThePageBoxes) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("pages.pdf").toStdString();
  constexpr int kPages = 1600;
  WriteFile(path, BuildPdf(kPages, [](int i) { return 36 + i % 500; }, "0 0 0 rg 0 0 10 10 re f\n", false));
  ImgHandle h = ImgOpenFile(path, 24, 72);
  ASSERT_TRUE(h) << ImgLastErrorText();
  ASSERT_EQ(ImgPageCount(h.get()), kPages);
  const std::uint8_t* first = ImgPixels(h.get());
  for (int p = 0; p < kPages; ++p) {
    const ImageInfo info = ImgPageInfo(h.get(), p);
    ASSERT_EQ(info.width, 36 + p % 500) << p;
    ASSERT_EQ(info.height, 100) << p;
    ASSERT_EQ(info.bitCount, 24);
    ASSERT_NEAR(info.xPelsPerMeter * 0.0254, 72, 0.5);
  }
  // The current page stays what it was.
  EXPECT_EQ(ImgCurrentPage(h.get()), 0);
  EXPECT_EQ(ImgPixels(h.get()), first);
  // Info of a page agrees with the page rendered.
  ASSERT_TRUE(ImgSetPage(h.get(), 777));
  EXPECT_EQ(ImgInfo(h.get()).width, ImgPageInfo(h.get(), 777).width);
  EXPECT_EQ(ImgPageInfo(h.get(), kPages).width, 0);
  EXPECT_EQ(ImgLastError(), kErrBadArgument);
  // Grey PDF pages are described as grey.
  ImgHandle g = ImgOpenFile(path, 8, 72);
  ASSERT_TRUE(g);
  EXPECT_EQ(ImgPageInfo(g.get(), 5).bitCount, 8);
}

// A small file whose page description unpacks a thousandfold is refused
// before poppler spends half a minute drawing it; ordinary ones open.
TEST(KitFiles, PdfWhoseContentUnpacksBeyondTheLimitIsRefused) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("bomb.pdf").toStdString();
  WriteFile(path, BuildPdf(1, [](int) { return 200; }, Lines(40u << 20), true));
  EXPECT_LT(ReadFile(path).size(), 400'000u);
  EXPECT_FALSE(ImgOpenFile(path, 24, 72));
  EXPECT_EQ(ImgLastError(), kErrTooLarge);
  EXPECT_NE(ImgLastErrorText().find("MB"), std::string::npos) << ImgLastErrorText();
  EXPECT_FALSE(ImgLoadFile(path, 72));
  // The same drawing at a size real pages have opens, deflated or not.
  for (bool deflate : {true, false}) {
    WriteFile(path, BuildPdf(2, [](int) { return 200; }, Lines(2u << 20), deflate));
    ImgHandle h = ImgOpenFile(path, 24, 72);
    ASSERT_TRUE(h) << deflate << ": " << ImgLastErrorText();
    EXPECT_EQ(ImgInfo(h.get()).width, 200);
  }
  // Deflated images are not page descriptions: a large one is drawn.
  ImgHandle photo = ImgOpenFile(Data("cardinal.pdf"), 24, 72);
  EXPECT_TRUE(photo) << ImgLastErrorText();
}

// ---- Pixel depths -------------------------------------------------------------------

// A PNG written with libpng to the byte: COLOUR type, DEPTH bits, ROWS of
// packed samples, an optional palette and tRNS.
struct PngSpec {
  int colour, depth;
  std::vector<std::string> rows;
  std::vector<png_color> palette;
  std::vector<png_byte> trans;
};
bool WritePng(const std::string& path, const PngSpec& s, int width) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(s.rows.size()), s.depth, s.colour,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.trans.empty()) png_set_tRNS(png, info, s.trans.data(), static_cast<int>(s.trans.size()), nullptr);
  png_write_info(png, info);
  for (const auto& r : s.rows) png_write_row(png, reinterpret_cast<png_const_bytep>(r.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

std::string Row(std::initializer_list<int> bytes) {
  std::string r;
  for (int b : bytes) r += static_cast<char>(b);
  return r;
}

// Every depth a page file comes in opens as one the program works on:
// 1-bit black and white, 8-bit grey or 24-bit colour. Two pixels are checked
// on each (top row, x 0 and 1).
TEST(KitFiles, EveryDepthOpensAsOneBitGreyOrColour) {
  QTemporaryDir dir;
  const std::vector<png_color> bw = {{255, 255, 255}, {0, 0, 0}};
  const std::vector<png_color> greys = {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}};
  const std::vector<png_color> colours = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {10, 20, 30}};
  const std::vector<png_color> twoGreys = {{64, 64, 64}, {192, 192, 192}};
  struct Case {
    const char* name;
    PngSpec png;
    int bitCount;
    std::uint32_t first, second;  // grey level, 0xRRGGBB, or 1 = paper
  };
  const std::vector<Case> cases = {
      {"1-bit palette black and white", {PNG_COLOR_TYPE_PALETTE, 1, {Row({0x40})}, bw, {}}, 1, 1, 0},
      {"1-bit palette two greys", {PNG_COLOR_TYPE_PALETTE, 1, {Row({0x40})}, twoGreys, {}}, 8, 64, 192},
      {"1-bit palette colours", {PNG_COLOR_TYPE_PALETTE, 1, {Row({0x40})}, {{255, 0, 0}, {0, 0, 255}}, {}}, 24, 0xff0000, 0x0000ff},
      {"2-bit palette greys", {PNG_COLOR_TYPE_PALETTE, 2, {Row({0x6c})}, greys, {}}, 8, 85, 170},
      {"2-bit palette colours", {PNG_COLOR_TYPE_PALETTE, 2, {Row({0x6c})}, colours, {}}, 24, 0x0000ff, 0x00ff00},
      {"4-bit palette greys", {PNG_COLOR_TYPE_PALETTE, 4, {Row({0x12, 0x30})}, greys, {}}, 8, 85, 170},
      {"4-bit palette colours", {PNG_COLOR_TYPE_PALETTE, 4, {Row({0x32, 0x10})}, colours, {}}, 24, 0x0a141e, 0x00ff00},
      {"8-bit palette greys", {PNG_COLOR_TYPE_PALETTE, 8, {Row({3, 1, 0, 2})}, greys, {}}, 8, 255, 85},
      {"8-bit palette colours", {PNG_COLOR_TYPE_PALETTE, 8, {Row({0, 1, 2, 3})}, colours, {}}, 24, 0xff0000, 0x0000ff},
      {"8-bit palette with transparency", {PNG_COLOR_TYPE_PALETTE, 8, {Row({0, 1, 2, 3})}, colours, {0, 255}}, 24, 0xffffff, 0x0000ff},
      {"2-bit grey", {PNG_COLOR_TYPE_GRAY, 2, {Row({0x6c})}, {}, {}}, 8, 85, 170},
      {"4-bit grey", {PNG_COLOR_TYPE_GRAY, 4, {Row({0x3c, 0x00})}, {}, {}}, 8, 51, 204},
      {"16-bit grey", {PNG_COLOR_TYPE_GRAY, 16, {Row({0x12, 0x34, 0xfe, 0xdc})}, {}, {}}, 8, 0x12, 0xfe},
      {"16-bit colour", {PNG_COLOR_TYPE_RGB, 16, {Row({0x12, 0, 0x34, 0, 0x56, 0, 0xff, 0xff, 0, 0, 0, 0})}, {}, {}}, 24, 0x123456, 0xff0000},
      {"grey with alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, {Row({0, 255, 0, 0, 0, 128, 0, 0})}, {}, {}}, 8, 0, 255},
      {"grey with half alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, {Row({0, 128, 100, 255})}, {}, {}}, 8, 127, 100},
      {"16-bit grey with alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, 16, {Row({0x40, 0, 0xff, 0xff, 0x40, 0, 0, 0})}, {}, {}}, 8, 0x40, 255},
      {"colour with alpha", {PNG_COLOR_TYPE_RGBA, 8, {Row({255, 0, 0, 255, 0, 0, 255, 0})}, {}, {}}, 24, 0xff0000, 0xffffff},
      {"colour with half alpha", {PNG_COLOR_TYPE_RGBA, 8, {Row({0, 0, 0, 128, 255, 0, 0, 128})}, {}, {}}, 24, 0x7f7f7f, 0xff7f7f},
      {"colour with opaque alpha", {PNG_COLOR_TYPE_RGBA, 8, {Row({1, 2, 3, 255, 4, 5, 6, 255})}, {}, {}}, 24, 0x010203, 0x040506},
  };
  for (const Case& c : cases) {
    const std::string path = dir.filePath("depth.png").toStdString();
    const int width = c.png.colour == PNG_COLOR_TYPE_PALETTE || c.png.colour == PNG_COLOR_TYPE_GRAY
                          ? (c.png.depth == 16 ? 2 : (c.png.depth == 8 ? 4 : std::min(4, 8 / c.png.depth * static_cast<int>(c.png.rows[0].size()))))
                          : 2;
    ASSERT_TRUE(WritePng(path, c.png, width)) << c.name;
    ImgHandle h = ImgOpenFile(path);
    ASSERT_TRUE(h) << c.name << ": " << ImgLastErrorText();
    const ImageInfo info = ImgInfo(h.get());
    EXPECT_EQ(info.bitCount, c.bitCount) << c.name;
    if (info.bitCount != c.bitCount) continue;
    // Off by one is the rounding of laying half alpha over white.
    EXPECT_NEAR(PixelAt(h.get(), 0, 0) & 0xff, c.first & 0xff, 1) << c.name;
    EXPECT_NEAR(PixelAt(h.get(), 1, 0) & 0xff, c.second & 0xff, 1) << c.name;
    EXPECT_NEAR((PixelAt(h.get(), 0, 0) >> 16) & 0xff, (c.first >> 16) & 0xff, 1) << c.name;
    EXPECT_NEAR((PixelAt(h.get(), 1, 0) >> 8) & 0xff, (c.second >> 8) & 0xff, 1) << c.name;
    if (info.bitCount == 8) {
      const auto pal = ImgPalette(h.get());
      ASSERT_EQ(pal.size(), 256u) << c.name;
      EXPECT_EQ(pal[200].green, 200) << c.name << ": grey pages carry the grey ramp";
    }
  }
}

TEST(KitFiles, FourBitGreyPaletteTableOpensAsItsGreys) {
  ImgHandle h = ImgOpenFile(Data("table.150.png"));
  ASSERT_TRUE(h) << ImgLastErrorText();
  const ImageInfo info = ImgInfo(h.get());
  EXPECT_EQ(info.width, 597);
  EXPECT_EQ(info.height, 802);
  EXPECT_EQ(info.bitCount, 8);
  // Pixel for pixel the palette's grey levels.
  PIX* ref = pixRead(Data("table.150.png").c_str());
  ASSERT_NE(ref, nullptr);
  ASSERT_EQ(pixGetDepth(ref), 4);
  PIX* grey = pixRemoveColormap(ref, REMOVE_CMAP_TO_GRAYSCALE);
  PixPtr ours = ImgToPix(h.get());
  l_int32 same = 0;
  pixEqual(grey, ours.get(), &same);
  EXPECT_TRUE(same);
  // A page of print: mostly paper, with ink.
  l_float32 mean = 0;
  pixGetAverageMasked(grey, nullptr, 0, 0, 1, L_MEAN_ABSVAL, &mean);
  EXPECT_GT(mean, 180);
  EXPECT_LT(mean, 250);
  pixDestroy(&grey);
  pixDestroy(&ref);
}

TEST(KitFiles, PixelsOfAKindNoReaderTakesAreNamedInTheError) {
  QTemporaryDir dir;
  // A TIFF of 32-bit samples (floating point in the writers that make them).
  std::string tiff = BuildTiff(1, [](int) { return TiffPage{4, 4, 0}; });
  const std::size_t bps = 8 + 2 + 12 * 2 + 8;  // value of BitsPerSample
  tiff.replace(bps, 2, Bytes(32, 2, true));
  tiff += std::string(64, '\0');
  const std::string path = dir.filePath("float.tif").toStdString();
  WriteFile(path, tiff);
  EXPECT_FALSE(ImgOpenFile(path));
  EXPECT_NE(ImgLastErrorText().find("32 bits"), std::string::npos) << ImgLastErrorText();
}

}  // namespace
