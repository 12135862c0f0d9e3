// The reading of a page whose text still arrives piece by piece, with the
// real synthesiser into the memory sink playing at a set pace: the voice goes
// on into each piece as it arrives and waits at the end of what has arrived;
// pause, replay and sentence steps work while later pieces still come.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "base/Settings.h"
#include "speech/MemoryAudioOut.h"
#include "speech/SpeechEngine.h"
#include "speech/Synthesizer.h"
#include "WaitFor.h"

namespace pagora::speech {
namespace {

using namespace std::chrono_literals;
using Record = MemoryAudioOut::StreamRecord;

class GrowingPage : public ::testing::Test {
 protected:
  void Make(double pace) {
    audio_ = std::make_unique<MemoryAudioOut>(pace);
    cues_ = std::make_unique<SoundCues>(*audio_, PAGORA_SOUNDS);
    SpeechHooks hooks;
    hooks.pageText = [this] {
      std::lock_guard lock(mutex_);
      return page_;
    };
    hooks.readingPlace = [this](const ReadingPlace& place) {
      std::lock_guard lock(mutex_);
      if (place.kind == ReadingPlace::Kind::Start) {
        placedPage_ = place.page;
      } else {
        // The word as the page shows it now (the page only grows).
        words_.push_back(place.offset + place.length <= page_.size() ? page_.substr(place.offset, place.length)
                                                                     : "<outside the page>");
      }
    };
    engine_ = std::make_unique<SpeechEngine>(*audio_, cues_.get(), std::move(hooks));
  }
  void SetUp() override {
    Settings().TextWindow = 0;
    Settings().Language = 1;
    Settings().VOL = 0;
  }
  void TearDown() override {
    engine_.reset();
    cues_.reset();
    audio_.reset();
    Settings().TextWindow = 1;
  }
  // A piece of the page arrives.
  void Arrive(const std::string& piece) {
    {
      std::lock_guard lock(mutex_);
      page_ += piece;
    }
    engine_->PageTextGrew();
  }
  std::vector<Record> Readings() const {
    std::vector<Record> found;
    for (auto& r : audio_->Streams())
      if (r.name == "Pagora reading") found.push_back(r);
    return found;
  }
  int Warnings() const {
    int n = 0;
    for (auto& r : audio_->Streams()) n += r.name == "Pagora cue";
    return n;
  }
  // The newest reading has made the sound of all that has arrived, and has
  // had the time to play it: it waits for the next piece now.
  bool SaidWhatHasArrived(double pace) const {
    auto size = [&] {
      const auto r = Readings();
      return r.empty() ? size_t(0) : r.back().samples.size();
    };
    const size_t before = size();
    std::this_thread::sleep_for(150ms);
    if (before == 0 || size() != before) return false;
    std::this_thread::sleep_for(std::chrono::duration<double>(double(before) / kSynthSampleRate / pace));
    return size() == before;
  }
  std::vector<std::string> Words() {
    std::lock_guard lock(mutex_);
    return words_;
  }
  void Finish() {
    engine_->WaitIdle();
    ASSERT_TRUE(WaitFor([&] { return engine_->SpeakingFlag() == 0; }));
  }

  std::unique_ptr<MemoryAudioOut> audio_;
  std::unique_ptr<SoundCues> cues_;
  std::unique_ptr<SpeechEngine> engine_;
  std::mutex mutex_;
  std::string page_;
  std::string placedPage_;
  std::vector<std::string> words_;
};

TEST_F(GrowingPage, TheVoiceGoesOnIntoEachPieceAsItArrivesOnOneStream) {
  Make(8.0);
  Arrive("First piece.\n");
  engine_->StartReadingGrowingPage();
  // Everything that has arrived is heard, and the reading waits for more.
  ASSERT_TRUE(WaitFor([&] { return SaidWhatHasArrived(8.0); }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(engine_->SpeakingFlag(), 1);
  EXPECT_TRUE(engine_->PageGrowing());
  const size_t firstSamples = Readings().back().samples.size();
  Arrive("Second piece.\n");
  ASSERT_TRUE(WaitFor([&] { return Readings().back().samples.size() > firstSamples; }));
  Arrive("Third.\n");
  engine_->PageTextComplete();
  Finish();
  const auto readings = Readings();
  ASSERT_EQ(readings.size(), 1u);  // one reading, never restarted
  EXPECT_FALSE(readings[0].cut);
  EXPECT_EQ(readings[0].playedFrames, readings[0].samples.size());
  EXPECT_EQ(Words(), (std::vector<std::string>{"First", "piece", "Second", "piece", "Third"}));
  EXPECT_EQ(engine_->CurrentReadingText(), "First piece.\nSecond piece.\nThird.\n");
}

TEST_F(GrowingPage, AReadingWaitingAtTheEndEndsWhenThePageIsCompleteOrStopped) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "complete");
    Make(8.0);
    page_.clear();
    Arrive("Only piece.\n");
    engine_->StartReadingGrowingPage();
    ASSERT_TRUE(WaitFor([&] { return SaidWhatHasArrived(8.0); }));
    EXPECT_EQ(engine_->SpeakingFlag(), 1);
    if (stop) {
      // The stop ends the waiting reading's thread (it is joined) and cuts it.
      engine_->StopReading();
      engine_->WaitIdle();
      ASSERT_EQ(Readings().size(), 1u);
      EXPECT_TRUE(Readings()[0].cut);
    } else {
      engine_->PageTextComplete();
      Finish();
      ASSERT_EQ(Readings().size(), 1u);
      EXPECT_FALSE(Readings()[0].cut);
    }
    engine_.reset();
  }
}

TEST_F(GrowingPage, APausedReadingStandsStillWhilePiecesArriveAndGoesOnIntoThem) {
  Make(4.0);
  Arrive("The first piece of the page is read now.\n");
  engine_->StartReadingGrowingPage();
  ASSERT_TRUE(WaitFor([&] { return !Readings().empty() && Readings().back().playedFrames > 0; }));
  engine_->TogglePause("Paused", "Go on");
  engine_->WaitIdle();
  ASSERT_EQ(engine_->PausedFlag(), 1);
  const size_t heldAt = Readings().back().playedFrames;
  Arrive("A second piece arrives during the pause.\n");
  Arrive("And a third.\n");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Readings().back().playedFrames, heldAt);  // nothing plays while paused
  engine_->TogglePause("Paused", "Go on");
  engine_->WaitIdle();
  EXPECT_EQ(engine_->PausedFlag(), 0);
  engine_->PageTextComplete();
  // The speaking flag stays down after a pause: the end is the last word.
  ASSERT_TRUE(WaitFor([&] { return !Words().empty() && Words().back() == "third"; }));
  ASSERT_TRUE(WaitFor([&] {
    const auto r = Readings();
    return r.back().playedFrames == r.back().samples.size();
  }));
  const auto readings = Readings();
  ASSERT_EQ(readings.size(), 1u);
  EXPECT_FALSE(readings[0].cut);
}

