/*
 * Fills an image record from its kit handle and keeps the process-wide atomic pointer to the
 * pipeline's image.
 */
#include "acquire/CImageObj.h"

namespace pagora {

namespace {
std::atomic<kit::KitImage*> gPipelineImage{nullptr};
}

CImageObj::CImageObj(kit::ImgHandle image) : kitImage(std::move(image)) {
  refreshInfo();
  pageCount = 1;
}

void CImageObj::refreshInfo() {
  info = kit::ImgInfo(kitImage.get());
  infoFlags = info.flags;
}

kit::KitImage* PipelineImage() { return gPipelineImage.load(); }
void SetPipelineImage(kit::KitImage* image) { gPipelineImage.store(image); }
void ClearPipelineImageIf(const kit::KitImage* image) {
  kit::KitImage* expected = const_cast<kit::KitImage*>(image);
  // One atomic step: a newer image set meanwhile by other code stays.
  if (image) gPipelineImage.compare_exchange_strong(expected, nullptr);
}

}  // namespace pagora
