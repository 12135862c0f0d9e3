/*
 * Loads or synthesises short sounds and plays them one at a time on a worker thread. PlayFile and
 * PlaySystemSound run on the caller's thread: they take a sound from the mutex-guarded cache and
 * Post it, which replaces the request in progress. On the worker, Play calls PlayOne for each
 * repeat. The stream in current_ is touched by the worker alone until the destructor has joined
 * it, so it needs no lock.
 */
#include "speech/SoundCues.h"

#include "base/DataPaths.h"

#include <unistd.h>

#include <QLoggingCategory>
#include <cmath>
#include <cstring>
#include <fstream>

Q_LOGGING_CATEGORY(lcCues, "pagora.speech.cues")

namespace pagora::speech {
namespace {

// Both limits apply. At 192000 Hz stereo, 768000 bytes a second, the 16 MiB cap is reached after
// about 22 seconds, before the 30-second one.
constexpr size_t kMaxWavBytes = 16u << 20;
constexpr double kMaxWavSeconds = 30.0;

uint32_t Le32(const unsigned char* p) {
  // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
  // would not fit when shifted by 24.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

std::optional<Pcm> Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::optional<Pcm> LoadWav(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(error, "cannot open " + file.string());
  std::vector<unsigned char> bytes;
  // One byte more than the limit is asked for, so a file that is too large shows itself without a
  // separate size query.
  bytes.resize(kMaxWavBytes + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (bytes.size() > kMaxWavBytes) return Fail(error, "sound file too large");
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return Fail(error, "not a WAV file");
  }
  Pcm pcm;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const unsigned char* chunk = bytes.data() + at;
    const size_t size = Le32(chunk + 4);
    const size_t body = at + 8;
    const size_t available = bytes.size() - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // Both the declared size and the bytes really present must cover the 16 format bytes, since
      // the reads below go up to chunk + 23.
      if (size < 16 || available < 16) return Fail(error, "truncated WAV format");
      const uint16_t encoding = Le16(chunk + 8);
      const uint16_t channels = Le16(chunk + 10);
      const uint32_t rate = Le32(chunk + 12);
      const uint16_t bits = Le16(chunk + 22);
      // 0xFFFE (extensible) with 16-bit samples is plain PCM too.
      if ((encoding != 1 && encoding != 0xFFFE) || bits != 16) return Fail(error, "not 16-bit PCM");
      if (channels < 1 || channels > 2) return Fail(error, "not mono or stereo");
      if (rate < 8000 || rate > 192000) return Fail(error, "unsupported sample rate");
      pcm.format = {static_cast<int>(rate), channels};
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return Fail(error, "WAV data before its format");
      size_t take = std::min(size, available);  // a cut-off file keeps what is there
      const size_t frameBytes = 2u * static_cast<size_t>(pcm.format.channels);
      // Drops a partial last frame, so that the channels stay paired: 1003 bytes of stereo become
      // 1000, which is 250 frames or 500 samples.
      take -= take % frameBytes;
      if (static_cast<double>(take / frameBytes) > kMaxWavSeconds * pcm.format.sampleRate) {
        return Fail(error, "sound too long for a cue");
      }
      pcm.samples.resize(take / 2);
      for (size_t i = 0; i < pcm.samples.size(); ++i) {
        pcm.samples[i] = static_cast<int16_t>(Le16(bytes.data() + body + 2 * i));
      }
      return pcm;
    }
    if (size > available) break;
    // Chunks are padded to an even length and the pad byte is not in the size: a 5-byte chunk
    // moves the position on by 8 + 5 + 1 = 14.
    at = body + size + (size & 1);
  }
  return Fail(error, "WAV file without sound data");
}

std::filesystem::path DefaultSoundFolder() {
  const std::filesystem::path folder = FindDataPath(DataItem::Sounds);
  // The folder counts only when it holds "tick.wav". With an empty result PlayFile returns false,
  // while system sounds still have their built-in tones.
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / "tick.wav", ec) ? folder : std::filesystem::path();
}

std::string_view SystemSoundThemeName(SystemSound kind) {
  switch (kind) {
    case SystemSound::Warning: return "dialog-warning";
    case SystemSound::Error: return "dialog-error";
    case SystemSound::Asterisk: return "dialog-information";
  }
  return "dialog-information";
}

Pcm FallbackTone(SystemSound kind) {
  // Two falling notes for a warning, a low buzz for an error, one high note
  // for the asterisk: easy to tell apart without seeing anything.
  struct Note {
    double hz;
    double seconds;
  };
  std::vector<Note> notes;
  switch (kind) {
    case SystemSound::Warning: notes = {{880, 0.12}, {660, 0.18}}; break;
    case SystemSound::Error: notes = {{220, 0.35}}; break;
    case SystemSound::Asterisk: notes = {{1320, 0.15}}; break;
  }
  Pcm pcm;
  pcm.format = {22050, 1};
  constexpr double kPi = 3.14159265358979323846;
  for (const Note& note : notes) {
    const auto count = static_cast<size_t>(note.seconds * pcm.format.sampleRate);
    // The ramp at each end avoids clicks. It lasts 220 samples, about 10 ms at 22050 Hz, or a
    // quarter of the note if that is shorter.
    const size_t fade = std::min<size_t>(count / 4, 220);
    for (size_t i = 0; i < count; ++i) {
      double gain = 0.4;
      if (i < fade) gain *= double(i) / double(fade);
      if (count - i < fade) gain *= double(count - i) / double(fade);
      const double t = double(i) / pcm.format.sampleRate;
      double value = std::sin(2 * kPi * note.hz * t);
      // Only the sign of the sine is kept, which gives a square wave; with the gain of 0.4 its
      // level is 0.24 of full scale.
      if (kind == SystemSound::Error) value = value > 0 ? 0.6 : -0.6;  // a buzz
      pcm.samples.push_back(static_cast<int16_t>(value * gain * 32767));
    }
  }
  return pcm;
}

