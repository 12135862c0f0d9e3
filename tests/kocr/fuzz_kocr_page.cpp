// libFuzzer target for K-OCR's RecognizePage on random bilevel pages. The
// first six bytes choose the page: width and height (16 bits each, kept within
// the engine's side limit and a few megabytes of rows), the language (one of
// the eleven bits) and the column mode; the rest are the packed 1-bit rows in
// the kit's layout (rows padded to 32-bit words, bottom row first, set bit =
// paper), paper where the bytes run out. Runs under AddressSanitizer; any
// crash, hang, leak or text beyond the buffer is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kocr/Kocr.h"

namespace {

constexpr int kLanguageBits[] = {1, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};
constexpr std::size_t kHeaderBytes = 6;
// A page of more rows than this is cut in height: the engine's work on a
// whole 16384 x 16384 page would take each run minutes.
constexpr std::size_t kMaxPageBytes = std::size_t(128) << 10;

int Side(const std::uint8_t* p) { return 1 + ((p[0] | (p[1] << 8)) % pagora::kKocrMaxSide); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pagora::SetKocrDataFolder(PAGORA_KOCR_DATA);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  const int width = Side(data);
  int height = Side(data + 2);
  const int language = kLanguageBits[data[4] % 11];
  const int columnMode = data[5] % 2;
  const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  if (stride * static_cast<std::size_t>(height) > kMaxPageBytes) height = static_cast<int>(kMaxPageBytes / stride);
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height), 0xFF);
  std::memcpy(rows.data(), data + kHeaderBytes, std::min(rows.size(), size - kHeaderBytes));

  // A guard zone after the buffer shows a text that runs past its end.
  std::vector<char> text(pagora::kKocrTextSize + 64, '\x5A');
  const int code = pagora::RecognizePage(width, height, language, rows.data(), text.data(), columnMode);
  const std::size_t length = strnlen(text.data(), pagora::kKocrTextSize);
  if (length >= pagora::kKocrTextSize) std::abort();  // no terminating zero inside the buffer
  for (std::size_t i = pagora::kKocrTextSize; i < text.size(); ++i)
    if (text[i] != '\x5A') std::abort();  // written past the buffer
  if (code != 0 && length != 0) std::abort();  // a failure leaves the text empty
  return 0;
}
