// The glyphs of a text line, and what their pieces tell by where they stand:
// paper grain, accents and their lean, hyphens and full stops, the gaps that
// part words. Plain geometry over the layout; the engine classifies them.
#pragma once

#include <algorithm>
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

// Whether a mark is a tilde: a stroke that rises from its left end and falls
// again before its right (where an acute or a grave runs straight from one
// end to the other, which MarkLean would take a tilde for).
bool IsTilde(const Layout& L, const Component& mark);

// Whether a mark is a ring (the ring of an \xe5): one run across its top and
// its bottom row, two across some row between.
bool IsRing(const Layout& L, const Component& mark);

// A glyph lower than a third of the x-height, half as wide again as tall,
// floating clear of the baseline (a hyphen or a dash), or a round solid dot
// on the baseline (a full stop).
bool IsDashOrStop(const Layout& L, const TextLine& line, const Glyph& g);

// Whether the stroke between a capital's two stems falls from left to right
// (an N's diagonal) rather than lying level (an H's bar): a face whose N has
// a hairline diagonal between heavy stems has it read as an H.
bool StrokeFallsBetweenStems(const Layout& L, const TextLine& line, const Glyph& g);

// Whether a glyph is a stem under a bar that reaches out on both sides of it
// at its top, with no foot: a T (a condensed T whose bar is short reads
// as an I).
bool BarOverStem(const Layout& L, const TextLine& line, const Glyph& g);

// The white spaces a glyph's ink closes all round (an o has one, a B two,
// a C none), those of two pixels or more; how far the tallest reaches from
// top to bottom, in rows, and how wide it is across its middle half, at
// its narrowest and widest row (a D's counter is as wide all down, a B's
// whose bar stops short of its stem pinches to a pixel at the bar).
struct Counters {
  int count = 0, tallest = 0, tallestTop = 0;  // tallestTop: its top row less the glyph's
  int narrowest = 0, widest = 0;
};
Counters CountersOf(const Layout& L, const TextLine& line, const Glyph& g);

// How far a glyph's ink over its top third reaches out beyond its stem (its
// ink over the middle third) on the farther side, in pixels: a t's bar
// reaches out, an i's top does not.
int TopReach(const Layout& L, const TextLine& line, const Glyph& g);

// Whether a stroke on the baseline has a flag reaching out to its left at the
// x-height under a dot wider than the stem, joined to the flag by a neck and
// standing a quarter of the x-height over it: an i whose dot ran into its
// stem (an inky typewriter face), where an l's flag is its top and a 1's
// widens steadily from it.
bool DotOverFlaggedStem(const Layout& L, const TextLine& line, const Glyph& g);

// Whether a glyph rises a quarter of the x-height over it in two prongs, apart
// on its top rows: the dots of a diaeresis drawn as upright bars that run
// into the letter (a ring's top is one arc).
bool TwoProngsOnTop(const Layout& L, const TextLine& line, const Glyph& g);

// Whether a stroke rising a quarter of the x-height over it is crossed at
// the x-height by a bar reaching out on both sides (or far out on the right
// alone), with nothing reaching out over the bar: a t whose bar is short
// beside its tall stem (an l has no bar; an f's hook reaches out over it).
bool BarAcrossStem(const Layout& L, const TextLine& line, const Glyph& g);

// The rightmost ink of a glyph at or below row y of the line (skew undone),
// or its right edge when it has none there.
int InkRightBelow(const Layout& L, const TextLine& line, const Glyph& g, int y);
// The leftmost ink of a glyph at or above row y of the line (skew undone),
// or its left edge when it has none there.
int InkLeftAbove(const Layout& L, const TextLine& line, const Glyph& g, int y);

// A glyph's ink, a bit per pixel, for parting joined letters: at most
// kTallestCut rows of 512 columns.
constexpr int kTallestCut = 128;
struct GlyphBits {
  static constexpr int kStride = 512 / 64;
  uint64_t bits[kTallestCut * kStride];  // rows past height are left as they are
  int width = 0, height = 0;
  // An empty glyph of the size (height at most kTallestCut).
  void Reset(int w, int h) {
    width = w, height = h;
    std::fill_n(bits, h * kStride, uint64_t{0});
  }
  bool Ink(int x, int y) const { return (bits[y * kStride + x / 64] >> (x % 64)) & 1; }
  void Set(int x, int y) { bits[y * kStride + x / 64] |= uint64_t{1} << (x % 64); }
};

// A cut through a glyph from its top row to its bottom, where a glyph of
// joined letters is parted. Letters kerned into each other (the "os" of an
// old book face) share columns and touch: no column between them is thin,
// but a cut that bends round the one letter crosses ink only where they
// touch.
struct GlyphCut {
  int16_t x[kTallestCut];  // the column crossed on each row; its pixel goes to neither side
  int ink;                 // ink pixels crossed
};

// How far (columns) a bent cut may stray from its column on a line of
// x-height band.
inline int CutReach(int band) { return band / 5; }

// The cut that crosses the least ink, moving at most a column per row and
// keeping within reach columns of column, where it also prefers to be.
GlyphCut LeastInkCut(const GlyphBits& glyph, int column, int reach);

// How many rows, top to bottom, hold ink of the glyph between two cuts.
int InkRows(const GlyphBits& glyph, const GlyphCut& left, const GlyphCut& right);

// A place to cut a glyph of joined letters: straight down column x, or bent
// round a letter near it; crossed is the ink it crosses.
struct CutCandidate {
  int x, crossed;
  bool bent;
};

// The places to try cutting a glyph of width columns (ink: its ink per
// column; band: its line's x-height), at most cap, thinnest first. Straight
// cuts go where a column holds no more than a stroke. Where none does,
// cuts bend (glyph, when given) round a letter kerned over its neighbour,
// and go between round letters merged along their sides where the glyph's
// top and bottom outlines both dip, even through the stroke they share
// (the "od" of an old book face): the classifier judges the parts.
int FindCutCandidates(const int32_t* ink, int width, const GlyphBits* glyph, int band, CutCandidate* out, int cap);

// The gap between glyphs above which a line's words part (band: the line's
// x-height).
int WordGap(const Glyph* glyphs, int32_t n, int band);

// Twice the pitch of a line set in a monospaced face, the step from one
// letter's middle to the next; 0 for a line of a proportional face or one too
// short to tell (band: the line's x-height).
int MonospacePitch(const Glyph* glyphs, int32_t n, int band);

}  // namespace pagora::kocr
