// The glyph classifier: nearest prototypes of a model trained from rendered
// fonts (file "tix9"), limited to the characters of the page's language.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kocr/GlyphFeatures.h"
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
  // the features; values least significant byte first. False when damaged.
  bool Load(std::span<const uint8_t> bytes);
  bool Empty() const { return codes_.empty(); }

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

 private:
  // Puts the prototypes listed (indices into the model) up for search.
  void Arrange(const std::vector<int32_t>& order);

  std::vector<uint8_t> codes_;
  std::vector<GlyphFeatures> protos_;
  struct Prototype {
    GlyphFeatures features;
    uint8_t code;
  };
  std::vector<Prototype> search_;  // the prototypes of the language, in search order
  std::vector<PrototypeBlock> blocks_;  // their quick-test data, eight to a block
};

}  // namespace pagora::kocr
