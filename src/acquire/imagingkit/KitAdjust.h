// Tone operations of the kit beyond the plain Brightness/Contrast/Invert:
// the Contrast of the image commands with its pivot and channel words.
#pragma once

#include "acquire/imagingkit/ImagingKit.h"

namespace pagora::kit {

// Channel bits of ImgContrastChannels, in the bitmap's B, G, R order.
inline constexpr int kChannelBlue = 1;
inline constexpr int kChannelGreen = 2;
inline constexpr int kChannelRed = 4;
inline constexpr int kChannelsAll = kChannelBlue | kChannelGreen | kChannelRed;  // 7
// PIVOT value meaning "mid-grey" (128).
inline constexpr int kPivotMidGrey = -1;

// Contrast with the two further words of the image command ("Contrast",
// percentage, -1, 7):
//   PERCENT  -100..100 (clamped): 0 leaves the page, 100 doubles every
//            level's distance from the pivot, -100 flattens it to the pivot;
//   PIVOT    the level that stays put, 0..255, or -1 for mid-grey (128) --
//            what a user expects of a contrast slider: dark parts darker,
//            light parts lighter, the middle unchanged;
//   CHANNELS the colour channels changed (bits above; 7 = all three, so a
//            colour page keeps its hues and a grey page stays grey).
// Grey and colour pages change their pixels, other palette pages their
// palette; 1-bit pages are unchanged (two levels have no contrast to
// change). False with the last error set for none or a vector image.
bool ImgContrastChannels(KitImage* img, int percent, int pivot, int channels);

}  // namespace pagora::kit
