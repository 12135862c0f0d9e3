#include "kocr/Pictures.h"

#include <algorithm>

namespace pagora::kocr {

namespace {

// One byte of flags per cell.
constexpr uint8_t kInk = 1, kFull = 2, kTextured = 4, kSeen = 8, kWiped = 16;

// Whether both halves of a row pair's 4 bits hold ink.
constexpr bool BothHalves(unsigned n) { return (n & 0xC) && (n & 0x3); }

// The cell of a 4-bit column group of four rows: ink, all ink, and whether
// each of its four 2 x 2 blocks holds some (a screen's dots do, a letter's
// inside or the white around it does not).
inline uint8_t CellOf(unsigned v0, unsigned v1, unsigned v2, unsigned v3) {
  if ((v0 | v1 | v2 | v3) == 0) return 0;
  return static_cast<uint8_t>(kInk | ((v0 & v1 & v2 & v3) == 0xF ? kFull : 0) |
                              (BothHalves(v0 | v1) && BothHalves(v2 | v3) ? kTextured : 0));
}

// The textured cells of a byte of two row pairs: bit 0 its left cell, bit 1 its right.
struct TextureTable {
  uint8_t bits[256][256];
  TextureTable() {
    for (unsigned u = 0; u < 256; ++u)
      for (unsigned l = 0; l < 256; ++l)
        bits[u][l] = static_cast<uint8_t>((BothHalves(u >> 4) && BothHalves(l >> 4) ? 1 : 0) |
                                          (BothHalves(u & 0xF) && BothHalves(l & 0xF) ? 2 : 0));
  }
};

// Whether a square of seedCells textured cells lies anywhere on the page:
// looked for on one bit per cell, 64 cells a word, so that a page of print,
// which has none, is passed over in a fraction of the full search's time.
// True as well when the scratch does not fit (the full search decides).
bool AnySeed(const EnginePage& page, int cols, int rows, int seedCells, Arena& arena) {
  static const TextureTable table;
  const int words = (cols + 63) / 64;
  uint64_t* mask;
  uint8_t* down;
  try {
    mask = arena.Alloc<uint64_t>(static_cast<size_t>(words));
    down = arena.Alloc<uint8_t>(static_cast<size_t>(words) * 64);
  } catch (const EngineError&) {
    return true;
  }
  for (int cy = 0; cy < rows; ++cy) {
    const uint8_t *r0 = page.Row(4 * cy), *r1 = page.Row(4 * cy + 1), *r2 = page.Row(4 * cy + 2),
                  *r3 = page.Row(4 * cy + 3);
    std::fill_n(mask, words, uint64_t{0});
    for (int b = 0; b < page.rowBytes; ++b)
      if (const unsigned t = table.bits[r0[b] | r1[b]][r2[b] | r3[b]])
        mask[b / 32] |= static_cast<uint64_t>(t) << (2 * b % 64);
    int across = 0;
    for (int w = 0; w < words; ++w) {
      if (mask[w] == 0) {
        std::fill_n(down + 64 * w, 64, uint8_t{0});
        across = 0;
        continue;
      }
      for (int k = 0; k < 64; ++k) {
        across = (mask[w] >> k) & 1 ? across + 1 : 0;
        uint8_t& d = down[64 * w + k];
        d = across >= seedCells ? static_cast<uint8_t>(std::min(d + 1, 255)) : 0;
        if (d >= seedCells) return true;
      }
    }
  }
  return false;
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
  if (!AnySeed(page, cols, rows, s.seedCells, arena)) return found;
  arena.Rewind(rewind.mark);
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
      inkedCells += (out[2 * b] & kInk) + (out[2 * b + 1] & kInk);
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
    return x >= 0 && y >= 0 && x < cols && y < rows && (cell[static_cast<size_t>(y) * cols + x] & kInk);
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
      partial += !(cell[i] & kFull);
      for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= rows) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          if (nx < 0 || nx >= cols) continue;
          const int j = ny * cols + nx;
          if ((cell[j] & (kInk | kSeen)) != kInk) continue;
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
      uint8_t& c = cell[static_cast<size_t>(y) * cols + x];
      if (c & kWiped) return;
      c |= kWiped;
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
