// Where sound goes: a small interface over the audio server, so that speech
// and cues run the same against PulseAudio, a memory sink (tests) or nothing
// (no audio server).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pagora::speech {

// Signed 16-bit native-endian samples, interleaved when stereo.
struct AudioFormat {
  int sampleRate = 22050;
  int channels = 1;
};

// One playback stream. Write, Flush and Drain are called by the stream's own
// thread; SetPaused and Cut may be called from any thread at any time.
class AudioStream {
 public:
  virtual ~AudioStream() = default;

  // Queues SAMPLES (whole frames). Blocks while the device's buffer is full,
  // which includes while the stream is paused. Returns false, at once, when
  // the stream has been cut off or has failed; nothing more will play.
  virtual bool Write(std::span<const int16_t> samples) = 0;

  // Starts playback of what was written even when it is shorter than the
  // device's pre-buffer (short cues). Never blocks for long.
  virtual void Flush() = 0;

  // Waits until everything written has been played. Returns false when the
  // stream was cut off or failed first. Waits for as long as it is paused.
  virtual bool Drain() = 0;

  // Pauses or resumes playback where it is.
  virtual void SetPaused(bool paused) = 0;

  // Silences the stream at once and wakes a blocked Write or Drain, which then
  // return false. Final.
  virtual void Cut() = 0;
};

class AudioOut {
 public:
  virtual ~AudioOut() = default;

  // Opens a stream named NAME (for the audio server's mixer). Returns nullptr
  // when the sink cannot take a stream now (server gone).
  virtual std::unique_ptr<AudioStream> OpenStream(const AudioFormat& format,
                                                  std::string_view name) = 0;

  // True for the sink that discards everything (no audio server).
  virtual bool Discards() const { return false; }
};

// The program's audio output: PulseAudio (or PipeWire's PulseAudio service)
// when a server answers, otherwise a sink that discards everything so that
// the program keeps working silently. Never returns nullptr.
std::unique_ptr<AudioOut> OpenDefaultAudioOut();

}  // namespace pagora::speech
