/*
 * Builds the audio output, the sound cues and the speech engine, then joins the engine to the
 * program in both directions. Inwards, the frame's service functions call the engine through a
 * captured pointer. Outwards, the hooks fetch the page text, report failures and pass on the place
 * being read. The hooks must be complete before the engine is built, because they are moved into
 * it. The services hold a bare engine pointer, so they may be called only while this object lives.
 */
#include "app/SpeechWiring.h"

#include <QMessageBox>
#include <QMetaObject>

#include "app/CMainFrame.h"
#include "app/PlayerWiring.h"
#include "app/TextWindowWiring.h"
#include "base/Catalogue.h"
#include "base/Settings.h"
#include "pipeline/RecognisedText.h"
#include "speech/AudioOut.h"
#include "speech/SoundCues.h"
#include "speech/SpeechEngine.h"
#include "speech/Synthesizer.h"

namespace pagora {
using namespace speech;

// Members are destroyed in reverse order, so the engine goes first, then the cues, then the audio.
// Keep that order: the cues are built on the audio, and the engine on both.
struct SpeechWiring::Parts {
  std::unique_ptr<AudioOut> audio;
  std::unique_ptr<SoundCues> cues;
  std::unique_ptr<SpeechEngine> engine;
};

SpeechWiring::SpeechWiring(CMainFrame& frame) : parts_(std::make_unique<Parts>()) {
  parts_->audio = OpenDefaultAudioOut();
  parts_->cues = std::make_unique<SoundCues>(*parts_->audio);
  SpeechHooks hooks;
  hooks.pageText = [] { return recognisedTextBuffer().Text(); };
  // Failures arrive on a speaking thread; the box belongs on the GUI thread.
  hooks.failure = [&frame](SpeechFailure failure) {
    // The frame is the context object, so Qt drops the queued call if the frame is destroyed
    // before it runs. The failure is captured by value because the hook has returned by then.
    QMetaObject::invokeMethod(&frame, [&frame, failure] {
      FailureMessage m = SpeechFailureMessage(failure);
      QString caption = m.caption.empty() ? QString("Pagora")
                                          : QString::fromUtf8(m.caption.data(), int(m.caption.size()));
      QString text = QString::fromUtf8(m.text.data(), int(m.text.size()));
      if (m.warningIcon)
        QMessageBox::warning(&frame, caption, text);
      else
        QMessageBox::information(&frame, caption, text);
    }, Qt::QueuedConnection);
  };
  // The text window's reading view marks the word being spoken.
  hooks.readingPlace = [](const ReadingPlace& place) {
    if (place.kind == ReadingPlace::Kind::Start) {
      ShowReadingStart(place.page);
      RecordPageRead(place.page);  // the talking-book key saves the pages read
    } else {
      ShowReadingWord(place.offset, place.length);
    }
  };
  parts_->engine = std::make_unique<SpeechEngine>(*parts_->audio, parts_->cues.get(), std::move(hooks));

  SpeechEngine* engine = parts_->engine.get();
  FrameServices& s = frame.services;
  s.announce = [engine](const std::string& utf8) { engine->Announce(utf8); };
  // Catalogue texts are UTF-8; a reading takes the program's 8-bit text.
  s.startReading = [engine](const std::string& utf8) {
    // One character without a Windows-1252 byte makes the whole conversion fail; the engine is
    // then given an empty text, not a partial one.
    engine->StartReading(ToWindows1252(utf8).value_or(std::string()));
  };
  s.togglePause = [engine] { engine->TogglePause(); };
  s.readFromStart = [engine] { engine->ReadFromStart(); };
  s.readNextSentence = [engine] { engine->ReadNextSentence(); };
  s.readNextWord = [engine] { engine->ReadNextWord(); };
  s.replayPage = [engine] { engine->ReplayPage(); };
  s.isSpeaking = [engine] { return engine->SpeakingFlag() == 1; };
  s.voiceAvailable = [] { return VoiceAvailable() == 1; };
  s.voiceCount = [] { return CountVoices(); };
}

SpeechWiring::~SpeechWiring() {
  // This body runs before the members are destroyed, so the reading is stopped while the audio and
  // the cues still exist.
  if (parts_->engine) parts_->engine->StopReading();
}

SpeechEngine& SpeechWiring::engine() { return *parts_->engine; }
SoundCues& SpeechWiring::cues() { return *parts_->cues; }
bool SpeechWiring::silent() const { return parts_->audio->Discards(); }

}  // namespace pagora
