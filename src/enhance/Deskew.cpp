#include "enhance/Deskew.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <cstring>
#include <new>

#include "enhance/FilterSupport.h"

namespace pagora {
namespace {

using filters::Fail;

// Below this confidence (Leptonica's ratio of the best score to the mean)
// the lines did not agree on an angle; turning the page would only harm it.
constexpr float kMinConfidence = 3.0f;
// Turns smaller than this change no pixel row of a page worth reading.
constexpr float kMinTurnDegrees = 0.05f;

}  // namespace

DeskewResult DeskewBilevel(const std::uint8_t* rows, int width, int height, const ProgressSink& sink,
                           std::string* error) {
  DeskewResult result;
  if (!filters::CheckPageSize(width, height, error)) return result;
  filters::StageSwitch stage(kStageDeskew);
  filters::Report(sink, kStageDeskew, 0);
  PixPtr pix = filters::BilevelRowsToPix(rows, width, height);
  if (!pix) {
    Fail(error, "not enough memory to deskew the page");
    return result;
  }
  // The kit's set bits are paper; Leptonica's skew score and its white fill
  // want ink as the set bits.
  pixInvert(pix.get(), pix.get());

  float angle = 0.0f, confidence = 0.0f, endScore = 0.0f;
  // The sweep runs on a page reduced 4 times (cheap, coarse), the binary
  // search of the best angle on the full page (reduction 1).
  const int sweepReduction = (width >= 64 && height >= 64) ? 4 : 1;
  const bool found =
      pixFindSkewSweepAndSearchScorePivot(pix.get(), &angle, &confidence, &endScore, sweepReduction, 1, 0.0f,
                                          kDeskewSearchDegrees, 1.0f, 0.01f, L_SHEAR_ABOUT_CENTER) == 0;
  filters::Report(sink, kStageDeskew, 50);

  PixPtr turned;
  if (found && confidence >= kMinConfidence && std::fabs(angle) >= kMinTurnDegrees) {
    // Sizes 0: no embedding, the turned page keeps the size of the page.
    const float radians = angle * 3.14159265358979f / 180.0f;
    turned.reset(pixRotate(pix.get(), radians, L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0));
    if (!turned || pixGetWidth(turned.get()) != width || pixGetHeight(turned.get()) != height) {
      Fail(error, "turning the page failed");
      return result;
    }
    result.angle = angle;
  } else {
    turned = std::move(pix);
  }
  pixInvert(turned.get(), turned.get());
  pixSetPadBits(turned.get(), 0);
  const std::size_t stride = filters::KitBilevelStride(width);
  try {
    result.rows.resize(stride * height);
  } catch (const std::bad_alloc&) {
    Fail(error, "not enough memory for the deskewed page");
    return result;
  }
  pixEndianByteSwap(turned.get());
  std::memcpy(result.rows.data(), pixGetData(turned.get()), result.rows.size());
  filters::Report(sink, kStageDeskew, 100);
  return result;
}

}  // namespace pagora
