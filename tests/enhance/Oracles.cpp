/*
 * Computes reference results for operations on 8-bit images the direct way: two local thresholds,
 * a doubling of the size and the removal of weak black blobs. Images are packed row by row without
 * padding, and results come back in new buffers. The thresholds turn grey into 0 or 255, and the
 * removal works on such an image, judging each blob by the edge strength along its outline.
 * Removal exists twice: one version floods with a queue and computes the edges itself, the other
 * walks the blob by direction marks and takes an edge plane, which OracleEdgePlane can supply.
 */
#include "Oracles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>

namespace pagora::test {

std::vector<std::uint8_t> OracleLocalThreshold(const std::uint8_t* grey, int width, int height) {
  // 64 extra pixels on each side let the 128 x 128 window fit at every position; the clamps below
  // fill them with the nearest edge pixel.
  const int pw = width + 128, ph = height + 128;
  // I[y][x] = sums over padded rows < y and padded columns < x.
  std::vector<std::uint64_t> I1(static_cast<std::size_t>(pw + 1) * (ph + 1), 0), I2(I1.size(), 0);
  auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * (pw + 1) + x; };
  for (int py = 0; py < ph; ++py) {
    const int sy = std::clamp(py - 64, 0, height - 1);
    std::uint64_t row1 = 0, row2 = 0;
    for (int px = 0; px < pw; ++px) {
      const int sx = std::clamp(px - 64, 0, width - 1);
      const std::uint64_t v = grey[static_cast<std::size_t>(sy) * width + sx];
      row1 += v;
      row2 += v * v;
      I1[at(px + 1, py + 1)] = I1[at(px + 1, py)] + row1;
      I2[at(px + 1, py + 1)] = I2[at(px + 1, py)] + row2;
    }
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Window rows y-64 .. y+63 = padded rows y .. y+127; columns likewise.
      auto box = [&](const std::vector<std::uint64_t>& I) {
        return I[at(x + 128, y + 128)] - I[at(x, y + 128)] - I[at(x + 128, y)] + I[at(x, y)];
      };
      const std::uint64_t S = box(I1), Z = box(I2);
      const long long v = grey[static_cast<std::size_t>(y) * width + x];
      // With mean m and deviation s of the window, the pixel is black when v < m * (0.8 + s /
      // 320), up to the rounding of the shifts. Here a is 16384 * (5v - 4m), so a negative value
      // means v is below 0.8m and black whatever s is. A flat area of 100 has S = 1638400 and a =
      // 1638400, then d = 1600 and r = 0, so it turns white.
      const long long a = 5 * v * 16384 - 4 * static_cast<long long>(S);
      std::uint8_t pixel = 0;
      if (a >= 0) {
        const std::uint64_t d = static_cast<std::uint64_t>(a) >> 10;
        const std::uint64_t m2 = (S >> 7) * (S >> 7);
        // Z is at least (S / 128)^2, so the unsigned difference can't wrap. Adding 15 rounds the
        // division by 16 up, so no fraction is lost in the comparison with d * d.
        const std::uint64_t r = (((Z - m2) >> 14) * (m2 >> 14) + 15) >> 4;
        pixel = d * d < r ? 0 : 255;
      }
      out[static_cast<std::size_t>(y) * width + x] = pixel;
    }
  }
  return out;
}

// Gives the deviation of the 30 x 30 window around each pixel, from 15 before to 14 after; pixels
// too near the border keep 0. The width must be at least 30, and a height below 31 gives zeros
// alone.
std::vector<float> OracleContrastMaxDeviations(const std::uint8_t* grey, int width, int height, float* largest) {
  const int w = width, h = height;
  auto g = [&](int x, int y) { return static_cast<float>(grey[static_cast<std::size_t>(y) * w + x]); };
  std::vector<float> dev(static_cast<std::size_t>(w) * h, 0.0f);
  float smax = 0.0f;
  auto store = [&](int x, int r, float sum, float sq) {
    // Variance as (sum of squares - sum^2 / 900) / 900. Half the window 0 and half 255 gives sum
    // 114750 and sq 29261250, so the variance is 16256.25 and s is 127.5.
    const float s = std::sqrt((sq - sum * sum / 900.0f) / 900.0f);
    dev[static_cast<std::size_t>(r) * w + x] = s;
    if (s > smax) smax = s;
  };
  for (int r = 15; r <= h - 16; ++r) {
    float sum = 0.0f, sq = 0.0f;
    for (int wy = 0; wy < 30; ++wy) {
      for (int wx = 0; wx < 30; ++wx) {
        const float v = g(wx, r - 15 + wy);
        sum += v;
        sq += v * v;
      }
    }
    store(15, r, sum, sq);
    for (int i = 1; i <= w - 30; ++i) {
      // Slides the window one column, subtracting the old column before adding the new one. Float
      // sums round at each step, so another order could change the last bits.
      for (int wy = 0; wy < 30; ++wy) {
        const float a = g(i - 1, r - 15 + wy);
        sum -= a;
        sq -= a * a;
        const float b = g(i + 29, r - 15 + wy);
        sum += b;
        sq += b * b;
      }
      store(i + 15, r, sum, sq);
    }
  }
  *largest = smax;
  return dev;
}

