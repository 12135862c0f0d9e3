/*
 * Fits wanted scan settings to what a SANE option descriptor permits: numbers are converted to
 * SANE words and moved to a permitted value, a mode is picked from the device's string list, and
 * areas are clamped to the axis ranges. The functions keep no state, and the choosers return
 * nothing when the descriptor offers no usable value.
 */
#include "acquire/scanner/ScanOptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pagora::scanner {
namespace {

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative char values, such as non-ASCII
  // bytes where char is signed.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

SANE_Word ToWord(const SANE_Option_Descriptor& option, double value) {
  if (option.type == SANE_TYPE_FIXED) {
    // SANE_FIX of values beyond the 16.16 range would overflow.
    value = std::clamp(value, -32768.0, 32767.99998);
    // Fixed values carry 16 fraction bits, so 25.4 becomes 1664614. The upper clamp rounds to
    // 2147483647, the largest word.
    return SANE_Word(std::llround(value * (1 << SANE_FIXED_SCALE_SHIFT)));
  }
  value = std::clamp(value, double(INT32_MIN), double(INT32_MAX));
  return SANE_Word(std::llround(value));
}

}  // namespace

double OptionWordValue(const SANE_Option_Descriptor& option, SANE_Word word) {
  return option.type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

std::optional<SANE_Word> NearestOptionValue(const SANE_Option_Descriptor& option, double wanted) {
  if (option.type != SANE_TYPE_INT && option.type != SANE_TYPE_FIXED) return std::nullopt;
  switch (option.constraint_type) {
    case SANE_CONSTRAINT_RANGE: {
      const SANE_Range* r = option.constraint.range;
      // std::clamp below needs min <= max.
      if (r == nullptr || r->min > r->max) return std::nullopt;
      // Worked in words: quantisation steps are exact there.
      const double min = r->min, max = r->max;
      double w = std::clamp(double(ToWord(option, wanted)), min, max);
      if (r->quant > 0) {
        // Steps count from min, not from zero. With 50 to 600 in steps of 100, 600 rounds to 650
        // and the loop below brings it back to 550.
        w = min + std::round((w - min) / r->quant) * r->quant;
        while (w > max) w -= r->quant;
      }
      return SANE_Word(w);
    }
    case SANE_CONSTRAINT_WORD_LIST: {
      const SANE_Word* list = option.constraint.word_list;
      // Element 0 holds the count; the values start at index 1.
      if (list == nullptr || list[0] <= 0) return std::nullopt;
      std::optional<SANE_Word> best;
      double bestDistance = 0;
      for (SANE_Word i = 1; i <= list[0]; ++i) {
        const double distance = std::fabs(OptionWordValue(option, list[i]) - wanted);
        // A tie goes to the larger value: 250 wanted from 200 and 300 gives 300.
        if (!best || distance < bestDistance ||
            (distance == bestDistance && OptionWordValue(option, list[i]) > OptionWordValue(option, *best))) {
          best = list[i];
          bestDistance = distance;
        }
      }
      return best;
    }
    default:
      return ToWord(option, wanted);
  }
}

std::optional<std::string> ChooseScanMode(const SANE_Option_Descriptor& option) {
  if (option.type != SANE_TYPE_STRING || option.constraint_type != SANE_CONSTRAINT_STRING_LIST ||
      option.constraint.string_list == nullptr)
    return std::nullopt;
  std::optional<std::string> grey, colour;
  for (const SANE_String_Const* s = option.constraint.string_list; *s != nullptr; ++s) {
    const std::string name = *s, lower = Lower(name);
    // The standard names win over look-alikes ("Gray" before "Gray16").
    if (name == SANE_VALUE_SCAN_MODE_GRAY) grey = name;
    else if (!grey && (Contains(lower, "gray") || Contains(lower, "grey"))) grey = name;
    if (name == SANE_VALUE_SCAN_MODE_COLOR) colour = name;
    else if (!colour && (Contains(lower, "color") || Contains(lower, "colour"))) colour = name;
  }
  // Grey wins wherever it stands in the list; colour is only the fallback.
  return grey ? grey : colour;
}

bool IsFeederSource(const std::string& source) {
  const std::string s = Lower(source);
  return Contains(s, "adf") || Contains(s, "feeder");
}

AreaMm ClampArea(const AreaMm& wanted, const AxisRange& x, const AxisRange& y) {
  AreaMm a;
  a.left = std::clamp(wanted.left, x.min, x.max);
  // Clamping from a.left keeps the width from going negative; an area wholly beyond x.max
  // collapses to zero width there. Each axis needs min <= max.
  a.right = std::clamp(wanted.right, a.left, x.max);
  a.top = std::clamp(wanted.top, y.min, y.max);
  a.bottom = std::clamp(wanted.bottom, a.top, y.max);
  return a;
}

AreaMm LetterAreaMm() { return {0.0, 0.0, 8.5 * 25.4, 11.0 * 25.4}; }

double MmToOptionUnit(double mm, SANE_Unit unit, double dpi) {
  // At 300 dpi, 25.4 mm becomes 300 pixels; units other than pixels pass through as they are.
  return unit == SANE_UNIT_PIXEL ? mm / 25.4 * dpi : mm;
}

double OptionUnitToMm(double value, SANE_Unit unit, double dpi) {
  // Without a positive dpi the value comes back unconverted, which avoids dividing by zero.
  return unit == SANE_UNIT_PIXEL && dpi > 0 ? value * 25.4 / dpi : value;
}

}  // namespace pagora::scanner
