/*
 * Turns recognised UTF-8 into one-byte text and keeps the current page of it behind a lock. A run
 * cleans the text, narrows it, stores it and then adds the line feed. Cleaning has to come first,
 * because it finds the quote and the dash by their UTF-8 bytes, which narrowing removes. Each
 * buffer method locks by itself, so another thread may get in between two calls.
 */
#include "pipeline/RecognisedText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace pagora {

namespace {

// Searches the old text and builds a new one, so replacements are not scanned again. FROM must not
// be empty: it would match without moving `pos`, and the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  text.swap(out);
}

// Decodes one UTF-8 character at TEXT[POS]; returns the code point and moves
// POS past it, or returns -1 (and skips the bad bytes) for a malformed,
// overlong or truncated sequence.
long DecodeUtf8(std::string_view text, std::size_t& pos) {
  // The caller must make sure that POS lies inside TEXT.
  const auto lead = static_cast<unsigned char>(text[pos]);
  int length = 0;
  long cp = 0;
  long minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;  // stray continuation byte or a lead byte UTF-8 never uses
    return -1;
  }
  std::size_t i = 1;
  for (; i < static_cast<std::size_t>(length); ++i) {
    if (pos + i >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[pos + i]);
    if ((c & 0xC0) != 0x80) break;
    // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 * 64 + 0x29 gives
    // 0xE9, "é".
    cp = (cp << 6) | (c & 0x3F);
  }
  // The byte that broke a sequence is not skipped but read next as a lead: E2 80 41 loses two
  // bytes and keeps the "A".
  pos += i;
  if (i != static_cast<std::size_t>(length)) return -1;
  // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates, and values past the
  // Unicode range (F4 90 80 80 gives 0x110000).
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

struct Equivalent {
  long codePoint;
  std::string_view latin1;
};

// Characters outside ISO 8859-1 that have a plain equivalent inside it.
// A short list: a linear search costs nothing next to recognition.
constexpr std::array kEquivalents{
    Equivalent{0x0152, "OE"},  Equivalent{0x0153, "oe"},  Equivalent{0x2002, " "},
    Equivalent{0x2003, " "},   Equivalent{0x2004, " "},   Equivalent{0x2005, " "},
    Equivalent{0x2006, " "},   Equivalent{0x2007, " "},   Equivalent{0x2008, " "},
    Equivalent{0x2009, " "},   Equivalent{0x200A, " "},   Equivalent{0x2010, "-"},
    Equivalent{0x2011, "-"},   Equivalent{0x2012, "-"},   Equivalent{0x2013, "-"},
    Equivalent{0x2014, "-"},   Equivalent{0x2015, "-"},   Equivalent{0x2018, "'"},
    Equivalent{0x2019, "'"},   Equivalent{0x201A, "'"},   Equivalent{0x201B, "'"},
    Equivalent{0x201C, "\""},  Equivalent{0x201D, "\""},  Equivalent{0x201E, "\""},
    Equivalent{0x201F, "\""},  Equivalent{0x2026, "..."}, Equivalent{0x2032, "'"},
    Equivalent{0x2033, "\""},  Equivalent{0x2039, "'"},   Equivalent{0x203A, "'"},
    Equivalent{0x2044, "/"},   Equivalent{0x202F, " "},   Equivalent{0x2212, "-"},
    Equivalent{0xFB00, "ff"},  Equivalent{0xFB01, "fi"},  Equivalent{0xFB02, "fl"},
    Equivalent{0xFB03, "ffi"}, Equivalent{0xFB04, "ffl"},
};

// Kept out of the table because its replacement depends on what follows it.
constexpr long kEuroSign = 0x20AC;

std::string_view FindEquivalent(long cp) {
  for (const auto& e : kEquivalents) {
    if (e.codePoint == cp) return e.latin1;
  }
  // Empty means no equivalent; no table entry is empty, so the two cannot be confused.
  return {};
}

// "€25" reads "EUR 25", but "25 €." must not become "25 EUR .": a space
// goes in only when a word or number follows at once.
bool WordFollows(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return false;
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return std::isalnum(c) != 0;
  // A non-ASCII character: a letter unless it is a space or punctuation of
  // its own (no-break space C2 A0, general punctuation E2 80 xx).
  if (c == 0xC2 && pos + 1 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0xA0)
    return false;
  return c != 0xE2;
}

}  // namespace

// Working on bytes cannot split a valid character: ASCII bytes do not occur inside longer UTF-8
// sequences, and the two three-byte patterns are whole characters.
std::string CleanRecognisedText(std::string_view text) {
  std::string out(text);
  ReplaceAll(out, "~", " ");
  ReplaceAll(out, "^", " ");
  ReplaceAll(out, ";;", " ");
  ReplaceAll(out, "\xE2\x80\x98", "'");
  ReplaceAll(out, "\xE2\x80\x94", "-");
  return out;
}

std::string NarrowToLatin1(std::string_view text, std::size_t maxBytes) {
  std::string out;
  // An estimate, not a bound: "€25" is 5 bytes long, but its result "EUR 25" takes 6.
  out.reserve(std::min(text.size(), maxBytes == std::string::npos ? text.size() : maxBytes));
  std::size_t pos = 0;
  std::string piece;
  while (pos < text.size()) {
    // Moves `pos` on by at least one byte even for bad input, so the loop ends, and WordFollows
    // below sees what comes after the euro sign.
    const long cp = DecodeUtf8(text, pos);
    piece.clear();
    if (cp < 0) {
      continue;
    } else if (cp == '\t' || cp == '\n' || cp == '\r') {
      piece.push_back(static_cast<char>(cp));
    } else if (cp == '\f' || cp == '\v') {
      piece.push_back('\n');
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      continue;
    } else if (cp < 0x100) {
      piece.push_back(static_cast<char>(static_cast<unsigned char>(cp)));
    } else if (cp == kEuroSign) {
      piece = WordFollows(text, pos) ? "EUR " : "EUR";
    } else {
      piece = FindEquivalent(cp);
      if (piece.empty()) continue;
    }
    // Stops instead of skipping, so nothing later fills the gap: with a limit of 5, "abc€d" gives
    // "abc", not "abcd".
    if (maxBytes != std::string::npos && out.size() + piece.size() > maxBytes) break;
    out += piece;
  }
  return out;
}

std::size_t RecognisedTextBuffer::Set(std::string_view text, std::size_t limit) {
  limit = std::min(limit, kRecognisedTextBufferSize - 1);
  // Without a zero byte, find returns npos and the whole text is kept.
  text = text.substr(0, text.find('\0'));
  std::lock_guard lock(mutex_);
  text_.assign(text.substr(0, limit));
  return text_.size();
}

void RecognisedTextBuffer::Clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
}

bool RecognisedTextBuffer::AppendLineFeedIfNotEmpty() {
  std::lock_guard lock(mutex_);
  // Full means 16383 bytes. A run stores 16382 at most, so its line feed still fits.
  if (text_.empty() || text_.size() >= kRecognisedTextBufferSize - 1) return false;
  text_.push_back('\n');
  return true;
}

std::string RecognisedTextBuffer::Text() const {
  // The copy is made before the lock is released, so a later Set cannot change what the reader
  // holds.
  std::lock_guard lock(mutex_);
  return text_;
}

bool RecognisedTextBuffer::Empty() const {
  std::lock_guard lock(mutex_);
  return text_.empty();
}

RecognisedTextBuffer& recognisedTextBuffer() {
  // Built on the first call; the language makes this safe when several threads arrive at once.
  static RecognisedTextBuffer buffer;
  return buffer;
}

}  // namespace pagora
