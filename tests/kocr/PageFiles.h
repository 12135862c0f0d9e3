// Test pages for K-OCR: image files read with Leptonica, reduced to 1 bit and
// packed in the kit's layout (bottom row first, set bit = paper).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Pix;

namespace pagora::test {

struct KitPage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rows;  // (width + 31) / 32 * 4 bytes per row
  const uint8_t* data() const { return rows.data(); }
};

// A 1 bpp Leptonica image (ink = set bit, top row first) in the kit layout.
KitPage ToKit(Pix* pix);

// Reads FILE (any depth), binarizes it (Otsu on a background-normalised grey
// copy, enough for camera photos), turns it by quarter turns clockwise, and
// crops to whole words across. Empty page when the file cannot be read.
KitPage LoadPage(const std::string& file, int quarterTurns = 0);

// The page turned clockwise by quarter turns.
KitPage Turn(const KitPage& page, int quarterTurns);

// Blank paper of the size, or a page of random ink with density percent.
KitPage BlankPage(int width, int height);
KitPage NoisePage(int width, int height, int percent, unsigned seed);

// Draws a filled black box (top-left origin) onto a kit page.
void FillBox(KitPage& page, int left, int top, int width, int height);

// Pages denser than any one scan of the shared test pages, made from them
// (testdata: the folder of those pages):
// - two 300 dpi scans side by side (pageseg1 | pageseg3, 5120 x 3300);
// - a 300 dpi scan at 600 dpi (pageseg1 enlarged twice, 5120 x 6600);
// - a newspaper page at about 300 dpi with halftone photos: the Tribune front
//   page enlarged 2.75 times (2864 x 3792), its three photos set again in a
//   clustered-dot screen of 4 pixels (75 lines an inch), the densest print a
//   page that the work area takes at full size can carry;
// - a magazine page with a halftone photo: the UNLV page 8087_054.3B (whose
//   text has a ground truth) with its photo set again in the same screen;
// - the same page with a light tint of single-pixel dots over the photo's
//   place instead (one pixel in six, finer and lighter than any picture the
//   engine sets aside), more ink runs than the work area holds at once.
enum class DenseKind { kTwoPagesSideBySide, kA4At600Dpi, kNewspaperHalftones, kMagazineHalftone, kMagazineSpecks };
// A 1 bpp Leptonica image (ink = set bit); null when a source is missing.
Pix* MakeDensePix(DenseKind kind, const std::string& testdata);
KitPage DensePage(DenseKind kind, const std::string& testdata, int quarterTurns = 0);

// The rectangles (page pixels, upright) that a dense page's halftone photos
// fill; none for the kinds without.
struct PageBox {
  int x0, y0, x1, y1;  // ends exclusive
};
std::vector<PageBox> DensePhotos(DenseKind kind);
// Only the photos of a dense page, each cut inset pixels inside its
// rectangle, in their places on blank paper.
KitPage DensePhotosAlone(DenseKind kind, const std::string& testdata, int inset, int quarterTurns = 0);

}  // namespace pagora::test
