// Audio out through the PulseAudio client library (PipeWire desktops serve it
// too): one threaded main loop and one server connection per process object,
// one server stream per AudioStream, so announcements, the reading and cues
// play side by side and the server mixes them.
#pragma once

#include <memory>
#include <string>

#include "speech/AudioOut.h"

namespace pagora::speech {

class PulseAudioOut : public AudioOut {
 public:
  // Connects to the default server (as the client library finds it: the
  // PULSE_SERVER variable, the user's runtime folder...). Never starts one.
  // Returns nullptr, with the reason in ERROR when given, when no server
  // answers within a few seconds.
  static std::unique_ptr<PulseAudioOut> Connect(std::string* error = nullptr);

  ~PulseAudioOut() override;

  // Opens a playback stream on the default sink. A lost server connection is
  // made again once here; nullptr when that fails too.
  std::unique_ptr<AudioStream> OpenStream(const AudioFormat& format,
                                          std::string_view name) override;

  struct Impl;

 private:
  explicit PulseAudioOut(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace pagora::speech
