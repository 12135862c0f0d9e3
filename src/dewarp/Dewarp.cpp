/*
 * Straightens a page photographed with curved text lines by moving pixels up or down only. A
 * reduced grey copy is turned into ink, the ink into letters, and the letters into lines, each a
 * row of centre points. A smooth field is fitted so that every point lies at its line's level plus
 * a shift depending on place; remapping reads each output pixel from the shifted row. analysePage
 * runs this chain on the reduced copy and measures the lines again before it reports a gain. Lines
 * and model are in pixels of the reduced page, so the reduction factor must accompany the model to
 * full size.
 */
#include "dewarp/Dewarp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace pagora::dewarp {
namespace {

// Ink of the reduced page by Sauvola's local threshold: a pixel is ink when it
// is darker than the local mean lowered by a share that shrinks with the local
// contrast, so flat paper (blank, or evenly lit) yields none.
std::vector<std::uint8_t> inkMask(const Grey& g) {
    const int w = g.width, h = g.height;
    // Summed-area tables of the grey values and their squares, with an extra row and column of
    // zeros at the top and left. Any window's sum then takes four look-ups, whatever its size, and
    // windows touching the edge need no special case.
    std::vector<double> sum(static_cast<size_t>(w + 1) * (h + 1), 0.0);
    std::vector<double> sq(sum.size(), 0.0);
    for (int y = 0; y < h; ++y) {
        double rs = 0, rq = 0;
        for (int x = 0; x < w; ++x) {
            const double p = g.at(x, y);
            rs += p;
            rq += p * p;
            const size_t i = static_cast<size_t>(y + 1) * (w + 1) + x + 1;
            sum[i] = sum[i - (w + 1)] + rs;
            sq[i] = sq[i - (w + 1)] + rq;
        }
    }
    const int r = 15;
    std::vector<std::uint8_t> ink(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const int ya = std::max(0, y - r), yb = std::min(h, y + r + 1);
        for (int x = 0; x < w; ++x) {
            const int xa = std::max(0, x - r), xb = std::min(w, x + r + 1);
            const auto at = [&](const std::vector<double>& t, int xx, int yy) {
                return t[static_cast<size_t>(yy) * (w + 1) + xx];
            };
            // The window is 31 x 31 pixels but is cut at the page edge, so the real pixel count is
            // used: a corner pixel has 16 x 16 = 256.
            const double n = double(xb - xa) * (yb - ya);
            const double s = at(sum, xb, yb) - at(sum, xa, yb) - at(sum, xb, ya) + at(sum, xa, ya);
            const double q = at(sq, xb, yb) - at(sq, xa, yb) - at(sq, xb, ya) + at(sq, xa, ya);
            const double m = s / n;
            // Rounding can bring the variance of flat paper slightly below zero, which would make
            // the square root NaN.
            const double sd = std::sqrt(std::max(0.0, q / n - m * m));
            // With a mean of 200, flat paper (sd 0) gives 200 * 0.66 = 132, while strong contrast
            // (sd 64) gives 200 * 0.83 = 166, nearer the mean.
            const double t = m * (1.0 - 0.34 * (1.0 - sd / 128.0));
            const double p = g.at(x, y);
            // The fixed margin of 10 matters where the share alone is small, as in dark areas: at
            // a mean of 20 on flat ground the threshold is 13.2, but only values below 10 become
            // ink.
            ink[static_cast<size_t>(y) * w + x] = (p < t && p < m - 10) ? 1 : 0;
        }
    }
    return ink;
}

// The bounding box of one component; `count` is its own pixels, not the area of the box. The box
// of label l is at index l - 1.
struct Box {
    int x0, y0, x1, y1;  // inclusive
    int count;
};

// 8-connected labelling by union-find; labels are 1-based, 0 is background.
std::vector<int> label(const std::vector<std::uint8_t>& mask, int w, int h, std::vector<Box>& boxes) {
    // Two passes: the first gives provisional labels and joins those that touch, the second
    // replaces each by its root, renumbered from 1 in scan order, and grows the boxes.
    std::vector<int> lab(mask.size(), 0);
    std::vector<int> parent(1, 0);
    const auto find = [&](int a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    };
    const auto unite = [&](int a, int b) {
        a = find(a);
        b = find(b);
        // The smaller label becomes the root, so parents never point to a larger label and no
        // cycle can arise.
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (!mask[i]) continue;
            int l = 0;
            // Only the left neighbour and the three above are labelled already in this scan order;
            // the other four will look back at this pixel when their turn comes.
            const int nx[4] = {x - 1, x - 1, x, x + 1};
            const int ny[4] = {y, y - 1, y - 1, y - 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || nx[k] >= w || ny[k] < 0) continue;
                const int o = lab[static_cast<size_t>(ny[k]) * w + nx[k]];
                if (!o) continue;
                if (!l) l = o;
                else unite(l, o);
            }
            if (!l) {
                l = static_cast<int>(parent.size());
                parent.push_back(l);
            }
            lab[i] = l;
        }
    }
    std::vector<int> compact(parent.size(), 0);
    boxes.clear();
    for (size_t i = 0; i < lab.size(); ++i) {
        if (!lab[i]) continue;
        const int root = find(lab[i]);
        if (!compact[root]) {
            compact[root] = static_cast<int>(boxes.size()) + 1;
            // The box starts inside out, so the component's first pixel sets all four sides.
            boxes.push_back({w, h, -1, -1, 0});
        }
        const int l = compact[root];
        lab[i] = l;
        Box& b = boxes[l - 1];
        const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
        ++b.count;
    }
    return lab;
}

