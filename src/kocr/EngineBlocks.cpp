/*
 * Tests a page's set-up block field by field, returning the code of the first test that fails, and
 * picks a working capacity from the resolution.
 */
#include "kocr/EngineBlocks.h"

#include "kocr/KocrErrors.h"

namespace pagora::kocr {

int CheckPageDescriptor(const PageDescriptor& page, bool engineSetUp) {
  if (page.columnMode < -1) return kErrBadColumnMode;
  if (page.option3 < 0 || page.option3 > 3) return kErrBadOption;
  if (page.resolution < 1) return kErrBadResolution;
  if (page.imageSupplied == 0 && engineSetUp) return kErrNoImage;
  if (page.counts[0] < 0 || page.counts[1] < 0) return kErrNegativeCount;
  // Bit 0 is set by default, so a descriptor left at its defaults is refused here until a
  // dictionary is given.
  if ((page.featureBits & 1u) && page.dictionary == nullptr) return kErrNoDictionary;
  if (page.bitsPerPixel != 1 && page.bitsPerPixel != 4 && page.bitsPerPixel != 8)
    return kErrBadBitsPerPixel;
  if (page.mode != 0 && page.mode != 1 && page.mode != 3) return kErrBadMode;
  return 0;
}

int CapacityForResolution(int resolution) {
  if (resolution <= 300) return 30000;
  return resolution == 400 ? 36000 : 60000;
}

}  // namespace pagora::kocr
