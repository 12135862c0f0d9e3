// Readings and announcements with the real synthesiser into the memory sink,
// which plays at a set pace like a device: flags, pause and continue, a new
// reading silencing the old, stepping by sentence and word, failures.
#include <gtest/gtest.h>

#include <chrono>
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

class SpeechEngineTest : public ::testing::Test {
 protected:
  // PACE: how many times faster than real time the sink plays.
  void Make(double pace) {
    // Tests that catch a reading in the middle ask for 1.0 or a few times that; those that look
    // only at what was read pass 0.
    audio_ = std::make_unique<MemoryAudioOut>(pace);
    cues_ = std::make_unique<SoundCues>(*audio_, PAGORA_SOUNDS);
    SpeechHooks hooks;
    // Copies the text under the lock, since the engine may ask from a thread of its own while a
    // test sets a new page.
    hooks.pageText = [this] {
      std::lock_guard lock(mutex_);
      return page_;
    };
    hooks.failure = [this](SpeechFailure f) {
      std::lock_guard lock(mutex_);
      failures_.push_back(f);
    };
    hooks.readingPlace = [this](const ReadingPlace& place) {
      // What is heard at that moment, to show the place follows the sound.
      const auto streams = audio_->Streams();
      // Taken only after the sink has been asked, so that this lock is never held during a call
      // into the sink.
      std::lock_guard lock(mutex_);
      places_.push_back({place, streams.empty() ? 0 : streams.back().playedFrames});
    };
    engine_ = std::make_unique<SpeechEngine>(*audio_, cues_.get(), std::move(hooks));
  }
  void SetUp() override {
    Settings().TextWindow = 0;
    Settings().Language = 1;
    Settings().VOL = 0;
  }
  void TearDown() override {
    // The engine goes first because it uses the other two, and it must go here rather than with
    // the fixture: the mutex and the lists its hooks write to are declared after it and would be
    // destroyed before it.
    engine_.reset();
    cues_.reset();
    audio_.reset();
    Settings().TextWindow = 1;
  }
  void SetPage(std::string text) {
    std::lock_guard lock(mutex_);
    page_ = std::move(text);
  }
  // Returns copies, so a record does not change while a test looks at it. To see progress a test
  // has to call again, as the waiting loops do.
  std::vector<Record> Named(std::string_view name) const {
    std::vector<Record> found;
    for (auto& r : audio_->Streams())
      if (r.name == name) found.push_back(r);
    return found;
  }
  // The stream names are the only thing that tells the kinds of sound apart in the sink: readings,
  // announcements and cues each open streams under their own name.
  std::vector<Record> Readings() const { return Named("Pagora reading"); }
  std::vector<Record> Announcements() const { return Named("Pagora announcement"); }
  int Warnings() const { return static_cast<int>(Named("Pagora cue").size()); }
  std::vector<SpeechFailure> Failures() {
    std::lock_guard lock(mutex_);
    return failures_;
  }
  // The reading that is read now, once its words have been handed over.
  std::string ReadText() {
    // Commands are only queued when called, so the text is looked at after the engine has worked
    // them off.
    engine_->WaitIdle();
    return engine_->CurrentReadingText();
  }

  std::unique_ptr<MemoryAudioOut> audio_;
  std::unique_ptr<SoundCues> cues_;
  std::unique_ptr<SpeechEngine> engine_;
  // Guards the page, the failures and the places, which the hooks and the test thread share.
  std::mutex mutex_;
  std::string page_;
  std::vector<SpeechFailure> failures_;

 public:
  struct Placed {
    ReadingPlace place;
    size_t playedFrames;  // of the newest stream when the place was given
  };

