// Text handling of speech: widening, the voice and volume tables, sentence and
// word stepping, and the cutting of texts into synthesis pieces.
#include <gtest/gtest.h>

#include "speech/SentenceCursor.h"
#include "speech/Synthesizer.h"
#include "speech/TextWidening.h"
#include "speech/Voices.h"

namespace pagora::speech {
namespace {

// Counting starts at 1 because a zero byte ends the text. Bytes from 0x80 up are negative where
// char is signed, so this catches a widening that keeps the sign: 0x80 must become 128.
TEST(WidenLatin1, EveryByteBecomesTheCharacterOfTheSameValue) {
  std::string bytes;
  for (int b = 1; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
  const std::wstring wide = WidenLatin1(bytes);
  ASSERT_EQ(wide.size(), 255u);
  for (int b = 1; b <= 0xFF; ++b) EXPECT_EQ(static_cast<int>(wide[b - 1]), b) << "byte " << b;
  // The upper half spelled out: 0x80 is the control U+0080 (not the euro
  // sign of Windows-1252), 0xE9 is e acute, 0xFF is y diaeresis.
  EXPECT_EQ(WidenLatin1("\x80"), std::wstring(1, L'\u0080'));
  EXPECT_EQ(WidenLatin1("caf\xE9"), L"caf\u00E9");
  EXPECT_EQ(WidenLatin1("\xFF"), L"\u00FF");
}

TEST(WidenLatin1, EndsAtTheFirstZeroByte) {
  // The length of 5 keeps the zero and "cd" inside the view; from the bare literal it would
  // already stop at "ab".
  EXPECT_EQ(WidenLatin1(std::string_view("ab\0cd", 5)), L"ab");
  EXPECT_EQ(WidenLatin1(""), L"");
}

TEST(DecodeUtf8, DecodesAndReplacesMalformedSequences) {
  struct Case {
    std::string_view in;
    std::wstring out;
  };
  // Literals such as "\xAC" "25" are split because a hex escape swallows the hex digits after it.
  // A malformed sequence yields one U+FFFD whatever its length: ED A0 80 is three bytes but one
  // replacement.
  const Case cases[] = {
      {"Pause", L"Pause"},
      {"Fortsæt", L"Forts\u00E6t"},
      {"Vuelva a poner página", L"Vuelva a poner p\u00E1gina"},
      {"\xE2\x82\xAC" "25", L"\u20AC25"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {"a\xFF" "b", L"a\uFFFDb"},              // never a UTF-8 byte
      {"a\xC3", L"a\uFFFD"},                  // cut off
      {"\xC0\xAF", L"\uFFFD"},                // an overlong "/" is one bad sequence
      {"\xED\xA0\x80x", L"\uFFFDx"},          // a surrogate
      {"\xC3(", L"\uFFFD("},                  // broken sequence resumes at the next byte
      {std::string_view("ok\0no", 5), L"ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}

TEST(Voices, LanguageBitsPickTheirVoiceAndAnythingElseIsEnglish) {
  // The whole value is matched, not its single bits: 5 is 1 + 4, yet it gives English and not
  // French. -1, with all bits set, falls back too.
  const std::pair<int, std::string_view> table[] = {
      {1, "en-us"}, {4, "fr"},  {8, "de"},   {16, "it"},   {32, "es"},   {64, "pt-br"},
      {128, "sv"},  {256, "da"}, {512, "nb"}, {1024, "nl"}, {2048, "fi"}, {0, "en-us"},
      {2, "en-us"}, {3, "en-us"}, {5, "en-us"}, {4096, "en-us"}, {-1, "en-us"}};
  for (const auto& [bit, voice] : table) EXPECT_EQ(LanguageVoiceName(bit), voice) << bit;
}

TEST(Voices, EveryLanguageVoiceExistsInTheSynthesizer) {
  for (int bit : {1, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048}) {
    EXPECT_TRUE(VoiceExists(LanguageVoiceName(bit))) << LanguageVoiceName(bit);
  }
  // Names espeak-ng does not know are refused, not silently kept.
  EXPECT_FALSE(VoiceExists("no"));
  EXPECT_FALSE(VoiceExists("fr-fr"));
  EXPECT_GT(CountVoices(), 11);
}

TEST(Voices, VolumeTableAndTheVolumeCommandCycle) {
  const int volumes[] = {100, 90, 75, 50, 25};
  for (int step = 0; step < 5; ++step) EXPECT_EQ(VolumeForStep(step), volumes[step]);
  EXPECT_EQ(VolumeForStep(5), 100);
  EXPECT_EQ(VolumeForStep(-1), 100);
  // From the default 0: one press gives 1 (volume 90), four more 2, 3, 4, 1.
  int step = 0;
  std::vector<int> seen;
  // The assignment records the step and feeds it to the next press. Step 4 goes on to 1, not 0, so
  // the volume jumps from 25 to 90 and skips 100.
  for (int press = 0; press < 5; ++press) seen.push_back(step = NextVolumeStep(step));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 1}));
  EXPECT_EQ(NextVolumeStep(9), 1);
  EXPECT_EQ(ClampRate(10), kMinRate);
  EXPECT_EQ(ClampRate(1000), kMaxRate);
  EXPECT_EQ(ClampRate(200), 200);
}

TEST(SentenceCursor, ReadsTheSentencesInOrderAndWrapsToTheFirst) {
  SentenceCursor cursor;
  const std::string page = "The first one. A second one! And a third?";
  EXPECT_EQ(cursor.NextSentence(page), "The first one");
  // The delimiter is dropped, but the space after it stays at the head of the next sentence.
  EXPECT_EQ(cursor.NextSentence(page), " A second one");
  EXPECT_EQ(cursor.NextSentence(page), " And a third");
  EXPECT_EQ(cursor.NextSentence(page), "The first one");
  EXPECT_EQ(cursor.NextSentence(page), " A second one");
  cursor.Reset();
  EXPECT_EQ(cursor.NextSentence(page), "The first one");
}

TEST(SentenceCursor, RunsOfDelimitersAreOneCutAndLineFeedsCut) {
  SentenceCursor cursor;
  // Leading dots give no empty sentence, and "?!\n" mixes three delimiters yet makes one cut.
  // "last" has no delimiter, so the end of the text closes it.
  const std::string page = "..Wait...what?!\nNew line\n\nlast";
  EXPECT_EQ(cursor.NextSentence(page), "Wait");
  EXPECT_EQ(cursor.NextSentence(page), "what");
  EXPECT_EQ(cursor.NextSentence(page), "New line");
  EXPECT_EQ(cursor.NextSentence(page), "last");
  EXPECT_EQ(cursor.NextSentence(page), "Wait");
}

TEST(SentenceCursor, APageWithoutASentenceGivesNothing) {
  SentenceCursor cursor;
  EXPECT_EQ(cursor.NextSentence(""), std::nullopt);
  EXPECT_EQ(cursor.NextSentence("..!?\n\n"), std::nullopt);
  EXPECT_EQ(cursor.NextSentence(std::string_view("\0Hidden.", 8)), std::nullopt);
  EXPECT_EQ(cursor.NextWord(), std::nullopt);  // no sentence read yet
}

TEST(SentenceCursor, ASingleWordSentenceGivesTheWordThenNothingThenTheWordAgain) {
  SentenceCursor cursor;
  const std::string page = "Start. Word.";
  cursor.NextSentence(page);
  ASSERT_EQ(cursor.NextSentence(page), " Word");
  EXPECT_EQ(cursor.NextWord(), "Word");
  // The end of the words is reported once, and the call after it begins again at the first word
  // without a reset.
  EXPECT_EQ(cursor.NextWord(), std::nullopt);
  EXPECT_EQ(cursor.NextWord(), "Word");
}

TEST(SentenceCursor, WordsAreCutAtSingleSpacesOnly) {
  SentenceCursor cursor;
  // Repeated spaces give no empty words, while the tab stays inside its word.
  cursor.NextSentence("one  two\tthree   four");
  EXPECT_EQ(cursor.NextWord(), "one");
  EXPECT_EQ(cursor.NextWord(), "two\tthree");
  EXPECT_EQ(cursor.NextWord(), "four");
  EXPECT_EQ(cursor.NextWord(), std::nullopt);
}

TEST(SentenceCursor, WordsDoNotMoveTheSentencePosition) {
  SentenceCursor cursor;
  const std::string page = "Alpha beta. Gamma delta. Epsilon.";
  cursor.NextSentence(page);
  EXPECT_EQ(cursor.NextWord(), "Alpha");
  EXPECT_EQ(cursor.NextWord(), "beta");
  // Word and sentence positions are separate: stopping after "beta", and later after "Gamma" with
  // "delta" unread, neither skips nor repeats a sentence.
  EXPECT_EQ(cursor.NextSentence(page), " Gamma delta");
  // A new sentence starts its words from the first.
  EXPECT_EQ(cursor.NextWord(), "Gamma");
  EXPECT_EQ(cursor.NextSentence(page), " Epsilon");
}

TEST(SentenceCursor, ANewPageTextStartsAtItsFirstSentence) {
  SentenceCursor cursor;
  cursor.NextSentence("Old one. Old two. Old three.");
  cursor.NextSentence("Old one. Old two. Old three.");
  // No Reset is called: the changed text alone sends the cursor to the start, where the old page
  // would have gone on to its third sentence.
  EXPECT_EQ(cursor.NextSentence("New page. More."), "New page");
  EXPECT_EQ(cursor.NextSentence("New page. More."), " More");
}

TEST(SplitIntoPieces, CoversTheTextAndPrefersSentenceEnds) {
  std::wstring text;
  for (int i = 0; i < 60; ++i) text += L"Sentence number " + std::to_wstring(i) + L" is here. ";
  text += std::wstring(900, L'x');  // a run with no space at all
  const size_t runStart = text.find(L'x');
  // The first piece may hold 160 characters, later ones 400. Sentences 0 to 4 take 27 characters
  // each with their space, so the fifth ends at 134 and the sixth at 161, one too many: the first
  // piece can end no later than 134.
  const auto pieces = SplitIntoPieces(text, 160, 400);
  size_t at = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].begin, at);
    EXPECT_GT(pieces[i].length, 0u);
    EXPECT_LE(pieces[i].length, i == 0 ? 160u : 400u);
    at += pieces[i].length;
    const std::wstring piece = text.substr(pieces[i].begin, pieces[i].length);
    // Only pieces that end before the run must close at a full stop; the 900 x's exceed the limit
    // of 400 and have to be cut inside.
    if (pieces[i].begin + pieces[i].length < runStart) {
      EXPECT_TRUE(pieces[i].endsSentence) << i;
      EXPECT_EQ(piece.substr(piece.size() - 1), L".");
    }
  }
  EXPECT_EQ(at, text.size());
  // The text ends in x, not in a full stop, so the end of the text itself counts as a sentence
  // end.
  EXPECT_TRUE(pieces.back().endsSentence);
}

}  // namespace
}  // namespace pagora::speech
