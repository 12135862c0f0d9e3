// Shared Leptonica working images and the RAII handle for Leptonica images.
//
// Some filters (and the dewarp step) leave intermediate Leptonica images
// behind that callers still read after the filter returned. They hand them to
// this holder with HoldWorkImage; commands and recognition runs call
// ReleaseWorkImages when they end, which destroys everything held. The
// holder is guarded by a mutex, so filters on worker threads may register.
#pragma once

#include <cstddef>
#include <memory>

struct Pix;

namespace pagora {

// Destroys a Leptonica image with pixDestroy; null is allowed.
struct PixDeleter {
  void operator()(Pix* pix) const noexcept;
};

// Owning handle of one Leptonica image.
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Takes ownership of PIX until the next ReleaseWorkImages and returns the raw
// pointer, which stays valid until then. A null PIX is ignored (returns null).
Pix* HoldWorkImage(PixPtr pix);

// Destroys every image handed to HoldWorkImage so far. Pointers into those
// images are invalid afterwards. Safe to call at any time, also when nothing
// is held.
void ReleaseWorkImages();

// How many images are held now (for tests and leak checks).
std::size_t HeldWorkImageCount();

}  // namespace pagora
