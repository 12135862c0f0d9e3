#include "kocr/Orientation.h"

#include <algorithm>
#include <cstdlib>

namespace pagora::kocr {

namespace {

// Nearest letter-sized neighbour of every letter: lines of an upright or
// upside-down page run across, those of a page on its side run down.
void NeighbourVotes(const Layout& layout, Arena& arena, OrientationVotes& votes) {
  const int hm = layout.medianHeight;
  if (hm <= 0) return;
  const int cell = 2 * hm;
  int maxX = 0, maxY = 0, n = 0;
  for (int32_t p = 0; p < layout.compCount; ++p)
    if (layout.isChar[p]) {
      maxX = std::max(maxX, layout.comps[p].x1), maxY = std::max(maxY, layout.comps[p].y1);
      ++n;
    }
  if (n < 2) return;
  const int gw = maxX / cell + 1, gh = maxY / cell + 1;
  const size_t mark = arena.Mark();
  int32_t* head = arena.Alloc<int32_t>(static_cast<size_t>(gw) * gh);
  int32_t* next = arena.Alloc<int32_t>(static_cast<size_t>(layout.compCount));
  std::fill(head, head + static_cast<size_t>(gw) * gh, -1);
  for (int32_t p = 0; p < layout.compCount; ++p) {
    if (!layout.isChar[p]) continue;
    const Component& c = layout.comps[p];
    const size_t g = static_cast<size_t>((c.y0 + c.y1) / 2 / cell) * gw + (c.x0 + c.x1) / 2 / cell;
    next[p] = head[g];
    head[g] = p;
  }
  for (int32_t p = 0; p < layout.compCount; ++p) {
    if (!layout.isChar[p]) continue;
    const Component& a = layout.comps[p];
    const int gx = (a.x0 + a.x1) / 2 / cell, gy = (a.y0 + a.y1) / 2 / cell;
    int best = 1 << 30, kind = 0;
    for (int y = std::max(0, gy - 1); y <= std::min(gh - 1, gy + 1); ++y)
      for (int x = std::max(0, gx - 1); x <= std::min(gw - 1, gx + 1); ++x)
        for (int32_t q = head[static_cast<size_t>(y) * gw + x]; q >= 0; q = next[q]) {
          if (q == p) continue;
          const Component& b = layout.comps[q];
          const int overlapY = std::min(a.y1, b.y1) - std::max(a.y0, b.y0) + 1;
          const int overlapX = std::min(a.x1, b.x1) - std::max(a.x0, b.x0) + 1;
          const int gapX = std::max(0, std::max(b.x0 - a.x1, a.x0 - b.x1));
          const int gapY = std::max(0, std::max(b.y0 - a.y1, a.y0 - b.y1));
          if (overlapY * 2 >= std::min(a.H(), b.H()) && gapX < best) best = gapX, kind = 1;
          if (overlapX * 2 >= std::min(a.W(), b.W()) && gapY < best) best = gapY, kind = 2;
        }
    if (best > 2 * hm) continue;  // a lone letter says nothing
    if (kind == 1) ++votes.across;
    if (kind == 2) ++votes.down;
  }
  arena.Rewind(mark);
}

// Letters standing above the x-height band or hanging below the baseline.
// Latin print has several times more of the first (b d f h k l t, capitals,
// dots and accents) than of the second (g j p q y, commas).
void BandVotes(const Layout& layout, OrientationVotes& votes) {
  for (int32_t l = 0; l < layout.lineCount; ++l) {
    const TextLine& line = layout.lines[l];
    const int band = line.baseline - line.xline;
    if (line.count < 3 || band < 4) continue;
    const int tol = std::max(2, band / 4);
    for (int32_t k = 0; k < line.count; ++k) {
      const int32_t p = layout.lineItems[line.first + k];
      const Component& c = layout.comps[p];
      const int cx = (c.x0 + c.x1) / 2;
      const int top = Straight(layout, cx, c.y0), bottom = Straight(layout, cx, c.y1);
      if (!layout.isChar[p]) {
        // Dots and accents sit above the band; upside down they hang below.
        if (bottom < line.xline) ++votes.up;
        else if (top > line.baseline) ++votes.under;
        continue;
      }
      if (c.H() > 2 * band + 2 * tol) continue;  // brackets, initials
      const bool above = top < line.xline - tol, below = bottom > line.baseline + tol;
      if (above && !below) ++votes.up;
      if (below && !above) ++votes.under;
    }
  }
}

}  // namespace

OrientationVotes ScoreOrientation(const Layout& layout, const BuiltinTable& table, Arena& arena) {
  OrientationVotes votes;
  NeighbourVotes(layout, arena, votes);
  BandVotes(layout, votes);
  const auto& t = table.orientation[0];
  const int ratio = t[0], leastPairs = t[1], balance = t[2], leastBand = t[3];
  const int pairs = votes.across + votes.down;
  const int band = votes.up + votes.under;
  if (pairs < leastPairs || band < leastBand) return votes;
  if (votes.down * ratio >= votes.across * 100) {
    votes.verdict = -1;
    return votes;
  }
  if (votes.across * 100 < votes.down * ratio) return votes;
  const int lean = (votes.up - votes.under) * 100;
  if (lean >= balance * band) votes.verdict = 1;
  else if (-lean >= balance * band) votes.verdict = -1;
  return votes;
}

}  // namespace pagora::kocr
