/*
 * Rewrites a byte stream into a buffer of fixed size in one pass, with all output going through
 * put, whose false result ends the pass.
 */
#include "kocr/TextOut.h"

#include <cstring>

namespace pagora::kocr {

size_t ConvertResultStream(std::span<const unsigned char> stream, std::span<char> out) {
  if (out.empty()) return 0;
  std::memset(out.data(), 0, out.size());
  // One byte is held back for the closing zero, which the clearing above has already written.
  const size_t cap = out.size() - 1;
  size_t n = 0;
  // Writes what fits; the text is cut at exactly cap characters.
  auto put = [&](const char* s, size_t len) {
    for (size_t k = 0; k < len; ++k) {
      // Fails only when a character is left over: with cap 3, "ab" and a line feed give "ab" and a
      // lone CR.
      if (n == cap) return false;
      out[n++] = s[k];
    }
    return true;
  };
  for (size_t i = 0; i < stream.size(); ++i) {
    const unsigned char c = stream[i];
    bool ok = true;
    if (c == 0) break;
    if (c == 255) {
      size_t j = i + 1;
      bool end = false;
      for (; j < stream.size() && stream[j] != 255; ++j) {
        if (stream[j] == 0) break;
        if (stream[j] == 'z') end = true;
        else if (stream[j] == 'w') ok = ok && put("^", 1);
        else if (stream[j] == 126) ok = ok && put("~", 1);
        if (end) break;
      }
      // An unclosed sequence ends the text too, though what it has already put stays.
      if (end || j >= stream.size() || stream[j] == 0) break;
      i = j;
    } else if (c == '\n' || c == '\r') {
      ok = put("\r\n", 2);
    } else if (c == 26) {
      ok = put("-", 1);
    } else if (c == 138) {
      ok = put("--", 2);
    } else if (c == 143) {
      ok = put("oe", 2);
    } else if (c == 149) {
      ok = put("OE", 2);
    } else if (c == '^' || c == '~') {
      continue;
    } else {
      const char ch = static_cast<char>(c);
      ok = put(&ch, 1);
    }
    if (!ok) break;
  }
  return n;
}

}  // namespace pagora::kocr
