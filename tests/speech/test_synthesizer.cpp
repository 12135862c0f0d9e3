// The real espeak-ng synthesiser: durations, word marks, rate, volume, every
// language voice, cancelling, awkward text, and a missing voice data folder.
// Output differs by a few samples between runs, so nothing here compares
// exact samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "speech/SpeechEngine.h"
#include "speech/Synthesizer.h"
#include "speech/TextWidening.h"

namespace pagora::speech {
namespace {

struct Speech {
  std::vector<int16_t> samples;
  std::vector<SpeechMark> marks;
  int pieces = 0;
  SynthStatus status = SynthStatus::Ok;
  double Seconds() const { return double(samples.size()) / kSynthSampleRate; }
  int Peak() const {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
  }
  std::vector<SpeechMark> Words() const {
    std::vector<SpeechMark> words;
    for (const auto& m : marks)
      if (m.kind == SpeechMark::Kind::Word) words.push_back(m);
    return words;
  }
};

Speech Say(std::wstring_view text, VoiceParams params = {}, const std::atomic<bool>* cancel = nullptr) {
  Speech speech;
  speech.status = SynthesizeText(
      text, params,
      [&](std::span<const int16_t> samples, std::span<const SpeechMark> marks) {
        speech.samples.insert(speech.samples.end(), samples.begin(), samples.end());
        speech.marks.insert(speech.marks.end(), marks.begin(), marks.end());
        ++speech.pieces;
        return true;
      },
      cancel);
  return speech;
}

TEST(Synthesizer, DurationAndWordMarksFitTheText) {
  const std::wstring text = L"one two three four five six seven eight nine ten";
  const Speech speech = Say(text);
  ASSERT_EQ(speech.status, SynthStatus::Ok);
  // Ten words at 175 words a minute are about 3.4 s.
  EXPECT_GT(speech.Seconds(), 1.7);
  EXPECT_LT(speech.Seconds(), 6.0);
  const auto words = speech.Words();
  ASSERT_EQ(words.size(), 10u);
  size_t previous = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    // Each mark points at its word in the text, in order, inside the sound.
    const size_t expectedOffset = text.find_first_not_of(L' ', i == 0 ? 0 : words[i - 1].textOffset + words[i - 1].length);
    EXPECT_EQ(words[i].textOffset, expectedOffset) << i;
    EXPECT_EQ(text.substr(words[i].textOffset, words[i].length).find(L' '), std::wstring::npos);
    if (i > 0) {
      EXPECT_GT(words[i].sample, previous) << i;
    }
    EXPECT_LT(words[i].sample, speech.samples.size());
    previous = words[i].sample;
  }
}

TEST(Synthesizer, RateAndVolumeAreApplied) {
  const std::wstring text = L"The quick brown fox jumps over the lazy dog, twice over.";
  VoiceParams normal;
  VoiceParams fast;
  fast.rate = 350;
  VoiceParams quiet;
  quiet.volume = VolumeForStep(3);  // 50
  const Speech atNormal = Say(text, normal);
  const Speech atFast = Say(text, fast);
  const Speech atQuiet = Say(text, quiet);
  EXPECT_LT(atFast.Seconds(), 0.7 * atNormal.Seconds());
  const double ratio = double(atQuiet.Peak()) / atNormal.Peak();
  EXPECT_GT(ratio, 0.4);
  EXPECT_LT(ratio, 0.6);
  // Rates outside the range are held at its ends.
  VoiceParams tooFast;
  tooFast.rate = 5000;
  VoiceParams fastest;
  fastest.rate = kMaxRate;
  EXPECT_NEAR(Say(text, tooFast).Seconds(), Say(text, fastest).Seconds(), 0.1 * Say(text, fastest).Seconds());
}

TEST(Synthesizer, EveryLanguageVoiceSpeaks) {
  for (int bit : {1, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048}) {
    VoiceParams params;
    params.voice = std::string(LanguageVoiceName(bit));
    const Speech speech = Say(WidenLatin1("Bonjour, caf\xE9 123."), params);
    EXPECT_EQ(speech.status, SynthStatus::Ok) << params.voice;
    EXPECT_GT(speech.Seconds(), 0.5) << params.voice;
  }
  VoiceParams missing;
  missing.voice = "xx-none";
  EXPECT_EQ(Say(L"hello", missing).status, SynthStatus::VoiceMissing);
}

TEST(Synthesizer, ALongPageIsMadeInPiecesWithMarksAcrossThem) {
  std::string page;
  while (page.size() < 16384) page += "This sentence is part of a long page of text. ";
  page.resize(16383);
  const std::wstring text = WidenLatin1(page);
  const Speech speech = Say(text);
  ASSERT_EQ(speech.status, SynthStatus::Ok);
  EXPECT_GT(speech.pieces, 30);
  const auto words = speech.Words();
  EXPECT_GT(words.size(), 2500u);
  EXPECT_TRUE(std::is_sorted(words.begin(), words.end(),
                             [](const auto& a, const auto& b) { return a.sample < b.sample; }));
  EXPECT_GT(words.back().textOffset, text.size() - 60);
  EXPECT_LT(words.back().textOffset, text.size());
  // About 3000 words at 175 a minute: roughly a quarter of an hour.
  EXPECT_GT(speech.Seconds(), 600);
  EXPECT_LT(speech.Seconds(), 1500);
}

TEST(Synthesizer, ControlCharactersAndTheUpperHalfAreSpokenWithoutHarm) {
  std::string bytes = "Text\x01\x02\x07 with\x1B controls\t and \x7F.";
  for (int b = 0x80; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
  bytes += " End.";
  const std::wstring text = WidenLatin1(bytes);
  const Speech speech = Say(text);
  EXPECT_EQ(speech.status, SynthStatus::Ok);
  EXPECT_GT(speech.Seconds(), 1.0);
  for (const auto& word : speech.Words()) EXPECT_LT(word.textOffset, text.size());
  // espeak-ng emits stray word events for some of these characters, even in
  // its next call: they must not reach the next text's marks.
  EXPECT_EQ(Say(L"one two three").Words().size(), 3u);
  EXPECT_EQ(Say(L"").status, SynthStatus::Ok);
  EXPECT_TRUE(Say(L"").samples.empty());
}

TEST(Synthesizer, ACancelledTextStopsEarly) {
  std::atomic<bool> cancel{false};
  std::wstring text;
  for (int i = 0; i < 40; ++i) text += L"A sentence that takes a while to say. ";
  Speech speech;
  speech.status = SynthesizeText(
      text, {},
      [&](std::span<const int16_t> samples, std::span<const SpeechMark>) {
        speech.samples.insert(speech.samples.end(), samples.begin(), samples.end());
        cancel = true;  // stop after the first piece
        return true;
      },
      &cancel);
  EXPECT_EQ(speech.status, SynthStatus::Cancelled);
  EXPECT_LT(speech.Seconds(), 20.0);
}

// espeak-ng is one instance per process, so a missing data folder is tried in
// a child process of its own.
TEST(SynthesizerDeathTest, MissingVoiceDataMeansNoVoiceAndNoSpeech) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto empty = std::filesystem::temp_directory_path() / ("pagora-no-voices-" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty / "espeak-ng-data");
  EXPECT_EXIT(
      {
        ::setenv("ESPEAK_DATA_PATH", empty.c_str(), 1);
        const bool ok = !SynthesizerAvailable() && VoiceAvailable() == 0 && CountVoices() == 0 &&
                        Say(L"hello").status == SynthStatus::EngineUnavailable;
        // The child runs the whole test again (threadsafe style), folder
        // included, and never reaches the clean-up below.
        std::filesystem::remove_all(empty);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::filesystem::remove_all(empty);
}

}  // namespace
}  // namespace pagora::speech
