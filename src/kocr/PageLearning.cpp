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

// Whether a word that opens at text[at] opens a sentence: the first of the
// text, or one after a stop, a question, an exclamation or a colon.
bool OpensSentence(std::string_view text, size_t at) {
  while (at > 0 && IsSpace(static_cast<unsigned char>(text[at - 1]))) --at;
  while (at > 0 && std::string_view("\"')\xbb").find(text[at - 1]) != std::string_view::npos) --at;
  return at == 0 || std::string_view(".!?:").find(text[at - 1]) != std::string_view::npos;
}

void ConfirmWord(std::string_view word, bool opensSentence, const std::function<bool(std::string_view)>& inList,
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
    // A capital inside a sentence is a name's or a noun's, but just as well a
    // small letter the model took for one: a face's tall f read as F
    // ("For", "Filnavn") would teach the page that its f is an F.
    if (!capitals && i == a && IsUpper(c) && (CapitalLikeSmall(c) || !opensSentence)) continue;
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
      ConfirmWord(corrected.substr(c.start, correctedSize), OpensSentence(read, r.start), inList,
                  confirmed + r.start);
    } else if (nextRead.end > nextRead.start && readSize + (nextRead.end - nextRead.start) == correctedSize &&
               read.substr(r.end, nextRead.start - r.end) == " ") {
      r = NextWord(read, nextRead.end), c = NextWord(corrected, c.end);
      continue;
    }
    r = nextRead, c = NextWord(corrected, c.end);
  }
}

}  // namespace pagora::kocr