// Takes a copy because nth_element reorders its input. With an even count the upper of the two
// middle values is returned, so 1, 2, 3, 4 gives 3; an empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    const auto mid = v.begin() + static_cast<long>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Legendre polynomials P0..Pn at u and their derivatives.
void legendre(double u, int n, double* p, double* dp) {
    // Both arrays need room for n + 1 values. Each degree is built from the two below it: at u =
    // 0.5, P2 = (3 * 0.5 * 0.5 - 1) / 2 = -0.125 and its derivative is 0 + 3 * 0.5 = 1.5.
    p[0] = 1;
    dp[0] = 0;
    if (n >= 1) {
        p[1] = u;
        dp[1] = 1;
    }
    for (int k = 1; k < n; ++k) {
        p[k + 1] = ((2 * k + 1) * u * p[k] - k * p[k - 1]) / (k + 1);
        dp[k + 1] = dp[k - 1] + (2 * k + 1) * p[k];
    }
}

// Sizes the fixed arrays in shift() and slope(), so neither degree of a PageModel may exceed it.
// fitPageModel uses 5 along x and at most 3 along v.
constexpr int kMaxDegree = 8;

// Solves the symmetric positive definite system A x = b (n x n, row-major) by
// Cholesky; false when A is not positive definite.
bool solveSpd(std::vector<double> a, std::vector<double>& b, int n) {
    // The factor L is written over the lower triangle of the copy `a`; the upper one is not read.
    // `b` is changed only after the factorisation succeeds, so on false it still holds the
    // right-hand side.
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
        if (d <= 0) return false;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (int i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (int k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / d;
        }
    }
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k) s -= a[i * n + k] * b[k];
        b[i] = s / a[i * n + i];
    }
    // Back substitution with the transpose of L, hence the swapped indices a[k * n + i]; b then
    // holds x.
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int k = i + 1; k < n; ++k) s -= a[k * n + i] * b[k];
        b[i] = s / a[i * n + i];
    }
    return true;
}

// The text lines inside one blob of merged lines. In each slice `step`
// columns wide the rows of the blob form bands; a band between half a letter
// and two letters high is the body of a line there. Bands of neighbouring
// slices at about the same height (a third of a letter apart at most) are
// chained into lines.
std::vector<TextLine> followBands(const std::vector<int>& blobLab, int w, int id, const Box& b, int step, double hc) {
    struct Chain {
        TextLine line;
        int lastSlice;
    };
    std::vector<Chain> chains;
    std::vector<TextLine> out;
    const int bh = b.y1 - b.y0 + 1;
    std::vector<int> prof(bh);
    // Only full slices are used; a remainder narrower than `step` at the right end is left out.
    for (int x0 = b.x0, slice = 0; x0 + step <= b.x1 + 1; x0 += step, ++slice) {
        std::fill(prof.begin(), prof.end(), 0);
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = x0; x < x0 + step; ++x) prof[y - b.y0] += blobLab[static_cast<size_t>(y) * w + x] == id;
        // A row belongs to a band when at least half of the slice's columns are inked there. Thin
        // ascenders and descenders stay below that, which separates lines they connect.
        const int on = std::max(1, static_cast<int>(0.5 * step));
        for (int y = 0; y < bh;) {
            if (prof[y] < on) {
                ++y;
                continue;
            }
            int y1 = y;
            double sy = 0, n = 0;
            while (y1 < bh && prof[y1] >= on) {
                sy += double(prof[y1]) * y1;
                n += prof[y1];
                ++y1;
            }
            const int height = y1 - y;
            if (height >= 0.5 * hc && height <= 2.0 * hc) {
                // The centre is weighted by the ink of each row, so it can lie between pixel rows
                // and changes smoothly from slice to slice.
                const double cy = b.y0 + sy / n, cx = x0 + step / 2.0;
                Chain* best = nullptr;
                // The nearest chain wins. It may have missed one slice, and one already extended
                // in this slice is passed over, so two bands above each other cannot join the same
                // line.
                for (Chain& c : chains)
                    if (c.lastSlice >= slice - 2 && c.lastSlice < slice &&
                        std::fabs(c.line.y.back() - cy) <= hc / 3 && (!best || std::fabs(c.line.y.back() - cy) < std::fabs(best->line.y.back() - cy)))
                        best = &c;
                if (!best) {
                    chains.push_back({{}, slice});
                    // push_back may move the whole vector, so the pointer is taken afresh and not
                    // kept beyond this band.
                    best = &chains.back();
                }
                best->line.x.push_back(cx);
                best->line.y.push_back(cy);
                best->lastSlice = slice;
            }
            y = y1;
        }
    }
    for (Chain& c : chains)
        if (c.line.x.size() >= 5) out.push_back(std::move(c.line));
    return out;
}

}  // namespace

