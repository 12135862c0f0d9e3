// 2x enlargement of a grey page with a cubic B-spline filter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Progress.h"

namespace pagora {

// The enlarged page: WIDTH x HEIGHT bytes, rows contiguous, owned here.
struct MagnifiedPage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Doubles GREY (WIDTH x HEIGHT bytes, rows contiguous, any row order) in
// both directions. Each output pixel is the single-precision weighted sum of
// at most 4 source pixels per direction with B-spline weights, divided by
// the sum of the weights used (source positions outside the page are
// dropped, not mirrored), truncated toward zero and clamped to 0..255; the
// rows are filtered first, then the columns.
// Returns true and fills OUT (2 x WIDTH by 2 x HEIGHT); returns false, with
// OUT untouched and *ERROR set, for an empty page, a page whose double size
// does not fit, or when memory runs out. Reports 10..100 percent under the
// stage its caller set (pagora::CurrentProcessingStage()). OpenMP threads
// share both passes; the result does not depend on their count.
bool MagnifyX2(const std::uint8_t* grey, int width, int height, MagnifiedPage& out,
               const ProgressSink& sink = {}, std::string* error = nullptr);

}  // namespace pagora
