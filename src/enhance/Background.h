// Contrast equalize (before thresholding) and background removal (after it).
//
// Pages are plain byte buffers of WIDTH x HEIGHT bytes, rows contiguous, in
// the kit's row order (see Binarize.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Progress.h"
#include "enhance/WorkImages.h"

namespace pagora {

// Largest page side the background-removal walks address: their positions
// are 16-bit signed numbers in the walk-state format.
inline constexpr int kMaxWalkExtent = 32767;

// Normalises the page background to grey 200 with Leptonica's
// pixBackgroundNormSimple (tiles 10 x 15, foreground threshold 60, at least
// 40 background pixels a tile, smoothing half-widths 2 and 1). GREY is not
// changed. Returns a new page of WIDTH x HEIGHT bytes, or an empty vector
// with *ERROR set when the size is not a page, Leptonica fails or memory
// runs out. A page with no background tile (smaller than one tile, or all
// ink) comes back unchanged, as Leptonica returns it.
std::vector<std::uint8_t> EqualizeContrast(const std::uint8_t* grey, int width, int height,
                                           std::string* error = nullptr);

// Erases every 4-connected ink blob of the bilevel page B whose outline lies
// on weak edges of the reference page R: the mean edge strength (Sobel on
// the 3 x 3 mean of R, capped at 255) over the blob's outline pixels is
// below STRENGTH. A blob whose mean equals STRENGTH stays. O (a caller
// buffer of WIDTH x HEIGHT bytes, not overlapping R; it may be B itself for
// an in-place removal) receives B with the erased blobs set to 255. The walks need no stack, so a page-sized blob
// costs nothing beyond the working planes (3 bytes a pixel: smoothed, edge
// and walk marks). Pages wider or taller than kMaxWalkExtent are
// refused (false, *ERROR set, O untouched); so is an empty page.
// Reports 10..100 percent under stage 10 ("Background...") through SINK.
bool RemoveBackground(const std::uint8_t* bilevel, const std::uint8_t* reference, std::uint8_t* out,
                      int width, int height, int strength, const ProgressSink& sink = {},
                      std::string* error = nullptr);

// The long straight rules of a page: the grid lines of tables and forms, the
// lines of fields to fill in. A rule is ink running straight across or down
// the page for at least RuleLength(letter) pixels and no thicker than
// RuleThickness(letter), where LETTER is the median height of the page's ink
// pieces: so print (short strokes), dark areas and shadows (thick) are not
// rules.
int RuleLength(int letter);
int RuleThickness(int letter);

// The rule pixels of INK (1-bit, set bit = ink) as a new 1-bit image of its
// size; an empty image when INK holds no rule; null for anything not 1-bit
// or when memory runs out. COUNT, when given, receives the number of rules
// (the lines running across plus those running down, a line askew counted
// once; a grid of R lines across and C down counts R + C).
PixPtr FindRules(Pix* ink, int* count = nullptr);

// Puts back into CLEANED the rules of THRESHOLDED (both bilevel pages of
// WIDTH x HEIGHT bytes, 0 ink). Background removal judges a blob by the
// sharpness of its outline, and a thin rule has none to show (a one-pixel
// line has no gradient along its middle), so it goes with the shadows; yet
// the rules are what tells a reader a table's rows from its columns. Returns the number of pixels put back that CLEANED did not
// hold; -1 (with *ERROR set) when the size is not a page or memory runs out,
// and CLEANED is then unchanged.
long long KeepRules(const std::uint8_t* thresholded, std::uint8_t* cleaned, int width, int height,
                    std::string* error = nullptr);

}  // namespace pagora
