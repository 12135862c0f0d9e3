#include "kocr/Pictures.h"

#include <algorithm>
#include <bit>

namespace pagora::kocr {

namespace {

// One byte per cell: its ink pixels (0..16) and flags.
constexpr uint8_t kCount = 0x1F, kTextured = 0x20, kSeen = 0x40;

// The cell of a 4-bit column group of four rows: its ink and whether each of
// its four 2 x 2 blocks holds some (a screen's dots do, a letter's inside
// or the white around it does not).
inline uint8_t CellOf(unsigned v0, unsigned v1, unsigned v2, unsigned v3) {
  const unsigned upper = v0 | v1, lower = v2 | v3;
  const bool textured = (upper & 0xC) && (upper & 0x3) && (lower & 0xC) && (lower & 0x3);
  const int count = std::popcount(v0) + std::popcount(v1) + std::popcount(v2) + std::popcount(v3);
  return static_cast<uint8_t>(count | (textured ? kTextured : 0));
}

}  // namespace

PicturesFound SetPicturesAside(EnginePage& page, Arena& arena, const PictureSettings& s) {
  PicturesFound found;
  const int cols = page.width / 4, rows = page.height / 4;
  if (s.seedCells < 1 || cols < s.seedCells || rows < s.seedCells) return found;
  struct Rewind {
    Arena& arena;
    size_t mark;
    ~Rewind() { arena.Rewind(mark); }
  } rewind{arena, arena.Mark()};
  uint8_t *cell, *down;
  try {
    cell = arena.AllocRaw<uint8_t>(static_cast<size_t>(cols) * rows);
    down = arena.Alloc<uint8_t>(static_cast<size_t>(cols));
  } catch (const EngineError&) {
    return found;
  }
  size_t inkedCells = 0;
  for (int cy = 0; cy < rows; ++cy) {
    const uint8_t *r0 = page.Row(4 * cy), *r1 = page.Row(4 * cy + 1), *r2 = page.Row(4 * cy + 2),
                  *r3 = page.Row(4 * cy + 3);
    uint8_t* out = cell + static_cast<size_t>(cy) * cols;
    for (int b = 0; b < page.rowBytes; ++b) {
      const unsigned v0 = r0[b], v1 = r1[b], v2 = r2[b], v3 = r3[b];
      if ((v0 | v1 | v2 | v3) == 0) {
        out[2 * b] = out[2 * b + 1] = 0;
        continue;
      }
      out[2 * b] = CellOf(v0 >> 4, v1 >> 4, v2 >> 4, v3 >> 4);
      out[2 * b + 1] = CellOf(v0 & 0xF, v1 & 0xF, v2 & 0xF, v3 & 0xF);
      inkedCells += (out[2 * b] & kCount) != 0;
      inkedCells += (out[2 * b + 1] & kCount) != 0;
    }
  }
  if (inkedCells == 0) return found;
  int32_t* region;
  uint8_t* reach;  // per cell of region: cells walked since the last textured one
  try {
    region = arena.AllocRaw<int32_t>(inkedCells);
    reach = arena.AllocRaw<uint8_t>(inkedCells);
  } catch (const EngineError&) {
    return found;
  }
  auto inked = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < cols && y < rows && (cell[static_cast<size_t>(y) * cols + x] & kCount);
  };
  // A cell a picture spreads into: a textured one, or one in the midst of
  // ink (a light tone's sparse dots) near a textured one; not the thin rules,
  // frames and lines of print that may run from a photo's edge to the text
  // around it.
  auto surrounded = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (!inked(x + dx, y + dy)) return false;
    return true;
  };
  // Fills the inked cells joined to seed (8 neighbours) and wipes them when
  // they make a picture: large, and a screen's texture or a solid block.
  auto fill = [&](int seed) {
    size_t n = 0, next = 0;
    region[n] = seed, reach[n++] = 0;
    cell[seed] |= kSeen;
    int x0 = cols, y0 = rows, x1 = -1, y1 = -1;
    int64_t partial = 0;
    while (next < n) {
      const int i = region[next], x = i % cols, y = i / cols, walked = reach[next++];
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      const int count = cell[i] & kCount;
      partial += count < 16;
      for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= rows) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          if (nx < 0 || nx >= cols) continue;
          const int j = ny * cols + nx;
          if (!(cell[j] & kCount) || (cell[j] & kSeen)) continue;
          const int steps = (cell[j] & kTextured) ? 0 : walked + 1;
          if (steps > 0 && (steps > s.spreadCells || !surrounded(nx, ny))) continue;
          cell[j] |= kSeen, region[n] = j, reach[n++] = static_cast<uint8_t>(steps);
        }
      }
    }
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w < s.leastSideCells || h < s.leastSideCells) return;
    const bool screened = static_cast<double>(partial) >= s.leastPartialShare * static_cast<double>(n) &&
                          static_cast<double>(n) >= s.leastScreenFill * w * h;
    const bool solid = static_cast<double>(n) >= s.solidFill * w * h && w >= s.solidSideCells && h >= s.solidSideCells;
    if (!screened && !solid) return;
    // The region and the inked cells around it (the picture's fringe).
    auto wipe = [&](int x, int y) {
      const uint8_t keep = (x & 1) ? 0xF0 : 0x0F;
      for (int r = 0; r < 4; ++r) page.bits[static_cast<size_t>(4 * y + r) * page.rowBytes + x / 2] &= keep;
    };
    for (size_t k = 0; k < n; ++k) {
      const int x = region[k] % cols, y = region[k] / cols;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (inked(x + dx, y + dy)) wipe(x + dx, y + dy);
    }
    ++found.pictures;
    found.cells += static_cast<int64_t>(n);
  };
  // Seeds: cells that end a square of textured cells (the square's cells are
  // inked and joined to them, so filling from its corner takes it all).
  for (int y = 0; y < rows; ++y) {
    int across = 0;
    for (int x = 0; x < cols; ++x) {
      const size_t i = static_cast<size_t>(y) * cols + x;
      across = (cell[i] & kTextured) ? std::min(across + 1, 255) : 0;
      down[x] = across >= s.seedCells ? static_cast<uint8_t>(std::min(down[x] + 1, 255)) : 0;
      if (down[x] >= s.seedCells && !(cell[i] & kSeen)) fill(static_cast<int>(i));
    }
  }
  return found;
}

}  // namespace pagora::kocr
