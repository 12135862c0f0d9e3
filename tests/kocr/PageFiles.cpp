/*
 * Converts between Leptonica's 1 bpp images and the kit's packed rows, and makes test pages from
 * image files or from nothing. Loading and turning both end in ToKit, so their results are cropped
 * to whole 32-bit words across and whole bytes of rows down. Blank and noise pages are written
 * straight into the packed bytes and keep the exact size asked for.
 */
#include "PageFiles.h"

#include <leptonica/allheaders.h>

#include <cstring>
#include <random>

#include "enhance/WorkImages.h"

namespace pagora::test {

namespace {

PixPtr FromKit(const KitPage& page) {
  PixPtr pix(pixCreate(page.width, page.height, 1));
  std::memcpy(pixGetData(pix.get()), page.rows.data(), page.rows.size());
  // Leptonica keeps pixels in host-order 32-bit words, so on little-endian machines the bytes must
  // be swapped before any pixel operation.
  pixEndianByteSwap(pix.get());
  pixInvert(pix.get(), pix.get());
  pixFlipTB(pix.get(), pix.get());
  return pix;
}

}  // namespace

KitPage ToKit(Pix* src) {
  KitPage page;
  // Whole words leave no padding bits in a row, so width / 8 is the exact row size: 100 x 50
  // becomes 96 x 48.
  page.width = pixGetWidth(src) / 32 * 32;
  page.height = pixGetHeight(src) / 8 * 8;
  if (page.width <= 0 || page.height <= 0) return {};
  BOX* box = boxCreate(0, 0, page.width, page.height);
  PixPtr pix(pixClipRectangle(src, box, nullptr));
  boxDestroy(&box);
  pixFlipTB(pix.get(), pix.get());
  pixInvert(pix.get(), pix.get());
  pixEndianByteSwap(pix.get());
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
    bin.reset(pixClone(pix.get()));
  } else {
    PixPtr grey(pixConvertTo8(pix.get(), 0));
    PIX* out = pixOtsuThreshOnBackgroundNorm(grey.get(), nullptr, 10, 15, 100, 50, 255, 2, 2,
                                             0.1f, nullptr);
    if (!out) return {};
    bin.reset(out);
  }
  // Maps negative turns into 0..3, so -1 becomes 3.
  const int turns = ((quarterTurns % 4) + 4) % 4;
  if (turns) bin.reset(pixRotateOrth(bin.get(), turns));
  return ToKit(bin.get());
}

KitPage Turn(const KitPage& page, int quarterTurns) {
  PixPtr pix = FromKit(page);
  PixPtr turned(pixRotateOrth(pix.get(), ((quarterTurns % 4) + 4) % 4));
  // Cropping applies to the new width: a 64 x 40 page turned once is 40 x 64 and comes back as 32
  // x 64.
  return ToKit(turned.get());
}

KitPage BlankPage(int width, int height) {
  KitPage page{width, height, {}};
  page.rows.assign(static_cast<size_t>((width + 31) / 32) * 4 * height, 0xFF);
  return page;
}

KitPage NoisePage(int width, int height, int percent, unsigned seed) {
  KitPage page = BlankPage(width, height);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, 99);
  const size_t rowBytes = static_cast<size_t>((width + 31) / 32) * 4;
  // Clearing a bit makes ink; x = 10 clears mask 0x20 in byte 1.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (d(rng) < percent) page.rows[y * rowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  return page;
}

void FillBox(KitPage& page, int left, int top, int width, int height) {
  const size_t rowBytes = static_cast<size_t>((page.width + 31) / 32) * 4;
  for (int y = top; y < top + height && y < page.height; ++y)
    for (int x = left; x < left + width && x < page.width; ++x) {
      // Rows are stored bottom first, so y = 0 lands in the last row.
      const int row = page.height - 1 - y;
      page.rows[row * rowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
}

}  // namespace pagora::test
