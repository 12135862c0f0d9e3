// Test pages for the filter tests: real pages of the shared test data turned
// into 8-bit grey pages in the kit's bottom-up row order, and small made-up
// pages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pagora::test {

struct GreyPage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows contiguous, bottom row first
  const std::uint8_t* data() const { return pixels.data(); }
};

// NAME from the shared test data as 8-bit grey (colour by luminance), its
// width cut to a multiple of 8; when CROPWIDTH/CROPHEIGHT are given, only
// that rectangle from the picture's top-left corner (cut to a multiple of 8
// as well). Fails the calling test (ADD_FAILURE) and returns an empty page
// when the file cannot be read.
GreyPage LoadGreyPage(const std::string& name, int cropWidth = 0, int cropHeight = 0);

// A page whose pixel (x, y) is VALUE(x, y).
GreyPage MakePage(int width, int height, const std::function<int(int, int)>& value);

// 1-bit kit rows (set bit = paper) from a bilevel page and back.
std::vector<std::uint8_t> ToKitRows(const std::vector<std::uint8_t>& bilevel, int width, int height);
std::vector<std::uint8_t> FromKitRows(const std::vector<std::uint8_t>& rows, int width, int height);

// Number of ink (0) bytes.
long long CountInk(const std::vector<std::uint8_t>& bilevel);

}  // namespace pagora::test
