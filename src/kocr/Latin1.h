// Character classes of ISO 8859-1 text, the engine's own character set.
#pragma once

namespace pagora::kocr {

inline bool IsLower(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7); }
inline bool IsUpper(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
inline bool IsLetter(unsigned char c) { return IsLower(c) || IsUpper(c); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsSpace(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == 0; }
inline unsigned char Lower(unsigned char c) { return IsUpper(c) ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace pagora::kocr
