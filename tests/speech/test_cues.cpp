// The cue sounds made at build time, the WAV reader, the cue player (a new
// sound cuts off the previous one) and the progress ticker.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/Settings.h"
#include "speech/MemoryAudioOut.h"
#include "speech/ProgressTicker.h"
#include "speech/SoundCues.h"

namespace pagora::speech {
namespace {

using namespace std::chrono_literals;
const std::filesystem::path kSounds = PAGORA_SOUNDS;

// Samples of all channels lie in one row, so the count is divided by rate times channels: 22050
// samples in stereo at 22050 Hz last half a second. The cast keeps the division from dropping the
// fraction.
double Seconds(const Pcm& pcm) {
  return double(pcm.samples.size()) / (pcm.format.sampleRate * pcm.format.channels);
}
// Reckoned in int, because the lowest sample, -32768, has the absolute value 32768, which does not
// fit into 16 bits. No samples give 0.
int Peak(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
  return peak;
}

TEST(CueSounds, TickAndShutterAreShortAudibleSounds) {
  for (const char* name : {"tick.wav", "shutter.wav"}) {
    std::string error;
    const auto pcm = LoadWav(kSounds / name, &error);
    ASSERT_TRUE(pcm) << name << ": " << error;
    EXPECT_EQ(pcm->format.sampleRate, 22050);
    EXPECT_GT(Seconds(*pcm), 0.01) << name;
    EXPECT_LT(Seconds(*pcm), 0.5) << name;
    // About a tenth of the full scale of 32767. A file of silence with the right length and rate
    // would fail here.
    EXPECT_GT(Peak(pcm->samples), 3000) << name;
  }
}

TEST(LoadWav, RefusesWhatIsNotAShortPcmWav) {
  const auto dir = std::filesystem::temp_directory_path() / ("pagora-wav-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary and closes at the end of its statement, so the bytes are on disk
  // before the path is handed on to LoadWav.
  auto write = [&](const char* name, std::string bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  std::string good;
  {
    std::ifstream in(kSounds / "tick.wav", std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The plain WAV header takes 44 bytes. The check also makes sure that the two bytes changed
  // below exist.
  ASSERT_GT(good.size(), 44u);
  // Each of the two copies differs from the good file in one header byte, so a refusal can only
  // come from that field.
  std::string eightBit = good;
  eightBit[34] = 8;  // bits per sample
  std::string float32 = good;
  float32[20] = 3;  // IEEE float encoding
  const std::pair<const char*, std::string> bad[] = {
      {"empty.wav", ""},
      {"text.wav", "hello, this is not a sound file at all"},
      {"header-only.wav", good.substr(0, 12)},
      {"eight-bit.wav", eightBit},
      {"float.wav", float32},
  };
  for (const auto& [name, bytes] : bad) EXPECT_FALSE(LoadWav(write(name, bytes))) << name;
  EXPECT_FALSE(LoadWav(dir / "missing.wav"));
  // A file cut off inside its data keeps the whole frames that are there.
  const auto cut = LoadWav(write("cut.wav", good.substr(0, good.size() - 101)));
  ASSERT_TRUE(cut);
  // The header still promises the full data, and what counts is what is there. With a file of 1044
  // bytes, 943 remain, less 44 for the header gives 899, and so 449 whole samples; the odd byte is
  // dropped.
  EXPECT_EQ(cut->samples.size(), (good.size() - 101 - 44) / 2);
  std::filesystem::remove_all(dir);
}

TEST(SoundCues, PlaysOnlyBareNamesOfTheSoundFolder) {
  MemoryAudioOut audio;
  SoundCues cues(audio, kSounds);
  EXPECT_TRUE(cues.PlayFile("tick.wav"));
  // The second name leads back to a real sound when followed from the folder, so it must be
  // refused for its form. The last one has the right form but no file.
  for (const char* name : {"", "../sounds/tick.wav", "/etc/passwd", "..", "nothing.wav"}) {
    EXPECT_FALSE(cues.PlayFile(name)) << name;
  }
  cues.WaitIdle();
  // One stream for six requests: a refused name must not even open the device.
  ASSERT_EQ(audio.Streams().size(), 1u);
  EXPECT_EQ(audio.Streams()[0].samples, LoadWav(kSounds / "tick.wav")->samples);
}

TEST(SoundCues, ANewSoundCutsOffTheOnePlaying) {
  // Plays at the speed of a real device, otherwise the first sound would be over before the second
  // one could cut it off.
  MemoryAudioOut audio(1.0);
  SoundCues cues(audio, kSounds);
  cues.PlaySystemSound(SystemSound::Error);  // half a second
  // Gives the first sound time to open its stream and begin; the second has to meet it in the
  // middle.
  std::this_thread::sleep_for(60ms);
  cues.PlayFile("tick.wav");
  cues.WaitIdle();
  std::this_thread::sleep_for(100ms);
  const auto streams = audio.Streams();
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_TRUE(streams[0].cut);
  // Played short of the whole sound (on a busy machine the player may have
  // caught up with all that was written before the cut came).
  MemoryAudioOut whole;
  {
    // Plays the same sound undisturbed into another sink to learn its full length. The comparison
    // below divides by the channels because played sound is counted in frames, not in samples.
    SoundCues alone(whole, kSounds);
    alone.PlaySystemSound(SystemSound::Error);
    alone.WaitIdle();
  }
  ASSERT_EQ(whole.Streams().size(), 1u);
  EXPECT_LT(streams[0].playedFrames, whole.Streams()[0].samples.size() / whole.Streams()[0].format.channels);
  EXPECT_FALSE(streams[1].cut);
}

TEST(SoundCues, SystemSoundsFallBackToOurOwnTones) {
  const auto dir = std::filesystem::temp_directory_path() / ("pagora-cues-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The folder holds a tick and nothing else, so no file can serve for the three system sounds and
  // the built-in tones have to step in.
  std::filesystem::copy_file(kSounds / "tick.wav", dir / "tick.wav");
  MemoryAudioOut audio;
  SoundCues cues(audio, dir);
  for (SystemSound kind : {SystemSound::Warning, SystemSound::Error, SystemSound::Asterisk}) {
    cues.PlaySystemSound(kind);
    // Without this wait the next sound would cut off this one, and the newest stream might not
    // hold the tone just asked for.
    cues.WaitIdle();
    EXPECT_EQ(audio.Streams().back().samples, FallbackTone(kind).samples);
    EXPECT_GT(Peak(FallbackTone(kind).samples), 5000);
  }
  std::filesystem::remove_all(dir);
}

TEST(SoundCues, TwoErrorSoundsHalfASecondApart) {
  MemoryAudioOut audio(1.0);
  SoundCues cues(audio, kSounds);
  cues.PlaySystemSound(SystemSound::Error, 2, 500);
  cues.WaitIdle();
  const auto streams = audio.Streams();
  ASSERT_EQ(streams.size(), 2u);
  // Measured from start to start, with room for a slow machine: 500 ms asked for, 450 to 900 ms
  // accepted.
  const auto gap = streams[1].opened - streams[0].opened;
  EXPECT_GE(gap, 450ms);
  EXPECT_LT(gap, 900ms);
}

class ProgressTickerTest : public ::testing::Test {
 protected:
  // Text mode, in which the ticks can be heard; TearDown goes back to the graphical mode so that
  // later tests in the same program do not inherit the setting.
  void SetUp() override { Settings().TextWindow = 0; }
  void TearDown() override { Settings().TextWindow = 1; }
  // Qt keeps references to the argument count and list for as long as the application lives, so
  // they are members, declared before app_.
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[1] = {name_};
  QCoreApplication app_{argc_, argv_};
  MemoryAudioOut audio_;
  SoundCues cues_{audio_, kSounds};
  std::vector<std::string> status_;
  std::vector<int> progress_;
  // Declared last because it uses the cues and both lists: members are built in this order and
  // destroyed in reverse, so the ticker goes before anything it refers to.
  ProgressTicker ticker_{&cues_, {[this](const std::string& s) { status_.push_back(s); },
                                  [this](int p) { progress_.push_back(p); }}};
  // Counts only after the cue player is idle, so a tick just asked for is not missed.
  int Ticks() {
    cues_.WaitIdle();
    return cues_.PlayedCount();
  }
};

TEST_F(ProgressTickerTest, ElevenSecondsGiveElevenTicksAndOneBlankStatus) {
  ticker_.Start();
  EXPECT_EQ(ticker_.TimerNumber(), kRecognitionTickTimer);
  for (int second = 0; second < 11; ++second) {
    // The ticks are called by hand. No event loop runs here, so the real timer cannot add one of
    // its own.
    ticker_.Tick();
    cues_.WaitIdle();  // each tick is heard, none cut off by the next
  }
  EXPECT_EQ(Ticks(), 11);
  EXPECT_EQ(status_, std::vector<std::string>{std::string(25, ' ')});
  // Twelve values for eleven ticks: the display climbs from 10 to 90, goes to 0 twice as it starts
  // over, and begins again at 10.
  EXPECT_EQ(progress_, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 10}));
  // The tick that finds the flag set ends the ticker, puts the flag back to 0 and empties the
  // status, all without a sound: the count stays at 11.
  WorkDoneFlag() = 1;
  ticker_.Tick();
  EXPECT_FALSE(ticker_.Running());
  EXPECT_EQ(WorkDoneFlag().load(), 0);
  EXPECT_EQ(status_.back(), "");
  EXPECT_EQ(Ticks(), 11);
}

TEST_F(ProgressTickerTest, WorkDoneWithinTheFirstSecondGivesNoTick) {
  ticker_.Start(kExternalStepTickTimer);
  WorkDoneFlag() = 1;
  ticker_.Tick();
  EXPECT_FALSE(ticker_.Running());
  EXPECT_EQ(Ticks(), 0);
  EXPECT_TRUE(progress_.empty());
}

// A recognition thread clears the flag when it begins and asks the GUI
// thread for the ticker; a page recognised before the ticker started must
// still stop it at its first tick.
TEST_F(ProgressTickerTest, AStepThatEndedBeforeItsTickerStartedStopsIt) {
  WorkDoneFlag() = 0;  // the step begins
  WorkDoneFlag() = 1;  // and ends at once
  // With false, the flag set above is still there when the first tick looks. Were it lost in the
  // start, the ticker would go on with nobody left to stop it.
  ticker_.Start(kRecognitionTickTimer, false);
  ticker_.Tick();
  EXPECT_FALSE(ticker_.Running());
  EXPECT_EQ(Ticks(), 0);
  EXPECT_TRUE(progress_.empty());
}

TEST_F(ProgressTickerTest, GraphicalModeMovesTheDisplayWithoutSound) {
  Settings().TextWindow = 1;
  ticker_.Start();
  ticker_.Tick();
  ticker_.Tick();
  EXPECT_EQ(Ticks(), 0);
  // Same steps as in text mode; the mode decides about the sound alone.
  EXPECT_EQ(progress_, (std::vector<int>{10, 20}));
}

TEST_F(ProgressTickerTest, TheTimerTicksEverySecondUntilTheWorkIsDone) {
  ticker_.Start();
  // The background step ends after about 2.5 s.
  QTimer::singleShot(2500, [] { WorkDoneFlag() = 1; });
  // A limit in case the ticker never stops: the loop then ends after 5 s and the check on
  // Running() fails, instead of the test hanging.
  QTimer::singleShot(5000, [this] { app_.quit(); });
  QTimer poll;
  poll.callOnTimeout([this] { if (!ticker_.Running()) app_.quit(); });
  poll.start(50);
  app_.exec();
  EXPECT_FALSE(ticker_.Running());
  // The ticks after 1 and 2 seconds move the display. The one after 3 seconds finds the flag set
  // at 2.5 s and stops without another step.
  EXPECT_EQ(progress_, (std::vector<int>{10, 20}));
}

}  // namespace
}  // namespace pagora::speech
