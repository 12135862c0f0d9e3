/*
 * Keeps Leptonica images alive in one process-wide list until they are released together. Access
 * to the list goes through its mutex.
 */
#include "enhance/WorkImages.h"

#include <leptonica/allheaders.h>

#include <mutex>
#include <vector>

namespace pagora {
namespace {

struct Holder {
  std::mutex mutex;
  std::vector<PixPtr> images;
};

Holder& TheHolder() {
  static Holder holder;
  return holder;
}

}  // namespace

// pixDestroy clears only this local copy of the pointer.
void PixDeleter::operator()(Pix* pix) const noexcept {
  if (pix != nullptr) pixDestroy(&pix);
}

Pix* HoldWorkImage(PixPtr pix) {
  if (!pix) return nullptr;
  Holder& holder = TheHolder();
  std::lock_guard lock(holder.mutex);
  // Taken before the move, which leaves the handle null.
  Pix* raw = pix.get();
  holder.images.push_back(std::move(pix));
  return raw;
}

void ReleaseWorkImages() {
  std::vector<PixPtr> doomed;
  {
    Holder& holder = TheHolder();
    std::lock_guard lock(holder.mutex);
    // Swapping empties the list at once, so the lock is held only briefly however many images
    // there are.
    doomed.swap(holder.images);
  }
  // The images are destroyed here, outside the lock.
}

std::size_t HeldWorkImageCount() {
  Holder& holder = TheHolder();
  std::lock_guard lock(holder.mutex);
  return holder.images.size();
}

}  // namespace pagora