 protected:
  std::vector<Placed> Places() {
    std::lock_guard lock(mutex_);
    return places_;
  }
  // The words of the places given so far, as the page text shows them.
  std::vector<std::string> PlacedWords() {
    // Rebuilds the words from offsets alone. A start sets the page to cut from, and each place
    // after it is a piece of that page: offset 12 and length 4 in a page beginning "Cats sleep.
    // Dogs" give "Dogs".
    std::vector<std::string> words;
    std::string page;
    for (const Placed& p : Places()) {
      if (p.place.kind == ReadingPlace::Kind::Start) {
        page = p.place.page;
      } else if (p.place.offset + p.place.length <= page.size()) {
        words.push_back(page.substr(p.place.offset, p.place.length));
      } else {
        // A place beyond the end becomes a visible marker instead of an exception, so a failed
        // comparison shows where it stood among the words.
        words.push_back("<outside the page>");
      }
    }
    return words;
  }
  // Two waits, because an idle engine has only handed the speech over and the sound may still be
  // playing; the speaking flag falls when it has ended. Not for use after a pause, which clears
  // the flag early.
  void Finish() {
    engine_->WaitIdle();
    ASSERT_TRUE(WaitFor([&] { return engine_->SpeakingFlag() == 0; }));
  }
  std::vector<Placed> places_;
};

TEST_F(SpeechEngineTest, AReadingSetsTheSpeakingFlagUntilItHasPlayed) {
  Make(8.0);
  engine_->StartReading("Hello there. This is a short reading.");
  engine_->WaitIdle();
  // The speech has been made but not yet played: more than a second of sound at eight times the
  // speed still needs over 125 ms.
  EXPECT_EQ(engine_->SpeakingFlag(), 1);
  ASSERT_TRUE(WaitFor([&] { return engine_->SpeakingFlag() == 0; }));
  const auto readings = Readings();
  ASSERT_EQ(readings.size(), 1u);
  const double seconds = double(readings[0].samples.size()) / kSynthSampleRate;
  EXPECT_GT(seconds, 1.0);
  // The synthesiser's sound has one channel, so frames and samples can be compared directly.
  EXPECT_EQ(readings[0].playedFrames, readings[0].samples.size());  // played to the end
  EXPECT_FALSE(readings[0].cut);
}

TEST_F(SpeechEngineTest, ANewReadingSilencesTheOneSoundingAtOnce) {
  Make(1.0);
  engine_->StartReading("This first reading is rather long and would go on for many seconds if left alone.");
  // Waits for frames really played, not merely for an open stream, so that the second reading
  // interrupts something that can be heard.
  ASSERT_TRUE(WaitFor([&] { auto r = Readings(); return !r.empty() && r[0].playedFrames > 2000; }));
  const auto before = std::chrono::steady_clock::now();
  engine_->StartReading("Second.");
  ASSERT_TRUE(WaitFor([&] { return Readings().size() == 2; }));
  const auto readings = Readings();
  EXPECT_TRUE(readings[0].cut);
  // Counted from just before the request, so the limit covers the way through the engine as well
  // as the cut itself.
  EXPECT_LT(readings[0].cutAt - before, 200ms);
  EXPECT_LT(readings[0].playedFrames, readings[0].samples.size());
  ASSERT_TRUE(WaitFor([&] { return engine_->SpeakingFlag() == 0; }));
  EXPECT_FALSE(Readings()[1].cut);
}

TEST_F(SpeechEngineTest, PauseHoldsTheReadingAndContinueFinishesIt) {
  Make(4.0);
  engine_->StartReading("One two three four five six seven eight nine ten eleven twelve thirteen fourteen.");
  ASSERT_TRUE(WaitFor([&] { auto r = Readings(); return !r.empty() && r[0].playedFrames > 4000; }));
  engine_->TogglePause("Pause", "Continue");
  // The reading stops at once; the paused flag follows the cue and 1000 ms.
  ASSERT_TRUE(WaitFor([&] { return Readings()[0].paused; }, 500ms));
  // Between the stop and the end of the cue both flags are 0: the engine no longer speaks and does
  // not yet count as paused. Code that reads the flags must expect this state.
  EXPECT_EQ(engine_->SpeakingFlag(), 0);
  EXPECT_EQ(engine_->PausedFlag(), 0);
  engine_->WaitIdle();
  EXPECT_EQ(engine_->PausedFlag(), 1);
  ASSERT_EQ(Announcements().size(), 1u);  // the pause word, on its own stream
  EXPECT_GT(Announcements()[0].samples.size(), 2000u);
  const size_t heldAt = Readings()[0].playedFrames;
  // At four times the speed, 300 ms would carry a running reading on by 1.2 s of sound, so an
  // unchanged position means a real halt.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Readings()[0].playedFrames, heldAt);

  // The catalogue's words: French says "Continuer".
  Settings().Language = 4;
  // Without arguments the words come from the catalogue in the language set at that moment.
  engine_->TogglePause();
  // The reading waits for the continue word and 1000 ms.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(Readings()[0].paused);
  EXPECT_EQ(Readings()[0].playedFrames, heldAt);
  engine_->WaitIdle();
  EXPECT_EQ(engine_->PausedFlag(), 0);
  EXPECT_EQ(Announcements().size(), 2u);
  // Having played all samples is not enough: the player may for a moment have caught up with what
  // has been written so far. The stream must also have grown by more than 22050 samples beyond the
  // point of the pause.
  ASSERT_TRUE(WaitFor([&] { auto r = Readings()[0]; return r.playedFrames == r.samples.size() && r.samples.size() > heldAt + 22050; }));
  // Continuing does not set the speaking flag again.
  EXPECT_EQ(engine_->SpeakingFlag(), 0);
  EXPECT_FALSE(Readings()[0].cut);
}

