// Slow, literal versions of the filters, written straight from the
// description of each filter with no sliding sums, no lanes and no threads.
// The fast filters must agree with them byte for byte.
#pragma once

#include <cstdint>
#include <vector>

namespace pagora::test {

// Box sums from an integral image of the page padded by 64 repeated edge
// rows and columns, then the integer test of the local threshold.
std::vector<std::uint8_t> OracleLocalThreshold(const std::uint8_t* grey, int width, int height);

// Window sums recomputed from scratch per row, the slide per window row,
// and the threshold surface filled with the edge rules in their stated order.
std::vector<std::uint8_t> OracleContrastMax(const std::uint8_t* grey, int width, int height);

// Its deviation map (rows contiguous; 0 where no window is centred) and the
// largest deviation, from the same literal slide.
std::vector<float> OracleContrastMaxDeviations(const std::uint8_t* grey, int width, int height, float* largest);

// Horizontal pass row by row, vertical pass column by column.
std::vector<std::uint8_t> OracleMagnifyX2(const std::uint8_t* grey, int width, int height);

// Smoothing and edges from the 1-based formulas, blobs found by a
// breadth-first labelling, outline sums in exact integers.
std::vector<std::uint8_t> OracleRemoveBackground(const std::uint8_t* bilevel, const std::uint8_t* reference,
                                                 int width, int height, int strength);

// The walks exactly as described: a column-by-column scan, the measuring
// walk with its trail in M and a single-precision sum in arrival order, the
// erasing walk with its own plane N. Slow, but right for blobs whose sums
// pass 2^24, where the arrival order shows in the float sum.
std::vector<std::uint8_t> OracleRemoveBackgroundWalks(const std::uint8_t* bilevel, const std::uint8_t* edge,
                                                      int width, int height, int strength);

// The single-precision mean outline edge value of the blob holding
// (X, Y), measured by the described walk started there.
float OracleBlobMean(const std::uint8_t* bilevel, const std::uint8_t* edge, int width, int height, int x, int y);

// The edge plane E of the removal (3 x 3 mean, then Sobel, capped at 255).
std::vector<std::uint8_t> OracleEdgePlane(const std::uint8_t* reference, int width, int height);

}  // namespace pagora::test
