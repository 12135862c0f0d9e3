// The page text as the rest of the program sees it: the recognised text
// buffer, and the clean-up and narrowing that turn Tesseract's UTF-8 into the
// 8-bit ISO 8859-1 text that speech, the text window and the MP3 and player
// outputs read.
//
// No Qt here: plain functions over byte strings.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace pagora {

// Size of the recognised text buffer in bytes, the final zero byte included.
inline constexpr std::size_t kRecognisedTextBufferSize = 16384;

// The most text bytes a recognition run stores: one byte is kept for the
// line feed the run appends and one for the terminating zero.
inline constexpr std::size_t kRecognisedTextLimit = kRecognisedTextBufferSize - 2;

// Replace-all steps applied to recognised text (and again by the text
// window's hand-over), in this order: "~" -> " ", "^" -> " ", ";;" -> " ",
// U+2018 (bytes E2 80 98) -> "'", U+2014 (bytes E2 80 94) -> "-". Each step
// scans left to right without overlap, so ";;;" gives " ;". Works on bytes:
// the result is never longer than TEXT, and any byte string is accepted.
std::string CleanRecognisedText(std::string_view text);

// Narrows UTF-8 TEXT to ISO 8859-1, one byte per character.
//  - Code points below 256 become the byte of that value, except control
//    characters: tab, line feed and carriage return are kept, form feed and
//    vertical tab become a line feed, every other C0/C1 control (NUL too,
//    which would end a zero-terminated text early) is dropped.
//  - Characters with a plain Latin-1 equivalent are replaced by it instead of
//    being lost: typographic single quotes and primes -> "'", double quotes
//    -> "\"", dashes and minus -> "-", "…" -> "...", "œ"/"Œ" -> "oe"/"OE",
//    ligatures "ﬁ" "ﬂ" "ﬀ" "ﬃ" "ﬄ" -> their letters, typographic spaces ->
//    " ", "€" -> "EUR" followed by a space when the next character is not a
//    space or the end ("€25" -> "EUR 25", "5 €." -> "5 EUR.").
//  - Every other code point, and every malformed UTF-8 sequence, is dropped.
// At most MAX_BYTES bytes are produced; the text is cut before the first
// character whose replacement would not fit whole, so a cut never splits a
// replacement such as "EUR" or "...".
std::string NarrowToLatin1(std::string_view text, std::size_t maxBytes = std::string::npos);

// The recognised text buffer: the current page text, ISO 8859-1, at most
// kRecognisedTextBufferSize - 1 bytes. Written by recognition (and the quick
// recogniser), read by speech, the text window and the outputs, from
// different threads: every access takes the buffer's lock and readers get a
// copy.
class RecognisedTextBuffer {
 public:
  // Replaces the text with TEXT, cut to LIMIT bytes (never more than
  // kRecognisedTextBufferSize - 1) and at the first zero byte. Returns the
  // number of bytes stored.
  std::size_t Set(std::string_view text, std::size_t limit = kRecognisedTextBufferSize - 1);
  void Clear();
  // Appends a line feed unless the text is empty or the buffer is full;
  // returns whether one was appended.
  bool AppendLineFeedIfNotEmpty();
  std::string Text() const;
  bool Empty() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// The program-wide buffer.
RecognisedTextBuffer& recognisedTextBuffer();

}  // namespace pagora
