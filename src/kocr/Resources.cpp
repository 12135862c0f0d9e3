/*
 * Loads binary resources by kind and number and turns two of their formats into plain structures.
 * Acquire checks the request against a fixed list, fills a slot from a file or from bytes in the
 * program, and hands out a view of that slot; the last Release empties it. The decoders settle the
 * byte order from the mark and check lengths before they read the data behind it. They copy what
 * they keep, so the raw bytes may be released once decoding is done. FindLanguageRow gives the
 * resource number to load and the group that DecodeLanguageData then demands.
 */
#include "kocr/Resources.h"

#include <fstream>
#include <iterator>

#include "kocr/KocrErrors.h"

namespace pagora::kocr {

namespace {

struct ResourceName {
  int kind;
  int id;
  const char* file;  // nullptr: built in
};

constexpr ResourceName kResources[] = {
    {4, 301, nullptr}, {4, 302, nullptr}, {4, 303, nullptr}, {3, 128, nullptr},
    {4, 101, nullptr}, {4, 102, nullptr}, {5, 101, "tix1"},  {5, 104, "tix2"},
    {5, 108, "tix3"},  {5, 110, "tix4"},  {5, 160, "tix5"},  {7, 101, nullptr},
    {7, 102, nullptr}, {8, 100, nullptr}, {8, 102, "tix7"},  {8, 103, "tix6"},
    {0, 101, "tix9"},  {0, 102, nullptr},
};

const ResourceName* Lookup(int kind, int id) {
  for (const auto& r : kResources)
    if (r.kind == kind && r.id == id) return &r;
  return nullptr;
}

// The built-in table: gaps across and down for the eight smoothing attempts,
// and the thresholds of the upright test (see Layout.cpp and Orientation.cpp).
constexpr uint8_t kTableBytes[2 + 128 + 128] = {
    'i', 'T',
    // smoothing row 0: cells bridged across, attempts 1..8
    3, 0, 4, 0, 5, 0, 6, 0, 8, 0, 10, 0, 13, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // smoothing row 1: cells bridged down
    1, 0, 1, 0, 2, 0, 2, 0, 3, 0, 3, 0, 4, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // rows 2, 3: unused
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // orientation row 0: line-direction ratio x100, least letter pairs across,
    // upright threshold, evidence shrink
    200, 0, 2, 0, 25, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Bytes 2, 1 give 258 (2 + 1 * 256) in little order and 513 in big order, whatever the host's own
// order. The caller must have checked the length.
uint16_t Read16(const uint8_t* p, ByteOrder order) {
  return order == ByteOrder::kLittle ? static_cast<uint16_t>(p[0] | (p[1] << 8))
                                     : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Each byte is widened before its shift: as a plain int, a top byte of 128 or more shifted by 24
// would reach the sign bit.
uint32_t Read32(const uint8_t* p, ByteOrder order) {
  return order == ByteOrder::kLittle
             ? (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24)
             : (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]});
}

// Bits 32 and 64 share resource 160, and their group 96 (32 + 64) demands a file whose group holds
// both bits.
constexpr LanguageRow kLanguageRows[] = {
    {1, 1, 101},   {2, 1, 101},    {4, 4, 104},    {8, 8, 108},
    {16, 16, 110}, {32, 96, 160},  {64, 96, 160},  {128, 1, 101},
    {256, 1, 101}, {512, 1, 101},  {1024, 8, 101}, {2048, 1, 101},
};

}  // namespace

const char* ResourceTable::FileName(int kind, int id) {
  const ResourceName* r = Lookup(kind, id);
  return r ? r->file : nullptr;
}

ResourceTable::Slot* ResourceTable::Find(int kind, int id) {
  for (auto& s : slots_)
    if (s.kind == kind && s.id == id) return &s;
  return nullptr;
}

const ResourceTable::Slot* ResourceTable::Find(int kind, int id) const {
  for (const auto& s : slots_)
    if (s.kind == kind && s.id == id) return &s;
  return nullptr;
}

// A failed load returns before any slot changes, so no Release is due. Built-in resources without
// content still yield two bytes, which keeps an empty result as the sign of failure.
std::span<const uint8_t> ResourceTable::Acquire(int kind, int id) {
  const ResourceName* name = Lookup(kind, id);
  if (!name) return {};
  // A fully released slot stays in slots_ with its bytes gone, so finding one is not enough: at
  // zero references it is loaded again.
  if (Slot* s = Find(kind, id); s && s->refs > 0) {
    ++s->refs;
    return s->bytes;
  }
  std::vector<uint8_t> bytes;
  if (name->file) {
    std::ifstream in(folder_ / name->file, std::ios::binary);
    if (!in) return {};
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.empty()) return {};
  } else if (kind == 0 && id == 102) {
    bytes.assign(std::begin(kTableBytes), std::end(kTableBytes));
  } else {
    // Other built-in resources carry nothing this engine reads.
    bytes.assign(2, 0);
  }
  Slot* s = Find(kind, id);
  if (!s) {
    // Growing slots_ moves the slots but not their byte buffers, so views handed out earlier stay
    // valid. Slot pointers do not, hence s is taken after the push.
    slots_.push_back({kind, id, 0, {}});
    s = &slots_.back();
  }
  s->bytes = std::move(bytes);
  s->refs = 1;
  return s->bytes;
}

void ResourceTable::Release(int kind, int id) {
  Slot* s = Find(kind, id);
  if (!s || s->refs == 0) return;
  // The last reference ends every view of this resource; the slot itself waits for the next
  // Acquire.
  if (--s->refs == 0) {
    s->bytes.clear();
    s->bytes.shrink_to_fit();
  }
}