TEST_F(SpeechEngineTest, APausedReadingIsReplacedByANewOne) {
  Make(2.0);
  engine_->StartReading("A reading that will be paused and then replaced by another one altogether.");
  ASSERT_TRUE(WaitFor([&] { auto r = Readings(); return !r.empty() && r[0].playedFrames > 2000; }));
  engine_->TogglePause("Pause", "Continue");
  engine_->WaitIdle();
  ASSERT_EQ(engine_->PausedFlag(), 1);
  engine_->StartReading("New.");
  engine_->WaitIdle();
  // The new reading takes back the pause. If the flag stayed, the next press of the pause key
  // would try to continue a reading that no longer exists.
  EXPECT_EQ(engine_->PausedFlag(), 0);
  ASSERT_EQ(Readings().size(), 2u);
  // The held stream is cut off and never resumed, and the new reading plays to its end on a stream
  // of its own.
  EXPECT_TRUE(Readings()[0].cut);
  ASSERT_TRUE(WaitFor([&] { return engine_->SpeakingFlag() == 0; }));
  EXPECT_EQ(Readings()[1].playedFrames, Readings()[1].samples.size());
}

TEST_F(SpeechEngineTest, PauseWithNothingReadAndGraphicalModeDoNothing) {
  Make(0);
  // There is a page to read, so the silence comes from there being no reading, not from there
  // being no text.
  SetPage("Some page text.");
  engine_->TogglePause("Pause", "Continue");
  engine_->WaitIdle();
  EXPECT_EQ(engine_->PausedFlag(), 0);
  EXPECT_TRUE(audio_->Streams().empty());

  Settings().TextWindow = 1;
  engine_->TogglePause("Pause", "Continue");
  engine_->ReadNextSentence();
  engine_->ReadNextWord();
  engine_->ReplayPage("Replay page");
  engine_->WaitIdle();
  // The cue player works apart from the engine, so both must be idle before an empty list of
  // streams proves anything.
  cues_->WaitIdle();
  EXPECT_TRUE(audio_->Streams().empty());
  // Reading from the start has a warning sound in graphical mode.
  engine_->ReadFromStart();
  engine_->WaitIdle();
  cues_->WaitIdle();
  // One warning for five commands in graphical mode: only the last of them answers with a sound.
  EXPECT_EQ(Warnings(), 1);
  EXPECT_TRUE(Readings().empty());
}

