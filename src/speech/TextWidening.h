// Turning the program's 8-bit and UTF-8 texts into the wide characters the
// synthesiser reads.
#pragma once

#include <string>
#include <string_view>

namespace pagora::speech {

// Widens 8-bit text byte by byte: every byte becomes the character of the same
// value (ISO 8859-1), so 0xE9 is U+00E9 and 0x80..0x9F become the C1 control
// characters U+0080..U+009F, which the synthesiser passes over. The text ends
// at its first zero byte, if any. Never fails.
std::wstring WidenLatin1(std::string_view bytes);

// Decodes UTF-8 (the catalogue's texts). A malformed or overlong sequence, a
// surrogate or a value above U+10FFFF becomes U+FFFD; the text ends at its
// first zero byte. Never fails.
std::wstring DecodeUtf8(std::string_view utf8);

}  // namespace pagora::speech
