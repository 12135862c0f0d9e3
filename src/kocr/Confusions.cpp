/*
 * Turns the bytes of a confusion file into a table looked up by first character. Load checks the
 * whole file while noting only where its group's entries lie, then copies their letters, points
 * the entries at the copy, sorts and indexes them. A failed check leaves the table empty.
 */
#include "kocr/Confusions.h"

#include <algorithm>

namespace pagora::kocr {

// With first_ all zero, StartingWith gives an empty span for every character.
void LearntConfusions::Clear() {
  text_.clear();
  entries_.clear();
  first_.fill(0);
}

bool LearntConfusions::Load(std::span<const uint8_t> bytes, uint16_t group) {
  Clear();
  auto read16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
  if (bytes.size() < 6 || bytes[0] != 'K' || bytes[1] != 'O' || read16(2) != 1) return false;
  const int groups = read16(4);
  size_t at = 6;
  struct Span {
    size_t read, readLength, meant, meantLength;
    int cost;
  };
  std::vector<Span> spans;
  for (int g = 0; g < groups; ++g) {
    if (at + 4 > bytes.size()) return Clear(), false;
    const uint16_t mask = read16(at), count = read16(at + 2);
    at += 4;
    for (int k = 0; k < count; ++k) {
      if (at + 3 > bytes.size()) return Clear(), false;
      const int cost = bytes[at];
      const size_t readLength = bytes[at + 1], meantLength = bytes[at + 2];
      at += 3;
      if (cost < 1 || readLength < 1 || readLength > 3 || meantLength < 1 || meantLength > 3 ||
          at + readLength + meantLength > bytes.size())
        return Clear(), false;
      // Entries of other groups are skipped only after passing the same checks, so damage anywhere
      // rejects the file.
      if (mask == group) spans.push_back({at, readLength, at + readLength, meantLength, cost});
      at += readLength + meantLength;
    }
  }
  if (at != bytes.size()) return Clear(), false;
  // The letters copied first, so that the views point into storage that no
  // longer moves.
  for (const Span& s : spans) text_.insert(text_.end(), bytes.begin() + s.read, bytes.begin() + s.meant + s.meantLength);
  size_t offset = 0;
  for (const Span& s : spans) {
    const char* base = text_.data() + offset;
    entries_.push_back({{base, s.readLength}, {base + s.readLength, s.meantLength}, s.cost});
    offset += s.readLength + s.meantLength;
  }
  // Compared unsigned, as the index below counts characters 0 to 255; entries sharing a first
  // character keep file order.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Confusion& a, const Confusion& b) {
    return static_cast<unsigned char>(a.read[0]) < static_cast<unsigned char>(b.read[0]);
  });
  // Each slot holds the first entry not below c: for entries starting a, a, c, slots a to d hold
  // 0, 2, 2, 3, so b's range is empty.
  for (int c = 0, k = 0; c <= 256; ++c) {
    while (c < 256 && k < static_cast<int>(entries_.size()) && static_cast<unsigned char>(entries_[k].read[0]) < c) ++k;
    first_[c] = static_cast<uint32_t>(c == 256 ? entries_.size() : k);
  }
  return true;
}

}  // namespace pagora::kocr