TEST_F(SpeechEngineTest, StepsBySentenceAndWordThroughThePage) {
  Make(0);
  SetPage("Cats sleep. Dogs run fast! Birds?");
  // Sentences end at the marks, which are not part of them, while the blank after a mark stays
  // with the next sentence, hence " Dogs run fast". Word steps move through the sentence read
  // last.
  engine_->ReadNextSentence();
  EXPECT_EQ(ReadText(), "Cats sleep");
  engine_->ReadNextWord();
  EXPECT_EQ(ReadText(), "Cats");
  engine_->ReadNextWord();
  EXPECT_EQ(ReadText(), "sleep");
  // Running out of words gives a warning and reads nothing, and the step after it begins again at
  // the first word. Sentences behave differently: after the last one the next step reads the first
  // at once.
  engine_->ReadNextWord();  // none left: a warning
  engine_->ReadNextWord();  // and again from the first word
  EXPECT_EQ(ReadText(), "Cats");
  engine_->ReadNextSentence();
  EXPECT_EQ(ReadText(), " Dogs run fast");
  engine_->ReadNextSentence();
  EXPECT_EQ(ReadText(), " Birds");
  engine_->ReadNextSentence();
  EXPECT_EQ(ReadText(), "Cats sleep");
  cues_->WaitIdle();
  EXPECT_EQ(Warnings(), 1);
  // Four sentences and three words. The word step that found nothing left opened a cue, not a
  // reading.
  EXPECT_EQ(Readings().size(), 7u);

  // Reading from the start reads it all and starts the sentences again.
  engine_->ReadNextSentence();
  // The step before had moved on to the second sentence. Reading the whole page puts the position
  // back, so the next step gives the first sentence and not the third.
  engine_->ReadFromStart();
  EXPECT_EQ(ReadText(), "Cats sleep. Dogs run fast! Birds?");
  engine_->ReadNextSentence();
  EXPECT_EQ(ReadText(), "Cats sleep");
}

TEST_F(SpeechEngineTest, EmptyPagesAndPagesWithoutSentencesGiveAWarning) {
  Make(0);
  SetPage("");
  engine_->ReadFromStart();
  engine_->ReadNextSentence();
  engine_->WaitIdle();
  // Nothing but sentence marks and a line break: the page is not empty, yet no sentence is left
  // once it is split.
  SetPage("...\n!?");
  engine_->ReadNextSentence();
  engine_->WaitIdle();
  cues_->WaitIdle();
  EXPECT_TRUE(Readings().empty());
  // Each sound cuts off the one before, so quick ones may merge: at least one.
  EXPECT_GE(Warnings(), 1);
}

TEST_F(SpeechEngineTest, ReplayAnnouncesThenReadsThePage) {
  Make(0);
  SetPage("The page to replay.");
  const auto start = std::chrono::steady_clock::now();
  engine_->ReplayPage("Replay page");
  engine_->WaitIdle();
  // The engine stays busy through the fixed 3 seconds between announcement and reading, so
  // WaitIdle covers both.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3000ms);
  ASSERT_EQ(Announcements().size(), 1u);
  ASSERT_EQ(Readings().size(), 1u);
  // The fixed wait runs from the announcement's request; its sound may start
  // a little later (slow machines, sanitizers), the reading never sooner.
  EXPECT_LT(Announcements()[0].opened, Readings()[0].opened);
  EXPECT_GE(Readings()[0].opened - start, 2900ms);
  EXPECT_EQ(engine_->CurrentReadingText(), "The page to replay.");
}

TEST_F(SpeechEngineTest, AnAnnouncementSoundsBesideTheReading) {
  Make(1.0);
  engine_->StartReading("A reading that goes on while something is announced over it.");
  ASSERT_TRUE(WaitFor([&] { auto r = Readings(); return !r.empty() && r[0].playedFrames > 1000; }));
  engine_->Announce("Volume 3");
  // The announcement has begun and ended by now. The reading must still be open and uncut, which
  // is only possible with a stream for each.
  ASSERT_TRUE(WaitFor([&] { auto a = Announcements(); return !a.empty() && a[0].closed; }));
  const auto reading = Readings()[0];
  EXPECT_FALSE(reading.cut);
  EXPECT_FALSE(reading.closed);
  EXPECT_TRUE(Failures().empty());
  EXPECT_GT(Announcements()[0].samples.size(), 5000u);
}

