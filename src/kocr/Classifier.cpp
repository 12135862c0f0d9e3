#include "kocr/Classifier.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pagora::kocr {

bool GlyphModel::Load(std::span<const uint8_t> bytes) {
  auto read32 = [&](size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
  };
  codes_.clear(), protos_.clear(), search_.clear(), blocks_.clear();
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "KG1", 4) != 0) return false;
  const uint64_t count = read32(4), features = read32(8);
  if (features != kFeatureCount || count == 0 || 12 + count * (1 + kFeatureCount) != bytes.size())
    return false;
  codes_.resize(count);
  protos_.resize(count);
  size_t at = 12;
  for (size_t i = 0; i < count; ++i) {
    codes_[i] = bytes[at++];
    std::memcpy(protos_[i].data(), bytes.data() + at, kFeatureCount);
    at += kFeatureCount;
  }
  std::vector<int32_t> all(count);
  for (size_t i = 0; i < count; ++i) all[i] = static_cast<int32_t>(i);
  Arrange(all);
  return true;
}

void GlyphModel::Arrange(const std::vector<int32_t>& order) {
  // The prototypes copied in search order: a search reads memory in one
  // sweep instead of jumping across the whole model.
  search_.clear();
  for (int32_t i : order) search_.push_back({protos_[i], codes_[i]});
  blocks_.assign((search_.size() + 7) / 8, PrototypeBlock{});
  for (size_t k = 0; k < search_.size(); ++k) PutInBlock(blocks_[k / 8], static_cast<int>(k % 8), search_[k].features);
}

std::string_view LigatureLetters(uint8_t code) {
  static constexpr std::string_view kLetters[] = {"ff", "fi", "fl", "ffi", "ffl"};
  if (code < kFirstLigature || code > kLastLigature) return {};
  return kLetters[code - kFirstLigature];
}

void GlyphModel::SelectLanguage(const LanguageData& language) {
  std::vector<int32_t> active;
  auto allowed = [&](uint8_t code) {
    const std::string_view letters = LigatureLetters(code);
    if (letters.empty()) return language.Allows(code);
    return std::all_of(letters.begin(), letters.end(),
                       [&](char c) { return language.Allows(static_cast<uint8_t>(c)); });
  };
  for (size_t i = 0; i < codes_.size(); ++i)
    if (allowed(codes_[i])) active.push_back(static_cast<int32_t>(i));
  // Common letters first: the best match is found early and the bound on the
  // distance cuts the rest short.
  static constexpr std::string_view kCommon = "etaoinsrhldcumfpgwybvk.,TSAIMCEOPBHNRDLFWGJkxjqz";
  auto rank = [](uint8_t code) {
    const size_t at = kCommon.find(static_cast<char>(code));
    return at == std::string_view::npos ? kCommon.size() : at;
  };
  std::stable_sort(active.begin(), active.end(),
                   [&](int32_t a, int32_t b) { return rank(codes_[a]) < rank(codes_[b]); });
  Arrange(active);
}

GlyphModel::Match GlyphModel::Classify(const GlyphFeatures& features, int32_t bound) const {
  Match m;
  m.distance = m.secondDistance = bound;
  // Past the best match, only a second within a tenth of it is of use (as
  // the close second of the word check); nothing farther need be measured.
  int32_t reach = bound;
  const PooledGrid pooled = PoolGrid(features);
  const size_t count = search_.size();
  for (size_t first = 0; first < count; first += 8) {
    // Eight prototypes at once. The bound only falls, so a block's mask
    // never drops a prototype that could still come closer.
    uint32_t near = BlockBelow(blocks_[first / 8], features, pooled, reach);
    if (count - first < 8) near &= (1u << (count - first)) - 1;
    for (; near; near &= near - 1) {
      const Prototype& p = search_[first + static_cast<size_t>(__builtin_ctz(near))];
      const int32_t d = FeatureDistanceBelow(features, p.features, reach);
      if (d >= reach) continue;
      if (d < m.distance) {
        if (p.code != m.code) m.second = m.code, m.secondDistance = m.distance;
        m.code = p.code, m.distance = d;
      } else if (d < m.secondDistance && p.code != m.code) {
        m.second = p.code, m.secondDistance = d;
      }
      reach = static_cast<int32_t>(std::min<int64_t>(m.secondDistance, int64_t{m.distance} * 11 / 10 + 1));
    }
  }
  if (!m.code) m.distance = INT32_MAX;
  if (!m.second) m.secondDistance = INT32_MAX;
  return m;
}

}  // namespace pagora::kocr
