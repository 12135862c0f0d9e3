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

// Horizontal pass row by row, vertical pass column by column.
std::vector<std::uint8_t> OracleMagnifyX2(const std::uint8_t* grey, int width, int height);

// Smoothing and edges from the 1-based formulas, blobs found by a
// breadth-first labelling, outline sums in exact integers.
std::vector<std::uint8_t> OracleRemoveBackground(const std::uint8_t* bilevel, const std::uint8_t* reference,
                                                 int width, int height, int strength);

}  // namespace pagora::test
