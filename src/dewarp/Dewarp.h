// Flattening of a photographed curved page (an open book under a camera).
//
// The text lines are found on a reduced grey copy; a smooth vertical
// displacement field is fitted to their centres, so that every line becomes
// straight and level; the photo is then resampled at full size, moving pixels
// only up or down. Columns therefore stay where they were, and because the
// field is checked to be monotone down every pixel column, lines never change
// their order: reading order survives the remap.
//
// Plain functions over byte buffers; no file handling here (see PngFiles.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pagora::dewarp {

// An 8-bit grey raster, 0 black to 255 white, rows top first, no padding.
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The centre of one text line, sampled along it (reduced-image pixels).
struct TextLine {
    std::vector<double> x;
    std::vector<double> y;
};

struct LineSet {
    double charHeight = 0;  // median height of the letters, reduced pixels
    double coverage = 0;    // share of the letters' ink that lies on the lines found
    std::vector<TextLine> lines;
};

// Finds the text lines of a grey page. Empty when the page shows no text.
LineSet findTextLines(const Grey& page);

// How far the lines stray from being straight and level: the point-weighted
// root mean square of each line's centre about its own mean height, in letter
// heights. About 0.1 for a flat page, 0.5 and more for a curled one.
double lineStraightness(const LineSet& set);

// The page model: the source row of output pixel (x, v) is v + shift(x, v).
// The shift is a sum of Legendre products in x and v over the text area, held
// flat (clamped) outside it. Coordinates are those of the image it was fitted on.
struct PageModel {
    int degreeX = 0;  // terms P1..Pdx in x (no constant: a line's level is its own)
    int degreeV = 0;  // terms Q0..Qdv in v
    double x0 = 0, x1 = 1, v0 = 0, v1 = 1;  // the text area
    std::vector<double> coefficients;  // degreeX * (degreeV + 1), x-major
    double shift(double x, double v) const;
    // d(shift)/dv, for the monotonicity check.
    double slope(double x, double v) const;
};

struct Fit {
    bool ok = false;
    std::string why;        // reason when not ok
    PageModel model;
    double residual = 0;    // robust RMS of the line centres about the model, letter heights
    int linesUsed = 0;
};

// Fits the page model to the lines with a small robust Gauss-Newton
// (alternating between the field and each line's level, reweighting points far
// from the fit). Refuses when there are too few lines, the residual stays large
// or the field would fold rows over each other.
Fit fitPageModel(const LineSet& set, int width, int height);

// Resamples an interleaved raster of `channels` bytes per pixel (rows of
// `stride` bytes, top first) through the model, which was fitted on an image
// `scale` times smaller. Linear interpolation between source rows (the field
// only moves pixels vertically). What would come from beyond the top or the
// bottom edge is white with `whiteOutside` (bilevel pages, as where a turn
// uncovers an area), else the nearest edge row: on a photo a white patch would
// change the brightness spread that global thresholds are computed from.
std::vector<std::uint8_t> remap(const std::uint8_t* src, int width, int height, int stride,
                                int channels, const PageModel& model, double scale,
                                bool whiteOutside = false);

// The same into the caller's raster (rows of dstStride bytes), which must not
// overlap the source.
void remapInto(const std::uint8_t* src, int width, int height, int stride, int channels, const PageModel& model,
               double scale, std::uint8_t* dst, int dstStride, bool whiteOutside = false);

// Box-averages a raster down by an integer factor into a grey image.
Grey reduce(const Grey& page, int factor);
int reductionFactor(int width, int height);

// lineStraightness of a full-size page, measured as analysePage measures it.
double pageStraightness(const Grey& page);

enum class Outcome { Flattened, NoModel, NoGain };

struct Result {
    Outcome outcome = Outcome::NoModel;
    std::string message;  // one line, for the user (stderr)
    PageModel model;      // valid when Flattened; fitted on the reduced page
    int factor = 1;       // the reduction the model was fitted at
    double before = 0, after = 0;  // lineStraightness on the reduced page
    int linesBefore = 0, linesAfter = 0;
};

// Decides on a model for a full-size grey page: fit on the reduced copy, then
// flatten that copy and find its lines again; the model is kept only when the
// lines come out clearly straighter and none are lost.
Result analysePage(const Grey& page);

}  // namespace pagora::dewarp
