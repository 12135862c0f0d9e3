// The newest camera frame, shared between the capture thread that writes it
// and the window that paints it or copies a still from it.
//
// A guarded double buffer: the writer fills the back slot without a lock
// (nobody else touches it) and swaps it to the front under the lock; readers
// copy or paint the front slot under the same lock. A reader therefore never
// sees a half-written frame and the writer never waits for a slow painter
// longer than one swap.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace pagora::camera {

// A frame: top-down rows of B,G,R bytes, STRIDE bytes apart (at least
// width x 3). SEQUENCE counts the frames since capture started (1 is the
// first); SETTLED tells whether the camera had settled when it was taken.
struct Frame {
  std::vector<std::uint8_t> bgr;
  int width = 0;
  int height = 0;
  int stride = 0;
  std::uint64_t sequence = 0;
  bool settled = false;
};

class FrameBuffer {
 public:
  // SETTLEFRAMES frames after the start, and after every change of the frame
  // size, are not yet settled (exposure and focus still moving).
  explicit FrameBuffer(int settleFrames = 5) : settleFrames_(settleFrames < 0 ? 0 : settleFrames) {}

  // Writer (one thread): ROWS of HEIGHT rows, STRIDE apart, WIDTH x 3 bytes
  // used in each. Rows are stored packed to whole 4-byte words.
  void Publish(const std::uint8_t* rows, int width, int height, int stride);

  // Readers: a copy of the newest frame; false when none arrived yet.
  bool CopyLatest(Frame& out) const;
  // Calls PAINT with the newest frame under the lock (keep it short); false
  // when none arrived yet.
  bool WithLatest(const std::function<void(const Frame&)>& paint) const;
  // Waits up to LIMITMS for a settled frame newer than AFTERSEQUENCE and
  // copies it; false when none came (or Close was called).
  bool WaitSettled(Frame& out, int limitMs, std::uint64_t afterSequence = 0) const;
  // Wakes the waiters for good (capture ended).
  void Close();
  void Reset();

  std::uint64_t sequence() const;

 private:
  const int settleFrames_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  Frame slots_[2];
  int front_ = -1;  // -1: no frame yet
  std::uint64_t sequence_ = 0;
  int framesAtSize_ = 0;
  bool closed_ = false;
};

}  // namespace pagora::camera
