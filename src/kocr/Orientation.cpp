#include "kocr/Orientation.h"

#include <algorithm>
#include <cstdlib>

#include "kocr/GlyphFeatures.h"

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
// dots and accents) than of the second (g j p q y, commas). The band is
// measured around each letter from its neighbours in the line, so curved and
// uneven lines still give a fair band.
void BandVotes(const Layout& layout, Arena& arena, OrientationVotes& votes) {
  const size_t mark = arena.Mark();
  int32_t* chars = arena.Alloc<int32_t>(static_cast<size_t>(layout.lineItemCount) + 1);
  for (int32_t l = 0; l < layout.lineCount; ++l) {
    const TextLine& line = layout.lines[l];
    int32_t n = 0;
    for (int32_t k = 0; k < line.count; ++k)
      if (layout.isChar[layout.lineItems[line.first + k]]) chars[n++] = layout.lineItems[line.first + k];
    if (n < 3) continue;
    constexpr int kReach = 4;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t from = std::max(0, std::min(k - kReach, n - 2 * kReach - 1));
      const int32_t to = std::min(n, from + 2 * kReach + 1);
      int tops[2 * kReach + 1], bottoms[2 * kReach + 1];
      int w = 0;
      for (int32_t j = from; j < to; ++j) {
        const Component& c = layout.comps[chars[j]];
        const int cx = (c.x0 + c.x1) / 2;
        tops[w] = Straight(layout, cx, c.y0), bottoms[w] = Straight(layout, cx, c.y1);
        ++w;
      }
      std::nth_element(tops, tops + w / 2, tops + w);
      std::nth_element(bottoms, bottoms + w / 2, bottoms + w);
      const int xline = tops[w / 2], baseline = bottoms[w / 2];
      const int band = baseline - xline;
      if (band < 4) continue;
      const int tol = std::max(2, band / 4);
      const Component& c = layout.comps[chars[k]];
      if (c.H() > 2 * band + 2 * tol) continue;  // brackets, initials
      const int cx = (c.x0 + c.x1) / 2;
      const int top = Straight(layout, cx, c.y0), bottom = Straight(layout, cx, c.y1);
      const bool above = top < xline - tol, below = bottom > baseline + tol;
      if (above && !below) ++votes.up;
      if (below && !above) ++votes.under;
    }
    // Dots and accents sit just above a letter; upside down they hang just
    // below one. Specks of rough paper lie anywhere and in thousands, so only
    // a piece of dot size close over or under a letter of the line counts.
    const int band = line.baseline - line.xline;
    if (band < 4) continue;
    const int leastDot = std::max(2, band * band / 100);
    int32_t at = 0;  // letters of the line are sorted by x: walk along them
    for (int32_t k = 0; k < line.count; ++k) {
      const int32_t p = layout.lineItems[line.first + k];
      if (layout.isChar[p]) continue;
      const Component& c = layout.comps[p];
      if (c.area < leastDot || c.W() > band || c.H() > band) continue;
      const int cx = (c.x0 + c.x1) / 2;
      while (at < n && layout.comps[chars[at]].x1 < cx) ++at;
      if (at >= n || layout.comps[chars[at]].x0 > cx) continue;
      const int top = Straight(layout, cx, c.y0), bottom = Straight(layout, cx, c.y1);
      const Component& letter = layout.comps[chars[at]];
      const int letterTop = Straight(layout, cx, letter.y0), letterBottom = Straight(layout, cx, letter.y1);
      if (bottom < line.xline && letterTop - bottom <= band / 2) ++votes.up;
      else if (top > line.baseline && top - letterBottom <= band / 2) ++votes.under;
    }
  }
  arena.Rewind(mark);
}