// Rounds up, so the longer side ends at 1800 pixels or fewer: 4000 x 3000 gives 4000 / 1800 =
// 2.22, hence factor 3 and a page of 1333 x 1000.
int reductionFactor(int width, int height) {
    // Fitting wants letters of some 8 to 25 pixels; about 1800 pixels across
    // the longer side gives that for pages photographed whole.
    return std::max(1, static_cast<int>(std::ceil(std::max(width, height) / 1800.0)));
}

// Averages blocks of factor x factor pixels, rounding to nearest. Columns and rows left over at
// the right and bottom are dropped. The page's rows must be packed, with no padding between them.
Grey reduce(const Grey& page, int factor) {
    if (factor <= 1) return page;
    Grey out;
    out.width = page.width / factor;
    out.height = page.height / factor;
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
    std::vector<unsigned> row(out.width);
    const unsigned area = static_cast<unsigned>(factor * factor);
    for (int y = 0; y < out.height; ++y) {
        std::fill(row.begin(), row.end(), 0u);
        for (int dy = 0; dy < factor; ++dy) {
            const std::uint8_t* src = &page.pixels[static_cast<size_t>(y * factor + dy) * page.width];
            for (int x = 0; x < out.width; ++x) {
                unsigned s = 0;
                for (int dx = 0; dx < factor; ++dx) s += src[x * factor + dx];
                row[x] += s;
            }
        }
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<size_t>(y) * out.width + x] = static_cast<std::uint8_t>((row[x] + area / 2) / area);
    }
    return out;
}

