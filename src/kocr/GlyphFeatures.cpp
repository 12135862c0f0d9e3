/*
 * Turns the ink runs of a glyph into a vector of 104 bytes and measures how far such vectors lie
 * apart. A sampler is built for one box, takes the runs in any order and then yields the vector.
 * For a search, prototypes are packed in blocks of eight, and the glyph is tested against a block
 * in stages of rising cost: the box round all eight, the four shape features, then the pooled
 * grids. Each stage gives a lower bound of the full distance, so passing over what reaches the
 * bound loses no closer prototype. The AVX2 paths return the same numbers as the plain ones.
 */
#include "kocr/GlyphFeatures.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PAGORA_KOCR_AVX2 1
#endif

namespace pagora::kocr {

// Rounded up, because rounding down would miss exact multiples: for n = 3 the inverse is
// 366503875926, and 9 times that shifted right by 40 gives 3, where 366503875925 would give 2. n
// must be at least 1, so the box needs a pixel in each direction.
GlyphSampler::CellScale::CellScale(int n) : inverse(((uint64_t{1} << 40) + uint64_t(n) - 1) / uint64_t(n)) {}

GlyphSampler::GlyphSampler(int x0, int y0, int x1, int y1, int xline, int baseline)
    : x0_(x0), y0_(y0), x1_(x1), y1_(y1), xline_(xline), baseline_(baseline), across_(x1 - x0 + 1),
      down_(y1 - y0 + 1) {
  // Pixel i of w covers grid columns i*G/w .. ((i+1)*G-1)/w, so grid column g
  // gathers pixels g*w/G .. ((g+1)*w-1)/G.
  const int w = x1_ - x0_ + 1;
  // Neighbouring columns may share a pixel: with w = 25, column 0 covers pixels 0 to 2 and column
  // 1 covers 2 to 4.
  for (int g = 0; g < kGrid; ++g) colLo_[g] = g * w / kGrid, colHi_[g] = ((g + 1) * w - 1) / kGrid;
}

// Adds the run's pixel count to each grid cell it overlaps. A pixel on the border of two cells
// counts whole in both, which Finish evens out by dividing by a cell area measured the same way.
// Runs that overlap each other are counted twice.
void GlyphSampler::AddRun(int y, int xa, int xb) {
  if (y < y0_ || y > y1_) return;
  xa = std::max(xa, x0_), xb = std::min(xb, x1_);
  if (xa > xb) return;
  const int gy0 = down_.First(y - y0_), gy1 = down_.Last(y - y0_);
  const int gx0 = across_.First(xa - x0_), gx1 = across_.Last(xb - x0_);
  const int a = xa - x0_, b = xb - x0_;
  for (int gx = gx0; gx <= gx1; ++gx) {
    // The part of the run inside this column: with w = 25, a run over pixels 1 to 3 gives 2 to
    // column 0 (pixels 1 and 2) and 2 to column 1 (pixels 2 and 3).
    const int n = std::min(b, colHi_[gx]) - std::max(a, colLo_[gx]) + 1;
    if (n <= 0) continue;
    // In a glyph lower than the grid one pixel row fills several grid rows: with 4 rows, row 1
    // goes to grid rows 2 to 4.
    for (int gy = gy0; gy <= gy1; ++gy) ink_[gy * kGrid + gx] += n;
  }
}

GlyphFeatures GlyphSampler::Finish() const {
  GlyphFeatures f{};
  const int w = x1_ - x0_ + 1, h = y1_ - y0_ + 1;
  for (int gy = 0; gy < kGrid; ++gy) {
    // Pixel rows that overlap grid row gy (as colLo_..colHi_ for columns).
    const int rows = ((gy + 1) * h - 1) / kGrid - gy * h / kGrid + 1;
    for (int gx = 0; gx < kGrid; ++gx) {
      const int area = std::max(1, rows * (colHi_[gx] - colLo_[gx] + 1));
      // A cell full of ink gives 255 and a half full one 127; the cap holds cells that overlapping
      // runs have overfilled.
      f[gy * kGrid + gx] = static_cast<uint8_t>(std::min(255, ink_[gy * kGrid + gx] * 255 / area));
    }
  }
  // At least 1, since the band divides three of the features below.
  const int band = std::max(1, baseline_ - xline_);
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  // Width to height, height to band, top and bottom against the band.
  f[kGrid * kGrid + 0] = clamp(w * 64 / h);
  // 64 stands for a glyph as high as the band, and from four times the band on the value stays at
  // 255.
  f[kGrid * kGrid + 1] = clamp(h * 64 / band);
  // 128 means the top lies on the x-height line, and more means above it: a top 10 pixels higher
  // with a band of 20 gives 128 + 32 = 160.
  f[kGrid * kGrid + 2] = clamp(128 + (xline_ - y0_) * 64 / band);
  // Here more than 128 means below the baseline, so a tail of 5 pixels with a band of 20 gives
  // 144.
  f[kGrid * kGrid + 3] = clamp(128 + (y1_ - baseline_) * 64 / band);
  return f;
}

int32_t FeatureDistance(const GlyphFeatures& a, const GlyphFeatures& b) {
  int32_t grid = 0;
  for (int i = 0; i < kGrid * kGrid; ++i) {
    const int d = int{a[i]} - int{b[i]};
    grid += d * d;
  }
  int32_t shape = 0;
  for (int i = kGrid * kGrid; i < kFeatureCount; ++i) {
    const int d = int{a[i]} - int{b[i]};
    shape += d * d;
  }
  // At most 100 * 65025 + 4 * 65025 * 200 = 58522500, well within 32 bits.
  return grid + shape * kShapeWeight;  // shape decides o/O, c/C, l/I, comma/quote
}

// Sum of squared differences of the first n bytes (n a multiple of 16 when
// SSE2 is there).
static inline int32_t SquaredDiff(const uint8_t* a, const uint8_t* b, int n) {
  int32_t sum = 0;
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // Bytes are widened to 16 bits before subtracting, since differences run from -255 to 255; the
    // multiply-add then squares them and adds neighbours into 32-bit lanes.
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
  }
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
  // Takes what the 16-byte steps leave: of the 100 grid cells, the last four.
  for (; i < n; ++i) {
    const int d = int{a[i]} - int{b[i]};
    sum += d * d;
  }
  return sum;
}

