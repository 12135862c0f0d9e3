#include "speech/Synthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <QLoggingCategory>
#include <algorithm>
#include <cwctype>
#include <condition_variable>
#include <mutex>

Q_LOGGING_CATEGORY(lcSynth, "pagora.speech.synth")

namespace pagora::speech {
namespace {

// Everything below is guarded by EngineMutex().
struct Engine {
  bool started = false;
  bool available = false;
  std::string currentVoice;
  int currentRate = -1;
};

std::mutex& EngineMutex() {
  static std::mutex mutex;
  return mutex;
}

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

// Collects the output of one espeak_Synth call.
struct PieceContext {
  std::vector<int16_t>* samples = nullptr;
  std::vector<SpeechMark>* marks = nullptr;
  size_t firstSample = 0;
  int volume = 100;
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled = false;
};

int SynthCallback(short* wav, int count, espeak_EVENT* events) {
  auto* context = events ? static_cast<PieceContext*>(events->user_data) : nullptr;
  if (!context) return 0;
  if (events) {
    for (espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
      if (!context->marks) break;
      if (e->type != espeakEVENT_WORD && e->type != espeakEVENT_SENTENCE) continue;
      // Positions count from 1. Some characters (in U+00A0..U+00FF) make
      // espeak-ng emit a stray word at position 0, even in the next call.
      if (e->text_position <= 0) continue;
      SpeechMark mark;
      mark.kind = e->type == espeakEVENT_WORD ? SpeechMark::Kind::Word : SpeechMark::Kind::Sentence;
      mark.textOffset = static_cast<size_t>(e->text_position - 1);
      mark.length = e->type == espeakEVENT_WORD ? static_cast<size_t>(std::max(e->length, 0)) : 0;
      const size_t sample = e->sample > 0 ? static_cast<size_t>(e->sample) : 0;
      mark.sample = sample;
      context->marks->push_back(mark);
    }
  }
  if (wav && count > 0) {
    const int volume = context->volume;
    for (int i = 0; i < count; ++i) {
      context->samples->push_back(static_cast<int16_t>(wav[i] * volume / 100));
    }
  }
  if (context->cancel && context->cancel->load(std::memory_order_relaxed)) {
    context->cancelled = true;
    return 1;  // asks espeak-ng to abandon the rest of the piece
  }
  return 0;
}

// Starts espeak-ng once. Caller holds EngineMutex().
bool EnsureStarted() {
  Engine& engine = TheEngine();
  if (!engine.started) {
    engine.started = true;
    // DONT_EXIT: a missing data folder must be an error, not the end of the program.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr,
                                       espeakINITIALIZE_DONT_EXIT);
    engine.available = rate == kSynthSampleRate;
    if (rate > 0 && rate != kSynthSampleRate) {
      qCWarning(lcSynth) << "espeak-ng gives" << rate << "Hz, expected" << kSynthSampleRate;
    } else if (rate <= 0) {
      qCWarning(lcSynth) << "espeak-ng could not start: its voice data is missing";
    }
    if (engine.available) espeak_SetSynthCallback(SynthCallback);
  }
  return engine.available;
}

// Caller holds EngineMutex().
bool SelectVoice(std::string_view name) {
  Engine& engine = TheEngine();
  if (engine.currentVoice == name) return true;
  const std::string voice(name);
  // espeak-ng keeps the previous voice when a name is unknown, so only a plain
  // success counts.
  if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) {
    engine.currentVoice.clear();
    return false;
  }
  engine.currentVoice = voice;
  engine.currentRate = -1;  // a new voice resets the rate
  return true;
}

bool IsSentenceEnd(std::wstring_view text, size_t i) {
  const wchar_t c = text[i];
  if (c == L'\n') return true;
  if (c != L'.' && c != L'!' && c != L'?') return false;
  return i + 1 >= text.size() || std::iswspace(static_cast<wint_t>(text[i + 1]));
}

}  // namespace

namespace {

// The engine mutex is not fair: a reading thread that takes it back at once
// between pieces can keep a waiting prompt out for several pieces. Prompts
// announce themselves here, and normal pieces wait at this gate while any
// prompt waits for the engine.
struct PromptGate {
  std::mutex mutex;
  std::condition_variable clear;
  int waiting = 0;
};

PromptGate& Gate() {
  static PromptGate gate;
  return gate;
}

// Holds the engine for one piece, in order of priority.
class EngineTurn {
 public:
  explicit EngineTurn(SynthPriority priority) : prompt_(priority == SynthPriority::Prompt) {
    PromptGate& gate = Gate();
    if (prompt_) {
      std::lock_guard g(gate.mutex);
      ++gate.waiting;
    } else {
      std::unique_lock g(gate.mutex);
      gate.clear.wait(g, [&] { return gate.waiting == 0; });
    }
    engine_ = std::unique_lock(EngineMutex());
    if (prompt_) {
      std::lock_guard g(gate.mutex);
      if (--gate.waiting == 0) gate.clear.notify_all();
    }
  }

