/*
 * Supplies 8-bit pages to the filter tests, either decoded from a picture through Leptonica or
 * computed pixel by pixel, and converts bilevel pages to packed 1-bit rows and back. Pages are one
 * byte per pixel with no row padding, whereas the packed rows are padded, so the two converters
 * must agree on stride and bit order.
 */
#include "TestPages.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>

namespace pagora::test {

GreyPage LoadGreyPage(const std::string& name, int cropWidth, int cropHeight) {
  const std::string path = std::string(PAGORA_TESTDATA) + "/" + name;
  Pix* read = pixRead(path.c_str());
  if (read == nullptr) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  // The colour map has to go before the depth test, because a mapped picture stores palette
  // indexes rather than greys.
  Pix* noMap = pixRemoveColormap(read, REMOVE_CMAP_BASED_ON_SRC);
  Pix* grey = pixGetDepth(noMap) == 32 ? pixConvertRGBToLuminance(noMap) : pixConvertTo8(noMap, 0);
  pixDestroy(&read);
  pixDestroy(&noMap);
  int w = pixGetWidth(grey), h = pixGetHeight(grey);
  if (cropWidth > 0) w = std::min(w, cropWidth);
  if (cropHeight > 0) h = std::min(h, cropHeight);
  // Drops up to 7 columns on the right, so 517 becomes 512; a width below 8 leaves an empty page.
  w -= w % 8;
  GreyPage page{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = pixGetData(grey) + static_cast<std::size_t>(y) * pixGetWpl(grey);
    // Leptonica keeps the top row first, so row 0 goes to the last row here. The cropped h is
    // used, which keeps the crop at the picture's top.
    std::uint8_t* dst = page.pixels.data() + static_cast<std::size_t>(h - 1 - y) * w;
    for (int x = 0; x < w; ++x) dst[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
  }
  pixDestroy(&grey);
  return page;
}

GreyPage MakePage(int width, int height, const std::function<int(int, int)>& value) {
  GreyPage page{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      page.pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(value(x, y));
  return page;
}

std::vector<std::uint8_t> ToKitRows(const std::vector<std::uint8_t>& bilevel, int width, int height) {
  // Rows are rounded up to whole 32-bit words: width 33 gives 64 / 32 * 4 = 8 bytes.
  const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  std::vector<std::uint8_t> rows(stride * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (bilevel[static_cast<std::size_t>(y) * width + x] >= 128)
        rows[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return rows;
}

std::vector<std::uint8_t> FromKitRows(const std::vector<std::uint8_t>& rows, int width, int height) {
  const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  std::vector<std::uint8_t> bilevel(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bilevel[static_cast<std::size_t>(y) * width + x] =
          (rows[y * stride + x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
  return bilevel;
}

long long CountInk(const std::vector<std::uint8_t>& bilevel) {
  return std::count(bilevel.begin(), bilevel.end(), std::uint8_t{0});
}

}  // namespace pagora::test