// Labels twice: first the ink, to learn the letter height and pick out letters, then the smeared
// letters, to get line blobs. Pages too small, or with too few letters to judge their height, come
// back without lines, so callers must check for that.
LineSet findTextLines(const Grey& page) {
    LineSet set;
    const int w = page.width, h = page.height;
    if (w < 16 || h < 16) return set;
    const auto ink = inkMask(page);
    std::vector<Box> boxes;
    const auto lab = label(ink, w, h, boxes);

    // Letter height: the median of components of plausible letter shape.
    std::vector<double> heights;
    const int maxLetter = std::max(8, std::min(w, h) / 12);
    for (const Box& b : boxes) {
        const int bh = b.y1 - b.y0 + 1, bw = b.x1 - b.x0 + 1;
        // Wide shapes up to four times their height are let in, as letters that touch form one
        // component. Fewer than 30 such shapes are too few for a dependable median.
        if (bh >= 3 && bh <= maxLetter && bw <= 4 * bh && b.count >= 4) heights.push_back(bh);
    }
    if (heights.size() < 30) return set;
    const double hc = median(heights);
    if (hc < 3) return set;
    set.charHeight = hc;

    // Letters only: drop specks, rules, pictures and page edges.
    std::vector<std::uint8_t> keep(boxes.size() + 1, 0);
    // `keep` is indexed by label, with 0 for background. At a letter height of 12, components 4.8
    // to 36 high and up to 180 wide stay; the fill limits drop solid bars as well as thin, mostly
    // empty frames.
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        const int bh = b.y1 - b.y0 + 1, bw = b.x1 - b.x0 + 1;
        const double fill = double(b.count) / (double(bh) * bw);
        keep[i + 1] = bh >= 0.4 * hc && bh <= 3.0 * hc && bw <= 15 * hc && fill >= 0.08 && fill <= 0.95;
    }
    // Letters smeared along the rows into line blobs: gaps between words close,
    // gaps between columns (wider than a letter and a half) stay open.
    std::vector<std::uint8_t> smear(ink.size(), 0);
    // At a letter height of 12 this closes up to 18 blank pixels.
    const int gap = static_cast<int>(std::lround(1.5 * hc));
    for (int y = 0; y < h; ++y) {
        // Starts anew in each row, so the smear cannot run from the end of one row into the next.
        // x - last - 1 is the number of blank pixels between two letter pixels.
        int last = -1;
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (!lab[i] || !keep[lab[i]]) continue;
            if (last >= 0 && x - last - 1 <= gap)
                std::fill(smear.begin() + static_cast<long>(i) - (x - last - 1), smear.begin() + static_cast<long>(i), 1);
            smear[i] = 1;
            last = x;
        }
    }
    std::vector<Box> blobs;
    const auto blobLab = label(smear, w, h, blobs);

    // Per blob and pixel column: how many smeared pixels and their summed rows.
    const int minLength = static_cast<int>(6 * hc);
    // Each blob long enough gets a run of entries, one per column, in two shared arrays; -1 marks
    // those too short. Widths of 100, 20 (too short) and 200 give offsets 0, -1 and 100, and 300
    // entries in total.
    std::vector<long> offset(blobs.size() + 1, -1);
    long total = 0;
    for (size_t i = 0; i < blobs.size(); ++i) {
        const Box& b = blobs[i];
        if (b.x1 - b.x0 + 1 < minLength) continue;
        offset[i + 1] = total;
        total += b.x1 - b.x0 + 1;
    }
    std::vector<int> count(static_cast<size_t>(total), 0);
    std::vector<double> rows(static_cast<size_t>(total), 0.0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int l = blobLab[static_cast<size_t>(y) * w + x];
            if (!l || offset[l] < 0) continue;
            // Indexed by blob as well as column, so lines above each other do not mix their sums.
            const size_t k = static_cast<size_t>(offset[l] + x - blobs[l - 1].x0);
            ++count[k];
            rows[k] += y;
        }
    }
    const int step = std::max(2, static_cast<int>(std::lround(hc)));
    std::vector<std::uint8_t> used(blobs.size() + 1, 0);
    for (size_t i = 0; i < blobs.size(); ++i) {
        if (offset[i + 1] < 0) continue;
        const Box& b = blobs[i];
        const int len = b.x1 - b.x0 + 1;
        const int* c = &count[static_cast<size_t>(offset[i + 1])];
        const double* r = &rows[static_cast<size_t>(offset[i + 1])];
        // A blob much thicker than a letter is two lines run together, or a picture.
        std::vector<double> thick;
        for (int k = 0; k < len; ++k)
            if (c[k]) thick.push_back(c[k]);
        if (median(thick) > 2.0 * hc) {
            // Lines run together by long ascenders and descenders: follow the
            // line bodies, the bands a letter high in each slice of the blob.
            std::vector<TextLine> found = followBands(blobLab, w, static_cast<int>(i + 1), b, step, hc);
            if (!found.empty()) used[i + 1] = 1;
            for (TextLine& l : found) set.lines.push_back(std::move(l));
            continue;
        }
        TextLine line;
        // Each slice gives one point, the centre of gravity of its smeared pixels in both
        // directions; an incomplete last slice is ignored.
        for (int k0 = 0; k0 + step <= len; k0 += step) {
            long n = 0;
            double s = 0, sx = 0;
            for (int k = k0; k < k0 + step; ++k) {
                n += c[k];
                s += r[k];
                sx += double(c[k]) * (b.x0 + k);
            }
            // Slices with little ink give unsteady centres. At a height and step of 12 the limit
            // is 43.2 pixels; since it is above zero, it also keeps the divisions below from
            // dividing by zero.
            if (n < 0.3 * hc * step) continue;
            line.x.push_back(sx / n);
            line.y.push_back(s / n);
        }
        // A blob with fewer than five points yields no line and stays unmarked, so its letters
        // lower the coverage.
        if (line.x.size() >= 5) {
            set.lines.push_back(std::move(line));
            used[i + 1] = 1;
        }
    }
    long letters = 0, onLines = 0;
    // Coverage is counted in letter pixels, not letters. Every kept pixel was also set in the
    // smear, so its blob label is never 0 here.
    for (size_t i = 0; i < lab.size(); ++i) {
        if (!lab[i] || !keep[lab[i]]) continue;
        ++letters;
        onLines += used[blobLab[i]];
    }
    set.coverage = letters ? double(onLines) / letters : 0;
    return set;
}

// The root mean square distance of the points from their own line's mean row, in letter heights.
// Rows 100, 102 and 104 at a letter height of 12 give 1.63 / 12 = 0.14, so a tilted line counts as
// unstraight too. Without points the result is 0, the same as for perfect lines; callers must tell
// the two apart.
double lineStraightness(const LineSet& set) {
    double ss = 0;
    size_t n = 0;
    for (const TextLine& l : set.lines) {
        const double mean = std::accumulate(l.y.begin(), l.y.end(), 0.0) / l.y.size();
        for (double y : l.y) ss += (y - mean) * (y - mean);
        n += l.y.size();
    }
    if (!n || set.charHeight <= 0) return 0;
    return std::sqrt(ss / n) / set.charHeight;
}

