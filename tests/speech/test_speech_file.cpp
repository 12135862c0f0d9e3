// Speech into a WAV file: 48 kHz stereo through libsoxr, word marks, and the
// failure paths (unwritable place, a planted link, cancelling).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "speech/SoundCues.h"
#include "speech/SpeechFile.h"
#include "speech/Synthesizer.h"
#include "speech/TextWidening.h"

namespace pagora::speech {
namespace {

class SpeechFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("pagora-speechfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(SpeechFileTest, WritesFortyEightKilohertzStereoWithWordMarks) {
  const std::string text = "Speech into a file, for the player. It has two sentences.";
  std::vector<FileWordMark> words;
  SpeechFileOptions options;
  options.onWord = [&](const FileWordMark& w) { words.push_back(w); };
  const auto out = dir_ / "test.wav";
  const SpeechFileResult result = SpeakLatin1ToWavFile(text, out, options);
  ASSERT_EQ(result.status, SpeechFileStatus::Ok) << result.error;

  std::string error;
  const auto pcm = LoadWav(out, &error);
  ASSERT_TRUE(pcm) << error;
  EXPECT_EQ(pcm->format.sampleRate, 48000);
  EXPECT_EQ(pcm->format.channels, 2);
  EXPECT_EQ(pcm->samples.size(), result.frames * 2);
  EXPECT_EQ(std::filesystem::file_size(out), 44 + result.frames * 4);
  // The same speech at 22050 Hz, resampled, lasts as long (a few ms of filter
  // delay aside).
  std::vector<int16_t> mono;
  SynthesizeText(WidenLatin1(text), {}, [&](std::span<const int16_t> s, std::span<const SpeechMark>) {
    mono.insert(mono.end(), s.begin(), s.end());
    return true;
  }, nullptr);
  const double fileSeconds = double(result.frames) / 48000;
  EXPECT_NEAR(fileSeconds, double(mono.size()) / 22050, 0.15);
  bool sameChannels = true;
  for (size_t i = 0; i + 1 < pcm->samples.size(); i += 2) sameChannels &= pcm->samples[i] == pcm->samples[i + 1];
  EXPECT_TRUE(sameChannels);
  // About one mark a word (the voice may join a short word to the next),
  // each pointing at a word of the text.
  EXPECT_GE(words.size(), 9u);
  EXPECT_LE(words.size(), 11u);
  std::vector<std::string> spoken;
  for (const auto& w : words) spoken.push_back(text.substr(w.textOffset, w.length));
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), "player"), spoken.end());
  EXPECT_EQ(spoken.back(), "sentences");
  EXPECT_LT(words.back().frame, result.frames);
  EXPECT_GT(words.back().frame, words.front().frame);
}

TEST_F(SpeechFileTest, FailuresLeaveNoFileBehind) {
  SpeechFileOptions options;
  EXPECT_EQ(SpeakLatin1ToWavFile("Hello.", dir_ / "no-such-folder" / "a.wav", options).status,
            SpeechFileStatus::CannotWrite);

  // A link given as the output stays a link: the sound goes to what it names.
  const auto target = dir_ / "target.wav";
  std::ofstream(target) << "an old recording";
  std::filesystem::create_symlink(target, dir_ / "link.wav");
  const auto linked = SpeakLatin1ToWavFile("Hello.", dir_ / "link.wav", options);
  EXPECT_EQ(linked.status, SpeechFileStatus::Ok) << linked.error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.wav"));
  EXPECT_GT(std::filesystem::file_size(target), 1000u);
  // A link to nothing is refused.
  std::filesystem::create_symlink(dir_ / "nothing.wav", dir_ / "dangling.wav");
  EXPECT_EQ(SpeakLatin1ToWavFile("Hello.", dir_ / "dangling.wav", options).status, SpeechFileStatus::CannotWrite);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nothing.wav"));

  // A failed run keeps the file that was there before.
  const auto earlier = dir_ / "earlier.wav";
  std::ofstream(earlier) << "an earlier recording";

  std::atomic<bool> cancel{true};
  options.cancel = &cancel;
  EXPECT_EQ(SpeakLatin1ToWavFile("Hello there.", earlier, options).status,
            SpeechFileStatus::Cancelled);
  EXPECT_EQ(std::filesystem::file_size(earlier), 20u);

  options.cancel = nullptr;
  options.voice.voice = "xx-none";
  EXPECT_EQ(SpeakLatin1ToWavFile("Hello.", dir_ / "novoice.wav", options).status,
            SpeechFileStatus::VoiceMissing);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "novoice.wav"));
  // Nothing half-written is left beside the outputs.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().find(".wav."), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace pagora::speech
