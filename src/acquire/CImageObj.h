// The record an image document holds: the kit image of the current page and
// what the document needs to know about it.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "acquire/imagingkit/ImagingKit.h"

namespace pagora {

class CImageObj {
 public:
  CImageObj() = default;
  // Takes ownership of IMAGE, reads its Info; page count 1 (an image made
  // from a handle did not come from a multi-page file).
  explicit CImageObj(kit::ImgHandle image);
  CImageObj(const CImageObj&) = delete;
  CImageObj& operator=(const CImageObj&) = delete;

  // Re-reads Info and flags from the kit image (after every page change).
  void refreshInfo();
  bool isVector() const { return (infoFlags & kit::kInfoFlagVector) != 0; }
  bool hasImage() const { return static_cast<bool>(kitImage); }
  int currentPage() const { return kit::ImgCurrentPage(kitImage.get()); }

  kit::ImgHandle kitImage;      // none when loading failed
  kit::ImgHandle displayCopy;   // never made by this program; kept for the record's shape
  kit::ImageInfo info;
  std::string fileName;         // the path the image came from, or empty
  std::vector<kit::PaletteEntry> imagePalette;  // files of <= 8 bits and vector images
  std::vector<kit::PaletteEntry> displayPalette;
  std::uint32_t infoFlags = 0;
  int pageCount = 0;
};

// The image the reading pipeline and the filters work on: a non-owning
// reference, set by whatever shows a new page (open, Next, Next JPEG, paste,
// image commands) and cleared when the view of that image closes. Read from
// the page worker, hence atomic.
kit::KitImage* PipelineImage();
void SetPipelineImage(kit::KitImage* image);
// Clears the reference when it points at IMAGE.
void ClearPipelineImageIf(const kit::KitImage* image);

}  // namespace pagora