// Returns how many rows below level v the text lies at column x. Both coordinates are mapped to
// -1..1 and clamped, so outside the text area the value at its border carries on instead of the
// polynomial running away.
double PageModel::shift(double x, double v) const {
    double px[kMaxDegree + 1], dpx[kMaxDegree + 1], pv[kMaxDegree + 1], dpv[kMaxDegree + 1];
    const double u = std::clamp(2 * (x - x0) / (x1 - x0) - 1, -1.0, 1.0);
    const double t = std::clamp(2 * (v - v0) / (v1 - v0) - 1, -1.0, 1.0);
    legendre(u, degreeX, px, dpx);
    legendre(t, degreeV, pv, dpv);
    double s = 0;
    // j starts at 1 because a term constant along x would only move whole lines, which their
    // levels already express; with both, the fit would have no single answer.
    for (int j = 1; j <= degreeX; ++j)
        for (int k = 0; k <= degreeV; ++k) s += coefficients[(j - 1) * (degreeV + 1) + k] * px[j] * pv[k];
    return s;
}

double PageModel::slope(double x, double v) const {
    const double tv = 2 * (v - v0) / (v1 - v0) - 1;
    if (tv < -1 || tv > 1) return 0;  // held flat outside the text area
    double px[kMaxDegree + 1], dpx[kMaxDegree + 1], pv[kMaxDegree + 1], dpv[kMaxDegree + 1];
    const double u = std::clamp(2 * (x - x0) / (x1 - x0) - 1, -1.0, 1.0);
    legendre(u, degreeX, px, dpx);
    legendre(tv, degreeV, pv, dpv);
    double s = 0;
    for (int j = 1; j <= degreeX; ++j)
        for (int k = 0; k <= degreeV; ++k) s += coefficients[(j - 1) * (degreeV + 1) + k] * px[j] * dpv[k];
    // The polynomial was differentiated in the mapped coordinate; 2 / (v1 - v0) converts that to
    // rows of shift per row of v.
    return s * 2 / (v1 - v0);
}