TEST_F(GrowingPage, ASentenceStepPastWhatHasArrivedWaitsForTheNextPiece) {
  Make(16.0);
  Arrive("One. Two.\n");
  engine_->StartReadingGrowingPage();
  engine_->StopReading();
  engine_->ReadNextSentence();
  engine_->WaitIdle();
  EXPECT_EQ(engine_->CurrentReadingText(), "One");
  engine_->ReadNextSentence();
  engine_->WaitIdle();
  EXPECT_EQ(engine_->CurrentReadingText(), " Two");
  // Past the end: the step waits instead of wrapping to the top or warning.
  engine_->ReadNextSentence();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(engine_->CurrentReadingText(), " Two");
  EXPECT_EQ(Warnings(), 0);
  Arrive("Three.\n");
  engine_->WaitIdle();
  EXPECT_EQ(engine_->CurrentReadingText(), "Three");
  // Word steps work in the sentence that arrived.
  engine_->ReadNextWord();
  engine_->WaitIdle();
  EXPECT_EQ(engine_->CurrentReadingText(), "Three");
  // Once the page is whole, a step past its end wraps as on any page.
  engine_->PageTextComplete();
  engine_->ReadNextSentence();
  engine_->WaitIdle();
  EXPECT_EQ(engine_->CurrentReadingText(), "One");
  Finish();
}

TEST_F(GrowingPage, AStepWaitingForTheNextPieceEndsWithTheCompletePage) {
  Make(16.0);
  Arrive("Alone.\n");
  engine_->StartReadingGrowingPage();
  engine_->ReadNextSentence();
  engine_->WaitIdle();
  EXPECT_EQ(engine_->CurrentReadingText(), "Alone");
  engine_->ReadNextSentence();  // waits
  std::this_thread::sleep_for(200ms);
  engine_->PageTextComplete();  // nothing more came: it wraps to the top
  engine_->WaitIdle();
  EXPECT_EQ(engine_->CurrentReadingText(), "Alone");
  EXPECT_EQ(Readings().size(), 3u);
  Finish();
}

TEST_F(GrowingPage, AReplayWhilePiecesArriveReadsFromTheTopAndFollowsTheRest) {
  Make(8.0);
  Arrive("Before the replay.\n");
  engine_->StartReadingGrowingPage();
  ASSERT_TRUE(WaitFor([&] { return SaidWhatHasArrived(8.0); }));
  engine_->ReplayPage("Replay page");
  Arrive("During the replay.\n");  // while the replay waits its three seconds
  ASSERT_TRUE(WaitFor([&] { return Readings().size() == 2; }));
  Arrive("After it began.\n");
  engine_->PageTextComplete();
  Finish();
  const auto readings = Readings();
  ASSERT_EQ(readings.size(), 2u);
  EXPECT_TRUE(readings[0].cut);  // the replay silenced the first reading
  EXPECT_EQ(engine_->CurrentReadingText(), "Before the replay.\nDuring the replay.\nAfter it began.\n");
  // The replay's words: the whole page from its top.
  const auto words = Words();
  const std::vector<std::string> replayed(words.end() - 9, words.end());
  EXPECT_EQ(replayed, (std::vector<std::string>{"Before", "the", "replay", "During", "the", "replay", "After",
                                                "it", "began"}));
}

}  // namespace
}  // namespace pagora::speech
