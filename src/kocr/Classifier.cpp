#include "kocr/Classifier.h"

#include <algorithm>
#include <cmath>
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
  constexpr size_t kCalibrationSize = 12;
  if (features != kFeatureCount || count == 0 || count > bytes.size() ||
      12 + count * (1 + kFeatureCount) + kCalibrationSize != bytes.size())
    return false;
  const size_t calibration = bytes.size() - kCalibrationSize;
  if (std::memcmp(bytes.data() + calibration, "KC1", 4) != 0) return false;
  const double a = static_cast<int32_t>(read32(calibration + 4)) / double{1 << 20};
  const double b = static_cast<int32_t>(read32(calibration + 8)) / double{1 << 20};
  if (!(b > 0)) return false;  // a chance that does not fall with the distance calibrates nothing
  calibrationA_ = a, calibrationB_ = b;
  for (const MatchThreshold& t : kMatchThresholds) {
    const double d = std::round(kCalibrationUnit * (a - std::log(t.chance / (1 - t.chance))) / b);
    levels_[static_cast<int>(t.level)] = static_cast<int32_t>(std::clamp(d, 0.0, double{INT32_MAX}));
  }
  codes_.resize(count);
  protos_.resize(count);
  size_t at = 12;
  for (size_t i = 0; i < count; ++i) {
    codes_[i] = bytes[at++];
    std::memcpy(protos_[i].data(), bytes.data() + at, kFeatureCount);
    at += kFeatureCount;
  }
  page_.reserve(kMostPagePrototypes);
  pageBlocks_.reserve(kMostPagePrototypes / 8);
  clusters_.reserve(kMostPagePrototypes);
  std::vector<int32_t> all(count);
  for (size_t i = 0; i < count; ++i) all[i] = static_cast<int32_t>(i);
  Arrange(all);
  return true;
}

double GlyphModel::Chance(int32_t distance) const {
  return 1 / (1 + std::exp(-(calibrationA_ - calibrationB_ * distance / kCalibrationUnit)));
}

