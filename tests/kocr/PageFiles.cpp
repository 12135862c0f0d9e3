/*
 * Converts between Leptonica's 1-bit images and the kit's packed rows, and builds the pages that
 * the K-OCR tests and tools read. Results pass through ToKit, the single place that crops and
 * repacks an image, except for the blank and noise pages, which are written directly as kit rows.
 * The dense kinds are composed as Leptonica images by MakeDensePix, with DensePhotos giving the
 * rectangles to screen. Turns of loaded and dense pages happen before ToKit, so its crop falls on
 * the turned page. A source that cannot be read comes back as a null image or an empty page.
 */
#include "PageFiles.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "enhance/WorkImages.h"

namespace pagora::test {

namespace {

// Undoes ToKit's steps in reverse. The copy relies on both formats padding rows to 32-bit words,
// so the whole buffer fits the image's data.
PixPtr FromKit(const KitPage& page) {
  PixPtr pix(pixCreate(page.width, page.height, 1));
  std::memcpy(pixGetData(pix.get()), page.rows.data(), page.rows.size());
  // Leptonica keeps the leftmost pixel in the top bit of a 32-bit word, so on a little-endian
  // machine the bytes of each word must be swapped.
  pixEndianByteSwap(pix.get());
  pixInvert(pix.get(), pix.get());
  pixFlipTB(pix.get(), pix.get());
  return pix;
}

}  // namespace

KitPage ToKit(Pix* src) {
  KitPage page;
  // The right and bottom remainders are dropped: 2550 x 3301 becomes 2528 x 3296. A source under
  // 32 pixels wide or 8 high gives an empty page.
  page.width = pixGetWidth(src) / 32 * 32;
  page.height = pixGetHeight(src) / 8 * 8;
  if (page.width <= 0 || page.height <= 0) return {};
  BOX* box = boxCreate(0, 0, page.width, page.height);
  // The clip is a new image, so the in-place steps below leave src as it was.
  PixPtr pix(pixClipRectangle(src, box, nullptr));
  boxDestroy(&box);
  pixFlipTB(pix.get(), pix.get());
  pixInvert(pix.get(), pix.get());
  pixEndianByteSwap(pix.get());
  // Holds without padding only because the width was cut to whole words above.
  const size_t rowBytes = static_cast<size_t>(page.width) / 8;
  page.rows.assign(static_cast<const uint8_t*>(static_cast<void*>(pixGetData(pix.get()))),
                   static_cast<const uint8_t*>(static_cast<void*>(pixGetData(pix.get()))) +
                       rowBytes * page.height);
  return page;
}

KitPage LoadPage(const std::string& file, int quarterTurns) {
  PixPtr pix(pixRead(file.c_str()));
  if (!pix) return {};
  PixPtr bin;
  if (pixGetDepth(pix.get()) == 1) {
    // A clone shares the image by reference count, so both holders may release it.
    bin.reset(pixClone(pix.get()));
  } else {
    PixPtr grey(pixConvertTo8(pix.get(), 0));
    PIX* out = pixOtsuThreshOnBackgroundNorm(grey.get(), nullptr, 10, 15, 100, 50, 255, 2, 2,
                                             0.1f, nullptr);
    if (!out) return {};
    bin.reset(out);
  }
  // Brings negative turns into 0 to 3 as well: -1 becomes 3.
  const int turns = ((quarterTurns % 4) + 4) % 4;
  if (turns) bin.reset(pixRotateOrth(bin.get(), turns));
  return ToKit(bin.get());
}

// Turning can crop again, because the old height becomes the width: a height of 3304 is cut to
// 3296. Four single turns therefore need not give back the same page.
KitPage Turn(const KitPage& page, int quarterTurns) {
  PixPtr pix = FromKit(page);
  PixPtr turned(pixRotateOrth(pix.get(), ((quarterTurns % 4) + 4) % 4));
  return ToKit(turned.get());
}

// Keeps the width as given, unlike ToKit, and pads each row: 100 pixels take 4 words, or 16 bytes.
KitPage BlankPage(int width, int height) {
  KitPage page{width, height, {}};
  page.rows.assign(static_cast<size_t>((width + 31) / 32) * 4 * height, 0xFF);
  return page;
}

// Draws one number from 0 to 99 per pixel, so 0 percent gives no ink and 100 gives solid ink. The
// same seed repeats the page.
KitPage NoisePage(int width, int height, int percent, unsigned seed) {
  KitPage page = BlankPage(width, height);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, 99);
  const size_t rowBytes = static_cast<size_t>((width + 31) / 32) * 4;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (d(rng) < percent) page.rows[y * rowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  return page;
}

// Clips only at the right and bottom, so left and top must not be negative.
void FillBox(KitPage& page, int left, int top, int width, int height) {
  const size_t rowBytes = static_cast<size_t>((page.width + 31) / 32) * 4;
  for (int y = top; y < top + height && y < page.height; ++y)
    for (int x = left; x < left + width && x < page.width; ++x) {
      const int row = page.height - 1 - y;
      // Ink is a cleared bit, leftmost pixel highest: x = 10 clears 0x20 in byte 1.
      page.rows[row * rowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
}

namespace {

// The caller owns the result. The clone keeps the image alive after pix lets go of it.
Pix* Read1Bit(const std::string& file) {
  PixPtr pix(pixRead(file.c_str()));
  if (!pix) return nullptr;
  return pixGetDepth(pix.get()) == 1 ? pixClone(pix.get()) : pixConvertTo1(pix.get(), 128);
}

// A grey page enlarged by factor and made black and white again (the
// enlarged strokes keep their smooth edges, as a finer scan would show them).
Pix* Enlarge(const std::string& file, float factor) {
  PixPtr pix(pixRead(file.c_str()));
  if (!pix) return nullptr;
  PixPtr grey(pixConvertTo8(pix.get(), 0));
  PixPtr large(pixScaleGrayLI(grey.get(), factor, factor));
  return large ? pixThresholdToBinary(large.get(), 128) : nullptr;
}

// Sets the rectangle of page (1 bpp) in a clustered-dot screen of 4 x 4
// pixels from the grey tones of grey: dots grow from the middle of each
// cell as the tone darkens, the way a printed halftone photo looks.
void Halftone(Pix* page, Pix* grey, int x0, int y0, int x1, int y1) {
  static const int kCell[4][4] = {{12, 5, 6, 13}, {4, 0, 1, 7}, {11, 3, 2, 8}, {15, 10, 9, 14}};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      l_uint32 tone = 255;
      pixGetPixel(grey, x, y, &tone);
      tone = 64 + tone * 160 / 255;  // print's tones: no solid black, no bare paper
      // Thresholds run from 8 to 248 in steps of 16. Black (tone 64) inks 12 of a cell's 16
      // pixels, white (tone 224) still inks 2.
      pixSetPixel(page, x, y, static_cast<int>(tone) < kCell[y % 4][x % 4] * 16 + 8 ? 1 : 0);
    }
}

}  // namespace

// The caller owns the returned image.
Pix* MakeDensePix(DenseKind kind, const std::string& testdata) {
  switch (kind) {
    case DenseKind::kTwoPagesSideBySide: {
      PixPtr left(Read1Bit(testdata + "/pageseg1.tif")), right(Read1Bit(testdata + "/pageseg3.tif"));
      if (!left || !right) return nullptr;
      const int w = pixGetWidth(left.get()), h = std::max(pixGetHeight(left.get()), pixGetHeight(right.get()));
      // A new image is all paper, so the shorter scan simply leaves blank rows below it.
      Pix* both = pixCreate(w + pixGetWidth(right.get()), h, 1);
      pixRasterop(both, 0, 0, w, h, PIX_SRC, left.get(), 0, 0);
      pixRasterop(both, w, 0, pixGetWidth(right.get()), h, PIX_SRC, right.get(), 0, 0);
      return both;
    }
    case DenseKind::kA4At600Dpi:
      return Enlarge(testdata + "/pageseg1.tif", 2.0f);
    case DenseKind::kNewspaperHalftones: {
      constexpr float kFactor = 2.75f;
      PixPtr source(pixRead((testdata + "/tribune-page-4x.png").c_str()));
      if (!source) return nullptr;
      PixPtr grey(pixConvertTo8(source.get(), 0));
      PixPtr large(pixScaleGrayLI(grey.get(), kFactor, kFactor));
      Pix* page = pixThresholdToBinary(large.get(), 128);
      // The photos of the page, already black and white in the file, in the
      // source's pixels; blurred into tones and screened again.
      PixPtr tones(pixBlockconv(large.get(), 6, 6));
      // Overwrites the thresholded pixels inside the photo rectangles only; text outside them
      // stays.
      for (const PageBox& p : DensePhotos(kind)) Halftone(page, tones.get(), p.x0, p.y0, p.x1, p.y1);
      return page;
    }
    case DenseKind::kMagazineHalftone:
    case DenseKind::kMagazineSpecks: {
      PixPtr source(pixRead((testdata + "/8087_054.3B.tif").c_str()));
      if (!source) return nullptr;
      Pix* page = pixCopy(nullptr, source.get());
      // Writes every pixel of the rectangle, so the scan's photo is erased as the dots are set:
      // 270 columns by 630 rows, 170100 dots.
      if (kind == DenseKind::kMagazineSpecks) {
        // The scan's own photo reaches a little further than the screened one.
        for (int y = 1015; y < 2275; ++y)
          for (int x = 870; x < 1680; ++x) pixSetPixel(page, x, y, x % 3 == 0 && y % 2 == 0 ? 1 : 0);
        return page;
      }
      PixPtr grey(pixConvertTo8(source.get(), 0));
      // Averaging 13 x 13 pixels turns the black and white scan into the grey tones that Halftone
      // needs.
      PixPtr tones(pixBlockconv(grey.get(), 6, 6));
      for (const PageBox& p : DensePhotos(kind)) Halftone(page, tones.get(), p.x0, p.y0, p.x1, p.y1);
      return page;
    }
  }
  return nullptr;
}

std::vector<PageBox> DensePhotos(DenseKind kind) {
  switch (kind) {
    case DenseKind::kNewspaperHalftones: {
      // The photos of the Tribune page in the source's pixels, enlarged as the page is.
      constexpr float kFactor = 2.75f;
      // The factor must match the one in MakeDensePix. The first photo becomes 55, 330, 1155,
      // 1045.
      const int photos[3][4] = {{20, 120, 420, 380}, {760, 240, 1030, 500}, {420, 1060, 770, 1300}};
      std::vector<PageBox> boxes;
      for (const auto& p : photos)
        boxes.push_back({static_cast<int>(p[0] * kFactor), static_cast<int>(p[1] * kFactor),
                         static_cast<int>(p[2] * kFactor), static_cast<int>(p[3] * kFactor)});
      return boxes;
    }
    case DenseKind::kMagazineHalftone:
      return {{870, 1015, 1620, 2240}};  // the photo, clear of the text
    default:
      return {};
  }
}

// Uses the same size, turn and crop as DensePage, so the photos land in the same places for equal
// turns. A kind without photos gives a blank page, not an empty one.
KitPage DensePhotosAlone(DenseKind kind, const std::string& testdata, int inset, int quarterTurns) {
  PixPtr full(MakeDensePix(kind, testdata));
  if (!full) return {};
  PixPtr photos(pixCreate(pixGetWidth(full.get()), pixGetHeight(full.get()), 1));
  for (const PageBox& p : DensePhotos(kind))
    pixRasterop(photos.get(), p.x0 + inset, p.y0 + inset, p.x1 - p.x0 - 2 * inset, p.y1 - p.y0 - 2 * inset, PIX_SRC,
                full.get(), p.x0 + inset, p.y0 + inset);
  const int turns = ((quarterTurns % 4) + 4) % 4;
  if (turns) photos.reset(pixRotateOrth(photos.get(), turns));
  return ToKit(photos.get());
}

KitPage DensePage(DenseKind kind, const std::string& testdata, int quarterTurns) {
  PixPtr pix(MakeDensePix(kind, testdata));
  if (!pix) return {};
  const int turns = ((quarterTurns % 4) + 4) % 4;
  if (turns) pix.reset(pixRotateOrth(pix.get(), turns));
  return ToKit(pix.get());
}

}  // namespace pagora::test
