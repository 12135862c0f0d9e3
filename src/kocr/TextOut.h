// Turns the engine's result stream into the caller's 8-bit text.
#pragma once

#include <cstddef>
#include <span>

namespace pagora::kocr {

// Converts stream (up to its first zero byte or its end) into out, which is
// cleared first and always ends with a zero: line feed and carriage return
// each become CR LF, 26 becomes "-", 138 "--", 143 "oe", 149 "OE", "^" and "~"
// are dropped, 255 ... 255 is a control sequence ("z" ends the text, "w" gives
// "^", 126 gives "~"), every other byte is copied. At most out.size() - 1
// characters are written (the cut may fall inside a pair).
// Returns the number of characters written.
size_t ConvertResultStream(std::span<const unsigned char> stream, std::span<char> out);

}  // namespace pagora::kocr
