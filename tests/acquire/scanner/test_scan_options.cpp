// The option rules without a device: values put on ranges, word lists and
// fixed point, the mode chosen, the area clamped, the feeder recognised.
#include <gtest/gtest.h>

#include <vector>

#include "acquire/scanner/ScanOptions.h"

using namespace pagora::scanner;

namespace {

// The descriptor keeps the caller's pointer, so the range has to outlive it; the tests hold theirs
// in locals. Fields not set here stay zero or null.
SANE_Option_Descriptor RangeOption(SANE_Value_Type type, const SANE_Range* range) {
  SANE_Option_Descriptor d{};
  d.type = type;
  d.size = sizeof(SANE_Word);
  d.constraint_type = SANE_CONSTRAINT_RANGE;
  d.constraint.range = range;
  return d;
}

// The first word of the array is the number of values after it, as SANE lays out word lists. The
// array is borrowed, not copied.
SANE_Option_Descriptor ListOption(SANE_Value_Type type, const SANE_Word* words) {
  SANE_Option_Descriptor d{};
  d.type = type;
  d.size = sizeof(SANE_Word);
  d.constraint_type = SANE_CONSTRAINT_WORD_LIST;
  d.constraint.word_list = words;
  return d;
}

}  // namespace

TEST(NearestOptionValue, IntegerRangesClampAndQuantise) {
  const SANE_Range dpi{50, 1200, 0};
  const SANE_Range stepped{75, 1200, 25};    // 75, 100, ..., 1200
  const SANE_Range odd{10, 95, 10};          // the top step (90) is below max
  struct Case {
    const SANE_Range* range;
    double wanted;
    SANE_Word expected;
  } cases[] = {
      {&dpi, 300, 300},      {&dpi, 20, 50},        {&dpi, 5000, 1200},   {&dpi, 299.6, 300},
      {&stepped, 300, 300},  {&stepped, 310, 300},  {&stepped, 313, 325}, {&stepped, 10, 75},
      {&odd, 94, 90},        {&odd, 1000, 90},      {&odd, 14, 10},
  };
  // Steps count from min, not from zero. With 75 and step 25, 310 is 9.4 steps up and rounds to 9
  // (300), while 313 is 9.52 steps up and rounds to 10 (325). In the odd range 1000 has to give 90
  // and not 95, since 95 is not on a step. A quant of 0 means no steps: the value is clamped and
  // rounded to a whole number.
  for (const Case& c : cases) {
    SANE_Option_Descriptor d = RangeOption(SANE_TYPE_INT, c.range);
    EXPECT_EQ(NearestOptionValue(d, c.wanted), c.expected) << "wanted " << c.wanted << " in [" << c.range->min
                                                          << ", " << c.range->max << "] step " << c.range->quant;
  }
}

TEST(NearestOptionValue, FixedPointRangesWorkInMillimetres) {
  // A flatbed's 0..215.9 mm in steps of 0.1 mm, as a 16.16 fixed range.
  const SANE_Range mm{SANE_FIX(0.0), SANE_FIX(215.9), SANE_FIX(0.1)};
  SANE_Option_Descriptor d = RangeOption(SANE_TYPE_FIXED, &mm);
  // Reads the result back in millimetres. It dereferences the optional, so it suits ranges that
  // yield a value.
  auto at = [&](double wanted) { return SANE_UNFIX(*NearestOptionValue(d, wanted)); };
  // The tolerance is needed because 0.1 has no exact 16.16 form: SANE_FIX cuts 6553.6 to 6553, and
  // 2159 such steps add up to about 215.88.
  EXPECT_NEAR(at(215.9), 215.9, 0.05);
  EXPECT_NEAR(at(279.4), 215.9, 0.05);  // past the bed: its edge
  EXPECT_NEAR(at(-3), 0.0, 1e-9);
  EXPECT_NEAR(at(100.04), 100.0, 0.05);
  // Never past max, even when the steps do not land on it.
  EXPECT_LE(*NearestOptionValue(d, 300.0), mm.max);
  // The test backend's resolution: a fixed range 1..1200 dpi in steps of 1.
  const SANE_Range res{SANE_FIX(1), SANE_FIX(1200), SANE_FIX(1)};
  SANE_Option_Descriptor r = RangeOption(SANE_TYPE_FIXED, &res);
  // Whole numbers are exact in 16.16, so this case can ask for equality.
  EXPECT_EQ(NearestOptionValue(r, 300), SANE_FIX(300));
}

TEST(NearestOptionValue, WordListsTakeTheNearestAndTheLargerOnATie) {
  // The leading 5 is the count, not a resolution. Were it read as a value, the wish for 10 below
  // would give 5 instead of 75.
  const SANE_Word dpis[] = {5, 75, 150, 200, 600, 1200};
  SANE_Option_Descriptor d = ListOption(SANE_TYPE_INT, dpis);
  EXPECT_EQ(NearestOptionValue(d, 300), 200);
  EXPECT_EQ(NearestOptionValue(d, 400), 600);  // 200 and 600 are equally near
  EXPECT_EQ(NearestOptionValue(d, 10), 75);
  EXPECT_EQ(NearestOptionValue(d, 5000), 1200);
  const SANE_Word fixed[] = {3, SANE_FIX(72.5), SANE_FIX(299.5), SANE_FIX(600)};
  SANE_Option_Descriptor f = ListOption(SANE_TYPE_FIXED, fixed);
  EXPECT_EQ(NearestOptionValue(f, 300), SANE_FIX(299.5));
  // A count of zero leaves nothing to choose from, so the result is empty rather than a default.
  const SANE_Word empty[] = {0};
  EXPECT_FALSE(NearestOptionValue(ListOption(SANE_TYPE_INT, empty), 300));
}

