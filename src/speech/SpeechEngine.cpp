/*
 * Speaks page readings and short announcements, each on a thread and stream of its own. Reading
 * commands are posted to commands_ and run one at a time; the Do... methods there own reading_ and
 * cursor_, so those need no lock. DoStartReading ends the old reading, then starts ReadingBody,
 * which synthesises and feeds the stream through WritePlaced. Announce bypasses the command thread
 * and keeps its jobs in jobs_ until ReapAnnouncements joins them. The speaking and paused flags
 * are atomics, while currentText_ has its own mutex.
 */
#include "speech/SpeechEngine.h"

#include <QLoggingCategory>
#include <algorithm>

#include "base/Catalogue.h"
#include "base/Settings.h"
#include "speech/SpeechReading.h"
#include "speech/Synthesizer.h"
#include "speech/TextWidening.h"

Q_LOGGING_CATEGORY(lcSpeech, "pagora.speech")

namespace pagora::speech {

FailureMessage SpeechFailureMessage(SpeechFailure failure) {
  switch (failure) {
    case SpeechFailure::InitFailed: return {"Error to initialize Text To Speech", "", false};
    case SpeechFailure::VoiceUnavailable: return {"MS Speech Voice Error 2!", "", false};
    case SpeechFailure::SpeakFailed: return {"MS Speech Voice Error", "Text To Speech Error", true};
  }
  // Reached only for a value outside the enumeration, which is then told as a failed speech.
  return {"MS Speech Voice Error", "Text To Speech Error", true};
}

int VoiceAvailable() {
  return SynthesizerAvailable() && VoiceExists(LanguageVoiceName(Settings().Language.load())) ? 1 : 0;
}

// Blocks the caller until the sound has played. No cancel flag is handed to the synthesiser, so
// the caller cannot break it off.
bool SpeakAndWait(AudioOut& audio, std::wstring_view text, const VoiceParams& params) {
  if (!VoiceExists(params.voice)) return false;
  std::unique_ptr<AudioStream> stream = audio.OpenStream({kSynthSampleRate, 1}, "Pagora speech");
  if (!stream) return false;
  const SynthStatus status = SynthesizeText(
      text, params,
      [&](std::span<const int16_t> samples, std::span<const SpeechMark>) {
        return stream->Write(samples);
      },
      nullptr);
  if (status != SynthStatus::Ok) return false;
  stream->Flush();
  return stream->Drain();
}

// Shared by the announcement's thread and ReapAnnouncements. The stream belongs to
// AnnouncementBody and is only lent here, under the mutex; the job itself must outlive its thread,
// so it is freed only after the join.
struct SpeechEngine::AnnouncementJob {
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  std::mutex mutex;
  AudioStream* stream = nullptr;  // while it plays, for the shut-down to cut
  std::thread thread;
};

SpeechEngine::SpeechEngine(AudioOut& audio, SoundCues* cues, SpeechHooks hooks)
    : audio_(audio), cues_(cues), hooks_(std::move(hooks)) {}

SpeechEngine::~SpeechEngine() {
  commands_.StopAndJoin();  // drops the commands not yet run, cuts a fixed wait short
  // With the command thread ended, reading_ can be touched from this thread.
  DoStopReading();
  ReapAnnouncements(true);
}

// ---- command thread -------------------------------------------------------

void SpeechEngine::Post(std::function<void()> command) { commands_.Post(std::move(command)); }

void SpeechEngine::WaitIdle() { commands_.WaitIdle(); }

void SpeechEngine::SleepFor(int milliseconds) {
  // The qualified name is needed: a plain SleepFor would find this member instead. The wait holds
  // the command thread, so later commands queue behind it.
  pagora::SleepFor(commands_.StopToken(), std::chrono::milliseconds(milliseconds));
}

bool SpeechEngine::Graphical() const { return ModeOf(Settings()) == Mode::Graphical; }

void SpeechEngine::Warn() {
  if (cues_) cues_->PlaySystemSound(SystemSound::Warning);
}

// Returns a copy taken under the lock, since a growing page's reading thread also replaces the
// text.
std::string SpeechEngine::CurrentReadingText() const {
  std::lock_guard lock(textMutex_);
  return currentText_;
}

// ---- readings ---------------------------------------------------------------

void SpeechEngine::StartReading(std::string_view latin1) {
  const size_t zero = latin1.find('\0');
  // Copied because the command runs after the caller's view may be gone. For example, "ab", a zero
  // byte and "cd" gives "ab".
  std::string text(zero == std::string_view::npos ? latin1 : latin1.substr(0, zero));
  Post([this, text = std::move(text)] { DoStartReading(text); });
}

void SpeechEngine::StopReading() {
  Post([this] { DoStopReading(); });
}

void SpeechEngine::DoStopReading() {
  if (!reading_) return;
  {
    // The same lock covers the end of ReadingBody, so its test of stop and its clearing of
    // speaking_ cannot interleave with this store.
    std::lock_guard lock(flagMutex_);
    reading_->stop = true;
  }
  // Cut before the join: the thread may be blocked in a write or a drain, and in a pause that
  // could last indefinitely.
  reading_->stream->Cut();
  if (reading_->thread.joinable()) reading_->thread.join();
  // The thread works on a raw pointer to this object, so it is freed only after the join.
  reading_.reset();
}

void SpeechEngine::DoStartReading(const std::string& latin1) {
  // A text handed in from outside is placed in the page only when it is the
  // page itself (the recognised page after recognition); prompts are not.
  std::string page = hooks_.readingPlace && hooks_.pageText ? hooks_.pageText() : std::string();
  // StartReading cut its text at the first zero byte, so the page is cut the same way before the
  // two are compared.
  const size_t zero = page.find('\0');
  if (zero != std::string::npos) page.resize(zero);
  const bool ofPage = !page.empty() && page == latin1;
  // The page was handed in whole, so sentence steps leave the growing-page manner.
  if (ofPage) growingCursor_ = false;
  DoStartReading(latin1, ofPage ? &page : nullptr, 0);
}

void SpeechEngine::DoStartReading(const std::string& latin1, const std::string* page,
                                  size_t pageOffset) {
  if (paused_.load()) {
    paused_ = 0;
    DoStopReading();
  }
  DoStopReading();  // a new reading silences the one before at once
  // Set after the old reading is stopped, so its end cannot clear the flag.
  speaking_ = 1;
  {
    std::lock_guard lock(textMutex_);
    currentText_ = latin1;
  }
  const bool placed = hooks_.readingPlace && page != nullptr && !page->empty();
  if (hooks_.readingPlace) {
    ReadingPlace start;
    if (placed) start.page = *page;
    // Given before the stream is opened, so the Start precedes every Word of this reading, and it
    // is sent even if the reading then cannot start.
    hooks_.readingPlace(start);
  }
  // A snapshot: settings changed later take effect with the next reading.
  const VoiceParams params = CurrentVoiceParams();
  std::unique_ptr<AudioStream> stream;
  if (VoiceExists(params.voice)) stream = audio_.OpenStream({kSynthSampleRate, 1}, "Pagora reading");
  if (!stream) {
    // Nothing will play, so nothing is speaking (the mouse menu waits for this).
    qCDebug(lcSpeech) << "the reading could not start";
    speaking_ = 0;
    return;
  }
  // The stream is in place before the thread starts, because the thread uses it without further
  // checks.
  reading_ = std::make_unique<Reading>();
  reading_->stream = std::move(stream);
  reading_->thread = std::thread(&SpeechEngine::ReadingBody, this, reading_.get(),
                                 WidenLatin1(latin1), params, placed, pageOffset);
}

bool SpeechEngine::WritePlaced(Reading& reading, std::span<const int16_t> samples,
                               std::span<const SpeechMark> marks, size_t first, std::optional<size_t> pageOffset) {
  // The sound before a word is written before its place is given: a write
  // blocks while the device is full or paused, so the place follows what is
  // heard (a device buffer ahead of it) and stands still during a pause.
  size_t done = 0;
  if (pageOffset) {
    for (const SpeechMark& mark : marks) {
      if (mark.kind != SpeechMark::Kind::Word || mark.length == 0) continue;
      // Turns the mark's position in the whole reading into an index in this block, never before
      // what is already written nor past the end. With first 1000 and 500 samples, a mark at 1200
      // gives 200, one at 900 gives 0 and one at 1600 gives 500.
      const size_t at = std::clamp(mark.sample, first + done, first + samples.size()) - first;
      if (at > done && !reading.stream->Write(samples.subspan(done, at - done))) return false;
      done = at;
      // The write may have blocked for long; a reading stopped meanwhile must not give another
      // place.
      if (reading.stop.load()) return false;
      ReadingPlace word;
      word.kind = ReadingPlace::Kind::Word;
      // Marks count from the start of the spoken text: a sentence at 40 in the page with a word at
      // 5 gives 45.
      word.offset = *pageOffset + mark.textOffset;
      word.length = mark.length;
      hooks_.readingPlace(word);
    }
  }
  // Writes what follows the last word, or the whole block when no places are given.
  return done == samples.size() || reading.stream->Write(samples.subspan(done));
}

void SpeechEngine::ReadingBody(Reading* reading, std::wstring text, VoiceParams params,
                               bool placed, size_t pageOffset) {
  size_t written = 0;  // samples handed to the stream so far
  auto consume = [&](std::span<const int16_t> samples, std::span<const SpeechMark> marks) {
    // Blocks of 500 and 300 samples get first 0 and 500.
    const size_t first = written;
    written += samples.size();
    return WritePlaced(*reading, samples, marks, first, placed ? std::optional<size_t>(pageOffset) : std::nullopt);
  };
  const SynthStatus status = SynthesizeText(text, params, consume, &reading->stop);
  if (status == SynthStatus::Ok) {
    reading->stream->Flush();
    reading->stream->Drain();  // waits through a pause
  }
  // Played to the end, or the voice or the sound server went away: either way
  // nothing is speaking now, unless a newer reading has taken over.
  std::lock_guard lock(flagMutex_);
  if (!reading->stop.load()) speaking_ = 0;
}

void SpeechEngine::TogglePause(std::string_view pauseWord, std::string_view continueWord) {
  Post([this, pauseWord = std::string(pauseWord), continueWord = std::string(continueWord)] {
    DoTogglePause(pauseWord, continueWord);
  });
}

void SpeechEngine::TogglePause() {
  Post([this] {
    const int language = Settings().Language.load();
    DoTogglePause(LocalText(Message::Pause, language), LocalText(Message::Continue, language));
  });
}

void SpeechEngine::DoTogglePause(const std::string& pauseWord, const std::string& continueWord) {
  if (Graphical() || !reading_) return;
  if (paused_.load() == 0) {
    // Silenced before the pause word is announced, whereas continuing announces first and resumes
    // after the wait, so neither word sounds over the reading.
    reading_->stream->SetPaused(true);
    speaking_ = 0;
    Announce(pauseWord);
    SleepFor(1000);
    // Set only after the wait, so PausedFlag still gives 0 while the pause word is spoken.
    paused_ = 1;
  } else {
    Announce(continueWord);
    SleepFor(1000);
    if (reading_) reading_->stream->SetPaused(false);
    paused_ = 0;
  }
}

void SpeechEngine::ReplayPage(std::string_view replayText) {
  Post([this, replayText = std::string(replayText)] { DoReplayPage(replayText); });
}

void SpeechEngine::ReplayPage() {
  Post([this] { DoReplayPage(LocalText(Message::ReplayPage, Settings().Language.load())); });
}

void SpeechEngine::DoReplayPage(const std::string& replayText) {
  if (Graphical()) return;
  Announce(replayText);
  SleepFor(3000);
  // Asked after the wait, so a page completed during it is read as an ordinary one.
  if (PageGrowing()) {
    DoStartGrowingReading();
    return;
  }
  const std::string page = hooks_.pageText ? hooks_.pageText() : std::string();
  if (!page.empty() && page.front() != '\0') DoStartReading(page, &page, 0);
}

void SpeechEngine::ReadFromStart() {
  Post([this] {
    const std::string page = hooks_.pageText ? hooks_.pageText() : std::string();
    // Tested before the empty page, since a growing page may have no text yet and should be waited
    // for, not warned about.
    if (!Graphical() && PageGrowing()) {
      cursor_.Reset();
      DoStartGrowingReading();
      return;
    }
    if (Graphical() || page.empty() || page.front() == '\0') {
      Warn();
      return;
    }
    cursor_.Reset();
    DoStartReading(page, &page, 0);
  });
}

void SpeechEngine::ReadNextSentence() {
  Post([this] {
    if (Graphical()) return;
    std::string page = hooks_.pageText ? hooks_.pageText() : std::string();
    std::optional<std::string> sentence;
    // growingCursor_ stays set after the page is complete, so later steps go on in the same
    // manner.
    if (growingCursor_ || PageGrowing()) {
      // Past the end of what has arrived the step waits for the next piece.
      growingCursor_ = true;
      while (!(sentence = cursor_.NextSentenceOfGrowingPage(page)) && PageGrowing()) {
        // Holds the command thread until text arrives, the page is complete or the engine ends;
        // only the last gives false, and then no warning sounds.
        if (!WaitForPageText(page.size(), nullptr)) return;
        page = PageTextNow();
      }
    }
    if (sentence || (sentence = cursor_.NextSentence(page))) {
      DoStartReading(*sentence, &cursor_.CurrentSentencePage(), cursor_.CurrentSentenceOffset());
    } else {
      Warn();
    }
  });
}

void SpeechEngine::ReadNextWord() {
  Post([this] {
    if (Graphical()) return;
    if (auto word = cursor_.NextWord()) {
      // The cursor counts words from their sentence: a sentence at 120 and a word at 7 give place
      // 127.
      DoStartReading(*word, &cursor_.CurrentSentencePage(),
                     cursor_.CurrentSentenceOffset() + cursor_.LastWordOffset());
    } else {
      Warn();
    }
  });
}

// ---- announcements ----------------------------------------------------------

void SpeechEngine::Announce(std::string_view utf8) {
  // Joins only jobs already done, so the call stays short and the list does not keep old threads.
  ReapAnnouncements(false);
  auto job = std::make_unique<AnnouncementJob>();
  AnnouncementJob* raw = job.get();
  // Held until the job is in the list, so a started thread is never missing from it.
  std::lock_guard lock(jobsMutex_);
  raw->thread = std::thread(&SpeechEngine::AnnouncementBody, this, raw, std::string(utf8));
  jobs_.push_back(std::move(job));
}

void SpeechEngine::AnnouncementBody(AnnouncementJob* job, std::string utf8) {
  auto fail = [&](SpeechFailure failure) {
    if (failure == SpeechFailure::SpeakFailed && cues_) cues_->PlaySystemSound(SystemSound::Asterisk);
    if (hooks_.failure && !job->cancel.load()) hooks_.failure(failure);
  };
  const VoiceParams params = CurrentVoiceParams();
  if (!VoiceExists(params.voice)) {
    // The hook returns before done is set, so an Announce made from inside it cannot join its own
    // thread.
    fail(SpeechFailure::VoiceUnavailable);
    job->done = true;
    return;
  }
  std::unique_ptr<AudioStream> stream = audio_.OpenStream({kSynthSampleRate, 1}, "Pagora announcement");
  if (!stream) {
    fail(SpeechFailure::SpeakFailed);
    job->done = true;
    return;
  }
  {
    // Whichever side takes the mutex first, the stream is cut: either the reaper finds it here, or
    // this thread finds cancel already set.
    std::lock_guard lock(job->mutex);
    job->stream = stream.get();
    if (job->cancel.load()) stream->Cut();
  }
  const SynthStatus status = SynthesizeText(
      DecodeUtf8(utf8), params,
      [&](std::span<const int16_t> samples, std::span<const SpeechMark>) {
        return stream->Write(samples);
      },
      &job->cancel, SynthPriority::Prompt);
  bool spoken = status == SynthStatus::Ok;
  if (spoken) {
    stream->Flush();
    spoken = stream->Drain();
  }
  {
    // The pointer is withdrawn before the stream is destroyed on return, or a reaper could cut a
    // dead stream.
    std::lock_guard lock(job->mutex);
    job->stream = nullptr;
  }
  if (!spoken && !job->cancel.load()) fail(SpeechFailure::SpeakFailed);
  job->done = true;
}

void SpeechEngine::ReapAnnouncements(bool all) {
  // Jobs are moved here under the lock and joined after its release, so a slow join does not hold
  // up Announce.
  std::list<std::unique_ptr<AnnouncementJob>> finished;
  {
    std::lock_guard lock(jobsMutex_);
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      AnnouncementJob& job = **it;
      if (all) {
        std::lock_guard jobLock(job.mutex);
        job.cancel = true;
        if (job.stream) job.stream->Cut();
      }
      if (all || job.done.load()) {
        // The iterator steps on before the splice, which moves its node into the other list.
        finished.splice(finished.end(), jobs_, it++);
      } else {
        ++it;
      }
    }
  }
  for (auto& job : finished) job->thread.join();
}

}  // namespace pagora::speech