#if defined(PAGORA_KOCR_AVX2)
// The same sum, 32 bytes a step, on processors that have AVX2 (most of the
// classifier's time goes here).
__attribute__((target("avx2"))) static int32_t SquaredDiffAvx2(const uint8_t* a, const uint8_t* b, int n) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc = _mm256_setzero_si256();
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    // The unpacking works within each 128-bit half and so changes the order of the bytes, but
    // alike for both inputs, and a sum does not depend on order.
    const __m256i lo = _mm256_sub_epi16(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero));
    const __m256i hi = _mm256_sub_epi16(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero));
    acc = _mm256_add_epi32(acc, _mm256_add_epi32(_mm256_madd_epi16(lo, lo), _mm256_madd_epi16(hi, hi)));
  }
  const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), half);
  int32_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  for (; i < n; ++i) {
    const int d = int{a[i]} - int{b[i]};
    sum += d * d;
  }
  return sum;
}

// Asked once at start-up. Only the functions marked for AVX2 use its instructions, so they must be
// reached through this test.
static const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

#endif

static int32_t ShapeDistance(const GlyphFeatures& a, const GlyphFeatures& b) {
  int32_t shape = 0;
  for (int i = kGrid * kGrid; i < kFeatureCount; ++i) {
    const int d = int{a[i]} - int{b[i]};
    shape += d * d;
  }
  return shape * kShapeWeight;
}