TEST_F(SpeechEngineTest, AnUnknownLanguageSpeaksEnglishAndTheVolumeStepApplies) {
  Make(0);
  // The language falls back instead of failing. This reading is also the full-volume one that the
  // second is measured against.
  Settings().Language = 3;  // not one of the eleven bits
  engine_->StartReading("Hello.");
  engine_->WaitIdle();
  ASSERT_TRUE(WaitFor([&] { return engine_->SpeakingFlag() == 0; }));
  Settings().Language = 1;
  Settings().VOL = 4;  // 25
  engine_->StartReading("Hello.");
  engine_->WaitIdle();
  ASSERT_TRUE(WaitFor([&] { return Readings().size() == 2 && engine_->SpeakingFlag() == 0; }));
  auto peak = [](const Record& r) {
    int p = 0;
    for (int16_t s : r.samples) p = std::max(p, std::abs(int(s)));
    return p;
  };
  const auto readings = Readings();
  // Shows that the first reading was not silent, and keeps the division below from dividing by
  // zero.
  ASSERT_GT(peak(readings[0]), 0);
  // Same words both times, so the peaks can be compared. A volume of 25 should give about 0.25;
  // the margin of 0.10 either way allows for rounding and for a synthesiser that does not scale
  // exactly.
  const double ratio = double(peak(readings[1])) / peak(readings[0]);
  EXPECT_GT(ratio, 0.15);
  EXPECT_LT(ratio, 0.35);
}

TEST_F(SpeechEngineTest, WithoutAnAudioServerNothingHangsAndAnnouncementsReportIt) {
  Make(0);
  audio_->SetRefusing(true);
  engine_->StartReading("Nobody hears this.");
  engine_->WaitIdle();
  // A reading that found no device must not leave the flag up, or everything that waits for the
  // end of speech would wait for ever.
  EXPECT_EQ(engine_->SpeakingFlag(), 0);
  engine_->TogglePause("Pause", "Continue");  // no reading: nothing
  engine_->WaitIdle();
  engine_->Announce("Pause");
  // The failure comes through the hook from the engine's side, so the test waits for it instead of
  // looking at once.
  ASSERT_TRUE(WaitFor([&] { return !Failures().empty(); }));
  EXPECT_EQ(Failures()[0], SpeechFailure::SpeakFailed);
  const auto message = SpeechFailureMessage(Failures()[0]);
  EXPECT_EQ(message.text, "MS Speech Voice Error");
  EXPECT_EQ(message.caption, "Text To Speech Error");
}

TEST_F(SpeechEngineTest, ALostServerEndsTheReadingAndClearsTheSpeakingFlag) {
  Make(1.0);
  engine_->StartReading("A reading whose sound server goes away while it is being read aloud.");
  ASSERT_TRUE(WaitFor([&] { auto r = Readings(); return !r.empty() && r[0].playedFrames > 1000; }));
  ASSERT_EQ(engine_->SpeakingFlag(), 1);
  // Breaks the stream in the middle of playing. The flag has to fall although the reading never
  // reaches its end, and within 2 seconds instead of the usual 20.
  audio_->FailOpenStreams();
  EXPECT_TRUE(WaitFor([&] { return engine_->SpeakingFlag() == 0; }, 2s));
}

TEST_F(SpeechEngineTest, StopReadingEndsAPausedOrSoundingReading) {
  Make(1.0);
  engine_->StartReading("A reading that is stopped before it can end on its own accord.");
  ASSERT_TRUE(WaitFor([&] { auto r = Readings(); return !r.empty() && r[0].playedFrames > 1000; }));
  engine_->StopReading();
  engine_->WaitIdle();
  // Both marks are wanted: cut, because sound was thrown away, and closed, because a stopped
  // reading must give its stream back, unlike a paused one.
  EXPECT_TRUE(Readings()[0].cut);
  EXPECT_TRUE(Readings()[0].closed);
}

