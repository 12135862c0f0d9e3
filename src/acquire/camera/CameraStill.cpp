/*
 * Turns a captured frame into a 24-bit kit image by reversing its row order in a temporary copy.
 */
#include "acquire/camera/CameraStill.h"

#include <cstring>
#include <vector>

namespace pagora::camera {

kit::ImgHandle StillToKitImage(const Frame& frame) {
  // These checks keep the copy below inside the frame's bytes: every row must be present at full
  // stride, padding included.
  if (frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 3 ||
      frame.bgr.size() < size_t(frame.stride) * size_t(frame.height))
    return {};
  // The frame is top-down; the kit keeps the bottom row first.
  std::vector<std::uint8_t> rows(frame.bgr.size());
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(rows.data() + size_t(frame.height - 1 - y) * frame.stride,
                frame.bgr.data() + size_t(y) * frame.stride, size_t(frame.stride));
  return kit::ImgFromRows(frame.width, frame.height, 24, rows.data(), frame.stride);
}

}  // namespace pagora::camera
