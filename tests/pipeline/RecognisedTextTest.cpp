// Clean-up, narrowing to ISO 8859-1 and the recognised text buffer.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "pipeline/RecognisedText.h"

using namespace pagora;

namespace {

// One row for both conversion tables below: the input goes through a conversion and the whole
// result must equal the expected text. The strings are std::string and not plain pointers because
// a row may hold a zero byte inside its input. The name also becomes part of the test's name, so
// it must stay unique within its table.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// Google Test finds this through the argument's namespace and prints the row's name on failure;
// without it the report would show raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CleanUp : public testing::TestWithParam<Case> {};

TEST_P(CleanUp, ReplacesInOrder) {
  EXPECT_EQ(CleanRecognisedText(GetParam().input), GetParam().expected);
  // Clean-up may shrink a text but must not grow it: "a", an em dash and "b" are 5 bytes going in
  // and 3 coming out.
  EXPECT_LE(CleanRecognisedText(GetParam().input).size(), GetParam().input.size());
}

// Semicolons are taken in pairs from the left, each pair giving one space: three leave " ;" and
// four leave two spaces. The right quote stays as it is here, while the narrowing below turns it
// into an apostrophe. Literals are split after an escape such as \x94 because a following "b"
// would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanUp,
    testing::Values(Case{"tildes", "a~~b", "a  b"}, Case{"caret", "x^y", "x y"},
                    Case{"two semicolons", "a;;b", "a b"},
                    Case{"three semicolons", "a;;;b", "a ;b"},
                    Case{"four semicolons", ";;;;", "  "},
                    Case{"left single quote", "\xE2\x80\x98quoted", "'quoted"},
                    Case{"em dash", "a\xE2\x80\x94" "b", "a-b"},
                    Case{"right quote untouched", "it\xE2\x80\x99s", "it\xE2\x80\x99s"},
                    Case{"caret made by tilde stays", "~^", "  "},
                    Case{"empty", "", ""}),
    [](const auto& info) {
      // Google Test accepts only letters, digits and underscores here, so "em dash" becomes
      // "em_dash". Two names differing only in punctuation would collide.
      std::string n = info.param.name;
      // The cast matters because isalnum is undefined for negative char values.
      for (auto& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

class Narrowing : public testing::TestWithParam<Case> {};

TEST_P(Narrowing, MapsToLatin1) { EXPECT_EQ(NarrowToLatin1(GetParam().input), GetParam().expected); }

// Characters up to U+00FF become one byte, common typographic signs are spelt in ASCII, and the
// rest vanish without a placeholder. The euro sign gets a space only where a digit follows
// directly, so no double space arises before " 5". A broken sequence costs only its own bytes:
// \xE9 looks like the start of three bytes, yet the "!" after it survives.
INSTANTIATE_TEST_SUITE_P(
    Table, Narrowing,
    testing::Values(
        Case{"ascii", "Hello, world.", "Hello, world."},
        Case{"e acute", "caf\xC3\xA9", "caf\xE9"},
        Case{"y diaeresis top of range", "\xC3\xBF", "\xFF"},
        Case{"nbsp kept", "a\xC2\xA0" "b", "a\xA0" "b"},
        Case{"right single quote", "it\xE2\x80\x99s", "it's"},
        Case{"double quotes", "\xE2\x80\x9Cquotes\xE2\x80\x9D", "\"quotes\""},
        Case{"low double quote", "\xE2\x80\x9EGut\xE2\x80\x9C", "\"Gut\""},
        Case{"guillemets are Latin-1", "\xC2\xAB oui \xC2\xBB", "\xAB oui \xBB"},
        Case{"en dash", "1990\xE2\x80\x93" "91", "1990-91"},
        Case{"em dash", "a\xE2\x80\x94" "b", "a-b"},
        Case{"minus sign", "\xE2\x88\x92" "5", "-5"},
        Case{"ellipsis", "wait\xE2\x80\xA6", "wait..."},
        Case{"oe ligature", "c\xC5\x93ur \xC5\x92uvre", "coeur OEuvre"},
        Case{"fi ligature", "\xEF\xAC\x81nd", "find"},
        Case{"euro before digits", "\xE2\x82\xAC" "25", "EUR 25"},
        Case{"euro after amount", "25 \xE2\x82\xAC.", "25 EUR."},
        Case{"euro at end", "25 \xE2\x82\xAC", "25 EUR"},
        Case{"euro before space", "\xE2\x82\xAC 5", "EUR 5"},
        Case{"greek dropped", "a\xCE\xB1" "b", "ab"},
        Case{"emoji dropped", "a\xF0\x9F\x98\x80" "b", "ab"},
        Case{"tab and line feed kept", "a\tb\nc\r\n", "a\tb\nc\r\n"},
        Case{"form feed becomes line feed", "page\f", "page\n"},
        Case{"nul dropped", std::string("a\0b", 3), "ab"},
        Case{"bell and escape dropped", "a\x07" "b\x1B" "c", "abc"},
        Case{"C1 control dropped", "a\xC2\x85" "b", "ab"},
        Case{"stray continuation byte", "a\x80" "b", "ab"},
        Case{"truncated sequence", "ab\xE2\x82", "ab"},
        Case{"overlong slash", "a\xC0\xAF" "b", "ab"},
        Case{"surrogate", "a\xED\xA0\x80" "b", "ab"},
        Case{"latin-1 byte not utf-8", "caf\xE9!", "caf!"},
        Case{"empty", "", ""}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (auto& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(NarrowingLimit, StopsBeforeAReplacementThatDoesNotFit) {
  // "ab" + "..." needs 5 bytes; with 4 the ellipsis is left out whole.
  EXPECT_EQ(NarrowToLatin1("ab\xE2\x80\xA6" "c", 4), "ab");
  // Exactly full: the ellipsis ends at byte 5 and the "c" after it is left out.
  EXPECT_EQ(NarrowToLatin1("ab\xE2\x80\xA6" "c", 5), "ab...");
  // The euro sign needs four bytes here, "EUR" and a space, which would make five. Narrowing then
  // stops for good: the "9" would fit but is not pulled forward.
  EXPECT_EQ(NarrowToLatin1("x\xE2\x82\xAC" "9", 4), "x");
  // The limit counts bytes of output, not of UTF-8 input: six bytes come in and two go out.
  EXPECT_EQ(NarrowToLatin1("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xE9\xE9");
  EXPECT_EQ(NarrowToLatin1("abc", 0), "");
}

TEST(NarrowingLimit, LongTextFitsTheBufferWithRoomForLineFeed) {
  std::string utf8;
  // 6000 groups would give 24000 bytes, well past the limit, so the cut is sure to happen.
  for (int i = 0; i < 6000; ++i) utf8 += "\xC3\xA9\xE2\x80\xA6";  // 4 Latin-1 bytes each
  const std::string narrowed = NarrowToLatin1(utf8, kRecognisedTextLimit);
  EXPECT_LE(narrowed.size(), kRecognisedTextLimit);
  // The longest single replacement in this text is three bytes, so stopping before one cannot
  // waste more than that.
  EXPECT_GE(narrowed.size(), kRecognisedTextLimit - 3);
  // 16382 = 4095 groups of 4 bytes + 2: the next "é" fits, the "..." after
  // it would be cut in the middle and is left out whole.
  EXPECT_EQ(narrowed.size(), 4095u * 4 + 1);
  EXPECT_EQ(narrowed.substr(narrowed.size() - 4), "...\xE9");

  RecognisedTextBuffer buffer;
  buffer.Set(narrowed);
  // The narrowing limit is small enough that a text cut to it still has room for this line feed.
  EXPECT_TRUE(buffer.AppendLineFeedIfNotEmpty());
  EXPECT_LE(buffer.Text().size(), kRecognisedTextBufferSize - 1);
}

TEST(RecognisedTextBufferTest, CutsToTheBufferAndAtZeroBytes) {
  RecognisedTextBuffer buffer;
  // Set returns the number of bytes kept, which is at most one less than the buffer size.
  EXPECT_EQ(buffer.Set(std::string(20000, 'x')), kRecognisedTextBufferSize - 1);
  EXPECT_EQ(buffer.Text().size(), kRecognisedTextBufferSize - 1);
  // A full buffer has no room left for the line feed.
  EXPECT_FALSE(buffer.AppendLineFeedIfNotEmpty());

  // The text ends at the first zero byte, so only 3 of the 7 bytes count.
  EXPECT_EQ(buffer.Set(std::string("abc\0def", 7)), 3u);
  EXPECT_EQ(buffer.Text(), "abc");
  // The second argument is an upper bound, not a length: a shorter text is kept whole.
  EXPECT_EQ(buffer.Set("abcdef", 4096), 6u);
  EXPECT_EQ(buffer.Set(std::string(5000, 'q'), 4096), 4096u);
}

TEST(RecognisedTextBufferTest, LineFeedOnlyAfterText) {
  RecognisedTextBuffer buffer;
  // An empty buffer refuses the line feed, so a page without text stays recognisable as empty.
  EXPECT_FALSE(buffer.AppendLineFeedIfNotEmpty());
  EXPECT_TRUE(buffer.Empty());
  buffer.Set("page");
  EXPECT_TRUE(buffer.AppendLineFeedIfNotEmpty());
  EXPECT_EQ(buffer.Text(), "page\n");
  buffer.Clear();
  EXPECT_TRUE(buffer.Empty());
}

TEST(RecognisedTextBufferTest, ReadersNeverSeeAHalfWrittenText) {
  RecognisedTextBuffer buffer;
  // Different letters and different lengths make a torn read visible, either as a mixture or as a
  // wrong size.
  const std::string a(16000, 'a'), b(9000, 'b');
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) buffer.Set(i % 2 ? a : b);
    stop = true;
  });
  int mixed = 0;
  while (!stop) {
    const std::string t = buffer.Text();
    // Empty is allowed because the reader may get here before the first Set. Mismatches are
    // counted instead of asserted, since a fatal assertion would leave the function with the
    // writer still joinable, which ends the program.
    if (!t.empty() && t != a && t != b) ++mixed;
  }
  writer.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