int ResourceTable::References(int kind, int id) const {
  const Slot* s = Find(kind, id);
  return s ? s->refs : 0;
}

std::span<const uint8_t> BuiltinTableBytes() { return kTableBytes; }

int DecodeBuiltinTable(std::span<const uint8_t> bytes, BuiltinTable& out) {
  if (bytes.empty()) return kErrTableMissing;
  // The mark plus 2 tables of 4 rows of 16 two-byte values: 258 bytes. Anything longer passes and
  // its tail is ignored.
  if (bytes.size() < 2 + 256) return kErrTableDamaged;
  ByteOrder order;
  if (bytes[0] == 'i' && bytes[1] == 'T')
    order = ByteOrder::kLittle;
  else if (bytes[0] == 'T' && bytes[1] == 'i')
    order = ByteOrder::kBig;
  else
    return kErrTableDamaged;
  const uint8_t* p = bytes.data() + 2;
  for (auto& row : out.smoothing)
    for (auto& v : row) v = Read16(p, order), p += 2;
  for (auto& row : out.orientation)
    for (auto& v : row) v = Read16(p, order), p += 2;
  // All eight attempts need a gap across. By now out is filled, so callers must go by the return
  // value, not by its contents.
  for (int a = 0; a < 8; ++a)
    if (out.smoothing[0][a] == 0) return kErrTableDamaged;
  return 0;
}

// Call only on data that DecodeLanguageData accepted: position starts as zeros, and only decoding
// sets it to -1 for absent codes.
int LanguageData::PairScore(uint8_t first, uint8_t second) const {
  const int a = position[first], b = position[second];
  if (a < 0 || b < 0) return 0;
  const int n = static_cast<int>(characters.size());
  // The matrix is stored row by row, first character as row: with n = 40, positions 2 and 5 meet
  // at 2 * 40 + 5 = 85.
  const int16_t e = pairs[static_cast<size_t>(a) * n + b];
  return e < 0 ? 0 : entries[e].score;
}

bool DecodeLanguageData(std::span<const uint8_t> bytes, uint16_t requiredGroup,
                        LanguageData& out) {
  constexpr size_t kHeader = 2 + 2 + 4 * 6;
  if (bytes.size() < kHeader) return false;
  ByteOrder order;
  if (bytes[0] == 'K' && bytes[1] == 'O')
    order = ByteOrder::kLittle;
  else if (bytes[0] == 'O' && bytes[1] == 'K')
    order = ByteOrder::kBig;
  else
    return false;
  const uint8_t* p = bytes.data();
  out.group = Read16(p + 2, order);
  // With requiredGroup 96, a file of group 32 fails (only 32 of the 96 is left) and one of group
  // 97 passes.
  if ((out.group & requiredGroup) != requiredGroup || requiredGroup == 0) return false;
  out.value = Read32(p + 4, order);
  const uint64_t listOffset = Read32(p + 8, order);
  const uint64_t n = Read32(p + 12, order);
  const uint64_t matrixOffset = Read32(p + 16, order);
  const uint64_t entryOffset = Read32(p + 20, order);
  const uint64_t m = Read32(p + 24, order);
  const uint64_t size = bytes.size();
  // Positions must fit the 16-bit pair matrix and the 256-entry map.
  if (n == 0 || n > 256 || m > 32767) return false;
  // Offsets count from the start of the file. The sums are 64-bit, so an offset near the 32-bit
  // limit cannot wrap round and pass.
  if (listOffset + n > size || matrixOffset + n * n * 2 > size || entryOffset + m * 6 > size)
    return false;
  out.characters.assign(p + listOffset, p + listOffset + n);
  out.position.fill(-1);
  // A code listed twice keeps its first position. An empty slot gets none, yet still takes up a
  // row and a column of the matrix.
  for (size_t i = 0; i < n; ++i)
    if (out.characters[i] != 255 && out.position[out.characters[i]] < 0)
      out.position[out.characters[i]] = static_cast<int16_t>(i);
  // Entries are decoded before the matrix because the loop below reads their second field.
  out.entries.resize(m);
  for (size_t i = 0; i < m; ++i) {
    const uint8_t* e = p + entryOffset + i * 6;
    out.entries[i] = {Read16(e, order), Read16(e + 2, order), e[4], e[5]};
  }
  out.pairs.resize(n * n);
  out.largestSecond = 0;
  for (size_t i = 0; i < n * n; ++i) {
    const int16_t v = static_cast<int16_t>(Read16(p + matrixOffset + i * 2, order));
    // Every stored number is thus -1 or a valid index, which PairScore relies on. Failing here
    // leaves out partly overwritten.
    if (v < -1 || v >= static_cast<int64_t>(m)) return false;
    out.pairs[i] = v;
    // i / n is the row and i % n the column; pairs with an empty slot do not raise the maximum.
    if (v >= 0 && out.characters[i / n] != 255 && out.characters[i % n] != 255)
      out.largestSecond = std::max(out.largestSecond, out.entries[v].second);
  }
  return true;
}

// With several bits set the table's order decides: 6 (4 + 2) takes the row of bit 2, and 0 matches
// none.
const LanguageRow* FindLanguageRow(uint16_t languages) {
  for (const auto& row : kLanguageRows)
    if ((row.bit & languages) == row.bit) return &row;
  return nullptr;
}

}  // namespace pagora::kocr
