// Announcements and the page reading.
//
// An announcement is a short text spoken once, on a stream of its own, in a
// thread of its own; it cannot be paused or stopped. A reading is the page
// text, or one sentence or one word of it, on the single reading stream; it
// can be paused, continued, stopped and is replaced by the next reading, which
// silences it at once. Announcements and the reading sound side by side.
//
// Every public function returns at once: the reading commands run in order on
// the engine's command thread (so the fixed waits of pause, continue and
// replay never block the caller, and a second key press acts after the first
// has finished, as it would on a blocked window), the reading plays on a
// thread of its own, and each announcement on another.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "base/SerialWorker.h"
#include "speech/AudioOut.h"
#include "speech/SentenceCursor.h"
#include "speech/SoundCues.h"
#include "speech/Synthesizer.h"
#include "speech/Voices.h"

namespace pagora::speech {

// What can go wrong when speaking, and what the user is told.
enum class SpeechFailure {
  InitFailed,        // the synthesiser cannot start (voice counting)
  VoiceUnavailable,  // the language voice is not there before an announcement
  SpeakFailed,       // an announcement could not be spoken
};

struct FailureMessage {
  std::string_view text;
  std::string_view caption;  // empty: the application's standard caption
  bool warningIcon = false;
};

// The message box of a failure: "Error to initialize Text To Speech", "MS
// Speech Voice Error 2!", "MS Speech Voice Error" (caption "Text To Speech
// Error", warning icon).
FailureMessage SpeechFailureMessage(SpeechFailure failure);

// 1 when the synthesiser runs and has the voice of the interface language
// (the `Language` setting), else 0.
int VoiceAvailable();

// Speaks TEXT on a stream of its own and returns when it has been played
// (the command line's `pagora speak`). Returns false when the voice is
// missing, the synthesiser cannot start or the sink refuses the stream.
bool SpeakAndWait(AudioOut& audio, std::wstring_view text, const VoiceParams& params);

// Where a reading is in the page text, for a view that follows it with the
// eye. A reading begins with a Start; while it plays, each word about to be
// heard gives a Word. A paused reading gives nothing until it continues.
struct ReadingPlace {
  enum class Kind { Start, Word } kind = Kind::Start;
  // Start: the page text (8-bit) the reading is a part of; empty when the
  // reading is not of the page (help, a menu description).
  std::string page;
  // Word: the word as a character range of that page.
  size_t offset = 0;
  size_t length = 0;
};

struct SpeechHooks {
  // The page text (the recognised text buffer, 8-bit ISO 8859-1), copied.
  std::function<std::string()> pageText;
  // Shows a failure to the user; called on a speaking thread.
  std::function<void(SpeechFailure)> failure;
  // Optional: the place of the reading (ReadingPlace). Called in order, on
  // the command thread and on the reading thread; it must not block.
  std::function<void(const ReadingPlace&)> readingPlace;
};

class SpeechEngine {
 public:
  // AUDIO (and CUES, which may be null) must outlive the engine.
  SpeechEngine(AudioOut& audio, SoundCues* cues, SpeechHooks hooks);
  // Silences and ends the reading and every announcement.
  ~SpeechEngine();
  SpeechEngine(const SpeechEngine&) = delete;
  SpeechEngine& operator=(const SpeechEngine&) = delete;

  // Speaks UTF8 once with the language voice, volume and rate of the settings
  // as they are now. A voice that is not there, or speech that fails, is
  // reported through the failure hook (and the asterisk sound).
  void Announce(std::string_view utf8);

  // Reads LATIN1 (8-bit text, up to its first zero byte; copied) on the
  // reading stream. A paused reading is stopped first; any other reading is
  // silenced by the new one. Failures are silent: nothing is read.
  void StartReading(std::string_view latin1);

  // Drops what the reading has queued and ends it.
  void StopReading();

  // A page whose text (the pageText hook) is still growing, piece by piece,
  // while it is read. StartReadingGrowingPage reads the page from its start
  // as StartReading would, and at the end of what has arrived waits for the
  // next piece instead of ending; PageTextGrew tells that a piece has
  // arrived, PageTextComplete that the page is whole (a reading waiting at
  // its end then ends). While the page grows, replay and reading from the
  // start follow it the same way, and a sentence step past the end of what
  // has arrived waits for the next piece instead of wrapping to the top.
  // PageTextGrew and PageTextComplete act at once, even while a command
  // waits.
  void StartReadingGrowingPage();
  void PageTextGrew();
  void PageTextComplete();
  // Whether the page text is still growing.
  bool PageGrowing() const;

