// Contrast stretch of a grey page through Leptonica's tone curve.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pagora {

// The factor of the "Contrast Stretch " command.
inline constexpr float kContrastStretchFactor = 0.5f;

// pixContrastTRC with FACTOR (0 leaves the page as it is; larger values push
// the levels further away from mid-grey) on the grey page (WIDTH x HEIGHT
// bytes, rows contiguous). Empty with *ERROR set on failure.
std::vector<std::uint8_t> ContrastStretchGrey(const std::uint8_t* grey, int width, int height,
                                              float factor = kContrastStretchFactor, std::string* error = nullptr);

}  // namespace pagora