// Cell (x, y) of the pooled grid adds four cells of the full one: x = 2, y = 1 takes 24, 25, 34
// and 35 into sums[7]. The seven places after the 25 sums stay zero, and the comparisons count on
// that, as they run over all 32.
PooledGrid PoolGrid(const GlyphFeatures& f) {
  PooledGrid p;
  constexpr int kHalf = kGrid / 2;
  for (int y = 0; y < kHalf; ++y)
    for (int x = 0; x < kHalf; ++x) {
      const int at = 2 * y * kGrid + 2 * x;
      p.sums[y * kHalf + x] = static_cast<int16_t>(f[at] + f[at + 1] + f[at + kGrid] + f[at + kGrid + 1]);
    }
  return p;
}

// Sums reach 1020 and their differences squared 1040400: two of those still
// fit a 32-bit lane of the multiply-add.
static int32_t PooledSquares(const PooledGrid& a, const PooledGrid& b) {
  int32_t sum = 0;
#if defined(__SSE2__)
  __m128i acc = _mm_setzero_si128();
  for (int i = 0; i < 32; i += 8) {
    // The aligned loads rely on the alignment that PooledGrid declares.
    const __m128i d = _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(a.sums + i)),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(b.sums + i)));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(d, d));
  }
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#else
  for (int i = 0; i < 32; ++i) sum += (a.sums[i] - b.sums[i]) * (a.sums[i] - b.sums[i]);
#endif
  return sum;
}

// Differences of 10, 10, 10, 10 in a block give 40 * 40 / 4 = 400, the same as the full grid; 10,
// -10, 10, -10 cancel to 0 against 400. The result can thus rule a prototype out but not confirm
// it. The division rounds down, which keeps it a lower bound.
int32_t PooledDistanceBelow(const GlyphFeatures& a, const PooledGrid& pa, const GlyphFeatures& b,
                            const PooledGrid& pb, int32_t bound) {
  const int32_t shape = ShapeDistance(a, b);
  return shape >= bound ? shape : shape + PooledSquares(pa, pb) / 4;
}

int32_t FeatureDistanceBelow(const GlyphFeatures& a, const GlyphFeatures& b, int32_t bound) {
  // Shape first: four values that part most prototypes from the glyph.
  const int32_t total = ShapeDistance(a, b);
  // The grid can only add to the total, so the answer is settled here. Past this point the result
  // is the exact distance, even where it exceeds the bound.
  if (total >= bound) return total;
#if defined(PAGORA_KOCR_AVX2)
  if (kHaveAvx2) return total + SquaredDiffAvx2(a.data(), b.data(), kGrid * kGrid);
#endif
  return total + SquaredDiff(a.data(), b.data(), kGrid * kGrid);
}

void PutInBlock(PrototypeBlock& block, int j, const GlyphFeatures& f) {
  const uint8_t* shape = f.data() + kGrid * kGrid;
  block.pairs[2 * j] = shape[0], block.pairs[2 * j + 1] = shape[1];
  block.pairs[16 + 2 * j] = shape[2], block.pairs[16 + 2 * j + 1] = shape[3];
  block.pooled[j] = PoolGrid(f);
  const BoxPoint point = ToBoxPoint(f, block.pooled[j]);
  for (int i = 0; i < 32; ++i) {
    // Slot 0 starts the box afresh and later slots only widen it, so filling out of order would
    // lose the points put in before slot 0.
    block.low.v[i] = j ? std::min(block.low.v[i], point.v[i]) : point.v[i];
    block.high.v[i] = j ? std::max(block.high.v[i], point.v[i]) : point.v[i];
  }
}

BoxPoint ToBoxPoint(const GlyphFeatures& f, const PooledGrid& pooled) {
  constexpr int kPooled = (kGrid / 2) * (kGrid / 2);
  static_assert(kPooled + 4 <= 32);
  BoxPoint p;
  std::copy(pooled.sums, pooled.sums + kPooled, p.v);
  // A shape difference of 10 becomes 280, and 280 * 280 / 4 = 19600 stays below the weighted
  // 20000. The largest value, 28 * 255 = 7140, fits 16 bits.
  for (int i = 0; i < 4; ++i) p.v[kPooled + i] = static_cast<int16_t>(28 * f[kGrid * kGrid + i]);
  return p;
}

