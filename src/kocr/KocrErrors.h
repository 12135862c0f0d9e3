// The engine's own 16-bit error codes. They are raised where a fault is found
// and come back from the entry point that was called.
#pragma once

namespace pagora::kocr {

enum ErrorCode : int {
  kErrRegionBeyondPage = 300,
  kErrRegionNegative = 301,
  kErrRegionEmpty = 302,
  kErrImageNotMultipleOf32 = 3002,
  kErrStripModeUnsupported = 5910,
  kErrStripModeNeedsImageMode = 5913,
  kErrNoLanguageData = 5918,
  kErrPageTooLarge = 5924,        // the page does not fit the work area
  kErrResourceLayer = 5926,
  kErrBadGeometry = 5928,         // rows or bytes per row do not describe a page
  kErrNotStarted = 5939,
  kErrProcessingMode = 5945,
  kErrBadMode = 5959,
  kErrBadColumnMode = 5960,
  kErrBadResolution = 5961,
  kErrNegativeCount = 5962,
  kErrNoDictionary = 5964,
  kErrBadBitsPerPixel = 5965,
  kErrBadOption = 5967,
  kErrNoImage = 5968,
  kErrTableMissing = 8503,
  kErrTableDamaged = 8504,
  kErrWorkAreaFull = 9001,        // a page held more ink pieces than the work area
};

// Thrown inside the engine and caught by the entry points only.
struct EngineError {
  int code;
};

}  // namespace pagora::kocr
