// Deskew of a bilevel page: the skew of its text lines is measured and the
// page turned back by it, keeping its size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Progress.h"

namespace pagora {

// The widest skew the search covers, either way, in degrees. Pages laid on a
// scanner or under a camera by hand are often turned by far more than the
// few degrees of a scanner's feed, so the search sweeps a wide range at a
// quarter of the resolution and refines the best angle on the full page.
inline constexpr float kDeskewSearchDegrees = 30.0f;

struct DeskewResult {
  std::vector<std::uint8_t> rows;  // new kit rows of the same size
  float angle = 0.0f;              // the skew found, degrees (0 when none was trusted)
};

// Measures the skew of the 1-bit kit rows (HEIGHT rows of (WIDTH + 31) / 32 x 4
// bytes, set bit = paper) over +-kDeskewSearchDegrees and returns the page
// turned back by it, uncovered corners paper. A page whose lines give no
// trustworthy angle (blank, a picture) comes back unchanged. Stage 5
// ("DeSkew...") while it runs. Empty rows with *ERROR set on failure.
DeskewResult DeskewBilevel(const std::uint8_t* rows, int width, int height, const ProgressSink& sink = {},
                           std::string* error = nullptr);

}  // namespace pagora