TEST(DefaultAudioOut, WithoutAServerSoundGoesNowhereAndNothingHangs) {
  ::setenv("PULSE_SERVER", "unix:/nonexistent/pagora/native", 1);
  // The clock runs around the opening alone: a server that cannot be reached may cost a few
  // seconds but must not block the start of the program.
  const auto start = std::chrono::steady_clock::now();
  const auto audio = OpenDefaultAudioOut();
  ::unsetenv("PULSE_SERVER");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
  ASSERT_TRUE(audio);
  // The caller still gets an object to play into, never a null pointer, and can ask it whether the
  // sound goes nowhere.
  EXPECT_TRUE(audio->Discards());
  Settings().TextWindow = 0;
  {
    // No cue player and no hooks: the engine must do without both. The inner block ends it before
    // the mode is set back.
    SpeechEngine engine(*audio, nullptr, {});
    engine.StartReading("Nobody hears this, and nobody waits for it either.");
    engine.WaitIdle();
    EXPECT_TRUE(WaitFor([&] { return engine.SpeakingFlag() == 0; }, 5s));
    // A sink that discards counts as having played, so this is true. A sink that refuses to open
    // gives false, as the next test shows.
    EXPECT_TRUE(SpeakAndWait(*audio, L"Nor this.", {}));
  }
  Settings().TextWindow = 1;
}

TEST(SpeakAndWait, ReturnsOnceTheSpeechHasPlayed) {
  MemoryAudioOut audio(20.0);
  Settings().VOL = 2;
  const VoiceParams params = VoiceParamsFor(4);
  EXPECT_EQ(params.voice, "fr");
  EXPECT_EQ(params.volume, 75);
  // The parameters were worked out above and keep their volume of 75; changing the setting now
  // affects only what is made later.
  Settings().VOL = 0;
  ASSERT_TRUE(SpeakAndWait(audio, L"Bonjour tout le monde.", params));
  const auto streams = audio.Streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_GT(streams[0].samples.size(), 11025u);
  EXPECT_EQ(streams[0].playedFrames, streams[0].samples.size());
  VoiceParams missing;
  // A voice the synthesiser does not have is reported as a failure here. The unknown language
  // number in the engine test, by contrast, falls back to English before any voice is chosen.
  missing.voice = "xx-none";
  EXPECT_FALSE(SpeakAndWait(audio, L"Hello.", missing));
  audio.SetRefusing(true);
  EXPECT_FALSE(SpeakAndWait(audio, L"Hello.", params));
}

}  // namespace
}  // namespace pagora::speech

