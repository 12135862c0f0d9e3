// Character classes of ISO 8859-1 text, the engine's own character set.
#pragma once

namespace pagora::kocr {

inline bool IsLower(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7); }
inline bool IsUpper(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
inline bool IsLetter(unsigned char c) { return IsLower(c) || IsUpper(c); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsSpace(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == 0; }
inline unsigned char Lower(unsigned char c) { return IsUpper(c) ? static_cast<unsigned char>(c + 32) : c; }

// The letter without its accent ("\xe9" e, "\xc4" A); other characters as they are.
inline unsigned char BaseLetter(unsigned char c) {
  constexpr const char* kFrom = "\xe0\xe1\xe2\xe3\xe4\xe5\xe7\xe8\xe9\xea\xeb\xec\xed\xee\xef"
                                "\xf1\xf2\xf3\xf4\xf5\xf6\xf8\xf9\xfa\xfb\xfc\xfd\xff";
  constexpr const char* kTo = "aaaaaaceeeeiiiinoooooouuuuyy";
  const unsigned char small = c >= 0xC0 && c <= 0xDE && c != 0xD7 ? static_cast<unsigned char>(c + 32) : c;
  for (int i = 0; kFrom[i]; ++i)
    if (static_cast<unsigned char>(kFrom[i]) == small) {
      const auto base = static_cast<unsigned char>(kTo[i]);
      return small == c ? base : static_cast<unsigned char>(base - 32);
    }
  return c;
}

}  // namespace pagora::kocr
