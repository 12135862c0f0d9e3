// The start-up block and the per-page set-up block of the engine, laid out
// byte for byte as the engine copies them.
#pragma once

#include <cstdint>

namespace pagora::kocr {

#pragma pack(push, 1)
struct EngineParams {
  uint16_t length = sizeof(EngineParams);
  uint32_t workSize = 0;
  char optionChars[3] = {' ', ' ', 0};
  char dataFolder[101] = {};
  uint8_t reserved[94] = {};
};
static_assert(sizeof(EngineParams) == 204);

struct PageDescriptor {
  uint16_t length = sizeof(PageDescriptor);
  uint16_t reserved0 = 0;
  uint16_t bytesPerRow = 0;
  uint16_t rows = 0;
  uint16_t option1 = 0;
  int16_t columnMode = 0;
  uint16_t option2 = 0;
  int16_t option3 = 0;
  uint16_t switches4[4] = {};
  int16_t resolution = 300;
  uint16_t languages = 1;
  uint16_t switches2[2] = {};
  uint16_t option4 = 1;
  uint16_t imageSupplied = 1;
  int32_t counts[2] = {5, 5};
  uint32_t featureBits = 1;
  uint32_t option5 = 3;
  void* dictionary = nullptr;
  int32_t limit = 0;
  uint16_t bitsPerPixel = 1;
  uint16_t mode = 0;
  uint32_t reserved1 = 0;
  uint16_t option6 = 1;
  char text[256] = {};
  uint8_t remaining[274 - (sizeof(void*) - 8)] = {};
};
#pragma pack(pop)
static_assert(sizeof(PageDescriptor) == 604);

// The engine's checks of a page descriptor; 0 or the error code.
// engineSetUp: whether a page has been set up before (image supplied 0 is
// refused then).
int CheckPageDescriptor(const PageDescriptor& page, bool engineSetUp);

// The working capacity that the resolution selects.
int CapacityForResolution(int resolution);

}  // namespace pagora::kocr
