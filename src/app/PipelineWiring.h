// Connects the reading pipeline to the main frame: page jobs show their
// effects through the frame's status bar, message boxes, page windows, text
// window and voice, and the frame's recognition requests (the "[OCR]"
// command, "Next " / "Next JPEG " with AutoOCR, open, paste) become page jobs.
#pragma once

#include <functional>
#include <memory>

namespace pagora {

class CMainFrame;
class SpeechWiring;
class ReadingPipeline;

class PipelineWiring {
 public:
  // FRAME (and SPEECH, which may be null: no voice) must outlive this object.
  // EXITING tells whether the program is ending.
  PipelineWiring(CMainFrame& frame, SpeechWiring* speech, std::function<bool()> exiting);
  // Stops the running page job and its recognition and waits for them to end.
  ~PipelineWiring();

  ReadingPipeline& pipeline();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace pagora