  // Accessible mode only: pauses the reading (announcing PAUSEWORD) or, when
  // paused, announces CONTINUEWORD and continues it 1000 ms later. Nothing
  // happens without a reading.
  void TogglePause(std::string_view pauseWord, std::string_view continueWord);
  // The same with the catalogue's pause and continue words in the interface
  // language at the time the command runs.
  void TogglePause();

  // Accessible mode only: announces REPLAYTEXT, waits 3000 ms, then reads the
  // page text when there is one.
  void ReplayPage(std::string_view replayText);
  // The same with the catalogue's "Replay page" text in the interface language.
  void ReplayPage();

  // Accessible mode with a page text: reads it all from the start and resets
  // the sentence and word positions; otherwise a warning sound.
  void ReadFromStart();

  // Accessible mode only: reads the next sentence / the next word of the
  // current sentence; a warning sound when there is none.
  void ReadNextSentence();
  void ReadNextWord();

  // The `speaking flag` and the `paused flag` (0 or 1).
  int SpeakingFlag() const { return speaking_.load(); }
  int PausedFlag() const { return paused_.load(); }

  // The text of the current or last reading (8-bit), empty before the first.
  std::string CurrentReadingText() const;

  // Waits until every command given so far has run (tests, shut-down).
  void WaitIdle();

 private:
  struct Reading;
  struct AnnouncementJob;

  void Post(std::function<void()> command);
  // A fixed wait of a command; cut short when the engine ends.
  void SleepFor(int milliseconds);
  bool Graphical() const;
  void Warn();

  // Command thread only.
  void DoTogglePause(const std::string& pauseWord, const std::string& continueWord);
  void DoReplayPage(const std::string& replayText);
  // PAGE is the page text LATIN1 lies in at PAGEOFFSET; null when it is not
  // part of the page.
  void DoStartReading(const std::string& latin1, const std::string* page, size_t pageOffset);
  void DoStartReading(const std::string& latin1);
  void DoStopReading();
  void ReadingBody(Reading* reading, std::wstring text, VoiceParams params, bool placed,
                   size_t pageOffset);
  // Writes SAMPLES (the reading's samples from FIRST on) to READING's stream,
  // giving the place of each word of MARKS at PAGEOFFSET in the page as its
  // sound is reached (no places without PAGEOFFSET). False when the stream
  // refused them or the reading was stopped.
  bool WritePlaced(Reading& reading, std::span<const int16_t> samples, std::span<const SpeechMark> marks,
                   size_t first, std::optional<size_t> pageOffset);
  // The growing page (SpeechGrowingPage.cpp), command thread only.
  void DoStartGrowingReading();
  void GrowingReadingBody(Reading* reading, VoiceParams params, bool placed);
  std::string PageTextNow() const;
  // Waits until the page text is longer than LENGTH or complete, or the
  // engine ends; false when it ended.
  bool WaitForPageText(size_t length, const std::atomic<bool>* stop);
  void AnnouncementBody(AnnouncementJob* job, std::string utf8);
  void ReapAnnouncements(bool all);

  AudioOut& audio_;
  SoundCues* cues_;
  SpeechHooks hooks_;

  std::atomic<int> speaking_{0};
  std::atomic<int> paused_{0};
  std::mutex flagMutex_;  // orders the end-of-reading clear against a new reading

  // Command thread only.
  std::unique_ptr<Reading> reading_;
  SentenceCursor cursor_;
  bool growingCursor_ = false;  // the sentence steps are on a page that grew

  mutable std::mutex textMutex_;
  std::string currentText_;

  // The growing page: set by PageTextGrew / PageTextComplete.
  mutable std::mutex growMutex_;
  std::condition_variable grew_;
  bool pageGrowing_ = false;

  std::mutex jobsMutex_;
  std::list<std::unique_ptr<AnnouncementJob>> jobs_;

  // The command thread; last: its commands use everything above.
  SerialWorker commands_;
};

}  // namespace pagora::speech
