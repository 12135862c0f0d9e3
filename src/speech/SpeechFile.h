// Speech into a WAV file (the MP3 export and `pagora speak --wav`): the
// synthesiser's 22050 Hz mono resampled with libsoxr to 48 kHz 16-bit stereo.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "speech/Voices.h"

namespace pagora::speech {

constexpr int kFileSampleRate = 48000;
constexpr int kFileChannels = 2;

enum class SpeechFileStatus {
  Ok,
  EngineUnavailable,  // the synthesiser cannot start
  VoiceMissing,       // no voice of that name
  CannotWrite,        // the file cannot be created or written (disk full...)
  Cancelled,
};

// A word of the text as it reaches the file: its place in the text (in
// characters) and the first output frame (48 kHz) of its sound.
struct FileWordMark {
  size_t textOffset = 0;
  size_t length = 0;
  uint64_t frame = 0;
};

struct SpeechFileOptions {
  VoiceParams voice;
  std::function<void(const FileWordMark&)> onWord;  // optional, on the calling thread
  const std::atomic<bool>* cancel = nullptr;        // optional
};

struct SpeechFileResult {
  SpeechFileStatus status = SpeechFileStatus::Ok;
  uint64_t frames = 0;  // frames written (48 kHz)
  std::string error;    // what went wrong, for the user
};

// Speaks TEXT into the WAV file OUT through SafeOutputFile: a regular OUT is
// replaced only when the sound is complete (on any failure it is left as it
// was), a FIFO or a character device is written in place, a link is written
// through to what it names, anything else is refused. Runs on
// the calling thread; synthesis takes the synthesiser's mutex piece by piece,
// so announcements keep sounding meanwhile.
SpeechFileResult SpeakToWavFile(std::wstring_view text, const std::filesystem::path& out,
                                const SpeechFileOptions& options);

// The same for 8-bit ISO 8859-1 text (the page text), widened byte by byte.
SpeechFileResult SpeakLatin1ToWavFile(std::string_view latin1, const std::filesystem::path& out,
                                      const SpeechFileOptions& options);

}  // namespace pagora::speech