// A quarter of the squared distance from the point to the block's box. Sums
// of 1020 and shapes of 28 * 255 differ by at most 7140: two squares of that
// fit a 32-bit lane of the multiply-add, and all of them fit the total.
static int32_t BoxDistance(const PrototypeBlock& block, const BoxPoint& point) {
  int32_t sum = 0;
  for (int i = 0; i < 32; ++i) {
    const int v = point.v[i];
    // Zero inside the box, otherwise the way to its nearer side: for 100 to 300, a value of 80
    // gives 20, 200 gives 0 and 350 gives 50.
    const int d = v < block.low.v[i] ? block.low.v[i] - v : v > block.high.v[i] ? v - block.high.v[i] : 0;
    sum += d * d;
  }
  return sum >> 2;
}

#if defined(PAGORA_KOCR_AVX2)
// Eight lanes of eight partial sums each, added up: lane j of the result is
// the sum of v[j].
__attribute__((target("avx2"))) static __m256i SumEach(const __m256i v[8]) {
  // The horizontal adds stay within 128-bit halves, so each of v[0] to v[7] ends up as two partial
  // sums, one in either half. The permutes bring the lower and the upper halves together in
  // matching order, which keeps lane j for prototype j.
  const __m256i h01 = _mm256_hadd_epi32(v[0], v[1]), h23 = _mm256_hadd_epi32(v[2], v[3]);
  const __m256i h45 = _mm256_hadd_epi32(v[4], v[5]), h67 = _mm256_hadd_epi32(v[6], v[7]);
  const __m256i h0123 = _mm256_hadd_epi32(h01, h23), h4567 = _mm256_hadd_epi32(h45, h67);
  return _mm256_add_epi32(_mm256_permute2x128_si256(h0123, h4567, 0x20),
                          _mm256_permute2x128_si256(h0123, h4567, 0x31));
}

// Squares of how far 16 values of the point lie outside the box, summed in pairs.
__attribute__((target("avx2"))) static inline __m256i OutsideSquares(const PrototypeBlock& block,
                                                                    const BoxPoint& point, int at) {
  const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(point.v + at));
  const __m256i below = _mm256_sub_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(block.low.v + at)), v);
  const __m256i above = _mm256_sub_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(block.high.v + at)));
  // As low never exceeds high, at most one of the two is positive; the maximum with zero drops
  // both for a value inside.
  const __m256i d = _mm256_max_epi16(_mm256_max_epi16(below, above), _mm256_setzero_si256());
  return _mm256_madd_epi16(d, d);
}

__attribute__((target("avx2"))) static inline int32_t BoxDistanceAvx2(const PrototypeBlock& block, const BoxPoint& point) {
  const __m256i sum = _mm256_add_epi32(OutsideSquares(block, point, 0), OutsideSquares(block, point, 16));
  __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  // Folds four lanes to two and then to one, by adding the register to itself with its halves and
  // then its neighbours swapped.
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
  return _mm_cvtsi128_si32(half) >> 2;
}

