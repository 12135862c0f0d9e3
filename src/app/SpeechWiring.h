// Gives the main frame its voice: one speech engine for the program, over
// the desktop's sound server (or a silent sink when there is none), with
// the page text taken from the recognised text buffer.
#pragma once

#include <memory>

namespace pagora {

class CMainFrame;
namespace speech {
class SpeechEngine;
class SoundCues;
}

class SpeechWiring {
 public:
  // Connects FRAME's speech services; FRAME must outlive this object.
  explicit SpeechWiring(CMainFrame& frame);
  ~SpeechWiring();

  speech::SpeechEngine& engine();
  speech::SoundCues& cues();
  // True when there is no sound server and everything spoken is discarded.
  bool silent() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace pagora
