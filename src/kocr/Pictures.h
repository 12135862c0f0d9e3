// Pictures on a page of print: halftone photos, screened drawings and large
// solid areas, found on a map of 4 x 4 pixel cells and set aside (wiped from
// the engine page) before layout, so that their specks neither become zones
// and junk text nor cost the time of laying them out and reading them.
#pragma once

#include <cstdint>

#include "kocr/Layout.h"

namespace pagora::kocr {

struct PictureSettings {
  // Side in cells of a square that must be textured throughout (ink in each
  // of every cell's four 2 x 2 blocks) to seed a picture: no run of print is,
  // as the white between its strokes, letters and lines parts it sooner.
  int seedCells = 10;
  // How far in cells a picture spreads from its textured cells into ink
  // that is not (its light tones).
  int spreadCells = 12;
  // Least side in cells of a picture's box.
  int leastSideCells = 16;
  // A textured region is a picture when at least this share of its cells are
  // partly inked (a screen's dots) and it fills at least leastScreenFill of
  // its box (a photo is a block; the dark parts of a line drawing are spread
  // over its box, and wiping them alone would leave its strokes to be read
  // as letters); a solid one when it fills at least solidFill of its box
  // and both its sides are at least solidSideCells.
  double leastPartialShare = 0.5;
  double leastScreenFill = 0.6;
  double solidFill = 0.85;
  int solidSideCells = 32;
};

struct PicturesFound {
  int pictures = 0;     // regions wiped
  int64_t cells = 0;    // cells wiped
};

// Wipes the pictures of page (set bit = ink) in place. The scratch comes from
// arena and is given back; when it does not fit, the page is left alone.
PicturesFound SetPicturesAside(EnginePage& page, Arena& arena, const PictureSettings& settings = {});

}  // namespace pagora::kocr