__attribute__((target("avx2"))) static inline uint32_t BlockBelowAvx2(const PrototypeBlock& block,
                                                                     const GlyphFeatures& g, const PooledGrid& pg,
                                                                     const BoxPoint& point, int32_t bound) {
  if (BoxDistanceAvx2(block, point) >= bound) return 0;
  const int s = kGrid * kGrid;
  // Two features share each 32-bit lane, the first in the low half, to match the interleaved pairs
  // of the block. One multiply-add then gives both squares of prototype j summed in lane j.
  const __m256i g01 = _mm256_set1_epi32(int32_t{g[s]} | int32_t{g[s + 1]} << 16);
  const __m256i g23 = _mm256_set1_epi32(int32_t{g[s + 2]} | int32_t{g[s + 3]} << 16);
  const __m256i d01 = _mm256_sub_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(block.pairs)), g01);
  const __m256i d23 = _mm256_sub_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(block.pairs + 16)), g23);
  const __m256i shapes = _mm256_add_epi32(_mm256_madd_epi16(d01, d01), _mm256_madd_epi16(d23, d23));
  const __m256i weighted = _mm256_mullo_epi32(shapes, _mm256_set1_epi32(kShapeWeight));
  const __m256i boundLanes = _mm256_set1_epi32(bound);
  const uint32_t shapeMask =
      static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(boundLanes, weighted))));
  // When the shapes alone put all eight out of reach, the eight pooled grids are not read.
  if (!shapeMask) return 0;
  const __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(pg.sums));
  const __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(pg.sums + 16));
  __m256i squares[8];
  for (int j = 0; j < 8; ++j) {
    const __m256i dl = _mm256_sub_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(block.pooled[j].sums)), lo);
    const __m256i dh =
        _mm256_sub_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(block.pooled[j].sums + 16)), hi);
    squares[j] = _mm256_add_epi32(_mm256_madd_epi16(dl, dl), _mm256_madd_epi16(dh, dh));
  }
  // The shift equals the division by 4 of the plain path because the sums are never negative. The
  // total is at least the shape part, so shapeMask need not be applied again.
  const __m256i total = _mm256_add_epi32(weighted, _mm256_srai_epi32(SumEach(squares), 2));
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(boundLanes, total))));
}

// The loop is itself marked for AVX2 so that the block test can be inlined into it.
__attribute__((target("avx2"))) static size_t NextBlockBelowAvx2(std::span<const PrototypeBlock> blocks, size_t from,
                                                                  const GlyphFeatures& g, const PooledGrid& pg,
                                                                  const BoxPoint& point, int32_t bound,
                                                                  uint32_t& mask) {
  for (; from < blocks.size(); ++from)
    if ((mask = BlockBelowAvx2(blocks[from], g, pg, point, bound))) return from;
  return from;
}
#endif

// Search goes on by passing the returned index plus one, and the bound may be lowered between
// calls. If from is already at the end, mask is left untouched, so the index tells whether a block
// was found.
size_t NextBlockBelow(std::span<const PrototypeBlock> blocks, size_t from, const GlyphFeatures& glyph,
                      const PooledGrid& pooled, const BoxPoint& point, int32_t bound, uint32_t& mask) {
#if defined(PAGORA_KOCR_AVX2)
  if (kHaveAvx2) return NextBlockBelowAvx2(blocks, from, glyph, pooled, point, bound, mask);
#endif
  for (; from < blocks.size(); ++from)
    if ((mask = BlockBelow(blocks[from], glyph, pooled, point, bound))) return from;
  return from;
}

// All eight slots are tested, filled or not, so the caller must know how many prototypes a last
// block holds.
uint32_t BlockBelow(const PrototypeBlock& block, const GlyphFeatures& glyph, const PooledGrid& pooled,
                    const BoxPoint& point, int32_t bound) {
#if defined(PAGORA_KOCR_AVX2)
  if (kHaveAvx2) return BlockBelowAvx2(block, glyph, pooled, point, bound);
#endif
  if (BoxDistance(block, point) >= bound) return 0;
  const int s = kGrid * kGrid;
  uint32_t mask = 0;
  for (int j = 0; j < 8; ++j) {
    const int d0 = block.pairs[2 * j] - glyph[s], d1 = block.pairs[2 * j + 1] - glyph[s + 1];
    const int d2 = block.pairs[16 + 2 * j] - glyph[s + 2], d3 = block.pairs[16 + 2 * j + 1] - glyph[s + 3];
    const int32_t shape = (d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3) * kShapeWeight;
    // The comparison is strict: a prototype exactly at the bound gets no bit. Testing the shape
    // first spares the pooled sums for most that fail.
    if (shape < bound && shape + PooledSquares(pooled, block.pooled[j]) / 4 < bound) mask |= 1u << j;
  }
  return mask;
}

}  // namespace pagora::kocr
