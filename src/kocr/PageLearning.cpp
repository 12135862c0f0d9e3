#include "kocr/PageLearning.h"

#include <cstring>
#include <string>

#include "kocr/Latin1.h"

namespace pagora::kocr {
namespace {

struct Word {
  size_t start = 0, end = 0;  // [start, end) in its text; start == end past the last
};

Word NextWord(std::string_view text, size_t from) {
  while (from < text.size() && IsSpace(static_cast<unsigned char>(text[from]))) ++from;
  size_t end = from;
  while (end < text.size() && !IsSpace(static_cast<unsigned char>(text[end]))) ++end;
  return {from, end};
}

// Small letters whose capitals differ only in size, or in nothing the
// classifier is sure of at a word's start.
bool CapitalLikeSmall(unsigned char c) {
  return std::string_view("cosuvwxzk").find(static_cast<char>(Lower(c))) != std::string_view::npos;
}

void ConfirmWord(std::string_view word, const std::function<bool(std::string_view)>& inList,
                 unsigned char* confirmed) {
  size_t a = 0, b = word.size();
  while (a < b && !IsLetter(static_cast<unsigned char>(word[a]))) ++a;
  while (b > a && !IsLetter(static_cast<unsigned char>(word[b - 1]))) --b;
  if (b - a < 3 || b - a > 40) return;
  // Small letters, one capital first, or capitals only.
  const bool capitals = IsUpper(static_cast<unsigned char>(word[a])) && IsUpper(static_cast<unsigned char>(word[a + 1]));
  char lower[40];
  for (size_t i = a; i < b; ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (!(capitals ? IsUpper(c) : IsLower(c) || (i == a && IsUpper(c)))) return;
    lower[i - a] = static_cast<char>(Lower(c));
  }
  if (!inList({lower, b - a})) return;
  for (size_t i = a; i < b; ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (!capitals && i == a && IsUpper(c) && CapitalLikeSmall(c)) continue;
    confirmed[i] = c;
  }
}

}  // namespace

void ConfirmedLetters(std::string_view read, std::string_view corrected,
                      const std::function<bool(std::string_view lowerWord)>& inList,
                      unsigned char* confirmed) {
  std::memset(confirmed, 0, read.size());
  // Both texts part words by the same spaces, but for joined pieces: the
  // words are walked side by side, a joined word taking two of the reading.
  Word r = NextWord(read, 0), c = NextWord(corrected, 0);
  while (r.start < r.end && c.start < c.end) {
    const size_t readSize = r.end - r.start, correctedSize = c.end - c.start;
    const Word nextRead = NextWord(read, r.end);
    if (readSize == correctedSize) {
      ConfirmWord(corrected.substr(c.start, correctedSize), inList, confirmed + r.start);
    } else if (nextRead.end > nextRead.start && readSize + (nextRead.end - nextRead.start) == correctedSize &&
               read.substr(r.end, nextRead.start - r.end) == " ") {
      r = NextWord(read, nextRead.end), c = NextWord(corrected, c.end);
      continue;
    }
    r = nextRead, c = NextWord(corrected, c.end);
  }
}

}  // namespace pagora::kocr
