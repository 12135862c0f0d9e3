/*
 * Changes a page's contrast in place through one 256-entry table built from the percentage and
 * pivot. Bit depth and palette decide where the table is applied: colour bytes, grey pixel bytes
 * or palette entries. An image without pixels or a vector image is refused before anything is
 * changed.
 */
#include "acquire/imagingkit/KitAdjust.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "acquire/imagingkit/KitInternal.h"

namespace pagora::kit {

namespace {
// True when entry i is grey level i, so a pixel byte can be changed as a level; an empty palette
// gives false.
bool GreyPaletteOf(const KitImage& img) {
  for (std::size_t i = 0; i < img.palette.size(); ++i) {
    const auto& e = img.palette[i];
    if (e.red != i || e.green != i || e.blue != i) return false;
  }
  return !img.palette.empty();
}
}  // namespace

bool ImgContrastChannels(KitImage* img, int percent, int pivot, int channels) {
  if (img == nullptr || !img->hasPixels()) {
    SetError(kErrNoImage, "Contrast; no image");
    return false;
  }
  if (img->isVector()) {
    SetError(kErrUnsupported, "Contrast; a vector image has no pixels to change");
    return false;
  }
  percent = std::clamp(percent, -100, 100);
  const int centre = pivot < 0 ? 128 : std::min(pivot, 255);
  const double factor = 1.0 + percent / 100.0;
  std::array<std::uint8_t, 256> lut{};
  // With percent 50 and centre 128 the factor is 1.5: level 200 becomes 236, while 20 gives -34
  // and is clamped to 0.
  for (int v = 0; v < 256; ++v)
    lut[v] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(centre + (v - centre) * factor), 0, 255));
  const bool blue = channels & kChannelBlue, green = channels & kChannelGreen, red = channels & kChannelRed;
  const int bc = img->info.bitCount;
  // Nothing would change, so this succeeds without raising the generation.
  if (bc == 1 || (channels & kChannelsAll) == 0 || percent == 0) {
    ClearError();
    return true;
  }
  const int w = img->info.width, stride = img->info.stride();
  if (bc == 24 || bc == 32) {
    // The fourth byte of a 32-bit pixel, alpha, is stepped over unchanged.
    const int step = bc / 8;
    for (int y = 0; y < img->info.height; ++y) {
      std::uint8_t* row = img->bits.get() + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = row + static_cast<std::size_t>(x) * step;
        if (blue) p[0] = lut[p[0]];
        if (green) p[1] = lut[p[1]];
        if (red) p[2] = lut[p[2]];
      }
    }
  } else if (bc == 8 && GreyPaletteOf(*img)) {
    // A grey level is all three channels at once: it changes only when all
    // three are asked for, else the page would have to become colour.
    if (blue && green && red) {
      for (int y = 0; y < img->info.height; ++y) {
        std::uint8_t* row = img->bits.get() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w; ++x) row[x] = lut[row[x]];
      }
    }
  } else {
    // Pixel values are indexes here, so they stay and the colours behind them change.
    for (auto& e : img->palette) {
      if (blue) e.blue = lut[e.blue];
      if (green) e.green = lut[e.green];
      if (red) e.red = lut[e.red];
    }
  }
  ++img->generation;
  ClearError();
  return true;
}

}  // namespace pagora::kit
