// Sharpen, noise reduction and thickening: one Leptonica operation each.
//
// Grey pages are WIDTH x HEIGHT bytes, rows contiguous. Bilevel pages here
// are 1-bit kit rows: (WIDTH + 31) / 32 x 4 bytes a row, most significant bit
// first, a set bit is paper (which Leptonica treats as foreground).
// All filters return owned buffers (callers copy them where they need them)
// and report failure by an empty result or false with *ERROR set: an empty
// page, memory exhaustion, or a page Leptonica refuses (the bilateral filter
// needs pages of at least 11 x 11 pixels).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Progress.h"

namespace pagora {

// Unsharp masking with half-width 1 (Leptonica's fast 3 x 3 mask) and
// fraction STRENGTH; a strength of 0 or less returns the page unchanged.
// The page is turned top-down for Leptonica and back.
std::vector<std::uint8_t> SharpenGrey(const std::uint8_t* grey, int width, int height, float strength,
                                      std::string* error = nullptr);

// Edge-preserving bilateral filter (spatial deviation 5, range deviation 10,
// 10 intensity components, no reduction). Reports 5 before and 90 after
// the library call under stage 4 ("DeNoise..."), which it sets while it runs.
std::vector<std::uint8_t> DenoiseGrey(const std::uint8_t* grey, int width, int height,
                                      const ProgressSink& sink = {}, std::string* error = nullptr);

// Closes the paper with a 2 x 2 brick (dilate, then erode), which removes ink
// specks and hairlines narrower than 2 pixels. The page is treated as lying
// on paper: its edges do not turn into ink. Rewrites the first
// (WIDTH + 7) / 8 bytes of each row of ROWS in place; the rest of the row
// padding is left alone. ROWS is unchanged when it returns false.
bool DenoiseBilevel(std::uint8_t* rows, int width, int height, std::string* error = nullptr);

// One iteration of connectivity-preserving thinning (8-connected) of the
// paper, which grows every ink stroke by about one pixel. The page is treated
// as lying on paper, so no ink frame appears along its edges. Returns the new
// kit rows (HEIGHT rows of (WIDTH + 31) / 32 x 4 bytes, padding bits clear).
std::vector<std::uint8_t> ThickenBilevel(const std::uint8_t* rows, int width, int height,
                                         std::string* error = nullptr);

}  // namespace pagora
