/*
 * Runs Leptonica operations on grey pages and on 1-bit kit pages. Each filter checks the size,
 * copies the rows into a Leptonica image, works on that and copies the result back out as plain
 * rows. In the 1-bit images a set bit is paper, so growing the foreground shrinks the ink and
 * thinning it thickens the ink. A null image or an empty vector marks the failure of a step and
 * ends the filter.
 */
#include "enhance/PageFilters.h"

#include <leptonica/allheaders.h>

#include <cstring>
#include <new>

#include "enhance/FilterSupport.h"

namespace pagora {
namespace {

using filters::Fail;
using filters::Report;

std::vector<std::uint8_t> GreyResult(Pix* pix, int width, int height, const char* what,
                                     std::string* error) {
  std::vector<std::uint8_t> result;
  try {
    result.resize(static_cast<std::size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    Fail(error, std::string("not enough memory to ") + what + " the page");
    return {};
  }
  if (!filters::PixToGrey(pix, result.data(), width, height)) {
    Fail(error, std::string(what) + " returned an image of another kind");
    return {};
  }
  return result;
}

// The result has stride * height bytes, the exact size of Leptonica's 1-bit data, since both pad
// rows to 32-bit words: 33 pixels take 8 bytes. Bits past the width come out as 0. The second swap
// returns PIX to Leptonica's order.
std::vector<std::uint8_t> BilevelResult(Pix* pix, int width, int height, std::string* error) {
  if (pixGetDepth(pix) != 1 || pixGetWidth(pix) != width || pixGetHeight(pix) != height) {
    Fail(error, "the bilevel filter returned an image of another kind");
    return {};
  }
  const std::size_t stride = filters::KitBilevelStride(width);
  std::vector<std::uint8_t> rows;
  try {
    rows.resize(stride * height);
  } catch (const std::bad_alloc&) {
    Fail(error, "not enough memory for the filtered page");
    return {};
  }
  pixSetPadBits(pix, 0);
  pixEndianByteSwap(pix);
  std::memcpy(rows.data(), pixGetData(pix), rows.size());
  pixEndianByteSwap(pix);
  return rows;
}

// Paper added around a bilevel page before the morphology and the thinning,
// and removed after. Leptonica takes the outside of an image as background
// (OFF) for both operations, and the paper is our foreground: without the
// margin the erosion turns the first row and column into an ink line and the
// thinning draws an ink frame round the whole page. Two pixels cover the
// reach of a 2 x 2 brick and of one thinning iteration.
constexpr int kPaperMargin = 2;

// The value 1 sets the border bits, which makes the margin paper; the image grows by 4 pixels in
// each direction.
PixPtr WithPaperMargin(Pix* pix) { return PixPtr(pixAddBorder(pix, kPaperMargin, 1)); }
PixPtr WithoutPaperMargin(Pix* pix) { return PixPtr(pixRemoveBorder(pix, kPaperMargin)); }

}  // namespace

std::vector<std::uint8_t> SharpenGrey(const std::uint8_t* grey, int width, int height, float strength,
                                      std::string* error) {
  if (!filters::CheckPageSize(width, height, error)) return {};
  PixPtr pix = filters::GreyToPix(grey, width, height);
  if (!pix) {
    Fail(error, "not enough memory to sharpen the page");
    return {};
  }
  // The sharpening works on the page upside down. The flip after it restores the row order, so the
  // two must stay paired.
  pixFlipTB(pix.get(), pix.get());
  PixPtr sharpened(pixUnsharpMasking(pix.get(), 1, strength));
  if (!sharpened) {
    Fail(error, "sharpening failed on a " + std::to_string(width) + " x " + std::to_string(height) +
                    " page");
    return {};
  }
  pixFlipTB(sharpened.get(), sharpened.get());
  return GreyResult(sharpened.get(), width, height, "sharpen", error);
}

std::vector<std::uint8_t> DenoiseGrey(const std::uint8_t* grey, int width, int height,
                                      const ProgressSink& sink, std::string* error) {
  if (!filters::CheckPageSize(width, height, error)) return {};
  // Placed after the size check, so a rejected page leaves the stage alone; the later returns
  // restore it through the destructor.
  filters::StageSwitch stage(kStageDenoise);
  PixPtr pix = filters::GreyToPix(grey, width, height);
  if (!pix) {
    Fail(error, "not enough memory to reduce the noise of the page");
    return {};
  }
  Report(sink, kStageDenoise, 5);
  PixPtr filtered(pixBilateralGray(pix.get(), 5.0f, 10.0f, 10, 1));
  if (!filtered) {
    Fail(error, "noise reduction failed on a " + std::to_string(width) + " x " +
                    std::to_string(height) + " page (the bilateral filter needs at least 11 x 11 pixels)");
    return {};
  }
  Report(sink, kStageDenoise, 90);
  return GreyResult(filtered.get(), width, height, "reduce the noise of", error);
}

// Dilating the paper and then eroding it by the same brick is a closing: ink survives only where a
// 2 x 2 block of ink fits. A lone ink pixel or a line one pixel wide disappears, while a 2 x 2 dot
// comes back unchanged. ROWS is written only after the steps have succeeded.
bool DenoiseBilevel(std::uint8_t* rows, int width, int height, std::string* error) {
  if (!filters::CheckPageSize(width, height, error)) return false;
  PixPtr pix = filters::BilevelRowsToPix(rows, width, height);
  PixPtr framed = pix ? WithPaperMargin(pix.get()) : nullptr;
  if (!framed) return Fail(error, "not enough memory to clean the page");
  PixPtr dilated(pixMorphSequence(framed.get(), "d2.2", 0));
  if (!dilated) return Fail(error, "the 2 x 2 dilation failed");
  PixPtr eroded(pixMorphSequence(dilated.get(), "e2.2", 0));
  PixPtr closed = eroded ? WithoutPaperMargin(eroded.get()) : nullptr;
  if (!closed) return Fail(error, "the 2 x 2 erosion failed");
  std::vector<std::uint8_t> cleaned = BilevelResult(closed.get(), width, height, error);
  // An accepted page has at least 4 bytes, so an empty vector can only mean failure.
  if (cleaned.empty()) return false;
  const std::size_t stride = filters::KitBilevelStride(width);
  // Only bytes that hold pixels are written back: at 33 pixels a row has 8 bytes with 5 of them
  // used, and the last 3 keep what the caller had there.
  const std::size_t used = (static_cast<std::size_t>(width) + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::memcpy(rows + y * stride, cleaned.data() + y * stride, used);
  }
  return true;
}

// A single thinning iteration peels the edges of the paper, and the ink grows into the space. The
// thinning preserves 8-connectivity, so it does not break a connected paper area apart.
std::vector<std::uint8_t> ThickenBilevel(const std::uint8_t* rows, int width, int height,
                                         std::string* error) {
  if (!filters::CheckPageSize(width, height, error)) return {};
  PixPtr pix = filters::BilevelRowsToPix(rows, width, height);
  PixPtr framed = pix ? WithPaperMargin(pix.get()) : nullptr;
  if (!framed) {
    Fail(error, "not enough memory to thicken the page");
    return {};
  }
  PixPtr thinnedFramed(pixThinConnected(framed.get(), L_THIN_FG, 8, 1));
  PixPtr thinned = thinnedFramed ? WithoutPaperMargin(thinnedFramed.get()) : nullptr;
  if (!thinned) {
    Fail(error, "thickening failed on a " + std::to_string(width) + " x " + std::to_string(height) +
                    " page");
    return {};
  }
  return BilevelResult(thinned.get(), width, height, error);
}

}  // namespace pagora