void GlyphModel::Arrange(const std::vector<int32_t>& order) {
  // The prototypes copied in search order: a search reads memory in one
  // sweep instead of jumping across the whole model.
  search_.clear();
  for (int32_t i : order) search_.push_back({protos_[i], codes_[i]});
  // Each character's prototypes sorted along the feature they differ in
  // most: a block of eight then spans a small box, which a glyph far from
  // them all passes over at once. (Within one character the order changes
  // nothing found, only how soon.)
  for (size_t first = 0; first < search_.size();) {
    size_t end = first;
    while (end < search_.size() && search_[end].code == search_[first].code) ++end;
    int widest = 0, widestSpread = -1;
    for (int i = 0; i < kFeatureCount; ++i) {
      int lo = 255, hi = 0;
      for (size_t k = first; k < end; ++k)
        lo = std::min<int>(lo, search_[k].features[i]), hi = std::max<int>(hi, search_[k].features[i]);
      const int spread = (hi - lo) * (i < kGrid * kGrid ? 1 : 14);  // shape features weigh 14^2
      if (spread > widestSpread) widestSpread = spread, widest = i;
    }
    std::stable_sort(search_.begin() + first, search_.begin() + end, [&](const Prototype& a, const Prototype& b) {
      return a.features[widest] < b.features[widest];
    });
    first = end;
  }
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

GlyphModel::Match GlyphModel::Search(const GlyphFeatures& features, Match m, bool model, const bool* only) const {
  // Past the best match, only a second within a tenth of it is of use (as
  // the close second of the word check); nothing farther need be measured.
  auto reachOf = [&] {
    return m.code ? static_cast<int32_t>(std::min<int64_t>(m.secondDistance, int64_t{m.distance} * 11 / 10 + 1))
                  : m.distance;
  };
  int32_t reach = reachOf();
  auto consider = [&](uint8_t code, int32_t d) {
    if (d < m.distance) {
      if (code != m.code) m.second = m.code, m.secondDistance = m.distance;
      m.code = code, m.distance = d;
    } else if (d < m.secondDistance && code != m.code) {
      m.second = code, m.secondDistance = d;
    }
    reach = reachOf();
  };
  const PooledGrid pooled = PoolGrid(features);
  const BoxPoint point = ToBoxPoint(features, pooled);
  // cap: the farthest a prototype of the set may be and still count.
  auto search = [&](const std::vector<Prototype>& protos, const std::vector<PrototypeBlock>& blocks, int32_t cap) {
    const size_t count = protos.size();
    uint32_t near = 0;
    for (size_t block = 0;
         (block = NextBlockBelow(blocks, block, features, pooled, point, std::min(reach, cap), near)) < blocks.size();
         ++block) {
      // Eight prototypes at once. The bound only falls, so a block's mask
      // never drops a prototype that could still come closer.
      const size_t first = block * 8;
      if (count - first < 8) near &= (1u << (count - first)) - 1;
      for (; near; near &= near - 1) {
        const Prototype& p = protos[first + static_cast<size_t>(__builtin_ctz(near))];
        if (only && !only[p.code]) continue;
        const int32_t bound = std::min(reach, cap);
        const int32_t d = FeatureDistanceBelow(features, p.features, bound);
        if (d < bound) consider(p.code, d);
      }
    }
  };
  // The page's own prototypes first: where they fit, they set a low bound at
  // once and cut the search of the model short. They count only for a glyph
  // they match at least fairly: one that matches nothing well (letters
  // joined, a letter and a mark) is no sign of the page's print, and a page
  // prototype would read it as one of the page's letters at random.
  search(page_, pageBlocks_, DistanceFor(MatchLevel::kFairOnPage));
  if (model) search(search_, blocks_, INT32_MAX);
  if (!m.code) m.distance = INT32_MAX;
  if (!m.second) m.secondDistance = INT32_MAX;
  return m;
}

GlyphModel::Match GlyphModel::Classify(const GlyphFeatures& features, int32_t bound) const {
  Match m;
  m.distance = m.secondDistance = bound;
  return Search(features, m, true);
}

GlyphModel::Candidates GlyphModel::Rank(const GlyphFeatures& features) const {
  Candidates best;
  // Each character once, at its nearest prototype; the bound is the last
  // place's distance, so the blocks' quick test still passes most by.
  auto consider = [&](uint8_t code, int32_t d) {
    int at = 0;
    while (at < kCandidates && best[at].code != code) ++at;
    if (at < kCandidates) {
      if (d >= best[at].distance) return;
      best[at].distance = d;
    } else {
      if (d >= best[kCandidates - 1].distance) return;
      best[kCandidates - 1] = {code, d, 0};
      at = kCandidates - 1;
    }
    for (; at > 0 && best[at].distance < best[at - 1].distance; --at) std::swap(best[at], best[at - 1]);
  };
  const PooledGrid pooled = PoolGrid(features);
  const BoxPoint point = ToBoxPoint(features, pooled);
  auto search = [&](const std::vector<Prototype>& protos, const std::vector<PrototypeBlock>& blocks, int32_t cap) {
    uint32_t near = 0;
    for (size_t block = 0; (block = NextBlockBelow(blocks, block, features, pooled, point,
                                                   std::min(best[kCandidates - 1].distance, cap), near)) < blocks.size();
         ++block) {
      const size_t first = block * 8;
      if (protos.size() - first < 8) near &= (1u << (protos.size() - first)) - 1;
      for (; near; near &= near - 1) {
        const Prototype& p = protos[first + static_cast<size_t>(__builtin_ctz(near))];
        const int32_t bound = std::min(best[kCandidates - 1].distance, cap);
        const int32_t d = FeatureDistanceBelow(features, p.features, bound);
        if (d < bound) consider(p.code, d);
      }
    }
  };
  search(page_, pageBlocks_, DistanceFor(MatchLevel::kFairOnPage));
  search(search_, blocks_, INT32_MAX);
  for (Candidate& c : best)
    if (c.code) c.chance = Chance(c.distance);
  return best;
}

GlyphModel::Match GlyphModel::ClassifyAmong(const GlyphFeatures& features, std::string_view codes) const {
  bool only[256] = {};
  for (char c : codes) only[static_cast<uint8_t>(c)] = true;
  Match m;
  return Search(features, m, true, only);
}

GlyphModel::Match GlyphModel::ClassifyOnPage(const GlyphFeatures& features, const Match& byModel) const {
  return Search(features, byModel, false);
}

namespace {

// Letters that many faces draw the same: l and I in a sans face, O and 0.
bool AlikeInManyFaces(uint8_t a, uint8_t b) {
  auto pair = [&](char x, char y) { return (a == x && b == y) || (a == y && b == x); };
  return pair('l', 'I') || pair('O', '0');
}

}  // namespace

int GlyphModel::LearnPage(std::span<const PageSample> samples) {
  ForgetPage();
  // Leader clustering per character: a sample joins the nearest group of its
  // character when near enough, else opens a group of its own (a heading in
  // bold, an italic word). A group's mean is a prototype once two samples
  // agree on it; a lone sample may be a word the list confirmed by chance.
  const int32_t joinDistance = DistanceFor(MatchLevel::kPageSamples);
  constexpr int kMostPerCharacter = 4, kLeastSamples = 2;
  int perCharacter[256] = {};
  for (const PageSample& s : samples) {
    Cluster* nearest = nullptr;
    int32_t best = joinDistance;
    for (Cluster& c : clusters_) {
      if (c.code != s.code) continue;
      const int32_t d = FeatureDistanceBelow(s.features, c.mean, best);
      if (d < best) best = d, nearest = &c;
    }
    if (!nearest) {
      if (perCharacter[s.code] >= kMostPerCharacter || clusters_.size() >= kMostPagePrototypes) continue;
      ++perCharacter[s.code];
      clusters_.push_back({{}, {}, 0, s.code});
      nearest = &clusters_.back();
    }
    ++nearest->count;
    for (int i = 0; i < kFeatureCount; ++i) {
      nearest->sums[i] += s.features[i];
      nearest->mean[i] = static_cast<uint8_t>((nearest->sums[i] + nearest->count / 2) / nearest->count);
    }
  }
  // Two letters of one page's print never look alike: where groups of two
  // characters come as near as one group's own samples, the word check has
  // taught a letter under the wrong name ("tulostetta" mended to a listed
  // "tulostella"). The group with fewer samples is the mistaken one.
  for (Cluster& a : clusters_)
    for (const Cluster& b : clusters_)
      if (a.code != b.code && !AlikeInManyFaces(a.code, b.code) && a.count >= kLeastSamples && b.count >= a.count &&
          FeatureDistanceBelow(a.mean, b.mean, joinDistance) < joinDistance) {
        a.count = 0;
        break;
      }
  for (const Cluster& c : clusters_)
    if (c.count >= kLeastSamples) page_.push_back({c.mean, c.code});
  pageBlocks_.assign((page_.size() + 7) / 8, PrototypeBlock{});
  for (size_t k = 0; k < page_.size(); ++k) PutInBlock(pageBlocks_[k / 8], static_cast<int>(k % 8), page_[k].features);
  return static_cast<int>(page_.size());
}

void GlyphModel::ForgetPage() {
  page_.clear();
  pageBlocks_.clear();
  clusters_.clear();
}

}  // namespace pagora::kocr
