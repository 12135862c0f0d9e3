#include "kocr/Glyphs.h"

#include <algorithm>
#include <cstdlib>

namespace pagora::kocr {

int32_t SpeckArea(const TextLine& line) {
  const int band = std::max(1, line.baseline - line.smallTop);
  return std::max(2, band * band / 150);
}

// Splits a line into glyphs, left to right; returns how many (at most cap).
// A glyph's box is that of its pieces larger than specks (of all of them
// when it has no other), so grain beside a letter does not narrow the gaps;
// a glyph of specks alone is grain and left out, for read it would put
// marks between the letters and part words.
int32_t SplitGlyphs(const Layout& L, const TextLine& line, Glyph* out, int32_t cap) {
  const int32_t speck = SpeckArea(line);
  // A piece that spans the middle of the x-height band is a letter's body,
  // not a dot, an accent or a comma. Two bodies side by side are two letters
  // even where one reaches under the other (the tail of j under an r).
  const int band = line.baseline - line.smallTop;
  auto body = [&](const Component& c) {
    const int middle = (line.smallTop + line.baseline) / 2 - Straight(L, (c.x0 + c.x1) / 2, 0);
    return band >= 4 && c.y0 <= middle - band / 4 && c.y1 >= middle + band / 4;
  };
  int32_t count = 0, k = 0;
  while (k < line.count && count < cap) {
    const Component& first = L.comps[L.lineItems[line.first + k]];
    Glyph g{k, k + 1, first.x0, first.y0, first.x1, first.y1};
    bool onlySpecks = first.area <= speck;
    int32_t area = first.area;
    const Component* lastBody = body(first) ? &first : nullptr;
    while (g.end < line.count) {
      const Component& c = L.comps[L.lineItems[line.first + g.end]];
      const int overlap = std::min(g.x1, c.x1) - std::max(g.x0, c.x0) + 1;
      if (overlap * 2 < std::min(g.x1 - g.x0 + 1, c.W())) break;
      if (lastBody && body(c) && !(c.x0 >= lastBody->x0 && c.x1 <= lastBody->x1) &&
          !(lastBody->x0 >= c.x0 && lastBody->x1 <= c.x1))
        break;
      if (body(c)) lastBody = &c;
      ++g.end;
      area += c.area;
      if (c.area <= speck && !onlySpecks) continue;
      if (c.area > speck && onlySpecks) {
        g.x0 = c.x0, g.x1 = c.x1, g.y0 = c.y0, g.y1 = c.y1;  // the first real piece
        onlySpecks = false;
        continue;
      }
      g.x0 = std::min(g.x0, c.x0), g.x1 = std::max(g.x1, c.x1);
      g.y0 = std::min(g.y0, c.y0), g.y1 = std::max(g.y1, c.y1);
    }
    if (area > speck) out[count++] = g;
    k = g.end;
  }
  return count;
}

const Component& LargestPiece(const Layout& L, const TextLine& line, const Glyph& g) {
  const Component* body = &L.comps[L.lineItems[line.first + g.first]];
  for (int32_t j = g.first + 1; j < g.end; ++j) {
    const Component& c = L.comps[L.lineItems[line.first + j]];
    if (c.area > body->area) body = &c;
  }
  return *body;
}

const Component* MarkAbove(const Layout& L, const TextLine& line, const Glyph& g, int* count) {
  if (count) *count = 0;
  if (g.end - g.first < 2) return nullptr;
  const int band = std::max(4, line.baseline - line.smallTop);
  const Component* body = &LargestPiece(L, line, g);
  const int32_t leastMark = std::max(2, band * band / 100);
  const Component* mark = nullptr;
  for (int32_t j = g.first; j < g.end; ++j) {
    const Component& c = L.comps[L.lineItems[line.first + j]];
    if (&c == body || c.area < leastMark || c.y1 >= body->y0 + std::max(1, band / 8)) continue;
    if (count) ++*count;
    if (!mark || c.area > mark->area) mark = &c;
  }
  return mark;
}

bool StrokeOverDot(const Layout& L, const TextLine& line, const Glyph& g) {
  if (g.end - g.first != 2) return false;
  const int band = std::max(4, line.baseline - line.smallTop);
  const Component& a = L.comps[L.lineItems[line.first + g.first]];
  const Component& b = L.comps[L.lineItems[line.first + g.first + 1]];
  const Component& stroke = a.y0 <= b.y0 ? a : b;
  const Component& dot = a.y0 <= b.y0 ? b : a;
  const int x = (g.x0 + g.x1) / 2;
  const int strokeBottom = Straight(L, x, stroke.y1), dotBottom = Straight(L, x, dot.y1);
  return dot.y0 > stroke.y1 && std::abs(dotBottom - line.baseline) * 5 <= band &&
         strokeBottom < line.baseline - band / 5 && dot.H() * 3 <= band && stroke.H() * 4 >= band * 3;
}

int MarkLean(const Layout& L, const Component& mark) {
  const int h = mark.H();
  if (h < 3) return 0;
  int64_t top = 0, bottom = 0;
  int topRuns = 0, bottomRuns = 0;
  for (int32_t r = mark.firstRun; r >= 0; r = L.runNext[r]) {
    const Run& run = L.runs[r];
    if (run.y - mark.y0 < h / 3) top += run.x0 + run.x1, ++topRuns;
    else if (mark.y1 - run.y < h / 3) bottom += run.x0 + run.x1, ++bottomRuns;
  }
  if (!topRuns || !bottomRuns) return 0;
  const int64_t shift = top * bottomRuns - bottom * topRuns;  // doubled, times both counts
  const int64_t least = int64_t{mark.W()} * topRuns * bottomRuns / 2;  // a quarter of its width
  return shift > least ? 1 : shift < -least ? -1 : 0;
}

bool IsTilde(const Layout& L, const Component& mark) {
  constexpr int kWidest = 64;
  const int w = mark.W();
  if (w < 4 || w > kWidest || mark.H() * 2 > w * 3) return false;
  // Each column's ink centre, in half pixels from the mark's top.
  int sum[kWidest] = {}, count[kWidest] = {};
  for (int32_t r = mark.firstRun; r >= 0; r = L.runNext[r]) {
    const Run& run = L.runs[r];
    for (int x = run.x0; x <= run.x1; ++x) sum[x - mark.x0] += 2 * (run.y - mark.y0), ++count[x - mark.x0];
  }
  int high = 0, low = 0, centre[kWidest];
  for (int x = 0; x < w; ++x) {
    if (!count[x]) return false;
    centre[x] = sum[x] / count[x];
    if (centre[x] < centre[high]) high = x;
    if (centre[x] >= centre[low]) low = x;
  }
  // The crest stands left of the trough, and neither lies at an end: both
  // ends sit a pixel or more inside the stroke's rise and fall.
  return high < low && centre[0] >= centre[high] + 2 && centre[w - 1] + 2 <= centre[low];
}

bool IsRing(const Layout& L, const Component& mark) {
  if (mark.H() < 4 || mark.H() > 64) return false;
  int runs[64] = {};
  for (int32_t r = mark.firstRun; r >= 0; r = L.runNext[r]) ++runs[L.runs[r].y - mark.y0];
  const int last = mark.H() - 1;
  if (runs[0] != 1 || runs[last] != 1) return false;
  for (int y = 1; y < last; ++y)
    if (runs[y] >= 2) return true;
  return false;
}

bool IsDashOrStop(const Layout& L, const TextLine& line, const Glyph& g) {
  const int band = std::max(4, line.baseline - line.smallTop);
  const int h = g.y1 - g.y0 + 1, w = g.x1 - g.x0 + 1;
  const int bottom = Straight(L, (g.x0 + g.x1) / 2, g.y1);
  // (a dash floats in the middle of the band; a bar at its top is the arm of
  // an r come apart, "l*" in Irianis)
  const int top = Straight(L, (g.x0 + g.x1) / 2, g.y0);
  const bool dash = h * 3 <= band && w * 2 >= h * 3 && bottom < line.baseline - band / 6 && bottom > line.smallTop &&
                    (top + bottom) / 2 >= line.smallTop + band / 4;
  int32_t area = 0;
  for (int32_t j = g.first; j < g.end; ++j) area += L.comps[L.lineItems[line.first + j]].area;
  // (round and solid: a piece of a broken letter is seldom both)
  const bool stop = h * 2 <= band && w * 2 <= band && std::abs(bottom - line.baseline) * 5 <= band &&
                    std::abs(h - w) * 3 <= std::max(h, w) && area * 10 >= h * w * 6;
  return dash || stop;
}

int InkLeftAbove(const Layout& L, const TextLine& line, const Glyph& g, int y) {
  int left = INT32_MAX;
  for (int32_t j = g.first; j < g.end; ++j) {
    const Component& c = L.comps[L.lineItems[line.first + j]];
    for (int32_t r = c.firstRun; r >= 0; r = L.runNext[r]) {
      const Run& run = L.runs[r];
      if (run.x0 < left && Straight(L, run.x0, run.y) <= y) left = run.x0;
    }
  }
  return left == INT32_MAX ? g.x0 : left;
}

Counters CountersOf(const Layout& L, const TextLine& line, const Glyph& g) {
  constexpr int kWidest = 128, kTallest = 128;
  const int w = g.x1 - g.x0 + 1, h = g.y1 - g.y0 + 1;
  Counters out;
  if (w > kWidest || h > kTallest) return out;
  // 0 white, 1 ink, 2 white reached from outside or already counted; a
  // border of white all round lets the outside be filled from one corner.
  const int W = w + 2, H = h + 2;
  uint8_t cell[(kWidest + 2) * (kTallest + 2)] = {};
  for (int32_t j = g.first; j < g.end; ++j) {
    const Component& c = L.comps[L.lineItems[line.first + j]];
    for (int32_t r = c.firstRun; r >= 0; r = L.runNext[r]) {
      const Run& run = L.runs[r];
      if (run.y < g.y0 || run.y > g.y1) continue;
      for (int x = std::max<int>(run.x0, g.x0); x <= std::min<int>(run.x1, g.x1); ++x)
        cell[(run.y - g.y0 + 1) * W + x - g.x0 + 1] = 1;
    }
  }
  int16_t stack[(kWidest + 2) * (kTallest + 2)];
  // Fills the white space holding cell at (4-connected: white touching only
  // at a corner is closed off, as ink joined at a corner closes it); its
  // pixels and rows.
  int rowWidth[kTallest + 2];
  auto fill = [&](int at, int* top, int* bottom) {
    std::fill_n(rowWidth, H, 0);
    int size = 0, n = 0;
    stack[n++] = static_cast<int16_t>(at), cell[at] = 2;
    while (n) {
      const int i = stack[--n];
      ++size, ++rowWidth[i / W];
      *top = std::min(*top, i / W), *bottom = std::max(*bottom, i / W);
      for (const int k : {i - 1, i + 1, i - W, i + W})
        if (k >= 0 && k < W * H && !cell[k]) cell[k] = 2, stack[n++] = static_cast<int16_t>(k);
    }
    return size;
  };
  int top = H, bottom = -1;
  fill(0, &top, &bottom);
  for (int i = 0; i < W * H; ++i) {
    if (cell[i]) continue;
    top = H, bottom = -1;
    if (fill(i, &top, &bottom) < 2) continue;
    ++out.count;
    const int rows = bottom - top + 1;
    if (rows <= out.tallest) continue;
    out.tallest = rows, out.tallestTop = top - 1;
    out.narrowest = INT32_MAX, out.widest = 0;
    for (int y = top + rows / 4; y <= bottom - rows / 4; ++y)
      out.narrowest = std::min(out.narrowest, rowWidth[y]), out.widest = std::max(out.widest, rowWidth[y]);
  }
  return out;
}

int InkRightBelow(const Layout& L, const TextLine& line, const Glyph& g, int y) {
  int right = INT32_MIN;
  for (int32_t j = g.first; j < g.end; ++j) {
    const Component& c = L.comps[L.lineItems[line.first + j]];
    for (int32_t r = c.firstRun; r >= 0; r = L.runNext[r]) {
      const Run& run = L.runs[r];
      if (run.x1 > right && Straight(L, run.x1, run.y) >= y) right = run.x1;
    }
  }
  return right == INT32_MIN ? g.x1 : right;
}

bool StrokeFallsBetweenStems(const Layout& L, const TextLine& line, const Glyph& g) {
  constexpr int kWidest = 256;
  const int w = g.x1 - g.x0 + 1, h = g.y1 - g.y0 + 1;
  if (w < 8 || h < 12 || w > kWidest) return false;
  // Rows clear of the serifs: the stems fill them, a bar or diagonal crosses them.
  const int top = g.y0 + h / 5, bottom = g.y1 - h / 5, rows = bottom - top + 1;
  int32_t count[kWidest] = {}, sumY[kWidest] = {};
  for (int32_t j = g.first; j < g.end; ++j) {
    const Component& c = L.comps[L.lineItems[line.first + j]];
    for (int32_t r = c.firstRun; r >= 0; r = L.runNext[r]) {
      const Run& run = L.runs[r];
      if (run.y < top || run.y > bottom) continue;
      for (int x = std::max<int>(run.x0, g.x0); x <= std::min<int>(run.x1, g.x1); ++x)
        ++count[x - g.x0], sumY[x - g.x0] += run.y - top;
    }
  }
  auto stem = [&](int x) { return count[x] * 5 >= rows * 4; };
  // The left stem's last column in the left two fifths, the right stem's
  // first in the right two fifths.
  int left = -1, right = w;
  for (int x = 0; x * 5 < w * 2; ++x)
    if (stem(x)) left = x;
  for (int x = w - 1; x * 5 > w * 3; --x)
    if (stem(x)) right = x;
  if (left < 0 || right == w || right - left - 1 < 5) return false;
  // The height of the ink in each inner column: level across an H, falling
  // steadily across an N (to the right stem's foot or, in some faces, its
  // middle). The columns beside the stems, where the strokes join them, are
  // left out.
  int columns = 0, first = -1, last = -1;
  for (int x = left + 2; x < right - 1; ++x) {
    if (!count[x] || stem(x)) continue;
    const int centre = sumY[x] / count[x];
    if (last >= 0 && centre < last - 1) return false;
    if (first < 0) first = centre;
    last = std::max(last, centre);
    ++columns;
  }
  return columns * 3 >= (right - left - 3) * 2 && (last - first) * 5 >= rows;
}

namespace {

// The leftmost and rightmost ink of a glyph on its rows top..bottom (counted
// from its top row); left > right where it has none there.
struct InkSpan {
  int left = INT32_MAX, right = INT32_MIN;
};
InkSpan InkOnRows(const Layout& L, const TextLine& line, const Glyph& g, int top, int bottom) {
  InkSpan span;
  for (int32_t j = g.first; j < g.end; ++j) {
    const Component& c = L.comps[L.lineItems[line.first + j]];
    for (int32_t r = c.firstRun; r >= 0; r = L.runNext[r]) {
      const Run& run = L.runs[r];
      if (run.y - g.y0 < top || run.y - g.y0 > bottom) continue;
      span.left = std::min<int>(span.left, run.x0), span.right = std::max<int>(span.right, run.x1);
    }
  }
  return span;
}

// The rows of a line's x-height and baseline counted from a glyph's top row,
// skew undone at the glyph's middle.
struct LineRows {
  int xTop, base;
};
LineRows LineRowsIn(const Layout& L, const TextLine& line, const Glyph& g) {
  const int drop = Straight(L, (g.x0 + g.x1) / 2, 0);
  return {line.smallTop - drop - g.y0, line.baseline - drop - g.y0};
}

}  // namespace

bool BarOverStem(const Layout& L, const TextLine& line, const Glyph& g) {
  const int h = g.y1 - g.y0 + 1;
  if (h < 12) return false;
  // The ink's ends over the top sixth, the middle third and the bottom sixth.
  const InkSpan top = InkOnRows(L, line, g, 0, (h - 1) / 6);
  const InkSpan middle = InkOnRows(L, line, g, (h + 2) / 3, (2 * h - 1) / 3);
  const InkSpan bottom = InkOnRows(L, line, g, h - 1 - (h - 1) / 6, h - 1);
  if (top.left > top.right || middle.left > middle.right || bottom.left > bottom.right) return false;
  const int stem = middle.right - middle.left + 1, reach = stem / 2 + 1;
  return top.left <= middle.left - reach && top.right >= middle.right + reach && bottom.left >= middle.left - 1 &&
         bottom.right <= middle.right + 1;
}

int TopReach(const Layout& L, const TextLine& line, const Glyph& g) {
  const int h = g.y1 - g.y0 + 1;
  const InkSpan top = InkOnRows(L, line, g, 0, (h - 1) / 3);
  const InkSpan middle = InkOnRows(L, line, g, (h + 2) / 3, (2 * h - 1) / 3);
  if (top.left > top.right || middle.left > middle.right) return 0;
  return std::max({0, middle.left - top.left, top.right - middle.right});
}

bool DotOverFlaggedStem(const Layout& L, const TextLine& line, const Glyph& g) {
  const int band = std::max(4, line.baseline - line.smallTop);
  const int h = g.y1 - g.y0 + 1;
  if (g.end - g.first != 1 || band < 8 || h * 4 < band * 5 || h > 2 * band) return false;
  const LineRows rows = LineRowsIn(L, line, g);
  const int xTop = rows.xTop, base = rows.base;
  if (xTop < band / 4 || base - xTop < band / 2) return false;
  // The stem: the narrowest ink across the middle of the x-height.
  InkSpan stem;
  for (int y = xTop + band / 3; y <= base - band / 3; ++y) {
    const InkSpan row = InkOnRows(L, line, g, y, y);
    if (row.left <= row.right && (stem.left > stem.right || row.right - row.left < stem.right - stem.left)) stem = row;
  }
  if (stem.left > stem.right) return false;
  const int stemWidth = stem.right - stem.left + 1;
  // The first row from the top twice as wide as the stem is the flag; the
  // dot over it narrows to a neck before it, where a 1's flag widens
  // steadily from its top.
  int dot = 0, neck = INT32_MAX;
  for (int y = 0; y < xTop + band / 3; ++y) {
    const InkSpan row = InkOnRows(L, line, g, y, y);
    const int width = row.left <= row.right ? row.right - row.left + 1 : 0;
    if (width < 2 * stemWidth) {
      if (width > dot) dot = width, neck = width;
      neck = std::min(neck, width);
      continue;
    }
    return y >= band / 4 && y >= xTop - band / 6 && row.right <= stem.right + stemWidth / 2 &&
           row.left <= stem.left - stemWidth && neck <= stemWidth + 2 && dot > neck && dot * 2 >= stemWidth * 3;
  }
  return false;
}

bool TwoProngsOnTop(const Layout& L, const TextLine& line, const Glyph& g) {
  const int band = std::max(4, line.baseline - line.smallTop);
  const int xTop = line.smallTop - Straight(L, (g.x0 + g.x1) / 2, 0);
  if (band < 8 || g.y0 > xTop - band / 4) return false;
  // The runs on each of the two top rows, which must lie apart by two pixels.
  int left[2] = {INT32_MAX, INT32_MAX}, right[2] = {INT32_MIN, INT32_MIN}, runs[2] = {};
  int32_t ink[2] = {};
  for (int32_t j = g.first; j < g.end; ++j) {
    const Component& c = L.comps[L.lineItems[line.first + j]];
    for (int32_t r = c.firstRun; r >= 0; r = L.runNext[r]) {
      const Run& run = L.runs[r];
      const int y = run.y - g.y0;
      if (y < 0 || y > 1) continue;
      ++runs[y], ink[y] += run.x1 - run.x0 + 1;
      left[y] = std::min<int>(left[y], run.x0), right[y] = std::max<int>(right[y], run.x1);
    }
  }
  for (int y = 0; y < 2; ++y)
    if (runs[y] < 2 || right[y] - left[y] + 1 - ink[y] < 2) return false;
  return true;
}

bool BarAcrossStem(const Layout& L, const TextLine& line, const Glyph& g) {
  const int band = std::max(4, line.baseline - line.smallTop);
  if (band < 8) return false;
  const LineRows rows = LineRowsIn(L, line, g);
  const int xTop = rows.xTop, base = rows.base;
  if (xTop < band / 4 || base - xTop < band / 2) return false;
  const InkSpan stem = InkOnRows(L, line, g, xTop + band / 3, base - band / 3);
  const InkSpan bar = InkOnRows(L, line, g, xTop - band / 6, xTop + band / 6);
  const InkSpan above = InkOnRows(L, line, g, 0, std::max(xTop - band / 4, band / 8));
  if (stem.left > stem.right || bar.left > bar.right || above.left > above.right) return false;
  const int reach = std::max(2, (stem.right - stem.left + 1) * 2 / 3);
  if (above.left < stem.left - 1 || above.right > stem.right + 1) return false;
  if (bar.left <= stem.left - reach && bar.right >= stem.right + reach) return true;
  // A bar on the right alone (Okolaks) must reach out a stem's width, over
  // a stem standing alone below it (an h's shoulder falls to a second stem).
  const InkSpan below = InkOnRows(L, line, g, xTop + band / 4, base - band / 4);
  return bar.right >= stem.right + std::max(reach, stem.right - stem.left + 1) && below.left >= stem.left - 1 &&
         below.right <= stem.right + 1;
}

// The gap between glyphs above which a line's words part: two fifths of the
// x-height (of the typical letter width, where the letters are narrower: a
// condensed face sets its word gaps by them), or more where the letters
// themselves stand far apart (typewriter pitch, letter-spaced headings),
// judged by the line's typical letter gap.
// Letter gaps of a line crowd together and its word gaps stand clear of
// them: the first wide step in the sorted gaps above the typical one (wide
// in pixels and half as wide again) lies between the two and, where the
// letters are loosely set, comes lower. In a face set looser still (letter
// gaps two thirds of the word gaps) no step is half as wide again: there
// the widest step of a quarter or more parts them.
int WordGap(const Glyph* glyphs, int32_t n, int band) {
  if (n < 6) return band * 2 / 5;
  int gaps[64], widths[64];
  int count = 0;
  for (int32_t i = 1; i < n && count < 64; ++i) {
    gaps[count] = glyphs[i].x0 - glyphs[i - 1].x1;
    widths[count++] = glyphs[i].x1 - glyphs[i].x0 + 1;
  }
  std::sort(gaps, gaps + count);
  std::nth_element(widths, widths + count / 2, widths + count);
  const int least = std::min(band, widths[count / 2]) * 2 / 5;
  const int byLetters = std::max(least, gaps[count / 2] * 2 + band / 10);
  const int wideStep = std::max(3, (band + 5) / 6), fairStep = std::max(3, band / 8);
  int widest = -1;
  for (int k = count / 2; k + 1 < count && gaps[k] < byLetters; ++k) {
    const int step = gaps[k + 1] - gaps[k];
    if (step >= wideStep && 2 * gaps[k + 1] >= 3 * gaps[k]) return std::max(least, (gaps[k] + gaps[k + 1]) / 2);
    if (step >= fairStep && 4 * gaps[k + 1] >= 5 * gaps[k] && (widest < 0 || step > gaps[widest + 1] - gaps[widest])) widest = k;
  }
  if (widest >= 0) return std::max(least, (gaps[widest] + gaps[widest + 1]) / 2);
  return byLetters;
}

// A monospaced face steps from letter to letter by one pitch, whatever the
// letters, and by two or more at a word gap: seven steps in ten within
// three twentieths of the typical one (a narrow letter drawn off its cell's
// centre, Monoid's l with its foot, strays that far), nearly all the rest far
// wider. A proportional face's steps follow its letters' widths; no line of
// the held-out pages in one comes that close.
int MonospacePitch(const Glyph* glyphs, int32_t n, int band) {
  constexpr int kMostSteps = 128;
  int steps[kMostSteps];
  int count = 0;
  // (steps between letters: the dots of a leader stand closer)
  auto letter = [&](const Glyph& g) { return (g.y1 - g.y0 + 1) * 2 > band; };
  for (int32_t i = 1; i < n && count < kMostSteps; ++i)
    if (letter(glyphs[i]) && letter(glyphs[i - 1]))
      steps[count++] = std::abs(glyphs[i].x0 + glyphs[i].x1 - glyphs[i - 1].x0 - glyphs[i - 1].x1);
  if (count < 12) return 0;
  std::nth_element(steps, steps + count / 2, steps + count);
  const int typical = steps[count / 2];
  int one = 0, wide = 0;
  for (int k = 0; k < count; ++k) {
    if (steps[k] * 20 >= typical * 17 && steps[k] * 20 <= typical * 23) ++one;
    else if (steps[k] * 10 >= typical * 17) ++wide;
  }
  return one * 10 >= count * 7 && (one + wide) * 10 >= count * 9 ? typical : 0;
}

GlyphCut LeastInkCut(const GlyphBits& glyph, int column, int reach) {
  constexpr int kWidest = 33;  // columns a cut may range over
  reach = std::clamp(reach, 0, kWidest / 2);
  const int lo = std::max(0, column - reach), hi = std::min(glyph.width - 1, column + reach);
  const int span = hi - lo + 1;
  const int height = std::min(glyph.height, kTallestCut);
  // The window's ink on row y, bit i for column lo + i.
  auto window = [&](int y) {
    const uint64_t* row = glyph.bits + y * GlyphBits::kStride;
    const int word = lo / 64, shift = lo % 64;
    uint64_t w = row[word] >> shift;
    if (shift && word + 1 < GlyphBits::kStride) w |= row[word + 1] << (64 - shift);
    return w;
  };
  // Crossing ink outweighs any bending; of cuts through as much ink, the
  // straighter and the nearer the column wins. The cost rows have a wall
  // either side of the window.
  constexpr int kInk = 1024, kBend = 4, kWall = 1 << 28;
  int near[kWidest];
  for (int i = 0; i < span; ++i) near[i] = std::abs(lo + i - column);
  int costRows[2][kWidest + 2];
  int* cost = costRows[0] + 1;
  int* next = costRows[1] + 1;
  cost[-1] = cost[span] = next[-1] = next[span] = kWall;
  int8_t from[kTallestCut][kWidest];
  uint64_t ink = window(0);
  for (int i = 0; i < span; ++i) cost[i] = static_cast<int>((ink >> i) & 1) * kInk + near[i];
  for (int y = 1; y < height; ++y) {
    ink = window(y);
    for (int i = 0; i < span; ++i) {
      const int left = cost[i - 1] + kBend, right = cost[i + 1] + kBend;
      int best = cost[i], step = 0;
      if (left < best) best = left, step = -1;
      if (right < best) best = right, step = 1;
      next[i] = best + static_cast<int>((ink >> i) & 1) * kInk + near[i];
      from[y][i] = static_cast<int8_t>(step);
    }
    std::swap(cost, next);
  }
  int end = 0;
  for (int i = 1; i < span; ++i)
    if (cost[i] < cost[end]) end = i;
  GlyphCut cut;
  cut.ink = 0;
  for (int y = height - 1, i = end; y >= 0; --y) {
    cut.x[y] = static_cast<int16_t>(lo + i);
    cut.ink += glyph.Ink(lo + i, y);
    if (y > 0) i += from[y][i];
  }
  return cut;
}

int InkRows(const GlyphBits& glyph, const GlyphCut& left, const GlyphCut& right) {
  int top = -1, bottom = -1;
  for (int y = 0; y < std::min(glyph.height, kTallestCut); ++y)
    for (int x = std::max(0, left.x[y] + 1); x < std::min<int>(glyph.width, right.x[y]); ++x)
      if (glyph.Ink(x, y)) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

int FindCutCandidates(const int32_t* ink, int width, const GlyphBits* glyph, int band, CutCandidate* out, int cap) {
  const int narrowest = std::max(2, band / 5);
  const int thin = std::max(2, band * 2 / 5);
  const int w = std::min(width, 512);
  int count = 0;
  for (int x = narrowest; x < w - narrowest && count < cap; ++x)
    if (ink[x] <= thin && ink[x] <= ink[x - 1] && ink[x] <= ink[x + 1]) out[count++] = {x, ink[x], false};
  if (glyph) {
    // A bent cut stays within a fifth of the x-height of its column, and is
    // taken in the middle of a run of columns whose cuts cross as little ink.
    const int reach = CutReach(band);
    int crossed[512];
    for (int x = narrowest; x < w - narrowest; ++x) crossed[x] = LeastInkCut(*glyph, x, reach).ink;
    // Whether column x stands clear of the first n candidates.
    auto clearOf = [&](int n, int x) {
      for (int k = 0; k < n; ++k)
        if (std::abs(out[k].x - x) <= narrowest / 2) return false;
      return true;
    };
    // value[x] over runs of equal value: calls take(middle, value) for each
    // run that stands below (sign 1) or above (sign -1) both its neighbours.
    auto extremes = [&](const int* value, int sign, auto take) {
      for (int x = narrowest; x < w - narrowest && count < cap;) {
        int end = x + 1;
        while (end < w - narrowest && value[end] == value[x]) ++end;
        const bool extreme = (x == narrowest || sign * value[x - 1] > sign * value[x]) &&
                             (end == w - narrowest || sign * value[end] > sign * value[x]);
        if (extreme) take((x + end - 1) / 2, value[x]);
        x = end;
      }
    };
    const int straight = count;
    extremes(crossed, 1, [&](int x, int least) {
      if (clearOf(straight, x) && least <= thin && least < ink[x]) out[count++] = {x, least, true};
    });
    int top[512], bottom[512];
    for (int x = 0; x < w; ++x) {
      top[x] = glyph->height, bottom[x] = -1;
      for (int y = 0; y < std::min(glyph->height, kTallestCut); ++y)
        if (glyph->Ink(x, y)) top[x] = std::min(top[x], y), bottom[x] = y;
    }
    int dip[512];
    for (int x = narrowest; x < w - narrowest; ++x) {
      int leftTop = glyph->height, rightTop = glyph->height, leftBottom = -1, rightBottom = -1;
      for (int d = 1; d <= reach; ++d) {
        if (x - d >= 0) leftTop = std::min(leftTop, top[x - d]), leftBottom = std::max(leftBottom, bottom[x - d]);
        if (x + d < w) rightTop = std::min(rightTop, top[x + d]), rightBottom = std::max(rightBottom, bottom[x + d]);
      }
      dip[x] = std::min(top[x] - std::max(leftTop, rightTop), std::min(leftBottom, rightBottom) - bottom[x]);
    }
    const int deep = std::max(2, band / 5);
    extremes(dip, -1, [&](int x, int depth) {
      if (depth >= deep && clearOf(count, x)) out[count++] = {x, crossed[x], true};
    });
  }
  std::stable_sort(out, out + count, [](const CutCandidate& a, const CutCandidate& b) { return a.crossed < b.crossed; });
  return count;
}

}  // namespace pagora::kocr