// Takes two passes over the windows, because each threshold depends on the largest deviation in
// the whole image.
std::vector<std::uint8_t> OracleContrastMax(const std::uint8_t* grey, int width, int height) {
  const int w = width, h = height;
  auto g = [&](int x, int y) { return static_cast<float>(grey[static_cast<std::size_t>(y) * w + x]); };
  std::vector<float> mean(static_cast<std::size_t>(w) * h), dev(mean.size()), surf(mean.size());
  auto idx = [&](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
  float smax = 0.0f;
  auto store = [&](int x, int r, float sum, float sq) {
    const float m = sum / 900.0f;
    const float s = std::sqrt((sq - sum * sum / 900.0f) / 900.0f);
    mean[idx(x, r)] = m;
    dev[idx(x, r)] = s;
    if (s > smax) smax = s;
  };
  for (int r = 15; r <= h - 16; ++r) {
    float sum = 0.0f, sq = 0.0f;
    for (int wy = 0; wy < 30; ++wy) {
      for (int wx = 0; wx < 30; ++wx) {
        const float v = g(wx, r - 15 + wy);
        sum += v;
        sq += v * v;
      }
    }
    store(15, r, sum, sq);
    for (int i = 1; i <= w - 30; ++i) {
      for (int wy = 0; wy < 30; ++wy) {
        const float a = g(i - 1, r - 15 + wy);
        sum -= a;
        sq -= a * a;
        const float b = g(i + 29, r - 15 + wy);
        sum += b;
        sq += b * b;
      }
      store(i + 15, r, sum, sq);
    }
  }
  for (int r = 15; r <= h - 16; ++r) {
    float t = 0.0f;
    for (int i = 0; i <= w - 30; ++i) {
      const float m = mean[idx(i + 15, r)], s = dev[idx(i + 15, r)];
      // Runs from 0.84 of the mean where s is 0 up to the mean itself where s equals smax: mean
      // 100 with s at half of smax gives 100 * (1 - 0.08) = 92.
      t = m * (1.0f + 0.16f * (s / smax - 1.0f));
      surf[idx(i + 15, r)] = t;
      // Windows don't reach the border, so the nearest computed threshold is copied outwards, into
      // the corners too.
      if (i == 0) {
        for (int c = 0; c <= 15; ++c) surf[idx(c, r)] = t;
        if (r == 15)
          for (int y = 0; y <= 14; ++y)
            for (int c = 0; c <= 15; ++c) surf[idx(c, y)] = t;
        if (r == h - 16)
          for (int y = h - 15; y <= h - 1; ++y)
            for (int c = 0; c <= 15; ++c) surf[idx(c, y)] = t;
      }
      if (r == 15)
        for (int y = 0; y <= 14; ++y) surf[idx(i + 15, y)] = t;
      if (r == h - 16)
        for (int y = h - 15; y <= h - 1; ++y) surf[idx(i + 15, y)] = t;
    }
    // t still holds the value of the last window, at column w - 15. It also replaces what was
    // stored for column w - 16, so this has to run after the inner loop.
    for (int c = w - 16; c <= w - 1; ++c) surf[idx(c, r)] = t;
    if (r == 15)
      for (int y = 0; y <= 14; ++y)
        for (int c = w - 16; c <= w - 1; ++c) surf[idx(c, y)] = t;
    if (r == h - 16)
      for (int y = h - 15; y <= h - 1; ++y)
        for (int c = w - 16; c <= w - 1; ++c) surf[idx(c, y)] = t;
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[idx(x, y)] = g(x, y) < surf[idx(x, y)] ? 0 : 255;
  return out;
}

namespace {

// Source pixels that feed one output pixel, with index and weight in step. Near the borders
// sources outside the image are dropped, which leaves sum below 1; dividing by it makes up for
// them.
struct Contrib {
  std::vector<int> index;
  std::vector<float> weight;
  float sum = 0.0f;
};

// Weights of a cubic B-spline reaching 2 source pixels to each side, with output i placed at i /
// 2. Output 5 sits at 2.5 and takes sources 1 to 4 with about 0.021, 0.479, 0.479 and 0.021.
// Output 0 loses source -1 and keeps 2/3 and 1/6.
std::vector<Contrib> OracleContributions(int outputs, int sources) {
  std::vector<Contrib> table(outputs);
  for (int i = 0; i < outputs; ++i) {
    const float m = static_cast<float>(i) / 2.0f;
    const int left = static_cast<int>(m + 0.5 - 2.0);
    for (int j = left; j <= static_cast<int>(left + 4.0); ++j) {
      if (j < 0 || j >= sources) continue;
      const double u = std::fabs(static_cast<double>(m - static_cast<float>(j)));
      const double f = u < 1 ? 0.5 * u * u * u - u * u + 2.0 / 3.0 : (u < 2 ? (2 - u) * (2 - u) * (2 - u) / 6 : 0);
      const float weight = static_cast<float>(f);
      if (weight == 0.0f) continue;
      table[i].index.push_back(j);
      table[i].weight.push_back(weight);
      table[i].sum += weight;
    }
  }
  return table;
}

std::uint8_t Settle(float sum, float weightSum) {
  // Truncates instead of rounding, so 199.9 becomes 199.
  const int v = static_cast<int>(sum / weightSum);
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

std::vector<std::uint8_t> OracleMagnifyX2(const std::uint8_t* grey, int width, int height) {
  const int W = width * 2, H = height * 2;
  const auto across = OracleContributions(W, width);
  // Rows are stretched first and settled to bytes, then columns. Swapping the passes or keeping
  // floats between them could change the result.
  std::vector<std::uint8_t> between(static_cast<std::size_t>(W) * height), out(static_cast<std::size_t>(W) * H);
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < W; ++i) {
      float sum = 0.0f;
      for (std::size_t k = 0; k < across[i].index.size(); ++k)
        sum += across[i].weight[k] * static_cast<float>(grey[static_cast<std::size_t>(y) * width + across[i].index[k]]);
      between[static_cast<std::size_t>(y) * W + i] = Settle(sum, across[i].sum);
    }
  const auto down = OracleContributions(H, height);
  for (int x = 0; x < W; ++x)
    for (int r = 0; r < H; ++r) {
      float sum = 0.0f;
      for (std::size_t k = 0; k < down[r].index.size(); ++k)
        sum += down[r].weight[k] * static_cast<float>(between[static_cast<std::size_t>(down[r].index[k]) * W + x]);
      out[static_cast<std::size_t>(r) * W + x] = Settle(sum, down[r].sum);
    }
  return out;
}

std::vector<std::uint8_t> OracleRemoveBackground(const std::uint8_t* bilevel, const std::uint8_t* reference,
                                                 int width, int height, int strength) {
  const int w = width, h = height;
  // 1-based accessors.
  auto R = [&](int x, int y) { return static_cast<int>(reference[static_cast<std::size_t>(y - 1) * w + (x - 1)]); };
  // Coordinates run from 1 here, so row and column 0 of S, E and label stay unused.
  std::vector<int> S(static_cast<std::size_t>(w + 1) * (h + 1)), E(S.size());
  auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * (w + 1) + x; };
  for (int y = 1; y <= h; ++y)
    for (int x = 1; x <= w; ++x) {
      // The averaging window shrinks evenly on both sides: at x = 1 the radius rx is 0, so the
      // left column averages within itself.
      const int ry = std::min({1, y - 1, h - y}), rx = std::min({1, x - 1, w - x});
      int sum = 0, n = 0;
      for (int yy = y - ry; yy <= y + ry; ++yy)
        for (int xx = x - rx; xx <= x + rx; ++xx) {
          sum += R(xx, yy);
          ++n;
        }
      S[at(x, y)] = sum / n;
    }
  for (int y = 1; y <= h; ++y)
    for (int x = 1; x <= w; ++x) {
      const int u = std::max(y - 1, 1), wr = std::min(y + 1, h);
      const int l = std::max(x - 1, 1), r = std::min(x + 1, w);
      // Sobel differences over S, with neighbours outside replaced by the border pixel. A step
      // from 100 on the left to 120 on the right gives gx = 4 * 20 = 80 and gy = 0.
      const int gx = (S[at(r, u)] + 2 * S[at(r, y)] + S[at(r, wr)]) - (S[at(l, u)] + 2 * S[at(l, y)] + S[at(l, wr)]);
      const int gy = (S[at(l, wr)] + 2 * S[at(x, wr)] + S[at(r, wr)]) - (S[at(l, u)] + 2 * S[at(x, u)] + S[at(r, u)]);
      E[at(x, y)] = std::min(255, std::abs(gx) + std::abs(gy));
    }
  std::vector<std::uint8_t> out(bilevel, bilevel + static_cast<std::size_t>(w) * h);
  // Reads the input and not out, so erasing one blob can't change the outline of another.
  auto B = [&](int x, int y) { return bilevel[static_cast<std::size_t>(y - 1) * w + (x - 1)]; };
  std::vector<int> label(S.size(), 0);
  int next = 0;
  for (int y = 1; y <= h; ++y)
    for (int x = 1; x <= w; ++x) {
      if (B(x, y) != 0 || label[at(x, y)] != 0) continue;
      ++next;
      std::vector<std::pair<int, int>> blob;
      std::deque<std::pair<int, int>> queue{{x, y}};
      label[at(x, y)] = next;
      while (!queue.empty()) {
        auto [cx, cy] = queue.front();
        queue.pop_front();
        blob.push_back({cx, cy});
        // Four neighbours, so blobs that touch only at a corner stay separate.
        const int nx[4] = {cx - 1, cx + 1, cx, cx}, ny[4] = {cy, cy, cy - 1, cy + 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 1 || nx[k] > w || ny[k] < 1 || ny[k] > h) continue;
          if (B(nx[k], ny[k]) != 0 || label[at(nx[k], ny[k])] != 0) continue;
          label[at(nx[k], ny[k])] = next;
          queue.push_back({nx[k], ny[k]});
        }
      }
      long long sum = 0, count = 0;
      for (auto [bx, by] : blob) {
        bool outline = bx == 1 || bx == w || by == 1 || by == h;
        const int nx[4] = {bx - 1, bx + 1, bx, bx}, ny[4] = {by, by, by - 1, by + 1};
        for (int k = 0; k < 4 && !outline; ++k) outline = B(nx[k], ny[k]) == 255;
        if (outline) {
          sum += E[at(bx, by)];
          ++count;
        }
      }
      // Compares without dividing: at strength 50, a blob whose three outline pixels sum to 149 is
      // erased, and one with 150 is kept. Strength 0 erases only blobs without a counted outline
      // pixel.
      if (count == 0 || sum < static_cast<long long>(strength) * count)
        for (auto [bx, by] : blob) out[static_cast<std::size_t>(by - 1) * w + (bx - 1)] = 255;
    }
  return out;
}

// Same S and E as in OracleRemoveBackground, but E is packed from 0, the layout the edge argument
// of the walking version needs.
std::vector<std::uint8_t> OracleEdgePlane(const std::uint8_t* reference, int width, int height) {
  // A removal with strength 0 keeps everything; recompute E the slow way.
  const int w = width, h = height;
  auto R = [&](int x, int y) { return static_cast<int>(reference[static_cast<std::size_t>(y - 1) * w + (x - 1)]); };
  std::vector<int> S(static_cast<std::size_t>(w + 1) * (h + 1));
  auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * (w + 1) + x; };
  for (int y = 1; y <= h; ++y)
    for (int x = 1; x <= w; ++x) {
      const int ry = std::min({1, y - 1, h - y}), rx = std::min({1, x - 1, w - x});
      int sum = 0, n = 0;
      for (int yy = y - ry; yy <= y + ry; ++yy)
        for (int xx = x - rx; xx <= x + rx; ++xx) sum += R(xx, yy), ++n;
      S[at(x, y)] = sum / n;
    }
  std::vector<std::uint8_t> E(static_cast<std::size_t>(w) * h);
  for (int y = 1; y <= h; ++y)
    for (int x = 1; x <= w; ++x) {
      const int u = std::max(y - 1, 1), wr = std::min(y + 1, h), l = std::max(x - 1, 1), r = std::min(x + 1, w);
      const int gx = (S[at(r, u)] + 2 * S[at(r, y)] + S[at(r, wr)]) - (S[at(l, u)] + 2 * S[at(l, y)] + S[at(l, wr)]);
      const int gy = (S[at(l, wr)] + 2 * S[at(x, wr)] + S[at(r, wr)]) - (S[at(l, u)] + 2 * S[at(x, u)] + S[at(r, u)]);
      E[static_cast<std::size_t>(y - 1) * w + (x - 1)] = static_cast<std::uint8_t>(std::min(255, std::abs(gx) + std::abs(gy)));
    }
  return E;
}

