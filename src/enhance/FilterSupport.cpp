#include "enhance/FilterSupport.h"

#include <leptonica/allheaders.h>

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <limits>

namespace pagora::filters {

void FreeDeleter::operator()(void* p) const noexcept { std::free(p); }

void* AllocateLarge(std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const bool huge = bytes >= 2 * kHugePage;
  void* p = nullptr;
  if (posix_memalign(&p, huge ? kHugePage : 64, bytes == 0 ? 1 : bytes) != 0) throw std::bad_alloc();
  if (huge) madvise(p, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);  // only a hint
  return p;
}

bool CheckPageSize(int width, int height, std::string* error) {
  if (width < 1 || height < 1) {
    return Fail(error, "the page is empty (" + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels)");
  }
  // Leptonica and the row arithmetic use int byte offsets.
  if (static_cast<long long>(width) * height > std::numeric_limits<int>::max() / 4) {
    return Fail(error, "the page is too large (" + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels)");
  }
  return true;
}

PixPtr GreyToPix(const std::uint8_t* grey, int width, int height) {
  PixPtr pix(pixCreateNoInit(width, height, 8));
  if (!pix) return nullptr;
  const int wpl = pixGetWpl(pix.get());
  l_uint32* data = pixGetData(pix.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint8_t*>(data + static_cast<std::size_t>(y) * wpl);
    std::memcpy(row, grey + static_cast<std::size_t>(y) * width, width);
    // Pad bytes of the last word stay defined for the byte swap below.
    std::memset(row + width, 0, static_cast<std::size_t>(wpl) * 4 - width);
  }
  pixEndianByteSwap(pix.get());
  return pix;
}

bool PixToGrey(Pix* pix, std::uint8_t* grey, int width, int height) {
  if (pixGetDepth(pix) != 8 || pixGetWidth(pix) != width || pixGetHeight(pix) != height) {
    return false;
  }
  pixEndianByteSwap(pix);
  const int wpl = pixGetWpl(pix);
  const l_uint32* data = pixGetData(pix);
  for (int y = 0; y < height; ++y) {
    std::memcpy(grey + static_cast<std::size_t>(y) * width,
                data + static_cast<std::size_t>(y) * wpl, width);
  }
  pixEndianByteSwap(pix);
  return true;
}

PixPtr BilevelRowsToPix(const std::uint8_t* rows, int width, int height) {
  PixPtr pix(pixCreateNoInit(width, height, 1));
  if (!pix) return nullptr;
  const std::size_t stride = KitBilevelStride(width);
  // A 1 bpp Leptonica row is exactly one kit row: whole 32-bit words.
  std::memcpy(pixGetData(pix.get()), rows, stride * height);
  pixEndianByteSwap(pix.get());
  // Bits past the width are undefined in kit rows; clear them so that no
  // morphology can ever carry them into the page.
  pixSetPadBits(pix.get(), 0);
  return pix;
}

}  // namespace pagora::filters