// Letters measured as they stand and turned upside down: print of the
// language matches the model better the right way up. Letters that turn into
// other letters (n u, d p, o, s, x) give no margin and no vote.
void ClassifierVotes(const Layout& layout, const GlyphModel& model, int kMostLetters, OrientationVotes& votes) {
  int seen = 0;
  // Spread the sample over the letters of every line, not over all pieces:
  // on rough paper specks outnumber the letters many times.
  int32_t letters = 0;
  for (int32_t l = 0; l < layout.lineCount; ++l)
    for (int32_t k = 0; k < layout.lines[l].count; ++k) letters += layout.isChar[layout.lineItems[layout.lines[l].first + k]];
  const int stride = std::max(1, letters / kMostLetters);
  int skip = 0;
  for (int32_t l = 0; l < layout.lineCount && seen < kMostLetters; ++l) {
    const TextLine& line = layout.lines[l];
    if (line.baseline - line.xline < 4) continue;
    for (int32_t k = 0; k < line.count && seen < kMostLetters; ++k) {
      const int32_t p = layout.lineItems[line.first + k];
      if (!layout.isChar[p] || (skip++ % stride)) continue;
      const Component& c = layout.comps[p];
      const int cx = (c.x0 + c.x1) / 2;
      const int shift = -Straight(layout, cx, 0);  // skew drop at this column
      const int xline = line.xline + shift, baseline = line.baseline + shift;
      // Turned: (x, y) -> (-x, -y); the band turns with it.
      GlyphSampler up(c.x0, c.y0, c.x1, c.y1, xline, baseline);
      GlyphSampler down(-c.x1, -c.y1, -c.x0, -c.y0, -baseline, -xline);
      for (int32_t r = c.firstRun; r >= 0; r = layout.runNext[r]) {
        const Run& run = layout.runs[r];
        up.AddRun(run.y, run.x0, run.x1);
        down.AddRun(-run.y, -run.x1, -run.x0);
      }
      const int32_t dUp = model.Classify(up.Finish()).distance;
      const int32_t dDown = model.Classify(down.Finish()).distance;
      ++seen;
      if (dUp * 10 < dDown * 8) ++votes.readsUp;
      else if (dDown * 10 < dUp * 8) ++votes.readsDown;
    }
  }
}

}  // namespace

OrientationVotes CountOrientationVotes(const Layout& layout, const GlyphModel& model, Arena& arena,
                                       int mostLetters) {
  OrientationVotes votes;
  NeighbourVotes(layout, arena, votes);
  BandVotes(layout, arena, votes);
  if (!model.Empty()) ClassifierVotes(layout, model, mostLetters, votes);
  return votes;
}

void DecideOrientation(OrientationVotes& votes, int medianHeight, const BuiltinTable& table) {
  votes.lean = 0, votes.verdict = 0;
  // Row 0 of the table: line-direction ratio x100, least letter pairs across,
  // upright threshold (sum of both leans x100), evidence shrink.
  const auto& t = table.orientation[0];
  const int ratio = t[0], leastPairs = t[1], threshold = t[2], shrink = t[3];
  if (votes.down * ratio >= votes.across * 100 && votes.down > 0) {
    votes.verdict = -1;  // lines run down the page: it lies on its side
    return;
  }
  if (votes.across < leastPairs || votes.across * 100 < votes.down * ratio) return;
  // Each lean lies in -100..100; few votes pull it towards 0.
  const int band = 100 * (votes.up - votes.under) / (votes.up + votes.under + shrink);
  const int reads = 100 * (votes.readsUp - votes.readsDown) / (votes.readsUp + votes.readsDown + shrink);
  votes.lean = band + reads;
  // Letters under 8 pixels are read poorly either way up (a thumbnail of a
  // book spread): upright must then win by more, unless the letters read
  // upright three times as often as upside down (small print of a table).
  constexpr int kTinyLetters = 8, kTinyThreshold = 60;
  const bool clearReads = votes.readsUp >= 3 * votes.readsDown + 1;
  const int upright = medianHeight < kTinyLetters && !clearReads ? std::max(threshold, kTinyThreshold) : threshold;
  if (votes.lean >= upright) votes.verdict = 1;
  else if (votes.lean <= -threshold) votes.verdict = -1;
}

OrientationVotes ScoreOrientation(const Layout& layout, const BuiltinTable& table,
                                  const GlyphModel& model, Arena& arena) {
  OrientationVotes votes = CountOrientationVotes(layout, model, arena);
  DecideOrientation(votes, layout.medianHeight, table);
  return votes;
}

}  // namespace pagora::kocr
