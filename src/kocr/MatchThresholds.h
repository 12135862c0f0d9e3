// The engine's thresholds on how well a glyph matches a character, in one
// table. Each is stated as a chance: that a character the model ranks among
// a glyph's best at that distance is the right one, by the calibration that
// the model file carries (fitted on faces the model never learnt). A model
// trained anew moves every distance; its own calibration turns the same
// chances into its own distances, so the thresholds keep their meaning.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace pagora::kocr {

enum class MatchLevel : int {
  kSure,          // matched this well, with nothing else half as near: no look-alike of it
  kPoor,          // matched worse: a wide glyph is tried as letters joined
  kBad,           // worse still: a glyph near one letter wide is tried as two
  kWorst,         // a glyph narrower than a letter is tried as two
  kWell,          // the bare body of an accented letter names the letter
  kBroken,        // a piece matched worse is taken for part of a broken letter
  kTwiceBroken,   // pieces this bad need only match better joined
  kWellJoined,    // pieces far apart join when the whole matches this well
  kFairOnPage,    // a page's own prototype counts for a glyph matched at least so
  kPageSamples,   // page samples this close are one shape of one letter
  kCount
};

struct MatchThreshold {
  MatchLevel level;
  std::string_view name;
  double chance;
};

// In the order of MatchLevel.
inline constexpr MatchThreshold kMatchThresholds[] = {
    {MatchLevel::kSure, "sure", 0.606384},
    {MatchLevel::kPoor, "poor", 0.422883},
    {MatchLevel::kBad, "bad", 0.102599},
    {MatchLevel::kWorst, "worst", 0.017526},
    {MatchLevel::kWell, "well", 0.335705},
    {MatchLevel::kBroken, "broken", 0.102599},
    {MatchLevel::kTwiceBroken, "twice broken", 0.002776},
    {MatchLevel::kWellJoined, "well joined", 0.335705},
    {MatchLevel::kFairOnPage, "fair on the page", 0.051575},
    {MatchLevel::kPageSamples, "page samples alike", 0.721578},
};
constexpr bool MatchThresholdsInOrder() {
  for (size_t i = 0; i < std::size(kMatchThresholds); ++i)
    if (static_cast<size_t>(kMatchThresholds[i].level) != i || kMatchThresholds[i].chance <= 0 ||
        kMatchThresholds[i].chance >= 1)
      return false;
  return std::size(kMatchThresholds) == static_cast<size_t>(MatchLevel::kCount);
}
static_assert(MatchThresholdsInOrder());

}  // namespace pagora::kocr
