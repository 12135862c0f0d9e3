// Binarization: grey page -> bilevel page, and bilevel page -> packed 1-bit rows.
//
// Pages are plain byte buffers: WIDTH x HEIGHT bytes, rows one after another,
// row 0 = the first row of the kit's bitmap (the bottom row of the picture),
// 0 = black ... 255 = white. A bilevel page holds only 0 (ink) and 255 (paper).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Progress.h"

namespace pagora {

// Equalize mode of the entry points: 1 plain, 2 contrast-equalize first
// (the reference page of the background removal becomes the equalized page).
enum EqualizeMode : int { kEqualizePlain = 1, kEqualizeContrast = 2 };

// Local mean-and-deviation threshold over a 128 x 128 window in integer
// arithmetic. GREY: WIDTH x HEIGHT bytes; OUT: a caller buffer of the same size
// that receives the bilevel page. Rows and columns outside the page repeat
// the nearest edge row or column, so any size from 1 x 1 up works and nothing
// outside GREY is read. Reports 10..90 percent under stage 2 through SINK.
// Returns false (and writes nothing) when the size is not a page.
// Rows are split among OpenMP threads; the result does not depend on the
// thread count.
bool LocalThreshold(const std::uint8_t* grey, int width, int height, std::uint8_t* out,
                    const ProgressSink& sink = {}, std::string* error = nullptr);

// Packs a bilevel page into HEIGHT rows of (WIDTH + 7) / 8 bytes: pixel x of a
// row is bit 7 - x % 8 of byte x / 8, set when the byte is 128 or more (paper).
// Callers pass widths that are multiples of 8 so rows are whole bytes; for
// other widths the unused low bits of the last byte are 0. Row order is kept
// (kit order in, kit order out). Empty for an empty page.
std::vector<std::uint8_t> PackBilevelPage(const std::uint8_t* bilevel, int width, int height);

// The binarization switches of the settings, as a page's settings snapshot
// holds them (defaults: those of the settings file).
struct BinarizeSettings {
  int ocrWolf = 0;       // OCRWOLF: method of BinarizeForOcr (1 contrast maximize)
  int backSize = 61;     // BackSize: removal strength of BinarizeForOcr
  int wolf = 0;          // WOLF: method of BinarizeForCommand
  int webcamWolf = 0;    // WEBCAMWOLF: method of BinarizeForCamera
  int srBack = 61;       // SRBACK: removal strength for document-camera pages
  int ocrRemovalS = 61;  // OCR_REMOVAL_S: removal strength for other pages
  int turbo = 0;         // TURBO: 1 skips the removal in BinarizeForCamera
};

// The three binarization entry points. Each takes the grey page, its size and
// the equalize mode (1 or 2; anything else is refused) and returns a new
// bilevel page of WIDTH x HEIGHT bytes, or an empty vector with *ERROR set
// when the input is refused or memory runs out. Their switches come from
// SETTINGS:
//   BinarizeForOcr      method ocrWolf, removal strength backSize
//   BinarizeForCommand  method wolf, strength srBack when CAPTURESOURCE is 1
//                       (a document-camera page), else ocrRemovalS
//   BinarizeForCamera   as BinarizeForCommand with method webcamWolf, and
//                       turbo 1 skips removal
// A strength of 0 skips the background removal. Removal walks are limited
// to pages of at most 32767 pixels in each direction; larger pages are
// refused when removal is due. The stage is 2 while they run (10 during
// removal) and 0 when they return.
// Making the page's kit image the pipeline image is the caller's business:
// this room sits below the imaging kit.
std::vector<std::uint8_t> BinarizeForOcr(const std::uint8_t* grey, int width, int height,
                                         int equalizeMode, const BinarizeSettings& settings,
                                         const ProgressSink& sink = {}, std::string* error = nullptr);
std::vector<std::uint8_t> BinarizeForCommand(const std::uint8_t* grey, int width, int height,
                                             int equalizeMode, int captureSource,
                                             const BinarizeSettings& settings,
                                             const ProgressSink& sink = {},
                                             std::string* error = nullptr);
std::vector<std::uint8_t> BinarizeForCamera(const std::uint8_t* grey, int width, int height,
                                            int equalizeMode, int captureSource,
                                            const BinarizeSettings& settings,
                                            const ProgressSink& sink = {},
                                            std::string* error = nullptr);

}  // namespace pagora
