// The edge rules of the zone table: which zones count for the page-edge test
// and which page edges they cut.
#pragma once

#include <span>

#include "enhance/ZoneRecord.h"

namespace pagora::kocr {

// 1 when a zone of at least 4 lines touches an edge of the W x H page (top
// under 8, left under 5, right or bottom within 8 pixels of the border);
// zones of kinds 9 and 13 always count.
int ZoneEdgeValue(const ZoneRecord& zone, int W, int H, int kind = 0);

// Edge mask (1 top, 2 left, 4 right, 8 bottom) over the records whose edge is
// 1 and which have at least leastLines lines.
int EdgeMaskOf(std::span<const ZoneRecord> zones, int W, int H, int leastLines);

}  // namespace pagora::kocr
