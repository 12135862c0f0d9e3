// Waits for a condition that another thread makes true.
#pragma once

#include <chrono>
#include <thread>

namespace pagora::speech {

// Whether PRED became true within LIMIT (looked at every 5 ms).
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace pagora::speech