 private:
  bool prompt_;
  std::unique_lock<std::mutex> engine_;
};

}  // namespace

bool SynthesizerAvailable() {
  EngineTurn turn(SynthPriority::Prompt);  // short: never queued behind a reading
  return EnsureStarted();
}

bool VoiceExists(std::string_view voiceName) {
  EngineTurn turn(SynthPriority::Prompt);
  return EnsureStarted() && SelectVoice(voiceName);
}

int CountVoices() {
  EngineTurn turn(SynthPriority::Prompt);
  if (!EnsureStarted()) return 0;
  const espeak_VOICE** voices = espeak_ListVoices(nullptr);
  int count = 0;
  while (voices && voices[count]) ++count;
  return count;
}

std::vector<TextPiece> SplitIntoPieces(std::wstring_view text, size_t firstMax, size_t maxChars) {
  std::vector<TextPiece> pieces;
  firstMax = std::max<size_t>(firstMax, 1);
  maxChars = std::max<size_t>(maxChars, 1);
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t limit = pieces.empty() ? firstMax : maxChars;
    const size_t rest = text.size() - begin;
    size_t end = begin + std::min(rest, limit);  // one past the piece
    bool sentence = end == text.size();
    if (end < text.size()) {
      size_t cut = 0;
      for (size_t i = end; i > begin; --i) {
        if (IsSentenceEnd(text, i - 1)) {
          cut = i;
          sentence = true;
          break;
        }
      }
      if (cut == 0) {
        for (size_t i = end; i > begin; --i) {
          if (std::iswspace(static_cast<wint_t>(text[i - 1]))) {
            cut = i;
            break;
          }
        }
      }
      if (cut != 0) end = cut;
    }
    pieces.push_back({begin, end - begin, sentence});
    begin = end;
  }
  return pieces;
}

SynthStatus SynthesizePiece(std::wstring_view text, const VoiceParams& params,
                            std::vector<int16_t>& samples, std::vector<SpeechMark>* marks,
                            const std::atomic<bool>* cancel, bool endPause, SynthPriority priority) {
  if (cancel && cancel->load()) return SynthStatus::Cancelled;
  const std::wstring buffer(text);  // zero-terminated copy that outlives the call
  PieceContext context;
  context.samples = &samples;
  context.marks = marks;
  context.firstSample = samples.size();
  context.volume = std::clamp(params.volume, 0, 100);
  context.cancel = cancel;
  const size_t firstMark = marks ? marks->size() : 0;

  EngineTurn turn(priority);
  if (!EnsureStarted()) return SynthStatus::EngineUnavailable;
  if (!SelectVoice(params.voice)) return SynthStatus::VoiceMissing;
  Engine& engine = TheEngine();
  const int rate = ClampRate(params.rate);
  if (engine.currentRate != rate) {
    espeak_SetParameter(espeakRATE, rate, 0);
    engine.currentRate = rate;
  }
  if (!buffer.empty()) {
    const unsigned flags = espeakCHARS_WCHAR | (endPause ? espeakENDPAUSE : 0u);
    const espeak_ERROR error =
        espeak_Synth(buffer.c_str(), (buffer.size() + 1) * sizeof(wchar_t), 0, POS_CHARACTER, 0,
                     flags, nullptr, &context);
    if (error != EE_OK && !context.cancelled) {
      qCWarning(lcSynth) << "espeak_Synth failed with" << error;
    }
    // An abandoned piece leaves espeak-ng midway through its text; without a
    // cancel the next call would carry on with the rest of it.
    if (context.cancelled) espeak_Cancel();
  }
  if (marks) {
    // espeak-ng counts samples from the start of the call; make them relative
    // to the first sample this piece appended (they already are) and keep
    // them inside the piece.
    const size_t made = samples.size() - context.firstSample;
    for (size_t i = firstMark; i < marks->size(); ++i) {
      (*marks)[i].sample = std::min((*marks)[i].sample, made);
    }
  }
  return context.cancelled ? SynthStatus::Cancelled : SynthStatus::Ok;
}

SynthStatus SynthesizeText(std::wstring_view text, const VoiceParams& params,
                           const PieceConsumer& consumer, const std::atomic<bool>* cancel,
                           SynthPriority priority) {
  size_t samplesBefore = 0;
  std::vector<int16_t> samples;
  std::vector<SpeechMark> marks;
  for (const TextPiece& piece : SplitIntoPieces(text)) {
    samples.clear();
    marks.clear();
    const SynthStatus status = SynthesizePiece(text.substr(piece.begin, piece.length), params,
                                               samples, &marks, cancel, piece.endsSentence, priority);
    if (status != SynthStatus::Ok) return status;
    for (SpeechMark& mark : marks) {
      mark.textOffset += piece.begin;
      mark.sample += samplesBefore;
    }
    samplesBefore += samples.size();
    if (!consumer(samples, marks)) return SynthStatus::Cancelled;
  }
  return SynthStatus::Ok;
}

}  // namespace pagora::speech
