/*
 * Judges whether a zone counts for the page-edge test, and gathers the edges cut by counting zones
 * into one mask. Both functions use the same margins, so change them together.
 */
#include "kocr/ZoneRules.h"

namespace pagora::kocr {

int ZoneEdgeValue(const ZoneRecord& z, int W, int H, int kind) {
  if (kind == 9 || kind == 13) return 1;
  const bool touches =
      z.top < 8 || z.left < 5 || z.left + z.width > W - 8 || z.top + z.height > H - 8;
  return z.lines >= 4 && touches ? 1 : 0;
}

int EdgeMaskOf(std::span<const ZoneRecord> zones, int W, int H, int leastLines) {
  int mask = 0;
  for (const ZoneRecord& z : zones) {
    if (z.edge != 1 || z.lines < leastLines) continue;
    if (z.top < 8) mask |= 1;
    if (z.left < 5) mask |= 2;
    // With W 1000, a zone ending at 993 sets this bit, one ending at 992 does not.
    if (z.left + z.width > W - 8) mask |= 4;
    if (z.top + z.height > H - 8) mask |= 8;
  }
  return mask;
}

}  // namespace pagora::kocr
