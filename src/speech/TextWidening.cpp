/*
 * Turns byte strings into wide strings, one wchar_t for each character accepted. The two functions
 * share no state and differ in how they read bytes from 0x80 up: one takes each as a character,
 * the other as part of a UTF-8 sequence.
 */
#include "speech/TextWidening.h"

namespace pagora::speech {

std::wstring WidenLatin1(std::string_view bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  for (char c : bytes) {
    if (c == '\0') break;
    // Going through unsigned char prevents sign extension where char is signed: the byte 0xE9
    // stays 0xE9.
    wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  return wide;
}

std::wstring DecodeUtf8(std::string_view utf8) {
  constexpr wchar_t kReplacement = 0xFFFD;
  std::wstring wide;
  wide.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead == 0) break;
    int extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      wide.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      // MINIMUM is the smallest value that needs this many bytes: C0 AF decodes to 0x2F, below
      // 0x80, so it is refused as overlong.
      extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
      wide.push_back(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool good = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= utf8.size() || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
        good = false;
        break;
      }
      // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
      value = (value << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
    }
    if (!good || value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      wide.push_back(kReplacement);
      i = j;  // resynchronise at the first byte that did not continue the sequence
      continue;
    }
    wide.push_back(static_cast<wchar_t>(value));
    i = j;
  }
  return wide;
}

}  // namespace pagora::speech
