// The speech synthesiser: espeak-ng, one instance for the whole process.
//
// espeak-ng is not thread-safe, so every call into it is made under one
// process-wide mutex. Long texts are synthesised in short pieces (about a
// sentence each), taking the mutex once per piece, so that an announcement
// never waits behind a whole page: it waits at most for the piece being made.
// Synthesis runs about 500 times faster than real time, so a piece holds the
// mutex for a few tens of milliseconds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "speech/Voices.h"

namespace pagora::speech {

// The synthesiser's output format: 16-bit mono samples at this rate.
constexpr int kSynthSampleRate = 22050;

enum class SynthStatus {
  Ok,
  EngineUnavailable,  // espeak-ng could not start (its data is missing)
  VoiceMissing,       // the voice of the parameters does not exist
  Cancelled,          // the cancel flag was raised or the consumer said stop
};

// A word or sentence boundary reported by the synthesiser.
struct SpeechMark {
  enum class Kind { Word, Sentence } kind = Kind::Word;
  size_t textOffset = 0;  // character index into the text given
  size_t length = 0;      // characters (0 for sentences)
  size_t sample = 0;      // index of the first sample of the word or sentence
};

// True when espeak-ng has started (it is started on first use; a failure is
// final for the process).
bool SynthesizerAvailable();

// True when the synthesiser runs and has a voice of that name.
bool VoiceExists(std::string_view voiceName);

// The number of voices the synthesiser knows, 0 when it cannot start.
int CountVoices();

// A piece of a text: [begin, begin + length), and whether it ends a sentence.
struct TextPiece {
  size_t begin = 0;
  size_t length = 0;
  bool endsSentence = false;
};

// Cuts TEXT into pieces for synthesis: after a sentence end (".", "!", "?"
// followed by white space, or a line feed) when one lies within the limit,
// else at the last white space, else hard at the limit. The first piece is
// kept to FIRSTMAX characters so that speech starts quickly, later ones to
// MAXCHARS. The pieces cover the text without gaps.
std::vector<TextPiece> SplitIntoPieces(std::wstring_view text, size_t firstMax = 160,
                                       size_t maxChars = 200);

// Synthesises one short piece and appends its samples to SAMPLES (scaled by
// the volume) and, when MARKS is given, its word and sentence marks (text
// offsets relative to TEXT, sample indexes relative to the first sample
// appended). CANCEL, when given, is polled while the piece is made.
// Announcements go ahead of long texts: a prompt waiting for the
// synthesiser is served before the next piece of a reading or a file.
enum class SynthPriority { Normal, Prompt };

SynthStatus SynthesizePiece(std::wstring_view text, const VoiceParams& params,
                            std::vector<int16_t>& samples, std::vector<SpeechMark>* marks,
                            const std::atomic<bool>* cancel, bool endPause = true,
                            SynthPriority priority = SynthPriority::Normal);

// Receives one synthesised piece: its samples and marks (text offsets into the
// whole text, sample indexes counted from the start of the whole speech).
// Returns false to stop.
using PieceConsumer =
    std::function<bool(std::span<const int16_t> samples, std::span<const SpeechMark> marks)>;

// Synthesises a whole text piece by piece, handing each piece to CONSUMER
// outside the synthesiser's mutex (so the consumer may block on playback).
// An empty text gives Ok without calling the consumer.
SynthStatus SynthesizeText(std::wstring_view text, const VoiceParams& params,
                           const PieceConsumer& consumer, const std::atomic<bool>* cancel,
                           SynthPriority priority = SynthPriority::Normal);

}  // namespace pagora::speech