SoundCues::SoundCues(AudioOut& audio, std::filesystem::path folder)
    : audio_(audio), folder_(folder.empty() ? DefaultSoundFolder() : std::move(folder)) {}

SoundCues::~SoundCues() {
  // The join must come first: until the worker has ended, current_ is its own and may be replaced
  // at any moment.
  worker_.StopAndJoin();
  // The last cue is cut off: nothing sounds after the program has ended.
  if (current_) current_->Cut();
}

std::shared_ptr<const Pcm> SoundCues::Sound(const std::string& key,
                                            const std::filesystem::path& file) {
  // Held during the load too, so two callers asking for the same sound do not read the file twice.
  std::lock_guard lock(cacheMutex_);
  if (auto found = cache_.find(key); found != cache_.end()) return found->second;
  std::string error;
  auto pcm = file.empty() ? std::nullopt : LoadWav(file, &error);
  // A failure is not cached, so the file is tried again at the next request.
  if (!pcm) {
    if (!file.empty()) qCDebug(lcCues) << "no sound" << file.c_str() << error.c_str();
    return nullptr;
  }
  auto sound = std::make_shared<const Pcm>(std::move(*pcm));
  cache_[key] = sound;
  return sound;
}

bool SoundCues::PlayFile(std::string_view name) {
  const std::filesystem::path bare(name);
  // Only names of our own sounds: nothing can reach outside the sound folder.
  if (name.empty() || bare.has_parent_path() || name == "." || name == ".." || folder_.empty()) {
    return false;
  }
  auto sound = Sound(std::string(name), folder_ / bare);
  if (!sound) return false;
  Post({std::move(sound), 1, 0});
  return true;
}

void SoundCues::PlaySystemSound(SystemSound kind, int times, int gapMs) {
  const std::string theme(SystemSoundThemeName(kind));
  auto sound = folder_.empty() ? nullptr : Sound(theme, folder_ / (theme + ".wav"));
  if (!sound) {
    // The prefix keeps the tone apart from the theme's file in the cache, so a file that becomes
    // readable later is still picked up. Sound has released the mutex by now; locking it here
    // while it was still held would deadlock.
    const std::string key = "fallback:" + theme;
    std::lock_guard lock(cacheMutex_);
    auto& cached = cache_[key];
    if (!cached) cached = std::make_shared<const Pcm>(FallbackTone(kind));
    sound = cached;
  }
  Post({std::move(sound), std::max(times, 1), std::max(gapMs, 0)});
}

void SoundCues::Post(Request request) {
  // The job owns its request, and the shared pointer inside keeps the samples alive for as long as
  // it plays.
  worker_.Replace([this, request = std::move(request)](std::stop_token stop) { Play(request, stop); });
}

void SoundCues::WaitIdle() { worker_.WaitIdle(); }

int SoundCues::PlayedCount() const { return played_.load(); }

bool SoundCues::PlayOne(const Pcm& sound, std::stop_token stop) {
  // The old stream is cut and destroyed before the new one is opened, so two cues do not overlap.
  std::unique_ptr<AudioStream> previous = std::move(current_);
  if (previous) previous->Cut();
  previous.reset();
  auto stream = audio_.OpenStream(sound.format, "Pagora cue");
  bool interrupted = false;
  if (stream) {
    // Small blocks, so a newer cue is not kept waiting behind a long one.
    const size_t block =
        static_cast<size_t>(sound.format.sampleRate / 100) * static_cast<size_t>(sound.format.channels);
    // A block is 10 ms: 960 samples for 48 kHz stereo. Sample rates here are at least 8000, so the
    // block is never zero and the loop moves on. The stop request is checked after each write.
    for (size_t at = 0; at < sound.samples.size(); at += block) {
      const size_t n = std::min(block, sound.samples.size() - at);
      if (!stream->Write(std::span(sound.samples).subspan(at, n))) break;
      if (stop.stop_requested()) {
        interrupted = true;
        break;
      }
    }
    stream->Flush();
  }
  // Kept open after the last write, so that the sound can play out; the next cue or the destructor
  // cuts it.
  current_ = std::move(stream);
  ++played_;
  return !interrupted;
}

// Three times with a gap of 500 makes three sounds and two pauses. A stop request ends the series
// during a pause as well as during a sound.
void SoundCues::Play(const Request& request, std::stop_token stop) {
  for (int i = 0; i < request.times; ++i) {
    // The next sound starts GAPMS after this one was handed over.
    if (i > 0 && !SleepFor(stop, std::chrono::milliseconds(request.gapMs))) break;
    if (!PlayOne(*request.sound, stop) || stop.stop_requested()) break;
  }
}

}  // namespace pagora::speech
