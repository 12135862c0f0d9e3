#include "kocr/WordContext.h"

#include <algorithm>
#include <string>

namespace pagora::kocr {
namespace {

bool IsLower(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7); }
bool IsUpper(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool IsLetter(unsigned char c) { return IsLower(c) || IsUpper(c); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsSpace(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == 0; }

unsigned char Lower(unsigned char c) { return IsUpper(c) ? static_cast<unsigned char>(c + 32) : c; }

// The small letter print most often turns into another one, or 0.
unsigned char LookAlike(unsigned char c) {
  switch (c) {
    case 'b': return 'h';
    case 'h': return 'b';
    case 'c': return 'e';
    case 'e': return 'c';
    case 'n': return 'u';
    case 'u': return 'n';
    default: return 0;
  }
}

// One word (no spaces) of the text.
using PairScore = std::function<int(unsigned char, unsigned char)>;

// The score of the word's rarest letter pair.
int RarestPair(const std::string& word, const PairScore& pairScore) {
  int least = 16;
  for (size_t i = 1; i < word.size(); ++i)
    least = std::min(least, pairScore(static_cast<unsigned char>(word[i - 1]), static_cast<unsigned char>(word[i])));
  return least;
}

void FixWord(unsigned char* w, const unsigned char* second, size_t n,
             const std::function<bool(std::string_view)>& inList, const PairScore& pairScore) {
  // A word of letters whose only digits are ones: the ones are l's, as
  // typewriters print them ("1inzen", "A11e", "kruidnage1"). Numbers with a
  // short ending ("1st", "1er", "1ste") keep theirs.
  int letters = 0, others = 0, ones = 0;
  for (size_t i = 0; i < n; ++i) {
    if (IsLetter(w[i])) ++letters;
    else if (w[i] == '1') ++ones;
    else if (IsDigit(w[i])) ++others;
  }
  const bool ordinal = w[0] == '1' && ones == 1 && letters <= 3;
  if (ones && !others && letters >= 2 && letters + ones >= 4 && !ordinal) {
    for (size_t i = 0; i < n; ++i) {
      if (w[i] != '1') continue;
      const bool besideLetter = (i > 0 && (IsLetter(w[i - 1]) || w[i - 1] == '1')) ||
                                (i + 1 < n && (IsLetter(w[i + 1]) || w[i + 1] == '1'));
      if (besideLetter) w[i] = 'l';
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = w[i];
    const unsigned char prev = i > 0 ? w[i - 1] : 0, next = i + 1 < n ? w[i + 1] : 0;
    const bool letterBeside = IsLetter(prev) || IsLetter(next);
    const bool digitBeside = IsDigit(prev) || IsDigit(next);
    switch (c) {
      case 'I':
      case '|':
      case ']':
      case '[':
      case '1':
        // A stroke between small letters is an l ("saIta", "Mi]itia").
        if (IsLower(prev) && IsLower(next)) w[i] = 'l';
        else if (c != '1' && c != '[' && c != ']' && digitBeside && !letterBeside) w[i] = '1';
        break;
      case 'l':
        if (digitBeside && !letterBeside) w[i] = '1';
        break;
      case '0':
        // A ring among letters is a letter: "0xford", "c0de".
        if (letterBeside && !digitBeside) w[i] = (i == 0 && IsLower(next)) || IsUpper(prev) || IsUpper(next) ? 'O' : 'o';
        break;
      case 'o':
      case 'O':
        if (digitBeside && !letterBeside) w[i] = '0';
        break;
      default:
        break;
    }
  }
  if (!inList) return;
  size_t a = 0, b = n;
  while (a < b && !IsLetter(w[a])) ++a;
  while (b > a && !IsLetter(w[b - 1])) --b;
  if (b - a < 2 || b - a > 4) return;
  std::string lower;
  for (size_t i = a; i < b; ++i) {
    if (!IsLetter(w[i]) || (i > a && !IsLower(w[i]) && w[i] != 'I')) return;
    lower.push_back(static_cast<char>(Lower(w[i])));
  }
  if (inList(lower)) return;
  // A stroke for an l ("Iazy", "Iot"), then one character read as its close
  // second ("tbe", "dcn"); the first reading that makes a word wins.
  if (w[a] == 'I') {
    lower[0] = 'l';
    if (inList(lower)) {
      w[a] = 'l';
      return;
    }
    lower[0] = 'i';
  }
  if (!pairScore) return;
  // A word of another language ("le" on an English page) must stay: only a
  // reading with an unusual letter pair gives way.
  const int rarest = RarestPair(lower, pairScore);
  // least: how usual the new reading's rarest pair must at least be.
  auto tryLetter = [&](size_t i, unsigned char s, int least) {
    if (!IsLetter(s) || (i > a && !IsLower(s))) return false;
    const char kept = lower[i - a];
    lower[i - a] = static_cast<char>(Lower(s));
    if (inList(lower) && RarestPair(lower, pairScore) >= least) {
      w[i] = s;
      return true;
    }
    lower[i - a] = kept;
    return false;
  };
  if (second)
    for (size_t i = a; i < b; ++i)
      if (tryLetter(i, second[i], rarest + 1)) return;
  // Then the small letters print confuses most, whatever the classifier's
  // second reading was ("tbe", "wben"): a word of the list whose letter
  // pairs are no rarer wins over a reading the list does not hold.
  for (size_t i = a; i < b; ++i)
    if (const unsigned char look = LookAlike(w[i]); look && tryLetter(i, look, rarest)) return;
}

}  // namespace

void FixByContext(unsigned char* text, const unsigned char* seconds, size_t length,
                  const std::function<bool(std::string_view lowerWord)>& inList,
                  const PairScore& pairScore) {
  size_t i = 0;
  while (i < length) {
    while (i < length && IsSpace(text[i])) ++i;
    const size_t start = i;
    while (i < length && !IsSpace(text[i])) ++i;
    if (i > start) FixWord(text + start, seconds ? seconds + start : nullptr, i - start, inList, pairScore);
  }
}

}  // namespace pagora::kocr
