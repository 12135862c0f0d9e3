// The features of one glyph that the classifier compares: a grid of ink
// density over the glyph's box plus its shape and its place against the
// line's x-height band. Shared with the tool that trains the model
// (data/kocr/tools), so both sides measure glyphs the same way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pagora::kocr {

constexpr int kGrid = 10;
constexpr int kFeatureCount = kGrid * kGrid + 4;

using GlyphFeatures = std::array<uint8_t, kFeatureCount>;

// Accumulates a glyph from horizontal runs of ink.
class GlyphSampler {
 public:
  // Box of the glyph (inclusive) and the line's band: xline (top of the
  // x-height) and baseline, in the same coordinates as the runs.
  GlyphSampler(int x0, int y0, int x1, int y1, int xline, int baseline);
  void AddRun(int y, int xa, int xb);  // inclusive, clipped to the box
  GlyphFeatures Finish() const;

 private:
  // Grid cells a pixel overlaps: pixel i of n covers [i, i+1) of n, the
  // cells [g, g+1) of kGrid scaled to n. Narrow glyphs thus fill every
  // column of the grid instead of leaving stripes.
  struct CellScale {
    explicit CellScale(int n);
    int First(int i) const { return static_cast<int>(uint64_t(uint32_t(i) * kGrid) * inverse >> 40); }
    int Last(int i) const { return static_cast<int>(uint64_t(uint32_t(i + 1) * kGrid - 1) * inverse >> 40); }
    // A division by n, as a multiplication: for numerators below 10 n and
    // n below 2^18, rounding 2^40 / n up is exact.
    uint64_t inverse;
  };
  int x0_, y0_, x1_, y1_, xline_, baseline_;
  CellScale across_, down_;
  int colLo_[kGrid], colHi_[kGrid];  // pixel columns (from x0) each grid column covers
  std::array<int32_t, kGrid * kGrid> ink_{};
};

// Weight of the four shape features against the grid.
constexpr int kShapeWeight = 200;
// The unit of distance in which the model file's calibration is stated.
constexpr double kCalibrationUnit = 100000;
// Squared distance between two feature vectors, shape features weighted.
int32_t FeatureDistance(const GlyphFeatures& a, const GlyphFeatures& b);

// The same distance, but it may stop early and return any value of at least
// bound once the distance is known to reach it.
int32_t FeatureDistanceBelow(const GlyphFeatures& a, const GlyphFeatures& b, int32_t bound);

// The grid summed over blocks of 2 x 2 cells (25 sums, padded with zeros).
// As (d1 + d2 + d3 + d4)^2 <= 4 (d1^2 + d2^2 + d3^2 + d4^2), the pooled
// distance never exceeds the grid distance: a quick first test that rules
// out most prototypes at a third of the cost of the full comparison.
struct alignas(32) PooledGrid {
  int16_t sums[32] = {};
};
PooledGrid PoolGrid(const GlyphFeatures& f);
// Shape part (weighted) plus a quarter of the squared differences of the
// sums; like FeatureDistanceBelow it may stop at the bound.
int32_t PooledDistanceBelow(const GlyphFeatures& a, const PooledGrid& pa, const GlyphFeatures& b,
                            const PooledGrid& pb, int32_t bound);

// A glyph as the box test of a block sees it: its pooled sums, and after
// them its four shape features times 28. A quarter of 28 squared is 196,
// just under the shape weight, so the box test stays a lower bound of the
// pooled distance.
struct alignas(32) BoxPoint {
  int16_t v[32] = {};
};
BoxPoint ToBoxPoint(const GlyphFeatures& f, const PooledGrid& pooled);

// Eight prototypes laid out for the quick test below: pairs[2 j] and
// pairs[2 j + 1] hold shape features 0 and 1 of prototype j, pairs[16 + 2 j]
// and pairs[16 + 2 j + 1] its features 2 and 3; pooled[j] its pooled grid.
// low and high bound the box points of the eight: a glyph far from the box
// is far from all of them, and the eight are passed over with one test.
struct alignas(32) PrototypeBlock {
  int16_t pairs[32] = {};
  PooledGrid pooled[8];
  BoxPoint low, high;
};
// Fills slot j; slots are filled in order from 0.
void PutInBlock(PrototypeBlock& block, int j, const GlyphFeatures& f);
// Bit j set when prototype j's pooled distance (shape weighted, plus a
// quarter of the pooled squares, as PooledDistanceBelow) lies below bound:
// only such a prototype can come closer than bound. point: ToBoxPoint of
// the glyph.
uint32_t BlockBelow(const PrototypeBlock& block, const GlyphFeatures& glyph, const PooledGrid& pooled,
                    const BoxPoint& point, int32_t bound);
// The first of blocks from `from` on with a bit of BlockBelow set, and its
// bits in mask; blocks.size() when there is none.
size_t NextBlockBelow(std::span<const PrototypeBlock> blocks, size_t from, const GlyphFeatures& glyph,
                      const PooledGrid& pooled, const BoxPoint& point, int32_t bound, uint32_t& mask);

}  // namespace pagora::kocr
