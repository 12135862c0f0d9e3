/*
 * Drops the handle's reference to a Leptonica image; pixDestroy frees it with the last one.
 */
#include "enhance/WorkImages.h"

#include <leptonica/allheaders.h>

namespace pagora {

void PixDeleter::operator()(Pix* pix) const noexcept {
  if (pix != nullptr) pixDestroy(&pix);
}

}  // namespace pagora
