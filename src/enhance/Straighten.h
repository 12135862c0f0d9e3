// Column straightening and single-page dewarping of bilevel pages with
// Leptonica's page dewarper, used by the quick recogniser's AnalysePage.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <leptonica/allheaders.h>

#include "enhance/WorkImages.h"
#include "enhance/ZoneRecord.h"

namespace pagora {

// DewarpBilevel: flattens the text lines of a 1-bit page.
//   rows:   width x height pixels in Leptonica's own convention (32-bit words,
//           native byte order, first row at the top, set bit = ink), each row
//           (width + 31) / 32 words; the buffer is only read.
//   result: a new 1 bpp image of the dewarped page. When Leptonica cannot build
//           a model from the text lines the page comes back as a plain copy;
//           when it gives no image at all, a copy of the input. Null only when
//           width or height is not positive or memory runs out.
PixPtr DewarpBilevel(const uint32_t* rows, int width, int height);

// StraightenZones: rebuilds a page from its text zones.
//   rows:   the page in the kit's packed 1-bit layout: rows of
//           (width + 31) / 32 * 4 bytes, bottom row first, MSB = leftmost
//           pixel, set bit = paper.
//   zones:  the zone table of the page (rectangles in pixels from the top-left).
//   Zones with edge 1 are left out; zones of 4 or more lines are dewarped one
//   by one when the page has columns (a zone lying wholly left of an earlier
//   zone), otherwise the rebuilt page is dewarped as a whole; zones with fewer
//   lines are pasted unchanged. Zone rectangles are clipped to the page.
//   result: a new 1 bpp image of width x height in the kit's convention (its
//           raw bytes are kit rows), or null when there are no zones, the size
//           is not positive or memory runs out.
PixPtr StraightenZones(const uint8_t* rows, int width, int height,
                        std::span<const ZoneRecord> zones);

}  // namespace pagora
