// "Contrast Maximize": a local threshold whose deviation term is scaled by the
// largest local deviation of the whole page, in single precision.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Progress.h"

namespace pagora {

// Thresholds GREY (WIDTH x HEIGHT bytes, rows contiguous; not changed) with
// 30 x 30 windows: t = m * (1 + 0.16 * (s / smax - 1)), where m and s are
// the window's mean and deviation and smax the largest deviation on the
// page; the threshold of edge pixels repeats the nearest computed one. A
// pixel below its threshold is ink (0), every other pixel paper (255).
// Pages narrower than 30 or lower than 31 pixels have no complete window
// row to compute and are thresholded with LocalThreshold instead.
// Returns a new bilevel page, or an empty vector with *ERROR set when the
// size is not a page or memory runs out. Reports 5..99 percent under stage 2.
// Row blocks run on OpenMP threads; the result does not depend on their count.
// Besides the result it holds one page-sized float plane (4 bytes a pixel)
// for the duration of the call.
std::vector<std::uint8_t> ContrastMaxThreshold(const std::uint8_t* grey, int width, int height,
                                               const ProgressSink& sink = {},
                                               std::string* error = nullptr);

// The window deviations ContrastMaxThreshold thresholds with, for checking
// its single-precision sums bit for bit: DEV gets WIDTH x HEIGHT values, rows
// contiguous, of which columns 15 .. WIDTH-15 of rows 15 .. HEIGHT-16 hold
// the deviation of the window at that reference pixel (the rest are 0);
// LARGEST gets the largest of them (NaN deviations never count). False, with
// DEV empty or untouched, for pages smaller than 30 x 31 (which have no
// window) or when memory runs out.
bool ContrastMaxDeviations(const std::uint8_t* grey, int width, int height, std::vector<float>& dev,
                           float& largest);

}  // namespace pagora
