// Short sounds that tell a user who cannot see the screen what the program is
// doing: the tick, the camera shutter and the warning, error and asterisk
// sounds. One cue plays at a time: a new one cuts off the one still playing.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "base/SerialWorker.h"
#include "speech/AudioOut.h"

namespace pagora::speech {

// Sound of a given format, samples interleaved.
struct Pcm {
  AudioFormat format;
  std::vector<int16_t> samples;
};

// Reads a RIFF WAV file of 16-bit PCM, mono or stereo, 8000..192000 Hz.
// Anything else (other encodings, truncated or oversized files, over 30 s)
// gives nothing, with the reason in ERROR when given.
std::optional<Pcm> LoadWav(const std::filesystem::path& file, std::string* error = nullptr);

// The folder the cue sounds are taken from: the `sounds` folder beside the
// program, the program's own folder, ../share/pagora/sounds beside it, or the
// build tree's folder, whichever first holds "tick.wav"; empty when none does.
std::filesystem::path DefaultSoundFolder();

enum class SystemSound { Warning, Error, Asterisk };

// The freedesktop theme sound a system sound is taken from ("dialog-warning",
// "dialog-error", "dialog-information").
std::string_view SystemSoundThemeName(SystemSound kind);

// The program's own short tone for a system sound, used when the theme's
// sound is not there.
Pcm FallbackTone(SystemSound kind);

class SoundCues {
 public:
  // Plays through AUDIO (which must outlive this object). FOLDER holds the
  // sound files; empty means DefaultSoundFolder().
  explicit SoundCues(AudioOut& audio, std::filesystem::path folder = {});
  ~SoundCues();
  SoundCues(const SoundCues&) = delete;
  SoundCues& operator=(const SoundCues&) = delete;

  // Plays a sound file of the folder by its bare name ("tick.wav",
  // "shutter.wav") and returns at once. Returns false, playing nothing, when
  // the name is not a bare file name or the file is missing or unreadable.
  bool PlayFile(std::string_view name);

  // Plays a system sound TIMES times, GAPMS apart (each one cuts off the
  // previous), and returns at once.
  void PlaySystemSound(SystemSound kind, int times = 1, int gapMs = 500);

  // Waits until every request made so far has been handed to the sink.
  void WaitIdle();

  // How many sounds have been handed to the sink so far.
  int PlayedCount() const;

 private:
  struct Request {
    std::shared_ptr<const Pcm> sound;
    int times = 1;
    int gapMs = 0;
  };
  std::shared_ptr<const Pcm> Sound(const std::string& key, const std::filesystem::path& file);
  // A new request supersedes the one playing (SerialWorker::Replace).
  void Post(Request request);
  // Cue thread: plays REQUEST until its end or until STOP (a newer cue, the end).
  void Play(const Request& request, std::stop_token stop);
  bool PlayOne(const Pcm& sound, std::stop_token stop);

  AudioOut& audio_;
  std::filesystem::path folder_;

  std::mutex cacheMutex_;
  std::map<std::string, std::shared_ptr<const Pcm>> cache_;
  std::atomic<int> played_{0};
  std::unique_ptr<AudioStream> current_;  // the cue thread's, until it has ended
  SerialWorker worker_;  // last: its jobs use the members above
};

}  // namespace pagora::speech
