// The glyphs of a text line, and what their pieces tell by where they stand:
// paper grain, accents and their lean, hyphens and full stops, the gaps that
// part words. Plain geometry over the layout; the engine classifies them.
#pragma once

#include <cstdint>

#include "kocr/Layout.h"

namespace pagora::kocr {

// One glyph of a line: pieces that share most of their width (a letter with
// its dots or accents, a colon), items [first, end) of the line.
struct Glyph {
  int32_t first, end;
  int x0, y0, x1, y1;
};

// The largest piece that is paper grain, not print: far smaller than any
// dot, accent or comma of the line's letters.
int32_t SpeckArea(const TextLine& line);

// Splits a line into glyphs, left to right; returns how many (at most cap).
// Pieces that share most of their width make one glyph, but for two letter
// bodies side by side and for grain, which neither widens a glyph's box nor
// makes a glyph of its own.
int32_t SplitGlyphs(const Layout& L, const TextLine& line, Glyph* out, int32_t cap);

// A glyph's largest piece (its body, beside a dot or an accent).
const Component& LargestPiece(const Layout& L, const TextLine& line, const Glyph& g);

// The largest piece of a glyph above its largest one (an accent, a dot of an
// umlaut), or null; count, where given, receives how many such pieces.
const Component* MarkAbove(const Layout& L, const TextLine& line, const Glyph& g, int* count = nullptr);

// Which way a mark leans: 1 rising to the right (an acute accent), -1 to
// the left (a grave), 0 when it does not clearly lean.
int MarkLean(const Layout& L, const Component& mark);

// Whether the glyph is a stroke ending above the baseline with a dot of its
// own on the baseline under it: an exclamation mark.
bool StrokeOverDot(const Layout& L, const TextLine& line, const Glyph& g);

// Whether a mark is a ring (the ring of an \xe5): one run across its top and
// its bottom row, two across some row between.
bool IsRing(const Layout& L, const Component& mark);

// A glyph lower than a third of the x-height, half as wide again as tall,
// floating clear of the baseline (a hyphen or a dash), or a round solid dot
// on the baseline (a full stop).
bool IsDashOrStop(const Layout& L, const TextLine& line, const Glyph& g);

// The rightmost ink of a glyph at or below row y of the line (skew undone),
// or its right edge when it has none there.
int InkRightBelow(const Layout& L, const TextLine& line, const Glyph& g, int y);
// The leftmost ink of a glyph at or above row y of the line (skew undone),
// or its left edge when it has none there.
int InkLeftAbove(const Layout& L, const TextLine& line, const Glyph& g, int y);

// The gap between glyphs above which a line's words part (band: the line's
// x-height).
int WordGap(const Glyph* glyphs, int32_t n, int band);

// Twice the pitch of a line set in a monospaced face, the step from one
// letter's middle to the next; 0 for a line of a proportional face or one too
// short to tell (band: the line's x-height).
int MonospacePitch(const Glyph* glyphs, int32_t n, int band);

}  // namespace pagora::kocr
