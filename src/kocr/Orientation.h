// The upright test: does the page hold text lines that read left to right
// with their tops up? Scored from the ink pieces and lines of the page.
#pragma once

#include "kocr/Layout.h"
#include "kocr/Resources.h"

namespace pagora::kocr {

struct OrientationVotes {
  int across = 0;   // letters whose nearest neighbour lies beside them
  int down = 0;     // ... above or below them
  int up = 0;       // pieces reaching above the x-height band (ascenders, dots)
  int under = 0;    // pieces reaching below the baseline (descenders, commas)
  // Upright verdict from layout alone: 1 upright, -1 not upright, 0 unsure.
  int verdict = 0;
};

OrientationVotes ScoreOrientation(const Layout& layout, const BuiltinTable& table, Arena& arena);

}  // namespace pagora::kocr
