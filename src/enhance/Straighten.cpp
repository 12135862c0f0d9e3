/*
 * Rebuilds a bilevel page so that its text lines run straight. StraightenZones converts the kit
 * rows to a Leptonica page, cuts the zones out of it, pastes them onto an empty canvas and
 * converts that canvas back to kit rows. Dewarping takes place at one of two stages: on single
 * pieces when the page has columns, otherwise on the finished canvas. DewarpBilevel expects
 * Leptonica's convention, so it has to run before the final conversion.
 */
#include "enhance/Straighten.h"

#include <algorithm>
#include <cstring>

namespace pagora {

namespace {

// The kit page as a Leptonica image with ink as foreground and the top row
// first.
PixPtr KitRowsToLept(const uint8_t* rows, int width, int height) {
  PixPtr pix(pixCreate(width, height, 1));
  if (!pix) return nullptr;
  const size_t rowBytes = static_cast<size_t>((width + 31) / 32) * 4;
  std::memcpy(pixGetData(pix.get()), rows, rowBytes * static_cast<size_t>(height));
  // On a little-endian machine the kit bytes 80 00 00 00 load as 0x00000080; the swap makes that
  // 0x80000000, so the leftmost pixel sits in the top bit, where Leptonica looks for it.
  pixEndianByteSwap(pix.get());
  pixInvert(pix.get(), pix.get());
  pixFlipTB(pix.get(), pix.get());
  return pix;
}

// The reverse of KitRowsToLept, in place.
void LeptToKitRows(PIX* pix) {
  pixFlipTB(pix, pix);
  pixInvert(pix, pix);
  pixEndianByteSwap(pix);
}

}  // namespace

PixPtr DewarpBilevel(const uint32_t* rows, int width, int height) {
  if (!rows || width <= 0 || height <= 0) return nullptr;
  PixPtr input(pixCreate(width, height, 1));
  if (!input) return nullptr;
  std::memcpy(pixGetData(input.get()), rows,
              static_cast<size_t>(pixGetWpl(input.get())) * 4 * static_cast<size_t>(height));
  // The dewarper works on its own copy, which keeps the input intact as the fallback.
  PixPtr work(pixCopy(nullptr, input.get()));
  if (!work) return nullptr;
  PIX* dewarped = nullptr;
  dewarpSinglePage(work.get(), 0, 0, 1, 0, &dewarped, nullptr, 0);
  PixPtr result(dewarped);
  if (!result) return input;
  // Leptonica may hand back the very input on failure paths; a fresh copy
  // keeps ownership plain.
  return PixPtr(pixCopy(nullptr, result.get()));
}

PixPtr StraightenZones(const uint8_t* rows, int width, int height,
                        std::span<const ZoneRecord> zones) {
  if (!rows || width <= 0 || height <= 0 || zones.empty()) return nullptr;
  PixPtr source = KitRowsToLept(rows, width, height);
  if (!source) return nullptr;

  bool columns = false;
  // A zone spanning 40 to 360 listed after one that starts at 400 proves columns, as 360 < 400.
  // Zones with edge 1 count here too, although they are not pasted.
  for (size_t i = 1; i < zones.size() && !columns; ++i)
    for (size_t j = 0; j < i; ++j)
      if (zones[i].left + zones[i].width < zones[j].left) {
        columns = true;
        break;
      }

  PixPtr canvas(pixCreate(width, height, 1));
  if (!canvas) return nullptr;
  for (const ZoneRecord& zone : zones) {
    if (zone.edge == 1) continue;
    const int left = std::clamp(zone.left, 0, width);
    const int top = std::clamp(zone.top, 0, height);
    // Each edge is clamped on its own: left -8 with width 40 keeps 0 to 32, not 0 to 40. A
    // negative size collapses to nothing and is skipped below.
    const int right = std::clamp(zone.left + std::max(zone.width, 0), 0, width);
    const int bottom = std::clamp(zone.top + std::max(zone.height, 0), 0, height);
    if (right <= left || bottom <= top) continue;
    BOX* box = boxCreate(left, top, right - left, bottom - top);
    PixPtr piece(pixClipRectangle(source.get(), box, nullptr));
    boxDestroy(&box);
    if (!piece) continue;
    if (columns && zone.lines >= 4) {
      PixPtr straight = DewarpBilevel(pixGetData(piece.get()), pixGetWidth(piece.get()),
                                       pixGetHeight(piece.get()));
      if (straight) piece = std::move(straight);
    }
    pixRasterop(canvas.get(), left, top, pixGetWidth(piece.get()), pixGetHeight(piece.get()),
                PIX_SRC, piece.get(), 0, 0);
  }

  if (!columns) {
    PixPtr whole = DewarpBilevel(pixGetData(canvas.get()), width, height);
    // The result must keep the page size, so a dewarped page of another size is dropped and the
    // canvas stays as pasted.
    if (whole && pixGetWidth(whole.get()) == width && pixGetHeight(whole.get()) == height)
      canvas = std::move(whole);
  }
  LeptToKitRows(canvas.get());
  return canvas;
}

}  // namespace pagora
