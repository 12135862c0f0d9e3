// The upright test: does the page hold text lines that read left to right
// with their tops up? Scored from the ink pieces and lines of the page.
#pragma once

#include "kocr/Classifier.h"
#include "kocr/Layout.h"
#include "kocr/Resources.h"

namespace pagora::kocr {

struct OrientationVotes {
  int across = 0;   // letters whose nearest neighbour lies beside them
  int down = 0;     // ... above or below them
  int up = 0;       // pieces reaching above the x-height band (ascenders, dots)
  int under = 0;    // pieces reaching below the baseline (descenders, commas)
  int readsUp = 0;    // letters the classifier knows better as they stand
  int readsDown = 0;  // ... turned upside down
  int lean = 0;       // both leans added, -200..200
  // Upright verdict from layout alone: 1 upright, -1 not upright, 0 unsure.
  int verdict = 0;
};

// model may be empty; then only the layout votes.
OrientationVotes ScoreOrientation(const Layout& layout, const BuiltinTable& table,
                                  const GlyphModel& model, Arena& arena);

}  // namespace pagora::kocr
