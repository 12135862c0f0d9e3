/*
 * Passes frames from a capturing writer to readers through two slots. Publish fills the slot that
 * is not in front without holding the lock, then swaps it to the front under the lock and wakes
 * waiters; readers touch only the front slot, under the same lock. This relies on one writer at a
 * time.
 */
#include "acquire/camera/FrameBuffer.h"

#include <chrono>
#include <cstring>

namespace pagora::camera {

void FrameBuffer::Publish(const std::uint8_t* rows, int width, int height, int stride) {
  if (rows == nullptr || width <= 0 || height <= 0 || stride < width * 3) return;
  int back;
  int sizeFrames;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    back = front_ == 0 ? 1 : 0;
    const Frame* front = front_ < 0 ? nullptr : &slots_[front_];
    // A change of size restarts the count at 1, and with it the settling.
    framesAtSize_ = (front && front->width == width && front->height == height) ? framesAtSize_ + 1 : 1;
    sizeFrames = framesAtSize_;
  }
  // The back slot is the writer's alone until the swap below.
  Frame& f = slots_[back];
  // Rounds up to whole 4-byte words: width 5 needs 15 bytes and gets 16.
  const int packed = (width * 3 + 3) & ~3;
  f.bgr.resize(size_t(packed) * size_t(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(f.bgr.data() + size_t(y) * packed, rows + size_t(y) * size_t(stride), size_t(width) * 3);
  f.width = width;
  f.height = height;
  f.stride = packed;
  // With settleFrames_ at 5, the sixth frame in a row of one size is the first settled one.
  f.settled = sizeFrames > settleFrames_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    f.sequence = ++sequence_;
    front_ = back;
  }
  arrived_.notify_all();
}

bool FrameBuffer::CopyLatest(Frame& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (front_ < 0) return false;
  out = slots_[front_];
  return true;
}

bool FrameBuffer::WithLatest(const std::function<void(const Frame&)>& paint) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (front_ < 0) return false;
  // The lock is held while paint runs, so paint must not call back into this buffer, and a slow
  // one delays Publish.
  paint(slots_[front_]);
  return true;
}

bool FrameBuffer::WaitSettled(Frame& out, int limitMs, std::uint64_t afterSequence) const {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool ok = arrived_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
    return closed_ || (front_ >= 0 && slots_[front_].settled && slots_[front_].sequence > afterSequence);
  });
  // Close also ends the wait, so the frame is checked again; one that qualifies is still delivered
  // after closing.
  if (!ok || front_ < 0 || !slots_[front_].settled || slots_[front_].sequence <= afterSequence) return false;
  out = slots_[front_];
  return true;
}

void FrameBuffer::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  arrived_.notify_all();
}

void FrameBuffer::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  front_ = -1;
  sequence_ = 0;
  framesAtSize_ = 0;
  closed_ = false;
}

std::uint64_t FrameBuffer::sequence() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sequence_;
}

}  // namespace pagora::camera