namespace {

// Runs the described removal; with PROBE set, only measures the blob at
// (probe->x, probe->y) and returns through probe->mean.
struct Probe {
  int x, y;
  float mean;
};

std::vector<std::uint8_t> DescribedRemoval(const std::uint8_t* bilevel, const std::uint8_t* edge, int width,
                                           int height, int strength, Probe* probe) {
  const int w = width, h = height;
  std::vector<std::uint8_t> O(bilevel, bilevel + static_cast<std::size_t>(w) * h);
  // N is separate because the measuring walk leaves marks in M that would stop a second walk.
  std::vector<std::uint8_t> M(O.size(), 0), N(O.size(), 0);
  auto idx = [&](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
  // Directions in trial order: left 1, right 4, up 8, down 2; way back
  // left 0x10, right 0x40, down 0x20, up 0x80.
  const int bit[4] = {1, 4, 8, 2}, dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1}, back[4] = {0x40, 0x10, 0x20, 0x80};
  // Visits a blob depth first without a stack. The low four bits of a mark hold directions already
  // taken from the pixel, the high four the way back to where it was entered from.
  auto walk = [&](std::vector<std::uint8_t>& marks, int x, int y, bool erase, float& sum, int& count) {
    bool arrived = true;
    for (;;) {
      const std::size_t q = idx(x, y);
      if (arrived) {
        if (erase) {
          O[q] = 255;
        } else if ((marks[q] & 0x0F) == 0 && O[q] != 255) {
          bool outline = x == 0 || x == w - 1 || y == 0 || y == h - 1;
          if (!outline)
            outline = O[idx(x - 1, y)] == 255 || O[idx(x + 1, y)] == 255 || O[idx(x, y - 1)] == 255 ||
                      O[idx(x, y + 1)] == 255;
          if (outline) sum += edge[q], ++count;
        }
      }
      int d = 0;
      for (; d < 4; ++d) {
        const int nx = x + dx[d], ny = y + dy[d];
        if (nx < 0 || nx >= w || ny < 0 || ny >= h || (marks[q] & bit[d])) continue;
        // A nonzero mark means already visited or passed by the scan, so no pixel is entered
        // twice.
        if (O[idx(nx, ny)] == 0 && marks[idx(nx, ny)] == 0) break;
      }
      if (d < 4) {
        marks[q] |= bit[d];
        x += dx[d], y += dy[d];
        marks[idx(x, y)] = static_cast<std::uint8_t>(back[d]);
        arrived = true;
        continue;
      }
      // Stepping back onto a pixel must not count or erase it again.
      arrived = false;
      switch (marks[q] & 0xF0) {
        case 0x40: ++x; break;
        case 0x10: --x; break;
        case 0x20: ++y; break;
        case 0x80: --y; break;
        // Only the start pixel has no way back, so the walk ends there once its directions are
        // used up.
        default: return;
      }
    }
  };
  if (probe != nullptr) {
    float sum = 0.0f;
    int count = 0;
    walk(M, probe->x, probe->y, false, sum, count);
    probe->mean = sum / static_cast<float>(count);
    return O;
  }
  // Scans column by column. A blob is measured in full before it is erased, because erasing sets
  // pixels to 255 and would make inner pixels look like outline.
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      const std::size_t q = idx(x, y);
      if (M[q] == 0 && O[q] == 0) {
        float sum = 0.0f, unused = 0.0f;
        int count = 0, unusedCount = 0;
        walk(M, x, y, false, sum, count);
        if (count == 0 || sum / static_cast<float>(count) < static_cast<float>(strength))
          walk(N, x, y, true, unused, unusedCount);
      } else {
        M[q] = 0x7F;
      }
    }
  return O;
}

}  // namespace

std::vector<std::uint8_t> OracleRemoveBackgroundWalks(const std::uint8_t* bilevel, const std::uint8_t* edge,
                                                      int width, int height, int strength) {
  return DescribedRemoval(bilevel, edge, width, height, strength, nullptr);
}

float OracleBlobMean(const std::uint8_t* bilevel, const std::uint8_t* edge, int width, int height, int x, int y) {
  Probe probe{x, y, 0.0f};
  // The strength of 0 has no effect, as a probe returns before the scan that uses it.
  DescribedRemoval(bilevel, edge, width, height, 0, &probe);
  return probe.mean;
}

}  // namespace pagora::test
