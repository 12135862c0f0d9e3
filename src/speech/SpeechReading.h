// The engine's one reading in progress, shared by the files that play one.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "speech/SpeechEngine.h"

namespace pagora::speech {

struct SpeechEngine::Reading {
  std::unique_ptr<AudioStream> stream;
  std::atomic<bool> stop{false};
  std::thread thread;
};

}  // namespace pagora::speech
