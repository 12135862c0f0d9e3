// The glyph classifier: nearest prototypes of a model trained from rendered
// fonts (file "tix9"), limited to the characters of the page's language.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kocr/GlyphFeatures.h"
#include "kocr/MatchThresholds.h"
#include "kocr/Resources.h"

namespace pagora::kocr {

// Print ligatures the model knows as one glyph, under codes no language
// file uses; the text gets their letters.
constexpr uint8_t kFirstLigature = 0x11, kLastLigature = 0x15;  // ff fi fl ffi ffl
// The letters of a ligature code, or an empty view for any other code.
std::string_view LigatureLetters(uint8_t code);

class GlyphModel {
 public:
  // Model file: "KG1" and a zero, 32-bit prototype count, 32-bit feature
  // count (must be kFeatureCount), then per prototype a character code and
  // the features; then the calibration: "KC1" and a zero, a and b as 32-bit
  // signed values times 2^20 (b above 0). Values least significant byte
  // first. False when damaged.
  bool Load(std::span<const uint8_t> bytes);
  bool Empty() const { return codes_.empty(); }

  // The calibrated chance that a character the model ranks among a glyph's
  // best at this squared distance is the right one:
  // 1 / (1 + exp(-(a - b d / kCalibrationUnit))).
  double Chance(int32_t distance) const;
  // The distance at which the chance falls to a threshold of the table
  // (the farthest a match may lie and still reach it).
  int32_t DistanceFor(MatchLevel level) const { return levels_[static_cast<int>(level)]; }

  // Restricts the search to the characters the language allows.
  void SelectLanguage(const LanguageData& language);

  struct Match {
    uint8_t code = 0;
    int32_t distance = INT32_MAX;
    uint8_t second = 0;            // best other character
    int32_t secondDistance = INT32_MAX;
  };
  // Only matches closer than bound count: a caller that will drop anything
  // farther saves most of the search. Nothing under it: code 0.
  Match Classify(const GlyphFeatures& features, int32_t bound = INT32_MAX) const;

  // A page's own print: glyphs of the page whose reading its words confirmed.
  // Faces the model never learnt differ from its fonts in a few letters (a
  // short t, a small eye of e) but each page prints them alike; learnt as
  // prototypes of the page beside the model's, they read those letters as
  // the page itself showed them. Kept until ForgetPage.
  struct PageSample {
    uint8_t code;
    GlyphFeatures features;
  };
  // Gathers the samples into a few prototypes per character (at most
  // kMostPagePrototypes in all); returns how many it made.
  int LearnPage(std::span<const PageSample> samples);
  void ForgetPage();
  // What Classify gives once the page is learnt, for a glyph the model alone
  // matched as byModel (with no bound): only the page's prototypes are
  // searched.
  Match ClassifyOnPage(const GlyphFeatures& features, const Match& byModel) const;
  // The best few characters for a glyph, nearest first, each with its
  // distance and calibrated chance (code 0 past the last found): the
  // model's answer as a decoder that weighs readings wants it. Searches the
  // page's prototypes (where they match fairly) and the model's.
  struct Candidate {
    uint8_t code = 0;
    int32_t distance = INT32_MAX;
    double chance = 0;
  };
  static constexpr int kCandidates = 3;
  using Candidates = std::array<Candidate, kCandidates>;
  Candidates Rank(const GlyphFeatures& features) const;
  // The nearest of the characters listed only (no bound).
  Match ClassifyAmong(const GlyphFeatures& features, std::string_view codes) const;
  static constexpr int kMostPagePrototypes = 256;

 private:
  // Searches the page's prototypes and, if model, the model's, for matches
  // better than m (a bound, or matches found before); where only is given,
  // among the characters it marks.
  Match Search(const GlyphFeatures& features, Match m, bool model, const bool* only = nullptr) const;
  // Puts the prototypes listed (indices into the model) up for search.
  void Arrange(const std::vector<int32_t>& order);

  std::vector<uint8_t> codes_;
  std::vector<GlyphFeatures> protos_;
  double calibrationA_ = 0, calibrationB_ = 1;
  int32_t levels_[static_cast<int>(MatchLevel::kCount)] = {};
  struct Prototype {
    GlyphFeatures features;
    uint8_t code;
  };
  std::vector<Prototype> search_;  // the prototypes of the language, in search order
  std::vector<PrototypeBlock> blocks_;  // their quick-test data, eight to a block
  // The page's prototypes and their blocks; their room is taken on loading,
  // so learning a page allocates nothing.
  std::vector<Prototype> page_;
  std::vector<PrototypeBlock> pageBlocks_;
  struct Cluster {
    std::array<int32_t, kFeatureCount> sums;
    GlyphFeatures mean;  // sums / count, rounded
    int32_t count;
    uint8_t code;
  };
  std::vector<Cluster> clusters_;
};

}  // namespace pagora::kocr
