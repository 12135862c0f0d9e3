// Corrections of recognised text by the characters around each one: shapes
// that print makes nearly alike (l I 1 |, o O 0) are told apart by whether
// they stand among letters or among digits, and short words are confirmed by
// the language's word list.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "kocr/Confusions.h"

namespace pagora::kocr {

// In place of a second reading: the classifier matched the character so
// closely, and nothing else near it, that no look-alike is put for it.
constexpr unsigned char kSureReading = 0x7F;

// Fixes TEXT in place: ISO 8859-1 characters, words parted by spaces and line
// feeds. Characters change, the length never does.
//   seconds: per character the classifier's close second reading, 0 for
//            none or kSureReading; may be null. A short word that is not in
//            the list but is with one character read as its second takes that
//            reading when its rarest letter pair is more common than the
//            first's.
//   inList: whether a lower-case word (2 to 4 letters) is in the language's
//           list; may be empty (then no word is checked).
//   pairScore: how common a pair of lower-case letters is in the language
//           (0 never .. 15); may be empty (then no second reading is taken).
void FixByContext(unsigned char* text, const unsigned char* seconds, size_t length,
                  const std::function<bool(std::string_view lowerWord)>& inList,
                  const std::function<int(unsigned char, unsigned char)>& pairScore);

// What the corrector asks of a word list; both take lower-case ISO 8859-1.
struct WordLookup {
  std::function<bool(std::string_view word)> contains;
  std::function<bool(std::string_view start)> hasPrefix;  // some word begins so
  // How common a letter pair is (0 never .. 15); may be empty. Of two words
  // that explain a reading equally well, the one of commoner pairs wins.
  std::function<int(unsigned char, unsigned char)> pairScore;
  // Words of another language the page may borrow, left as read; may be empty.
  std::function<bool(std::string_view word)> loan = {};
  // The classifier's learnt confusions for the page's language; may be null.
  const LearntConfusions* confusions = nullptr;
};

// Copies TEXT to OUT (at most CAP bytes; returns how many were written), with
// each word of four letters or more that the list does not hold replaced by
// the one word of the list that the cheapest few usual misreadings explain
// ("expeeted", "ulthnately", "exist.ing"): letters print makes alike, the
// classifier's close second reading (SECONDS, may be null), letters that
// differ only in their accent, joined or parted letter pairs ("rn" and "m")
// and specks inside the word. Two pieces of a word parted by too wide a gap
// ("z out") are joined when they are not both words and together make one. Words in capitals, words with digits and words
// that two words explain equally well (pairs alike too) stay as they are.
size_t CorrectWords(const unsigned char* text, const unsigned char* seconds, size_t length,
                    const WordLookup& words, unsigned char* out, size_t cap);

}  // namespace pagora::kocr