namespace pagora::speech {
namespace {

TEST_F(SpeechEngineTest, TheReadingPlaceGoesOverTheWordsOfThePageAsTheyAreHeard) {
  Make(8.0);
  // The page is in a one-byte encoding: \xe9 is a single é. Offsets count these bytes, so a place
  // reckoned in UTF-8, where the letter takes two, would slip for the words behind it.
  const std::string page = "The quick brown fox jumps over the lazy dog.\nIt sleeps, caf\xe9 au lait!";
  SetPage(page);
  engine_->ReadFromStart();
  Finish();
  const auto places = Places();
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(places[0].place.kind, ReadingPlace::Kind::Start);
  EXPECT_EQ(places[0].place.page, page);
  EXPECT_EQ(PlacedWords(), (std::vector<std::string>{"The", "quick", "brown", "fox", "jumps", "over",
                                                     "the", "lazy", "dog", "It", "sleeps",
                                                     "caf\xe9", "au", "lait"}));
  // Each word is given when the sound before it has played (up to the
  // device's buffer), not all at once when the speech is made.
  const size_t total = Readings()[0].samples.size();
  // The last word must come late in the sound. If the places were handed out while the speech was
  // being made, they would all carry a small number of played frames.
  EXPECT_GT(places.back().playedFrames, total / 2);
  // Place 0 is the start, so the comparison begins with the first two words.
  for (size_t i = 2; i < places.size(); ++i)
    EXPECT_GE(places[i].playedFrames, places[i - 1].playedFrames);
}

TEST_F(SpeechEngineTest, APausedReadingHoldsItsPlaceAndGoesOnFromIt) {
  Make(4.0);
  SetPage("One two three four five six seven eight nine ten eleven twelve thirteen fourteen.");
  engine_->ReadFromStart();
  ASSERT_TRUE(WaitFor([&] { return PlacedWords().size() >= 3; }));
  engine_->TogglePause("Pause", "Continue");
  engine_->WaitIdle();
  ASSERT_EQ(engine_->PausedFlag(), 1);
  const auto held = PlacedWords();
  // Fewer than 12 of the 14 words shows that the pause came in time; otherwise holding still
  // afterwards would prove nothing.
  EXPECT_LT(held.size(), 12u);
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(PlacedWords(), held);  // nothing moves, nothing is taken away
  engine_->TogglePause("Pause", "Continue");
  engine_->WaitIdle();
  // The speaking flag stays 0 after a pause: wait for the sound to end.
  ASSERT_TRUE(WaitFor([&] { auto r = Readings()[0]; return r.closed || r.playedFrames == r.samples.size(); }));
  // The words heard before the pause are still in the list, so 14 in all means that none was left
  // out or given twice on continuing.
  ASSERT_TRUE(WaitFor([&] { return PlacedWords().size() == 14u; }));
  const auto words = PlacedWords();
  EXPECT_EQ(words.size(), 14u);
  EXPECT_EQ(words.back(), "fourteen");
}

TEST_F(SpeechEngineTest, SentenceAndWordStepsArePlacedInThePage) {
  Make(0);
  const std::string page = "Cats sleep. Dogs run fast! Birds?";
  SetPage(page);
  struct Step {
    void (SpeechEngine::*command)();
    std::vector<std::string> words;
    // Counted in the page, not in the sentence: "Cats sleep." takes 0 to 10 and a blank 11, so
    // "Dogs" is at 12, "run" at 17, "fast" at 21 and "Birds" at 27.
    size_t firstOffset;
  } steps[] = {
      {&SpeechEngine::ReadNextSentence, {"Cats", "sleep"}, 0},
      {&SpeechEngine::ReadNextSentence, {"Dogs", "run", "fast"}, 12},
      {&SpeechEngine::ReadNextWord, {"Dogs"}, 12},
      {&SpeechEngine::ReadNextWord, {"run"}, 17},
      {&SpeechEngine::ReadNextWord, {"fast"}, 21},
      {&SpeechEngine::ReadNextSentence, {"Birds"}, 27},
  };
  for (const Step& step : steps) {
    {
      std::lock_guard lock(mutex_);
      // Without this, the first two places looked at below would still be those of the first step.
      places_.clear();
    }
    (engine_.get()->*step.command)();
    Finish();
    const auto places = Places();
    SCOPED_TRACE(step.words.front());
    ASSERT_GE(places.size(), 2u);
    EXPECT_EQ(places[0].place.page, page);
    // The blank at the head of a sentence is read along with it but not placed: " Dogs run fast"
    // begins at 11, its first word at 12.
    EXPECT_EQ(places[1].place.offset, step.firstOffset);
    EXPECT_EQ(PlacedWords(), step.words);
  }
  // A new page read by words is placed in the page the sentence came from.
  {
    std::lock_guard lock(mutex_);
    places_.clear();
  }
  // The page changes under a sentence already taken from it. The word steps keep to that sentence
  // and to its old page, so their offsets still fit.
  SetPage("Another page entirely.");
  engine_->ReadNextWord();  // the sentence "Birds" has no word left
  engine_->ReadNextWord();
  Finish();
  EXPECT_EQ(Places().front().place.page, page);
  // Two word steps in a sentence of one word give a single reading; the other step finds nothing
  // to read. No word of the new page may turn up.
  EXPECT_EQ(PlacedWords(), std::vector<std::string>{"Birds"});
}

TEST_F(SpeechEngineTest, AReadingOfOtherTextHasNoPlaceInThePage) {
  Make(0);
  const std::string page = "The page.";
  SetPage(page);
  engine_->StartReading("Pagora Keyboard Commands F1 - Scan");
  Finish();
  auto places = Places();
  ASSERT_EQ(places.size(), 1u);  // a start that is not of the page, no words
  // An empty page in the start tells the display that there is nothing to mark, and no word places
  // follow.
  EXPECT_TRUE(places[0].place.page.empty());
  // The recognised page handed in after recognition is the page itself.
  engine_->StartReading(page);
  Finish();
  // Index 1, because the list was not cleared and 0 is the start of the help text. The text was
  // handed in directly, yet it equals the page and so gets its places like a reading of the page.
  EXPECT_EQ(Places()[1].place.page, page);
  EXPECT_EQ(PlacedWords(), (std::vector<std::string>{"The", "page"}));
}

}  // namespace
}  // namespace pagora::speech