TEST(NearestOptionValue, UnconstrainedAndUnusableOptions) {
  SANE_Option_Descriptor free{};
  free.type = SANE_TYPE_INT;
  free.constraint_type = SANE_CONSTRAINT_NONE;
  // With no constraint the wish itself is used, put into the option's own form: rounded for an
  // integer, 16.16 for a fixed one. A string option has no numeric form and gives nothing.
  EXPECT_EQ(NearestOptionValue(free, 299.7), 300);
  free.type = SANE_TYPE_FIXED;
  EXPECT_EQ(NearestOptionValue(free, 1.5), SANE_FIX(1.5));
  free.type = SANE_TYPE_STRING;
  EXPECT_FALSE(NearestOptionValue(free, 300));
  // A range whose max lies below its min cannot hold a value, so it is refused instead of clamped.
  const SANE_Range upsideDown{10, 5, 0};
  EXPECT_FALSE(NearestOptionValue(RangeOption(SANE_TYPE_INT, &upsideDown), 7));
}

// The cases pin the order of preference: the exact name "Gray" wherever it stands in the list,
// then another grey spelling, then colour. Modes of black and white alone give no choice.
TEST(ChooseScanMode, GreyWhereOfferedElseColour) {
  struct Case {
    std::vector<SANE_String_Const> modes;
    const char* expected;  // nullptr: none
  } cases[] = {
      {{"Lineart", "Gray", "Color"}, "Gray"},
      {{"Color", "Gray16", "Gray"}, "Gray"},        // the standard name before a look-alike
      {{"Lineart", "Grayscale", "Color"}, "Grayscale"},
      {{"Binary", "True Grey", "Colour"}, "True Grey"},
      {{"Lineart", "Color"}, "Color"},
      {{"Binary", "24bit Colour"}, "24bit Colour"},
      {{"Lineart", "Halftone"}, nullptr},
  };
  for (Case& c : cases) {
    // SANE string lists end with a null pointer. It is added before data() is taken, because
    // push_back may move the vector's storage.
    c.modes.push_back(nullptr);
    SANE_Option_Descriptor d{};
    d.type = SANE_TYPE_STRING;
    d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    d.constraint.string_list = c.modes.data();
    std::optional<std::string> got = ChooseScanMode(d);
    // The failure message may dereference got: gtest evaluates it when the expectation fails,
    // which here means there is a value.
    if (c.expected == nullptr)
      EXPECT_FALSE(got) << *got;
    else
      EXPECT_EQ(got.value_or("(none)"), c.expected);
  }
}

TEST(IsFeederSource, NamesOfFeeders) {
  // Names with a suffix count too, so comparing with "ADF" alone would not be enough.
  for (const char* s : {"Automatic Document Feeder", "ADF", "ADF Duplex", "ADF Front", "Document Feeder"})
    EXPECT_TRUE(IsFeederSource(s)) << s;
  for (const char* s : {"Flatbed", "Transparency Adapter", "", "Normal"}) EXPECT_FALSE(IsFeederSource(s)) << s;
}

TEST(ClampArea, ThePageWithinWhatTheDeviceOffers) {
  const AreaMm letter = LetterAreaMm();
  EXPECT_DOUBLE_EQ(letter.right, 215.9);
  EXPECT_DOUBLE_EQ(letter.bottom, 279.4);
  struct Case {
    AxisRange x, y;
    AreaMm expected;
  } cases[] = {
      {{0, 300}, {0, 300}, {0, 0, 215.9, 279.4}},      // a bed larger than the page
      {{0, 200}, {0, 200}, {0, 0, 200, 200}},          // the test backend's default cap
      {{0, 215.9}, {0, 297}, {0, 0, 215.9, 279.4}},    // an A4 bed
      {{5, 210}, {3, 250}, {5, 3, 210, 250}},          // a margin the device cannot scan
      {{300, 400}, {0, 300}, {300, 0, 300, 279.4}},    // nothing of the page's width: empty, not reversed
  };
  // In the last case the left edge rises to 300 and the right edge, 215.9, has to rise with it.
  // Without that the width would be -84.1 instead of 0.
  for (const Case& c : cases) {
    const AreaMm a = ClampArea(letter, c.x, c.y);
    EXPECT_DOUBLE_EQ(a.left, c.expected.left);
    EXPECT_DOUBLE_EQ(a.top, c.expected.top);
    EXPECT_DOUBLE_EQ(a.right, c.expected.right);
    EXPECT_DOUBLE_EQ(a.bottom, c.expected.bottom);
  }
  // 25.4 mm is one inch, so at 300 dpi it is 300 pixels; an option already in millimetres ignores
  // the resolution. Back again, 600 pixels are two inches, 50.8 mm.
  EXPECT_DOUBLE_EQ(MmToOptionUnit(25.4, SANE_UNIT_PIXEL, 300), 300);
  EXPECT_DOUBLE_EQ(MmToOptionUnit(25.4, SANE_UNIT_MM, 300), 25.4);
  EXPECT_DOUBLE_EQ(OptionUnitToMm(600, SANE_UNIT_PIXEL, 300), 50.8);
}
