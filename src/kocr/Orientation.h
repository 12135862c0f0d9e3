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

// The two halves of ScoreOrientation: the counts of the layout's letters
// (verdict 0), and the lean and verdict from counts, which may be the sums
// over the bands of a page read in parts. medianHeight: the letter height.
// mostLetters: how many letters the classifier measures both ways up at most
// (a page's bands share the page's number).
constexpr int kMostClassifiedLetters = 400;
OrientationVotes CountOrientationVotes(const Layout& layout, const GlyphModel& model, Arena& arena,
                                       int mostLetters = kMostClassifiedLetters);
void DecideOrientation(OrientationVotes& votes, int medianHeight, const BuiltinTable& table);

}  // namespace pagora::kocr
