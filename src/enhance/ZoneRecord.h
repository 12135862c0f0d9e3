// One text zone of a page as the quick recogniser reports it, shared by the
// recogniser (which fills the zone table) and the column straightening (which
// rebuilds the page from it).
#pragma once

#include <cstdint>

namespace pagora {

struct ZoneRecord {
  int32_t top = 0;     // pixels from the top of the page; a multiple of 8
  int32_t left = 0;    // pixels from the left; a multiple of 8
  int32_t width = 0;   // pixels
  int32_t height = 0;  // pixels; a multiple of 8
  int32_t edge = 0;    // 1 when the zone counts for the page-edge test
  int16_t lines = 0;   // text lines found in the zone
};

}  // namespace pagora