// Fits y = v + shift(x, v), where v is the unknown level of each line. Field and levels depend on
// each other, so they are solved in turn, each with the other held, and the points are weighted
// anew after each round. On refusal `ok` is not set and `why` holds the reason.
Fit fitPageModel(const LineSet& set, int width, int height) {
    Fit fit;
    const double hc = set.charHeight;
    const int nLines = static_cast<int>(set.lines.size());
    if (nLines < 4) {
        fit.why = "too few text lines found";
        return fit;
    }
    PageModel& m = fit.model;
    m.x0 = width;
    m.x1 = 0;
    m.v0 = height;
    m.v1 = 0;
    std::vector<double> level(nLines);
    for (int i = 0; i < nLines; ++i) {
        const TextLine& l = set.lines[i];
        for (size_t p = 0; p < l.x.size(); ++p) {
            m.x0 = std::min(m.x0, l.x[p]);
            m.x1 = std::max(m.x1, l.x[p]);
        }
        level[i] = std::accumulate(l.y.begin(), l.y.end(), 0.0) / l.y.size();
        m.v0 = std::min(m.v0, level[i]);
        m.v1 = std::max(m.v1, level[i]);
    }
    // Besides asking for enough text to judge, this keeps the spans x1 - x0 and v1 - v0 from being
    // zero, as the mapping to -1..1 divides by them.
    if (m.x1 - m.x0 < 10 * hc || m.v1 - m.v0 < 3 * hc) {
        fit.why = "the text covers too little of the page";
        return fit;
    }
    m.degreeX = 5;
    // Few lines say little about change down the page: up to 9 lines give degree 1, 10 to 14 give
    // 2, and 15 or more give 3, which makes 5 * 4 = 20 coefficients at most.
    m.degreeV = std::clamp(nLines / 5, 1, 3);
    const int nc = m.degreeX * (m.degreeV + 1);
    m.coefficients.assign(nc, 0.0);

    std::vector<std::vector<double>> weight(nLines);
    for (int i = 0; i < nLines; ++i) weight[i].assign(set.lines[i].x.size(), 1.0);
    std::vector<char> lineOn(nLines, 1);
    double sigma = hc;
    std::vector<double> phi(nc), px(kMaxDegree + 1), dpx(kMaxDegree + 1), pv(kMaxDegree + 1), dpv(kMaxDegree + 1);
    // Must use the same mapping, clamping and coefficient order as PageModel::shift, or the solved
    // coefficients would describe another field.
    const auto basis = [&](double x, double v) {
        const double u = std::clamp(2 * (x - m.x0) / (m.x1 - m.x0) - 1, -1.0, 1.0);
        const double t = std::clamp(2 * (v - m.v0) / (m.v1 - m.v0) - 1, -1.0, 1.0);
        legendre(u, m.degreeX, px.data(), dpx.data());
        legendre(t, m.degreeV, pv.data(), dpv.data());
        for (int j = 1; j <= m.degreeX; ++j)
            for (int k = 0; k <= m.degreeV; ++k) phi[(j - 1) * (m.degreeV + 1) + k] = px[j] * pv[k];
    };
    // Trust is withdrawn in stages: every line takes part in the first rounds, bad lines can drop
    // out from the fourth on, and single far points lose all weight from the ninth. Dropping
    // earlier would judge them by a field that has not settled.
    for (int iter = 0; iter < 14; ++iter) {
        // The field, with every line's level held.
        std::vector<double> a(static_cast<size_t>(nc) * nc, 0.0), b(nc, 0.0);
        for (int i = 0; i < nLines; ++i) {
            if (!lineOn[i]) continue;
            const TextLine& l = set.lines[i];
            for (size_t p = 0; p < l.x.size(); ++p) {
                const double wgt = weight[i][p];
                if (wgt <= 0) continue;
                basis(l.x[p], level[i]);
                const double r = l.y[p] - level[i];
                // Adds the point to the normal equations. Only the lower triangle is summed; it is
                // mirrored afterwards.
                for (int r0 = 0; r0 < nc; ++r0) {
                    b[r0] += wgt * phi[r0] * r;
                    for (int c0 = 0; c0 <= r0; ++c0) a[r0 * nc + c0] += wgt * phi[r0] * phi[c0];
                }
            }
        }
        double trace = 0;
        for (int r0 = 0; r0 < nc; ++r0) {
            for (int c0 = 0; c0 < r0; ++c0) a[c0 * nc + r0] = a[r0 * nc + c0];
            trace += a[r0 * nc + r0];
        }
        // A small ridge, scaled to the mean diagonal, holds back coefficients the points hardly
        // determine. The constant keeps the diagonal positive even when no line is left in, and
        // the solution is then a zero field.
        for (int r0 = 0; r0 < nc; ++r0) a[r0 * nc + r0] += 1e-4 * trace / nc + 1e-9;
        if (!solveSpd(a, b, nc)) {
            fit.why = "the line fit is degenerate";
            return fit;
        }
        m.coefficients = b;
        // Each line's level, with the field held (Newton steps).
        for (int i = 0; i < nLines; ++i) {
            const TextLine& l = set.lines[i];
            for (int step = 0; step < 3; ++step) {
                double g = 0, hsum = 0;
                for (size_t p = 0; p < l.x.size(); ++p) {
                    // Lines left out still have their level followed, with equal weights, so that
                    // they can be measured fairly below and come back in.
                    const double wgt = lineOn[i] ? weight[i][p] : 1.0;
                    const double e = level[i] + m.shift(l.x[p], level[i]) - l.y[p];
                    const double d = 1 + m.slope(l.x[p], level[i]);
                    g += wgt * e * d;
                    hsum += wgt * d * d;
                }
                // With a flat field d is 1 and a step lands on the weighted mean of the line's
                // rows; the slope term corrects for the field changing as the level moves.
                if (hsum > 0) level[i] -= g / hsum;
            }
        }
        // Robust weights: Huber about the median deviation; a line that as a
        // whole fits badly (two lines merged, a picture edge) is left out.
        std::vector<double> dev;
        std::vector<std::vector<double>> err(nLines);
        for (int i = 0; i < nLines; ++i) {
            const TextLine& l = set.lines[i];
            err[i].resize(l.x.size());
            for (size_t p = 0; p < l.x.size(); ++p) {
                err[i][p] = level[i] + m.shift(l.x[p], level[i]) - l.y[p];
                if (lineOn[i]) dev.push_back(std::fabs(err[i][p]));
            }
        }
        // 1.4826 times the median absolute deviation matches the standard deviation for normally
        // spread errors. The floor, 0.6 pixel at a letter height of 12, stops a nearly perfect fit
        // from rejecting points over tiny errors.
        sigma = std::max(0.05 * hc, 1.4826 * median(dev));
        for (int i = 0; i < nLines; ++i) {
            std::vector<double> a1;
            for (double e : err[i]) a1.push_back(std::fabs(e));
            // Decided anew in each round from the line's median error. At a letter height of 12
            // and sigma 0.6 the limit is max(4.8, 1.5) = 4.8 pixels.
            lineOn[i] = iter < 3 || median(a1) <= std::max(0.4 * hc, 2.5 * sigma);
            for (size_t p = 0; p < err[i].size(); ++p) {
                // With sigma 1, an error of 1 keeps weight 1 and an error of 2 gets 0.75; an error
                // of 4 gets 0.375 in the early rounds and 0 later.
                const double e = std::fabs(err[i][p]);
                weight[i][p] = iter >= 8 && e > 3 * sigma ? 0.0 : (e <= 1.5 * sigma ? 1.0 : 1.5 * sigma / e);
            }
        }
    }
    // The residual counts only the points the last weighting kept, so it tells how well the
    // agreeing part fits; the number of lines used is tested separately.
    double ss = 0, n = 0;
    int used = 0;
    for (int i = 0; i < nLines; ++i) {
        if (!lineOn[i]) continue;
        ++used;
        const TextLine& l = set.lines[i];
        for (size_t p = 0; p < l.x.size(); ++p) {
            if (weight[i][p] <= 0) continue;
            const double e = level[i] + m.shift(l.x[p], level[i]) - l.y[p];
            ss += e * e;
            n += 1;
        }
    }
    fit.linesUsed = used;
    fit.residual = n > 0 ? std::sqrt(ss / n) / hc : 1e9;
    if (used < 4) {
        fit.why = "too few text lines agree on one page shape";
        return fit;
    }
    if (fit.residual > 0.3) {
        fit.why = "the text lines do not follow one smooth page shape";
        return fit;
    }
    // The field must not fold rows over each other nor move them absurdly far.
    for (int gy = 0; gy <= 32; ++gy) {
        const double v = m.v0 + (m.v1 - m.v0) * gy / 32.0;
        for (int gx = 0; gx <= 32; ++gx) {
            const double x = m.x0 + (m.x1 - m.x0) * gx / 32.0;
            if (1 + m.slope(x, v) < 0.5 || std::fabs(m.shift(x, v)) > 0.25 * height) {
                fit.why = "the fitted page shape would fold the page";
                return fit;
            }
        }
    }
    fit.ok = true;
    return fit;
}

