// Small helpers the filters share: stage switching that nests, progress
// reporting that tolerates an empty sink, page size checks, and the copy of
// plain byte rows into and out of Leptonica's word-ordered images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/Progress.h"
#include "enhance/WorkImages.h"

namespace pagora::filters {

// Switches the processing stage for the life of a filter and restores the
// stage that was set before, so a filter called from inside a step (removal
// inside binarization) hands the display back to that step.
class StageSwitch {
 public:
  explicit StageSwitch(int stage) : previous_(CurrentProcessingStage().exchange(stage)) {}
  ~StageSwitch() { CurrentProcessingStage().store(previous_); }
  StageSwitch(const StageSwitch&) = delete;
  StageSwitch& operator=(const StageSwitch&) = delete;

 private:
  int previous_;
};

inline void Report(const ProgressSink& sink, int stage, int percent) {
  if (sink) sink(stage, percent);
}

// Sets *error (when given) and returns false, for one-line failure exits.
inline bool Fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

// True when WIDTH x HEIGHT is a page the filters accept (both at least 1 and
// the byte count representable); otherwise sets *error.
bool CheckPageSize(int width, int height, std::string* error);

// A new 8 bpp Leptonica image holding the grey page (WIDTH x HEIGHT bytes,
// rows contiguous) in Leptonica's in-word byte order. Null when Leptonica
// cannot allocate it.
PixPtr GreyToPix(const std::uint8_t* grey, int width, int height);

// The grey page held by an 8 bpp image, rows contiguous (the image is left in
// Leptonica's order). False when PIX is not 8 bpp of that size.
bool PixToGrey(Pix* pix, std::uint8_t* grey, int width, int height);

// Memory for page-sized working planes. Large blocks are aligned to 2 MB and
// offered to the kernel as huge pages, which cuts the page faults of first
// touch (a fresh A4 plane is thousands of small pages). Throws
// std::bad_alloc when the memory cannot be had.
struct FreeDeleter {
  void operator()(void* p) const noexcept;
};
void* AllocateLarge(std::size_t bytes);

template <class T>
class LargeBuffer {
 public:
  LargeBuffer() = default;
  // COUNT values, uninitialised unless ZERO.
  explicit LargeBuffer(std::size_t count, bool zero = false)
      : data_(static_cast<T*>(AllocateLarge(count * sizeof(T)))), size_(count) {
    if (zero) std::memset(static_cast<void*>(data_.get()), 0, count * sizeof(T));
  }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_.get()[i]; }
  const T& operator[](std::size_t i) const { return data_.get()[i]; }

 private:
  std::unique_ptr<T, FreeDeleter> data_;
  std::size_t size_ = 0;
};

// Bytes per row of a 1-bit kit page: rows padded to whole 32-bit words.
inline std::size_t KitBilevelStride(int width) {
  return (static_cast<std::size_t>(width) + 31) / 32 * 4;
}

// A new 1 bpp Leptonica image from 1-bit kit rows (set bit = paper, most
// significant bit first). Null when Leptonica cannot allocate it.
PixPtr BilevelRowsToPix(const std::uint8_t* rows, int width, int height);

}  // namespace pagora::filters
