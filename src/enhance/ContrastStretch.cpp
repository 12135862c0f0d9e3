/*
 * Copies a grey page into a temporary Leptonica image, applies the tone curve there and copies the
 * levels back out, so the caller's bytes stay untouched.
 */
#include "enhance/ContrastStretch.h"

#include <leptonica/allheaders.h>

#include <new>

#include "enhance/FilterSupport.h"

namespace pagora {

std::vector<std::uint8_t> ContrastStretchGrey(const std::uint8_t* grey, int width, int height, float factor,
                                              std::string* error) {
  // Must come first: the size arithmetic below relies on both sides being positive and their
  // product fitting in an int.
  if (!filters::CheckPageSize(width, height, error)) return {};
  PixPtr pix = filters::GreyToPix(grey, width, height);
  if (!pix) {
    filters::Fail(error, "not enough memory to stretch the contrast");
    return {};
  }
  // In place: the curve is a table over the 256 levels, the page is not copied.
  if (pixContrastTRC(pix.get(), pix.get(), factor) == nullptr) {
    filters::Fail(error, "the contrast curve failed");
    return {};
  }
  std::vector<std::uint8_t> out;
  try {
    out.resize(static_cast<std::size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    filters::Fail(error, "not enough memory for the stretched page");
    return {};
  }
  // PixToGrey writes through a bare pointer, so out must already have its full size.
  if (!filters::PixToGrey(pix.get(), out.data(), width, height)) {
    filters::Fail(error, "the contrast curve returned an image of another kind");
    return {};
  }
  return out;
}

}  // namespace pagora