// Returns a new image with packed rows, width * channels bytes each, whatever stride the source
// has.
std::vector<std::uint8_t> remap(const std::uint8_t* src, int width, int height, int stride, int channels,
                                const PageModel& model, double scale, bool whiteOutside) {
    std::vector<std::uint8_t> out(static_cast<size_t>(width) * channels * height);
    remapInto(src, width, height, stride, channels, model, scale, out.data(), width * channels, whiteOutside);
    return out;
}

// Fills each output pixel from the same column of the source, at its row plus the shift, blending
// the two rows around it. `scale` is the number of image pixels per model pixel. Source and
// destination must not overlap, since rows above and below are read while output rows are written.
void remapInto(const std::uint8_t* src, int width, int height, int stride, int channels, const PageModel& model,
               double scale, std::uint8_t* dst, int dstStride, bool whiteOutside) {
    // The shift is smooth: evaluate it on a coarse grid and interpolate.
    const int g = 16;
    // One node more than the blocks need, so i + 1 and j + 1 exist for the last pixel too: width
    // 100 gives 8 nodes, and column 99 uses nodes 6 and 7.
    const int gw = (width + g - 1) / g + 1, gh = (height + g - 1) / g + 1;
    std::vector<float> grid(static_cast<size_t>(gw) * gh);
    // Aligns pixel centres between the two sizes: at scale 3 half is 1, so image pixel 1, the
    // middle of the first block of three, maps to model pixel 0.
    const double half = (scale - 1) / 2;
    for (int j = 0; j < gh; ++j)
        for (int i = 0; i < gw; ++i)
            grid[static_cast<size_t>(j) * gw + i] = static_cast<float>(
                scale * model.shift((i * g - half) / scale, (j * g - half) / scale));
    std::vector<float> rowShift(gw);
    std::vector<int> y0(width);
    std::vector<int> frac(width);
    std::vector<std::uint8_t> blank(width);
    for (int y = 0; y < height; ++y) {
        const int j = y / g;
        const float fy = float(y - j * g) / g;
        for (int i = 0; i < gw; ++i)
            rowShift[i] = grid[static_cast<size_t>(j) * gw + i] * (1 - fy) + grid[static_cast<size_t>(j + 1) * gw + i] * fy;
        for (int x = 0; x < width; ++x) {
            const int i = x / g;
            const float fx = float(x - i * g) / g;
            const float sy = y + rowShift[i] * (1 - fx) + rowShift[i + 1] * fx;
            const float fl = std::floor(sy);
            int a = static_cast<int>(fl);
            // The weight of the next row in 256ths. Rounding can make it 256, which simply takes
            // the next row whole.
            int f = static_cast<int>((sy - fl) * 256 + 0.5f);
            // Tested on the unclamped row, because the clamping below replaces rows outside the
            // page with the edge row.
            blank[x] = whiteOutside && (sy < -0.5f || sy > height - 0.5f);
            // At the last row the fraction is set to 0, and the blending below then takes both
            // samples from one row, so nothing past the image is read.
            if (a < 0) {
                a = 0;
                f = 0;
            } else if (a >= height - 1) {
                a = height - 1;
                f = 0;
            }
            y0[x] = a;
            frac[x] = f;
        }
        std::uint8_t* o = dst + static_cast<size_t>(y) * dstStride;
        if (channels == 4) {
            // Four bytes at once: two lanes of 16 bits per mask hold the
            // products without overflow.
            for (int x = 0; x < width; ++x) {
                std::uint32_t p, q;
                const std::uint8_t* a = src + static_cast<size_t>(y0[x]) * stride + static_cast<size_t>(x) * 4;
                std::memcpy(&p, a, 4);
                std::memcpy(&q, frac[x] ? a + stride : a, 4);
                const std::uint32_t f = static_cast<std::uint32_t>(frac[x]), g = 256 - f;
                const std::uint32_t lo = (((p & 0x00ff00ffu) * g + (q & 0x00ff00ffu) * f + 0x00800080u) >> 8) & 0x00ff00ffu;
                // These products already stand one byte higher than those of `lo`, so they are
                // masked in place without a shift. One byte of 100 blended with 200 at f = 64
                // gives (19200 + 12800 + 128) >> 8 = 125.
                const std::uint32_t hi = ((((p >> 8) & 0x00ff00ffu) * g + ((q >> 8) & 0x00ff00ffu) * f + 0x00800080u)) & 0xff00ff00u;
                const std::uint32_t v = blank[x] ? 0xffffffffu : lo | hi;
                std::memcpy(o + static_cast<size_t>(x) * 4, &v, 4);
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = src + static_cast<size_t>(y0[x]) * stride + static_cast<size_t>(x) * channels;
            const std::uint8_t* q = frac[x] ? p + stride : p;
            const int f = frac[x];
            for (int c = 0; c < channels; ++c)
                o[x * channels + c] = blank[x] ? 255 : static_cast<std::uint8_t>((p[c] * (256 - f) + q[c] * f + 128) >> 8);
        }
    }
}

// Measures on the reduced page, as analysePage does, so the two values compare. 0 can also mean
// that no lines were found.
double pageStraightness(const Grey& page) {
    return lineStraightness(findTextLines(reduce(page, reductionFactor(page.width, page.height))));
}

// Each refusal returns early with its reason in `message`. The model handed back is in pixels of
// the reduced page, and `factor` is the scale for applying it to the full one.
Result analysePage(const Grey& page) {
    Result res;
    res.factor = reductionFactor(page.width, page.height);
    const Grey small = reduce(page, res.factor);
    const LineSet lines = findTextLines(small);
    res.linesBefore = static_cast<int>(lines.lines.size());
    if (lines.lines.size() < 4) {
        res.message = "no text lines found to build a page model on";
        return res;
    }
    // A model seen through a few lines would guess the shape of the rest.
    if (lines.coverage < 0.6) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "only %.0f %% of the text lies on lines that could be followed",
                      100 * lines.coverage);
        res.message = buf;
        return res;
    }
    const Fit fit = fitPageModel(lines, small.width, small.height);
    if (!fit.ok) {
        res.message = fit.why;
        return res;
    }
    res.model = fit.model;
    res.before = lineStraightness(lines);
    // A trial on the small copy: the lines are searched afresh in the flattened picture, so the
    // gain is measured on real pixels and not taken from the fit's own residual.
    Grey flat = small;
    flat.pixels = remap(small.pixels.data(), small.width, small.height, small.width, 1, fit.model, 1.0);
    const LineSet again = findTextLines(flat);
    res.linesAfter = static_cast<int>(again.lines.size());
    res.after = lineStraightness(again);
    // Points stand for length of text followed: of 1000 before, at least 900 must remain. A
    // straightness of 0.50 must fall to 0.35 or less, but 0.05 must fall to about 0.02, so a page
    // that is nearly straight already ends as no gain.
    size_t pointsBefore = 0, pointsAfter = 0;
    for (const TextLine& l : lines.lines) pointsBefore += l.x.size();
    for (const TextLine& l : again.lines) pointsAfter += l.x.size();
    // Straighter by a clear margin, and no text lost on the way.
    if (again.lines.empty() || res.after > 0.7 * res.before || res.before - res.after < 0.03 ||
        pointsAfter < 0.9 * pointsBefore) {
        // The model and both measurements stay filled in here, so a caller must go by `outcome`
        // and not by the presence of a model.
        res.outcome = Outcome::NoGain;
        char buf[160];
        std::snprintf(buf, sizeof buf, "flattening would not straighten the lines (straightness %.2f before, %.2f after)",
                      res.before, res.after);
        res.message = buf;
        return res;
    }
    res.outcome = Outcome::Flattened;
    return res;
}

}  // namespace pagora::dewarp
