// The RAII handle for Leptonica images.
//
// Every filter and step owns the intermediate images it makes through this
// handle and destroys them when it returns; nothing is left behind for a
// later release, so a page run on the worker and a command on another thread
// never share a working image.
#pragma once

#include <memory>

struct Pix;

namespace pagora {

// Destroys a Leptonica image with pixDestroy; null is allowed.
struct PixDeleter {
  void operator()(Pix* pix) const noexcept;
};

// Owning handle of one Leptonica image.
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

}  // namespace pagora
