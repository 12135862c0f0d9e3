#include "kocr/WordContext.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <string>

#include "kocr/Latin1.h"

namespace pagora::kocr {
namespace {

// The small letters print most often turns the given one into, or none.
std::string_view LookAlikes(unsigned char c) {
  switch (c) {
    case 'b': return "h";
    case 'h': return "b";
    case 'c': return "e";
    case 'e': return "c";
    case 'n': return "u";
    case 'u': return "n";
    case 'f': return "t";
    // a j whose tail was lost ("ie" for "je"); an l with a speck at its top
    // ("ies" for "les")
    case 'i': return "jl";
    case 'I': return "Jf";  // and an f that lost its hook ("oI" for "of")
    case 'l': return "f";
    default: return {};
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

// Whether the list knows the word's letters (in lower case) with w[at]
// read as put.
bool KnownWith(const unsigned char* w, size_t n, size_t at, unsigned char put,
               const std::function<bool(std::string_view)>& inList) {
  if (!inList) return false;
  size_t a = 0, b = n;
  while (a < at && !IsLetter(w[a])) ++a;
  while (b > at + 1 && !IsLetter(w[b - 1])) --b;
  std::string lower;
  for (size_t i = a; i < b; ++i) {
    unsigned char c = i == at ? put : Lower(w[i]);
    // A capital I with an accent after a small letter is a tall l yet to be
    // mended ("\xcd" "eg\xed" "ve\xcd").
    if (i != at && w[i] >= 0xCC && w[i] <= 0xCF && i > a && IsLower(static_cast<unsigned char>(lower.back()))) c = 'l';
    lower.push_back(static_cast<char>(c));
  }
  return inList(lower);
}

// The word's letters without the marks before and after them: [first, end).
std::pair<size_t, size_t> LetterSpan(const unsigned char* w, size_t n) {
  size_t a = 0, b = n;
  while (a < b && !IsLetter(w[a])) ++a;
  while (b > a && !IsLetter(w[b - 1])) --b;
  return {a, b};
}

// Whether w[at] is one of the strokes (l) that end a word of capitals
// ("ASCll" for "ASCII"): two capitals or more before them, only strokes after.
bool CapitalsWithStrokes(const unsigned char* w, size_t n, size_t at) {
  auto [a, b] = LetterSpan(w, n);
  // Of a word joined by hyphens, the piece that holds the stroke ("ASCIl-v\xe6rdien").
  for (size_t i = a; i < at; ++i)
    if (w[i] == '-') a = i + 1;
  for (size_t i = at; i < b; ++i)
    if (w[i] == '-') b = i;
  int capitals = 0;
  for (size_t i = a; i < b; ++i) {
    if (IsUpper(w[i]) && i < at) ++capitals;
    else if (w[i] != 'l' || (i < at && (i == a || (!IsUpper(w[i - 1]) && w[i - 1] != 'l')))) return false;
  }
  return capitals >= 2 && at > a && at < b;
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
  // Ordinal endings of the eleven languages after a leading one.
  bool ordinal = false;
  if (w[0] == '1' && ones == 1) {
    size_t end = n;
    while (end > 1 && !IsLetter(w[end - 1])) --end;
    const std::string_view ending(reinterpret_cast<const char*>(w) + 1, end - 1);
    for (std::string_view known : {"st", "nd", "rd", "th", "er", "re", "e", "ste", "de", "te", "o", "a", "\xe8me", "eme", "\xe8re", "ere"})
      ordinal = ordinal || ending == known;
  }
  // Zeros and ones among the letters of a word of the list: rings and
  // strokes of a face whose o and l (or bare t) look like digits
  // ("v01re", "arkis10n", "d00rgegaan"). Each one is tried as l and as t.
  if (inList && letters >= 2 && (letters > ones + others || (!ones && letters == others)) && !ordinal && n <= 24) {
    int zeros = 0;
    for (size_t i = 0; i < n; ++i) zeros += w[i] == '0';
    if (zeros == others && zeros + ones > 0 && ones <= 3) {  // no digit but 0 and 1
      size_t a = 0, b = n;
      while (a < b && !IsLetter(w[a]) && !IsDigit(w[a])) ++a;
      while (b > a && !IsLetter(w[b - 1]) && !IsDigit(w[b - 1])) --b;
      bool plain = true;
      for (size_t i = a; i < b; ++i) plain = plain && (IsLetter(w[i]) || w[i] == '0' || w[i] == '1');
      for (int choice = 0; plain && choice < (1 << ones); ++choice) {
        std::string lower;
        int one = 0;
        for (size_t i = a; i < b; ++i)
          lower.push_back(w[i] == '0' ? 'o' : w[i] == '1' ? ((choice >> one++) & 1 ? 't' : 'l')
                                                          : static_cast<char>(Lower(w[i])));
        if (!inList(lower)) continue;
        one = 0;
        for (size_t i = a; i < b; ++i) {
          // A ring as tall as a digit opening the word is its capital ("0bligatorisk").
          const bool opening = i == a && i + 1 < b && IsLower(w[i + 1]);
          const bool capitals = opening || ((i > a && IsUpper(w[i - 1])) && (i + 1 >= b || !IsLower(w[i + 1])));
          if (w[i] == '0') w[i] = capitals ? 'O' : 'o';
          else if (w[i] == '1') w[i] = (choice >> one++) & 1 ? 't' : 'l';
        }
        ones = others = 0;
        break;
      }
    }
  }
  // A one after two small letters at the end of a word is an l ("oi1", "al1").
  size_t last = n;  // past the word's last letter or digit
  while (last > 0 && !IsLetter(w[last - 1]) && !IsDigit(w[last - 1])) --last;
  const bool trailingOne = ones == 1 && !others && last >= 3 && letters == static_cast<int>(last) - 1 &&
                           w[last - 1] == '1' && IsLower(w[last - 2]) && IsLower(w[last - 3]);
  if (trailingOne) w[last - 1] = 'l';
  const bool leadingOne = w[0] == '1' && ones == 1 && letters >= 2 && n >= 3 && IsLower(w[1]);
  if (ones && !others && letters >= 2 && (letters + ones >= 4 || leadingOne) && !ordinal) {
    for (size_t i = 0; i < n; ++i) {
      if (w[i] != '1') continue;
      const bool besideLetter = (i > 0 && (IsLetter(w[i - 1]) || w[i - 1] == '1')) ||
                                (i + 1 < n && (IsLetter(w[i + 1]) || w[i + 1] == '1'));
      if (besideLetter) w[i] = 'l';
    }
  }
  // A word in capitals: the small letters whose capitals have the same shape
  // (c o s v w x z \xf8) are capitals too ("MosTLY", "coTTA", "M\xf8NSTER").
  int capitals = 0, sameShape = 0, small = 0;
  for (size_t i = 0; i < n; ++i) {
    if (IsUpper(w[i])) ++capitals;
    if (!IsLower(w[i])) continue;
    ++small;
    if (std::string_view("cosvwxz\xf8").find(static_cast<char>(w[i])) != std::string_view::npos) ++sameShape;
  }
  // But a last small s after three capitals or more makes a plural
  // ("FICHEIROs", "CADENA(s)").
  size_t lastLetter = n;
  while (lastLetter > 0 && !IsLetter(w[lastLetter - 1])) --lastLetter;
  const bool plural = small == 1 && capitals >= 3 && lastLetter > 0 && w[lastLetter - 1] == 's';
  if (capitals >= 2 && small && small == sameShape && capitals + small >= 4 && !plural)
    for (size_t i = 0; i < n; ++i)
      if (IsLower(w[i])) w[i] = static_cast<unsigned char>(w[i] - 32);
  // And the other way: such a capital right after a small letter, with no
  // capital after it, is small ("tO", "persOnal", "apprOximatiOn"). In a
  // word that starts with a capital only when the list knows the word so
  // ("PersOnal"), which keeps names such as "McCoy".
  // So is one second in a word whose third letter is small ("LOve").
  auto sameShapeCapitalAt = [&](size_t i) {
    const bool afterSmall = i > 0 && IsLower(w[i - 1]);
    const bool second = i == 1 && IsUpper(w[0]) && i + 1 < n && IsLower(w[i + 1]);
    // A stroke after it may be an l still to be found ("vOIume").
    const bool strokeNext = i + 2 < n && w[i + 1] == 'I' && IsLower(w[i + 2]);
    return (afterSmall || second) && IsUpper(w[i]) && (i + 1 >= n || !IsUpper(w[i + 1]) || strokeNext) &&
           std::string_view("COSVWXZ\xd8").find(static_cast<char>(w[i])) != std::string_view::npos;
  };
  bool lowerThem = small && IsLower(w[0]);
  if (small && !lowerThem && IsUpper(w[0]) && inList) {
    std::string lowered;
    for (size_t i = 0; i < n && IsLetter(w[i]); ++i) lowered.push_back(static_cast<char>(Lower(w[i])));
    lowerThem = lowered.size() == n || (lowered.size() + 1 == n && !IsLetter(w[n - 1]));
    lowerThem = lowerThem && inList(lowered);
  }
  if (lowerThem)
    for (size_t i = 1; i < n; ++i)
      if (sameShapeCapitalAt(i)) w[i] = static_cast<unsigned char>(w[i] + 32);
  // A D whose corners print round reads as an O: a short word opening so
  // that the list does not know, but knows with a D, has it ("Oen", "Ou").
  // (Longer words are mended by the list's search.)
  size_t span = 0;
  while (span < n && IsLetter(w[span]) && (span == 0 || IsLower(w[span]))) ++span;
  if (inList && w[0] == 'O' && span >= 2 && span <= 3 && (span == n || !IsLetter(w[span]))) {
    std::string lowered(reinterpret_cast<const char*>(w), span);
    lowered[0] = 'o';
    if (!inList(lowered)) {
      lowered[0] = 'd';
      if (inList(lowered)) w[0] = 'D';
    }
  }
  // Rings among the digits of a number are zeros ("250,OOO").
  int digits = 0, rings = 0, otherLetters = 0;
  for (size_t i = 0; i < n; ++i) {
    if (IsDigit(w[i])) ++digits;
    else if (w[i] == 'O' || w[i] == 'o') ++rings;
    else if (IsLetter(w[i])) ++otherLetters;
  }
  if (digits >= 2 && rings && !otherLetters)
    for (size_t i = 0; i < n; ++i)
      if (w[i] == 'O' || w[i] == 'o') w[i] = '0';
  // "l'" before a word (French, Italian): a stroke is never a capital I
  // there but in English "I'm", "I'll", "I've", "I'd".
  if (n >= 4 && w[0] == 'I' && w[1] == '\'' && IsLower(w[2])) {
    const std::string_view rest(reinterpret_cast<const char*>(w) + 2, n - 2);
    if (!rest.starts_with("m") && !rest.starts_with("ll") && !rest.starts_with("ve") && !rest.starts_with("d"))
      w[0] = 'l';
  }
  // A mark never opens a word: before a small letter it is an l ("!etto").
  if (n >= 2 && w[0] == '!' && IsLower(w[1])) w[0] = 'l';
  // A word of a small letter and a stroke ("iI", "lI"): an l when the list
  // knows the word so.
  if (n >= 2 && (IsLower(w[0]) || w[0] == 'I') && w[1] == 'I' && (n == 2 || !IsLetter(w[2])) &&
      KnownWith(w, n, 1, 'l', inList)) {
    w[1] = 'l';
    if (w[0] == 'I' && KnownWith(w, n, 0, 'i', inList)) w[0] = 'i';
  }
  // Two strokes alone, where the list knows "il": a capital I (no dot) and
  // an l ("ll" for "Il").
  if (n >= 2 && w[0] == 'l' && w[1] == 'l' && (n == 2 || !IsLetter(w[2])) && inList && inList("il")) w[0] = 'I';
  // Two strokes between small letters are a double l ("behåIIa", "teII",
  // "insta]]").
  auto stroke = [](unsigned char c) { return c == 'I' || c == '|' || c == ']' || c == '['; };
  for (size_t i = 1; i + 1 < n; ++i)
    if (stroke(w[i]) && stroke(w[i + 1]) && IsLower(w[i - 1]) && (i + 2 >= n || !IsUpper(w[i + 2])) &&
        (i + 2 >= n || IsLower(w[i + 2]) || !IsLetter(w[i + 2])))
      w[i] = w[i + 1] = 'l';
  // So are two after the word's capital, where the list knows the word with
  // them ("EIIe", "AIIe").
  if (n >= 4 && n <= 64 && IsUpper(w[0]) && w[0] != 'I' && stroke(w[1]) && stroke(w[2]) && IsLower(w[3])) {
    unsigned char both[64];
    std::copy(w, w + n, both);
    both[1] = 'l';
    if (KnownWith(both, n, 2, 'l', inList)) w[1] = w[2] = 'l';
  }
  // A five or eight opening a word of small letters is a capital S where the
  // list knows the word so ("5pecifica", "5e" in a squarish face).
  if (n >= 2 && (w[0] == '5' || w[0] == '8') && IsLower(w[1]) && std::none_of(w + 1, w + n, IsDigit) &&
      KnownWith(w, n, 0, 's', inList))
    w[0] = 'S';
  // A one before an apostrophe opening a word is an elided l ("1'affichage").
  if (n >= 3 && w[0] == '1' && w[1] == '\'' && IsLetter(w[2])) w[0] = 'l';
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
        // A stroke between small letters is an l ("saIta", "Mi]itia"), and so
        // is a one before a small letter ("A1s").
        if ((IsLower(prev) || (c == '1' && IsLetter(prev))) && IsLower(next)) w[i] = 'l';
        // Opening a word of small letters it is an l when the list knows the
        // word so and not with an i ("Iocate", "[os").
        else if (i == 0 && c != '1' && IsLower(next) && KnownWith(w, n, 0, 'l', inList) &&
                 !KnownWith(w, n, 0, 'i', inList)) w[i] = 'l';
        // So after a hyphen, by the piece it opens ("short-Iiteraalissa").
        else if (prev == '-' && c != '1' && IsLower(next) && KnownWith(w + i, n - i, 0, 'l', inList) &&
                 !KnownWith(w + i, n - i, 0, 'i', inList)) w[i] = 'l';
        // So it is after the word's capital ("EIabora", "\xc4I\xe4", "EI"), and
        // so is a closing bracket there, an l whose serifs came apart on one
        // side ("E]").
        else if (i == 1 && (c == 'I' || c == ']') && IsUpper(prev) && prev != 'I' && (IsLower(next) || !IsLetter(next)) &&
                 KnownWith(w, n, 1, 'l', inList) && !KnownWith(w, n, 1, 'i', inList)) w[i] = 'l';
        // so is a stroke ending a word of small letters ("fundamentaI").
        else if (c == 'I' && i >= 2 && IsLower(prev) && IsLower(w[i - 2]) && !IsLetter(next) && !IsDigit(next)) w[i] = 'l';
        // A bar or bracket there too, where the list knows the word so and
        // no bracket opened before it ("til]"; "wel]-defined" by the piece
        // it ends).
        else if ((c == ']' || c == '|') && i >= 2 && IsLower(prev) && IsLower(w[i - 2]) && !IsLetter(next) &&
                 !IsDigit(next) && std::find(w, w + i, '[') == w + i && KnownWith(w, i + 1, i, 'l', inList)) w[i] = 'l';
        // And an opening bracket closes no word: after small letters it is
        // an l where the list knows the word so ("de[", "i[").
        else if (c == '[' && i >= 1 && IsLower(prev) && !IsLetter(next) && !IsDigit(next) &&
                 KnownWith(w, n, i, 'l', inList)) w[i] = 'l';
        else if (c != '1' && c != '[' && c != ']' && digitBeside && !letterBeside) w[i] = '1';
        break;
      case 'l':
        if (digitBeside && !letterBeside) w[i] = '1';
        // Among capitals it is a capital I ("FlFO", "VERDl"), and so it is
        // opening a word of capitals ("lNITIAL"); after an I it may be a
        // small l ("Il").
        else if ((IsUpper(prev) && prev != 'I' && (IsUpper(next) || (i >= 2 && IsUpper(w[i - 2]) && !IsLetter(next)))) ||
                 (!IsLetter(prev) && IsUpper(next) && i + 2 < n && (IsUpper(w[i + 2]) || w[i + 2] == 'l')) ||
                 CapitalsWithStrokes(w, n, i) ||
                 // two capitals: no word opens with a small l and a capital
                 // ("lD" for "ID", "lT-block")
                 (!IsLetter(prev) && IsUpper(next) && (i + 2 >= n || !IsLetter(w[i + 2]))) ||
                 // opening a word the list knows with an i and not with an l,
                 // a capital I of a face that draws it as a stroke ("lt", "lf")
                 (i == 0 && IsLower(next) && KnownWith(w, n, 0, 'i', inList) && !KnownWith(w, n, 0, 'l', inList)))
          w[i] = 'I';
        break;
      case 0xCC:
      case 0xCD:
      case 0xCE:
      case 0xCF:
        // A capital I with an accent never follows a small letter: it is a
        // tall l whose top was taken for an accent ("saÍdo"), unless the
        // list knows the word with the small accented i ("díA" -> "día").
        if (IsLower(prev) && !IsUpper(next)) w[i] = KnownWith(w, n, i, static_cast<unsigned char>(c + 32), inList) ? c + 32 : 'l';
        // Opening a word, or after its capital, only when the list knows the
        // word with an l and not with the accented i ("Íos", "EÍementos").
        else if ((i == 0 || (i == 1 && IsUpper(prev))) && IsLower(next) && KnownWith(w, n, i, 'l', inList) &&
                 !KnownWith(w, n, i, static_cast<unsigned char>(c + 32), inList))
          w[i] = 'l';
        // So after a hyphen, by the piece it opens ("faz\xea-\xcdo").
        else if (prev == '-' && IsLower(next) && KnownWith(w + i, n - i, 0, 'l', inList) &&
                 !KnownWith(w + i, n - i, 0, static_cast<unsigned char>(c + 32), inList))
          w[i] = 'l';
        break;
      case 'J':  // between small letters a j: after an i ("wiJzigen"), or in a
                 // word of small letters (a name such as "McJob" keeps it)
        if (IsLower(prev) && IsLower(next) && (prev == 'i' || IsLower(w[0]))) w[i] = 'j';
        break;
      case 'j':  // opening a word of capitals, a J ("jPEG")
        if (i == 0 && IsUpper(next) && i + 2 < n && IsUpper(w[i + 2])) w[i] = 'J';
        break;
      case 'B':  // after a small letter, a sharp s when the list knows the word so ("groB", "auBerhalb")
        if (IsLower(prev) && (IsLower(next) || !IsLetter(next)) && KnownWith(w, n, i, 0xDF, inList)) w[i] = 0xDF;
        break;
      case '{':  // a brace opening a word the list knows with an l ("{os"); between
                 // small letters, or ending a word of them, an l whose serifs
                 // came apart ("v\xe1{ido", "cana{")
        if (i == 0 && IsLower(next) && KnownWith(w, n, 0, 'l', inList)) w[i] = 'l';
        else if (i >= 1 && IsLower(prev) && (IsLower(next) || (!IsLetter(next) && KnownWith(w, n, i, 'l', inList))))
          w[i] = 'l';
        break;
      case 0xA1:  // an inverted mark only opens a phrase: after a letter it is an i
        if (IsLetter(prev)) w[i] = 'i';
        break;
      case '!':  // and between small letters a mark is an l; so it is
                 // ending a word the list knows with an l and not without
                 // ("E!" for "El"; a letter alone is a word of its own)
        if (IsLower(prev) && IsLower(next)) w[i] = 'l';
        else if (IsLetter(prev) && !IsLetter(next) && KnownWith(w, n, i, 'l', inList) &&
                 (i < 2 || !KnownWith(w, i, i - 1, Lower(prev), inList)))
          w[i] = 'l';
        break;
      case '0':
        // A ring among letters is a letter: "0xford", "c0de".
        // (A stroke after it between small letters is an l, not a capital.)
        if (letterBeside && !digitBeside) {
          const bool strokeNext = next == 'I' && i + 2 < n && IsLower(w[i + 2]);
          // Opening a word or a piece of one ("Namensraum-0ption") it is a capital.
          w[i] = (!IsLetter(prev) && IsLower(next)) || IsUpper(prev) || (IsUpper(next) && !strokeNext) ? 'O' : 'o';
        }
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
  const auto [a, b] = LetterSpan(w, n);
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
  // a by copy: clang 14 cannot capture a structured binding.
  auto tryLetter = [&, a = a](size_t i, unsigned char s, int least) {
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
  auto sure = [&](size_t i) { return second && second[i] == kSureReading; };
  for (size_t i = a; i < b; ++i)
    for (char look : sure(i) ? std::string_view{} : LookAlikes(w[i]))
      if (tryLetter(i, static_cast<unsigned char>(look), rarest - 1)) return;
  // An accent read for another of the same letter (a ring broken in two
  // taken for dots: "p\xe4" for "p\xe5").
  for (size_t i = a; i < b; ++i) {
    const unsigned char base = BaseLetter(w[i]);
    if (base == w[i]) continue;
    for (unsigned v = 0xC0; v <= 0xFF; ++v)
      if (v != w[i] && v != 0xD7 && v != 0xF7 && BaseLetter(static_cast<unsigned char>(v)) == base &&
          tryLetter(i, static_cast<unsigned char>(v), rarest))
        return;
  }
  // A letter misread alike wherever the word has it ("aff", "eff" for
  // "att", "ett").
  for (size_t i = a; i < b; ++i) {
    // (Not strokes: "fll" is no "fff".)
    bool anySure = false;
    for (size_t k = a; k < b; ++k) anySure = anySure || (w[k] == w[i] && sure(k));
    const std::string_view looks = w[i] == 'l' || w[i] == 'I' || anySure ? std::string_view{} : LookAlikes(w[i]);
    const unsigned char look = looks.empty() ? 0 : static_cast<unsigned char>(looks[0]);
    if (!look || lower.find(static_cast<char>(w[i])) != i - a) continue;  // once per letter
    std::string all = lower;
    std::replace(all.begin(), all.end(), static_cast<char>(w[i]), static_cast<char>(look));
    if (std::count(lower.begin(), lower.end(), static_cast<char>(w[i])) >= 2 && inList(all) &&
        RarestPair(all, pairScore) >= rarest) {
      for (size_t k = a; k < b; ++k)
        if (w[k] == w[i] && k != i) w[k] = look;
      w[i] = look;
      return;
    }
  }
}

// --- Correction of longer words by the word list -----------------------------

// Costs in halves of one usual misreading.
constexpr int kAccentCost = 1;   // the same letter with another accent or none
constexpr int kCloseCost = 2;    // the classifier's close second, a usual look-alike
constexpr int kShapeCost = 3;    // letters joined or parted, a speck dropped

// The base letter of a small Latin-1 letter with its accent taken off.

// The small letter a digit is most often misread for, or 0.
char DigitLookAlike(unsigned char digit) {
  switch (digit) {
    case '0': return 'o';
    case '1': return 'l';
    case '5': return 's';
    case '8': return 's';
    case '6': return 'b';
    default: return 0;
  }
}

// The small letter a mark inside a word is most often misread for, or 0:
// the tail of a j, the loop of a sharp s, the stroke of a y.
char MarkLookAlike(unsigned char mark) {
  switch (mark) {
    case '}': return 'j';
    case '@': return static_cast<char>(0xDF);
    case '/': return 'y';
    default: return 0;
  }
}

// Two letters joined into a mark: crossed stems read as a "#" (a tt or ff
// of a face whose bars join: "De#e").
bool IsJoinedPairMark(unsigned char mark) { return mark == '#'; }
constexpr std::string_view kJoinedPairs[] = {"tt", "ff", "ft", "tf"};

// Pairs of small letters print and scanning make alike (both ways).
// Vowels stay out: a page may hold words of another language ("salta"
// must not become "salts"); but an f whose hook came apart from its stem
// is read as an i with an accent ("con\xedigurar").
constexpr std::string_view kAlike[] = {"ce", "nu", "bh", "li", "ft", "fl", "lt", "yv", "wy", "rf", "hn", "\xe7q", "gy", "gq", "\xed" "f",
                                       "hk"};
// Pairs of capitals alike, in lower case (a D whose corners are round reads
// as an O, a P with its leg broken off as an R).
constexpr std::string_view kAlikeCapitals[] = {"do", "pr", "fe", "kr", "br", "bd", "il", "ce", "oq"};
// Letter groups that stand for other groups (reading, what was printed).
constexpr std::pair<std::string_view, std::string_view> kGroups[] = {
    {"rn", "m"}, {"m", "rn"}, {"in", "m"}, {"ni", "m"}, {"m", "in"}, {"m", "ni"}, {"hn", "im"},
    {"hn", "m"}, {"nl", "m"}, {"ln", "m"}, {"fl", "ri"}, {"cl", "d"}, {"d", "cl"}, {"d", "rt"}, {"d", "it"}, {"li", "h"}, {"h", "li"}, {"ri", "n"}, {"n", "ri"},
    {"vv", "w"}, {"w", "vv"}, {"uu", "w"}, {"lu", "w"}, {"ul", "w"}, {"l.u", "w"}, {"u.l", "w"}, {"tu", "w"}, {"ii", "u"}, {"u", "ii"}, {"ff", "r"}, {"\xe6", "am"},
    {"\xe6", "ae"}, {"te", "\xe6"}, {"rn", "rm"}, {"tl", "d"}, {"tn", "m"}, {"j", "rj"}, {"hn", "lm"}, {"ii", "\xfc"}, {"i", "j"},
    // Touching letters taken for a ligature ("ffie", "wifi", "wefl"; in a
    // heavy face an f touching the letter after it, "ffir" for "f\xfcr").
    {"ffi", "th"}, {"fi", "th"}, {"ffi", "h"}, {"fl", "ll"}, {"fi", "ll"}, {"ff", "ll"}, {"ffl", "ll"},
    {"ffi", "fu"}, {"ffi", "f\xfc"}, {"ffi", "fn"}, {"ffi", "fr"}};

// The longest word the corrector looks at, and room for what it builds
// (a group may put more letters than it reads).
constexpr size_t kLongestWord = 40, kBuildRoom = 2 * kLongestWord + 8;

// A word being built, on the stack: the corrector runs inside the engine's
// page call and takes nothing from the heap.
struct WordBuffer {
  char bytes[kBuildRoom];
  size_t size = 0;
  std::string_view View() const { return {bytes, size}; }
  bool Append(std::string_view put) {
    if (size + put.size() > sizeof bytes) return false;
    std::copy(put.begin(), put.end(), bytes + size);
    size += put.size();
    return true;
  }
};

// Writes into the caller's buffer, cutting what does not fit.
struct Output {
  unsigned char* bytes;
  size_t cap, size = 0;
  void Append(const void* from, size_t n) {
    n = std::min(n, cap - size);
    std::copy_n(static_cast<const unsigned char*>(from), n, bytes + size);
    size += n;
  }
};

// Look-alike swaps (read letter, true letter) that this page makes again
// and again: learnt on a first pass, they cost less on the second.
struct PageSwaps {
  static constexpr int kMost = 4;
  unsigned char from[kMost] = {}, to[kMost] = {};
  bool alike[kMost] = {};  // a pair of kAlike (tried among them)
  int count = 0;
  // Capitals opening a word read for other capitals (Mekanus ADF's K as R).
  unsigned char capitalFrom[kMost] = {}, capitalTo[kMost] = {};
  int capitals = 0;
  bool Has(unsigned char a, unsigned char b) const {
    for (int i = 0; i < count; ++i)
      if (from[i] == a && to[i] == b) return true;
    return false;
  }
};
constexpr int kLearntCost = 1;

struct Search {
  const WordLookup& words;
  std::string_view read;        // the word as read, lower case
  const unsigned char* second;  // per letter of read, or null
  int budget;
  const PageSwaps* learnt;
  // Where the word had a capital after a small letter: no letter of the
  // word as printed, so it must give way to small letters. capitals marks
  // each place of such a capital (bit i for read[i]) where one capital shape
  // came more than once.
  size_t capitalAt = std::string_view::npos;
  uint64_t capitals = 0;
  unsigned char capitalAs = 0;  // the small letter the repeated capital stands for, once chosen
  WordBuffer built;
  WordBuffer best;
  int bestCost = INT32_MAX;
  int bestPairs = 0;  // letter-pair score of best, for ties
  bool tie = false;
  int nodes = 0;
  std::span<const std::string_view> alike = kAlike;  // the look-alike pairs it tries
  bool capitalFirst = false;  // the word opens with a capital: its first letter may be a capital read for one alike

  int Pairs(std::string_view word) const {
    int sum = 0;
    if (words.pairScore)
      for (size_t i = 1; i < word.size(); ++i)
        sum += words.pairScore(static_cast<unsigned char>(word[i - 1]), static_cast<unsigned char>(word[i]));
    return sum;
  }

  void Found(int cost) {
    if (cost < bestCost) {
      bestCost = cost, best = built, tie = false, bestPairs = Pairs(built.View());
    } else if (cost == bestCost && built.View() != best.View()) {
      const int pairs = Pairs(built.View());
      if (pairs > bestPairs) best = built, bestPairs = pairs, tie = false;
      else if (pairs == bestPairs) tie = true;
    }
  }

  // Extends `built` from read[at] on; cost so far `cost`. swapped: the
  // look-alike letter put for read[at - 1], if one was.
  void Walk(size_t at, int cost, unsigned char swapped = 0) {
    if (++nodes > 20000 || cost > budget || cost > bestCost) return;
    if (built.size && !words.hasPrefix(built.View())) return;
    if (at == read.size()) {
      if (words.contains(built.View())) Found(cost);
      return;
    }
    const unsigned char c = static_cast<unsigned char>(read[at]);
    auto step = [&](std::string_view put, size_t used, int extra, unsigned char swap = 0) {
      const size_t kept = built.size;
      if (built.Append(put)) Walk(at + used, cost + extra, swap);
      built.size = kept;
    };
    if (capitals >> at & 1) {
      // One shape read again and again as a capital among small letters is
      // one letter of a face unlike the model's, the same each time
      // (Hermit's t as L: "muuLLunuL").
      if (capitalAs) return step({reinterpret_cast<const char*>(&capitalAs), 1}, 1, 0);
      for (unsigned first = 'a'; first <= 0xFF; first = first == 'z' ? 0xDF : first + 1) {
        if (first == 0xF7) continue;
        capitalAs = static_cast<unsigned char>(first);
        step({reinterpret_cast<const char*>(&capitalAs), 1}, 1, kShapeCost);
      }
      capitalAs = 0;
      return;
    }
    if (at == capitalAt) {
      // Letters joined into a shape the model knows as a capital ("it" as R,
      // "fi" as F), or one letter of a face unlike the model's (a g as R, a
      // p as D): one small letter or two, whichever the list knows.
      for (unsigned first = 'a'; first <= 0xFF; first = first == 'z' ? 0xDF : first + 1) {
        if (first == 0xF7) continue;
        const char put[2] = {static_cast<char>(first), 0};
        step({put, 1}, 1, kShapeCost);
        const size_t kept = built.size;
        if (!built.Append({put, 1}) || !words.hasPrefix(built.View())) {
          built.size = kept;
          continue;
        }
        built.size = kept;
        // Two letters for one shape cost a little more than one ("vaadiLaan"
        // is "vaaditaan", though the list knows "vaadintaan" too).
        for (unsigned next = 'a'; next <= 'z'; ++next) {
          const char two[2] = {static_cast<char>(first), static_cast<char>(next)};
          step({two, 2}, 1, kShapeCost + 1);
        }
      }
      return;
    }
    const char self[1] = {static_cast<char>(c)};
    step({self, 1}, 1, 0);
    // What the classifier was seen to read for other letters.
    if (words.confusions && !(second && second[at] == kSureReading))
      for (const Confusion& k : words.confusions->StartingWith(c))
        if (read.substr(at, k.read.size()) == k.read) step(k.meant, k.read.size(), k.cost);
    if (IsDigit(c)) {  // a letter read as the digit it looks like ("redres8")
      if (const char letter = DigitLookAlike(c)) step({&letter, 1}, 1, kCloseCost);
      return;
    }
    if (!IsLetter(c)) {  // a speck inside the word, or a letter read as a mark
      step({}, 1, kShapeCost);
      if (const char letter = MarkLookAlike(c)) step({&letter, 1}, 1, kCloseCost);
      if (IsJoinedPairMark(c))
        for (std::string_view pair : kJoinedPairs) step(pair, 1, kCloseCost);
      return;
    }
    const unsigned char s = second ? second[at] : 0;
    auto swapCost = [&](unsigned char to) { return learnt && learnt->Has(c, to) ? kLearntCost : kCloseCost; };
    if (s && s != c && IsLower(s)) {
      const char put[1] = {static_cast<char>(s)};
      step({put, 1}, 1, swapCost(s));
    }
    // A capital opening the word read for another alike ("Oekryptering").
    for (std::string_view pair : at == 0 && capitalFirst && s != kSureReading ? std::span<const std::string_view>{kAlikeCapitals}
                                                                                : std::span<const std::string_view>{}) {
      const size_t k = static_cast<unsigned char>(pair[0]) == c ? 1 : static_cast<unsigned char>(pair[1]) == c ? 0 : 2;
      if (k < 2) step(pair.substr(k, 1), 1, kCloseCost);
    }
    for (std::string_view pair : s == kSureReading ? std::span<const std::string_view>{} : alike) {
      const size_t k = static_cast<unsigned char>(pair[0]) == c ? 1 : static_cast<unsigned char>(pair[1]) == c ? 0 : 2;
      if (k >= 2 || static_cast<unsigned char>(pair[k]) == s) continue;
      // A doubled letter misread twice alike is one misreading ("deffa").
      const auto to = static_cast<unsigned char>(pair[k]);
      const bool again = swapped == to && at > 0 && static_cast<unsigned char>(read[at - 1]) == c;
      step(pair.substr(k, 1), 1, again ? 0 : swapCost(to), to);
    }
    // Swaps the page taught that no look-alike pair holds (a face whose i
    // has a tail, read as t all over: "wtth").
    for (int k = 0; learnt && k < learnt->count && s != kSureReading; ++k)
      if (learnt->from[k] == c && !learnt->alike[k]) {
        const char put[1] = {static_cast<char>(learnt->to[k])};
        step({put, 1}, 1, kLearntCost);
      }
    // An accent read may be another accent or none; a plain letter gains one
    // only as the classifier's second ("saute" stays).
    const unsigned char base = BaseLetter(c);
    for (unsigned v = 0xE0; base != c && v <= 0xFF; ++v) {
      if (v == c || BaseLetter(static_cast<unsigned char>(v)) != base || v == 0xF7) continue;
      const char put[1] = {static_cast<char>(v)};
      step({put, 1}, 1, kAccentCost);
    }
    if (base != c) {
      const char put[1] = {static_cast<char>(base)};
      step({put, 1}, 1, kAccentCost);
    }
    // A capital's accent is small, and one lost leaves a plain capital
    // opening the word ("A\xe4nipalvelin").
    for (unsigned v = 0xE0; at == 0 && capitalFirst && base == c && v <= 0xFF; ++v) {
      if (v == 0xF7 || BaseLetter(static_cast<unsigned char>(v)) != c) continue;
      const char put[1] = {static_cast<char>(v)};
      step({put, 1}, 1, kCloseCost);
    }
    for (const auto& [from, to] : kGroups)
      if (read.substr(at, from.size()) == from) step(to, from.size(), kShapeCost);
  }
};

// Replaces w[0..n) (one word, no spaces) when the list explains it; writes to out.
// Swaps counted on a page, per look-alike pair of kAlike and way: [2 k] the
// first letter read for the second, [2 k + 1] the other way.
using SwapCounts = std::array<int, 2 * std::size(kAlike)>;

void CountSwap(unsigned char read, unsigned char truth, SwapCounts& counts) {
  for (size_t k = 0; k < std::size(kAlike); ++k) {
    const auto a = static_cast<unsigned char>(kAlike[k][0]), b = static_cast<unsigned char>(kAlike[k][1]);
    if (read == a && truth == b) ++counts[2 * k];
    if (read == b && truth == a) ++counts[2 * k + 1];
  }
}

void CorrectWord(const unsigned char* w, const unsigned char* second, size_t n, const WordLookup& words,
                 const PageSwaps* learnt, SwapCounts* counts, Output& out) {
  // Two characters that stand for one letter, where the list knows the word
  // so: an O read as a pair of brackets (its hairlines lost, or a round face:
  // "()ne", "WITH()UT", "T(),"), an f whose hook came apart from its stem,
  // read as a stroke and a quote ("il\"", "signil\"icant").
  for (size_t k = 0; k + 1 < n && n <= kBuildRoom; ++k) {
    const unsigned char before = k > 0 ? w[k - 1] : 0, after = k + 2 < n ? w[k + 2] : 0;
    unsigned char letter = 0;
    if (w[k] == '(' && w[k + 1] == ')' && (IsLetter(before) || IsLetter(after)))  // "f()", "exec()." stay
      letter = (k == 0 && IsLower(after)) || IsUpper(before) || IsUpper(after) ? 'O' : 'o';
    if ((w[k] == 'l' || w[k] == 'I') && (w[k + 1] == '\'' || w[k + 1] == '"' || w[k + 1] == '`') && IsLower(before))
      letter = 'f';
    if (!letter) continue;
    unsigned char word[kBuildRoom];
    std::copy_n(w, k, word);
    word[k] = letter;
    std::copy_n(w + k + 2, n - k - 2, word + k + 1);
    const auto [a, b] = LetterSpan(word, n - 1);
    char lower[kBuildRoom];
    bool plain = b > a;
    for (size_t i = a; i < b; ++i) plain = plain && IsLetter(word[i]), lower[i - a] = static_cast<char>(Lower(word[i]));
    // (A capital O opening a word of small letters needs no list.)
    if ((k == 0 && letter == 'O' && IsLower(after)) || (plain && words.contains({lower, b - a})))
      return CorrectWord(word, nullptr, n - 1, words, learnt, counts, out);
  }
  // Prose puts no asterisk between two letters: there it is an apostrophe
  // whose face the model took for one ("l*anteprima", "un*etichetta").
  for (size_t k = 1; k + 1 < n && n <= kBuildRoom; ++k)
    if (w[k] == '*' && IsLetter(w[k - 1]) && IsLetter(w[k + 1])) {
      unsigned char word[kBuildRoom];
      std::copy_n(w, n, word);
      word[k] = '\'';
      return CorrectWord(word, second, n, words, learnt, counts, out);
    }
  size_t a = 0, b = n;
  while (a < b && !IsLetter(w[a])) ++a;
  while (b > a && !IsLetter(w[b - 1]) && !IsDigit(w[b - 1])) --b;
  // An elided article or pronoun ("l'", "d'", "qu'") stays as it is; only
  // the word after it is mended ("L'action" is no "Faction").
  const size_t elision = a + 1 < b && w[a + 1] == '\'' ? a + 2
                         : a + 2 < b && w[a + 2] == '\'' && Lower(w[a]) == 'q' && w[a + 1] == 'u' ? a + 3 : 0;
  if (elision && elision < b && IsLetter(w[elision])) {
    out.Append(w, elision);
    return CorrectWord(w + elision, second ? second + elision : nullptr, n - elision, words, learnt, counts, out);
  }
  // A compound joined by a hyphen ("identificatie-informatie") is mended
  // piece by piece, as the list holds the pieces.
  for (size_t h = a + 1; h + 1 < b; ++h)
    if (w[h] == '-' && IsLetter(w[h - 1]) && IsLetter(w[h + 1])) {
      CorrectWord(w, second, h, words, learnt, counts, out);
      out.Append(w + h, 1);
      return CorrectWord(w + h + 1, second ? second + h + 1 : nullptr, n - h - 1, words, learnt, counts, out);
    }
  auto keep = [&] { out.Append(w, n); };
  // Three letters ending in a heavy m parted in two ("Anl", "unl"): too
  // short for the search at large, but the join alone may make a word.
  if (b - a == 3 && IsLetter(w[a])) {
    const std::string_view pair(reinterpret_cast<const char*>(w) + a + 1, 2);
    const char read3[3] = {static_cast<char>(Lower(w[a])), pair[0], pair[1]};
    const char joined[2] = {read3[0], 'm'};
    if ((pair == "nl" || pair == "ln" || pair == "rn") && !words.contains({read3, 3}) &&
        words.contains({joined, 2})) {
      out.Append(w, a + 1);
      out.Append("m", 1);
      return out.Append(w + b, n - b);
    }
  }
  if (b - a > kLongestWord) return keep();
  // A word in capitals is left as read, but for an accent that the list
  // does not know there: a capital's apex or top broken off is taken for
  // one ("W\xc5RR\xc5NTY", "\xc5ND"). A long one the list does not know is
  // mended by capitals alike ("VEROAOEIRO", "KOMMANDD").
  if (b - a >= 2 && IsUpper(w[a]) && IsUpper(w[a + 1])) {
    char read[kLongestWord], bare[kLongestWord];
    bool accent = false;
    for (size_t i = a; i < b; ++i) {
      if (!IsUpper(w[i])) return keep();
      read[i - a] = static_cast<char>(Lower(w[i]));
      bare[i - a] = static_cast<char>(BaseLetter(Lower(w[i])));
      accent = accent || bare[i - a] != read[i - a];
    }
    const std::string_view word(read, b - a);
    if (words.contains(word)) return keep();
    auto putCapitals = [&](const char* letters) {
      out.Append(w, a);
      for (size_t i = a; i < b; ++i) {
        const auto c = static_cast<unsigned char>(letters[i - a]);
        const char capital = static_cast<char>(IsLower(c) && c != 0xDF && c != 0xFF ? c - 32 : c);
        out.Append(&capital, 1);
      }
      out.Append(w + b, n - b);
    };
    if (accent && words.contains({bare, b - a})) return putCapitals(bare);
    // (Shorter ones are too often names the list lacks: "WARC" is no "WARE".)
    if (b - a < 6 || (words.loan && words.loan(word))) return keep();
    Search search{words, word, nullptr, b - a <= 7 ? 2 : 4, nullptr, std::string_view::npos, 0, 0, {}, {}};
    search.alike = kAlikeCapitals;
    search.Walk(0, 0);
    if (!search.best.size || search.tie || search.best.size != b - a) return keep();
    return putCapitals(search.best.bytes);
  }
  // A word too short for the search that a swap the page taught makes a
  // word of the list ("dl", "tld" on a page whose i reads as an l): the
  // page's own swap is sure enough, where only one word comes of it.
  if (learnt && b - a >= 2 && b - a < 4) {
    char read[4], found[4];
    bool plain = true;
    for (size_t i = a; i < b; ++i)
      plain = plain && (IsLower(w[i]) || (i == a && IsUpper(w[i]))), read[i - a] = static_cast<char>(Lower(w[i]));
    const std::string_view word(read, b - a);
    int made = 0;
    for (int k = 0; plain && !words.contains(word) && k < learnt->count && made < 2; ++k)
      for (unsigned subset = 1; subset < (1u << (b - a)); ++subset) {
        char swapped[4];
        bool all = true;
        for (size_t i = 0; i < b - a; ++i) {
          const bool at = subset >> i & 1;
          all = all && (!at || static_cast<unsigned char>(read[i]) == learnt->from[k]);
          swapped[i] = at ? static_cast<char>(learnt->to[k]) : read[i];
        }
        if (!all || !words.contains({swapped, b - a})) continue;
        if (made && std::string_view(found, b - a) != std::string_view(swapped, b - a)) made = 2;
        else made = 1, std::copy_n(swapped, b - a, found);
      }
    if (made == 1) {
      if (IsUpper(w[a])) found[0] = static_cast<char>(static_cast<unsigned char>(found[0]) - 32);
      out.Append(w, a);
      out.Append(found, b - a);
      return out.Append(w + b, n - b);
    }
  }
  if (b - a < 4) return keep();
  char lower[kLongestWord];
  int letters = 0, digits = 0;
  size_t capitalAt = std::string_view::npos;
  uint64_t capitals = 0;
  for (size_t i = a; i < b; ++i) {
    const unsigned char c = w[i];
    if (IsLetter(c)) {
      // Capitals stay, and so does case mixed by more than one misreading;
      // one capital after a small letter is taken for a misreading of small
      // ones ("exploRable", "apDaraat"), and so is one capital shape that
      // comes again between small letters ("muuLLunuL").
      if (i > a && !IsLower(c)) {
        const bool again = capitalAt != std::string_view::npos && c == w[a + capitalAt];
        if (again) capitals |= uint64_t{1} << (i - a) | uint64_t{1} << capitalAt;
        else if (capitalAt != std::string_view::npos || !IsLower(w[i - 1])) return keep();
        else capitalAt = i - a;
      }
      ++letters;
    } else if (IsDigit(c)) {
      ++digits;
    } else if (IsJoinedPairMark(c) && i > a && i + 1 < b) {
      letters += 2;
    } else if (c != '.' && c != ',' && c != '\'' && c != ':' && !(MarkLookAlike(c) && i > a && i + 1 < b)) {
      return keep();
    }
    lower[i - a] = static_cast<char>(Lower(c));
  }
  const std::string_view read(lower, b - a);
  if (letters < 4 || digits > 1 || (words.loan && words.loan(read))) return keep();
  // A name of two words joined with a capital between them stays
  // ("JavaScript"), and so does a word of the list; but a capital inside it
  // is a small letter the model took for one ("d\xe9Finir", "suFFixe").
  if (capitalAt != std::string_view::npos && !capitals && capitalAt >= 3 && read.size() - capitalAt >= 3 &&
      words.contains(read.substr(0, capitalAt)) && words.contains(read.substr(capitalAt)))
    return keep();
  // A possessive or a plural with an apostrophe ("Contributor's", "foto's")
  // is known by its word.
  // So is a word with an ending set off by an apostrophe ("id'et",
  // "DSC'en", "don't"): the word before it is listed.
  const size_t apostrophe = read.find('\'');
  const bool setOff = apostrophe >= 2 && apostrophe + 1 < read.size() && read.find('\'', apostrophe + 1) == std::string_view::npos &&
                      words.contains(read.substr(0, apostrophe));
  const bool listed = setOff || words.contains(read) || (read.size() >= 6 && read.ends_with("'s") &&
                                                         words.contains(read.substr(0, read.size() - 2)));
  if (listed) {
    if (capitalAt == std::string_view::npos) return keep();
    out.Append(w, a + 1);
    for (size_t i = a + 1; i < n; ++i) {
      const unsigned char c = i < b && IsLetter(w[i]) ? Lower(w[i]) : w[i];
      out.Append(&c, 1);
    }
    return;
  }
  // A first capital the page has taught to be another ("Rontrast").
  for (int k = 0; learnt && k < learnt->capitals && capitalAt == std::string_view::npos; ++k) {
    if (w[a] != learnt->capitalFrom[k]) continue;
    char swapped[kLongestWord];
    std::copy(read.begin(), read.end(), swapped);
    swapped[0] = static_cast<char>(Lower(learnt->capitalTo[k]));
    if (!words.contains({swapped, read.size()})) continue;
    out.Append(w, a);
    out.Append(&learnt->capitalTo[k], 1);
    return out.Append(w + a + 1, n - a - 1);
  }
  const int budget = letters <= 6 ? 3 : letters <= 9 ? 5 : 7;
  Search search{words, read, second ? second + a : nullptr, budget, learnt,
                capitals ? std::string_view::npos : capitalAt, capitals, 0, {}, {}};
  search.capitalFirst = IsUpper(w[a]);
  search.Walk(0, 0);
  if (!search.best.size || search.tie) {
    // No word of these languages opens with an l before such a consonant
    // (Portuguese has "lh", Swedish "lj"; a c, g or t may be an e, y or i
    // read amiss): a stroke without a dot opening a word is a capital I
    // ("lnstallPackages", "lmpostare", "lnhaltsseiten").
    if (w[a] == 'l' && std::string_view("bdfkmnpqrsvwxz").find(static_cast<char>(w[a + 1])) != std::string_view::npos) {
      out.Append(w, a);
      out.Append("I", 1);
      return out.Append(w + a + 1, n - a - 1);
    }
    return keep();
  }
  if (counts && search.best.size == read.size() && capitalAt == std::string_view::npos)
    for (size_t i = 0; i < read.size(); ++i)
      if (read[i] != search.best.bytes[i])
        CountSwap(static_cast<unsigned char>(read[i]), static_cast<unsigned char>(search.best.bytes[i]), *counts);
  out.Append(w, a);
  const unsigned char first = static_cast<unsigned char>(search.best.bytes[0]);
  // The word's capital stays a capital, unless it was a stroke read for an
  // l ("Iine" is "line"). A stroke read as an l where the word wants an i
  // is a capital I: a small i would have shown its dot ("lntern"), unless
  // the page has taught that its i reads as an l (its dot run into the stem).
  const bool strokeForL = w[a] == 'I' && first == 'l';
  const bool strokeForI = w[a] == 'l' && first == 'i' && !(learnt && learnt->Has('l', 'i'));
  if ((IsUpper(w[a]) || strokeForI) && IsLower(first) && first != 0xDF && first != 0xFF && !strokeForL)
    search.best.bytes[0] = static_cast<char>(first - 32);
  out.Append(search.best.bytes, search.best.size);
  out.Append(w + b, n - b);
}

// Whether a lower-case piece of a line is a word: words of one letter are
// vowels in these languages ("a", "y", "\xe0").
bool IsWord(std::string_view piece, const WordLookup& words) {
  if (piece.size() == 1)
    return std::string_view("aeiouy").find(static_cast<char>(BaseLetter(piece[0]))) != std::string_view::npos;
  return words.contains(piece);
}

}  // namespace

namespace {

size_t CorrectPass(const unsigned char* text, const unsigned char* seconds, size_t length, const WordLookup& words,
                   const PageSwaps* learnt, SwapCounts* counts, unsigned char* out, size_t cap) {
  Output result{out, cap};
  size_t i = 0;
  while (i < length) {
    const size_t start = i;
    while (i < length && IsSpace(text[i])) ++i;
    result.Append(text + start, i - start);
    const size_t word = i;
    while (i < length && !IsSpace(text[i])) ++i;
    if (i == word) continue;
    // A word parted by a gap too wide ("z out", "ui en"): two pieces that are
    // not both words but make one together are joined.
    if (i + 1 < length && text[i] == ' ' && !IsSpace(text[i + 1])) {
      size_t next = i + 1;
      while (next < length && !IsSpace(text[next])) ++next;
      size_t core = next;
      while (core > i + 1 && !IsLetter(text[core - 1])) --core;
      WordBuffer both;  // the two pieces in lower case, one after the other
      bool plain = core > i + 1 && (i - word) + (core - i - 1) <= kLongestWord;
      for (size_t k = word; k < i && plain; ++k) {
        plain = IsLetter(text[k]) && (k == word || IsLower(text[k]));
        const char c = static_cast<char>(Lower(text[k]));
        both.Append({&c, 1});
      }
      const size_t firstSize = both.size;
      for (size_t k = i + 1; k < core && plain; ++k) {
        plain = IsLower(text[k]);
        const char c = static_cast<char>(text[k]);
        both.Append({&c, 1});
      }
      if (plain && words.contains(both.View()) &&
          !(IsWord(both.View().substr(0, firstSize), words) && IsWord(both.View().substr(firstSize), words))) {
        result.Append(text + word, i - word);
        result.Append(text + i + 1, next - i - 1);
        i = next;
        continue;
      }
    }
    CorrectWord(text + word, seconds ? seconds + word : nullptr, i - word, words, learnt, counts, result);
  }
  return result.size;
}

bool IsAlikePair(unsigned char a, unsigned char b) {
  return std::any_of(std::begin(kAlike), std::end(kAlike), [&](std::string_view pair) {
    const auto x = static_cast<unsigned char>(pair[0]), y = static_cast<unsigned char>(pair[1]);
    return (x == a && y == b) || (x == b && y == a);
  });
}

// A face unlike any the model learnt may turn one letter into another of
// no look-alike pair all over the page (Fantasque Sans Mono's i, its foot
// curled, read as t: "wtth", "Ltbrary", "thts"). Where one letter put for
// another at one or more of its places makes listed words of many words
// the list lacks, the page has taught that swap.
void LearnLetterSwaps(const unsigned char* text, size_t length, const WordLookup& words, PageSwaps& learnt) {
  struct Seen {
    unsigned char from, to;
    int words;
  };
  constexpr int kMostPairs = 64, kLeastWords = 5;
  Seen seen[kMostPairs], capitalSeen[kMostPairs];
  int pairs = 0, capitalPairs = 0;
  constexpr int kLeastCapitalWords = 3;  // capitals open fewer words
  size_t i = 0;
  while (i < length) {
    while (i < length && IsSpace(text[i])) ++i;
    size_t a = i;
    while (i < length && !IsSpace(text[i])) ++i;
    size_t b = i;
    while (a < b && !IsLetter(text[a])) ++a;
    while (b > a && !IsLetter(text[b - 1])) --b;
    if (b - a < 4 || b - a > kLongestWord) continue;
    char word[kLongestWord];
    bool plain = true;
    // Words of small letters only: a capital read for another capital
    // teaches nothing of the small letters. A word of small letters after
    // one capital the list lacks may show a capital read for another.
    const bool capitalFirst = IsUpper(text[a]);
    for (size_t k = a; k < b && plain; ++k) {
      plain = IsLower(text[k]) || (k == a && capitalFirst);
      word[k - a] = static_cast<char>(Lower(text[k]));
    }
    const std::string_view read(word, b - a);
    if (!plain || words.contains(read)) continue;
    if (capitalFirst) {
      for (unsigned to = 'A'; to <= 0xDE; to = to == 'Z' ? 0xC0 : to + 1) {
        if (to == text[a] || to == 0xD7) continue;
        word[0] = static_cast<char>(Lower(static_cast<unsigned char>(to)));
        if (!words.contains(read)) continue;
        int j = 0;
        while (j < capitalPairs && !(capitalSeen[j].from == text[a] && capitalSeen[j].to == to)) ++j;
        if (j == capitalPairs) {
          if (capitalPairs == kMostPairs) continue;
          capitalSeen[capitalPairs++] = {text[a], static_cast<unsigned char>(to), 0};
        }
        ++capitalSeen[j].words;
      }
      continue;
    }
    bool tried[256] = {};
    for (size_t k = 0; k < read.size(); ++k) {
      const auto from = static_cast<unsigned char>(read[k]);
      if (tried[from]) continue;
      tried[from] = true;
      // Its places in the word; a letter that comes more than four times is left.
      size_t at[4];
      size_t places = 0;
      bool many = false;
      for (size_t m = 0; m < read.size() && !many; ++m) {
        if (static_cast<unsigned char>(read[m]) != from) continue;
        many = places == 4;
        if (!many) at[places++] = m;
      }
      if (many) continue;
      for (unsigned to = 'a'; to <= 0xFF; to = to == 'z' ? 0xDF : to + 1) {
        if (to == from || to == 0xF7 || IsAlikePair(from, static_cast<unsigned char>(to))) continue;
        // Swaps whose first place already leaves the list's words are not tried.
        bool opens[4];
        for (size_t p = 0; p < places; ++p) {
          char start[kLongestWord];
          std::copy_n(read.begin(), at[p], start);
          start[at[p]] = static_cast<char>(to);
          opens[p] = words.hasPrefix({start, at[p] + 1});
        }
        bool made = false;
        for (unsigned subset = 1; subset < (1u << places) && !made; ++subset) {
          if (!opens[std::countr_zero(subset)]) continue;
          char swapped[kLongestWord];
          std::copy(read.begin(), read.end(), swapped);
          for (size_t p = 0; p < places; ++p)
            if (subset >> p & 1) swapped[at[p]] = static_cast<char>(to);
          made = words.contains({swapped, read.size()});
        }
        if (!made) continue;
        int j = 0;
        while (j < pairs && !(seen[j].from == from && seen[j].to == to)) ++j;
        if (j == pairs) {
          if (pairs == kMostPairs) continue;
          seen[pairs++] = {from, static_cast<unsigned char>(to), 0};
        }
        ++seen[j].words;
      }
    }
  }
  std::sort(seen, seen + pairs, [](const Seen& x, const Seen& y) { return x.words > y.words; });
  for (int j = 0; j < pairs && learnt.count < PageSwaps::kMost && seen[j].words >= kLeastWords; ++j) {
    if (learnt.Has(seen[j].from, seen[j].to)) continue;
    learnt.from[learnt.count] = seen[j].from, learnt.to[learnt.count] = seen[j].to;
    learnt.alike[learnt.count++] = false;
  }
  std::sort(capitalSeen, capitalSeen + capitalPairs, [](const Seen& x, const Seen& y) { return x.words > y.words; });
  for (int j = 0; j < capitalPairs && learnt.capitals < PageSwaps::kMost && capitalSeen[j].words >= kLeastCapitalWords;
       ++j) {
    // One capital read for one other only.
    bool taken = false;
    for (int k = 0; k < learnt.capitals; ++k) taken = taken || learnt.capitalFrom[k] == capitalSeen[j].from;
    if (taken) continue;
    learnt.capitalFrom[learnt.capitals] = capitalSeen[j].from, learnt.capitalTo[learnt.capitals++] = capitalSeen[j].to;
  }
}

}  // namespace

size_t CorrectWords(const unsigned char* text, const unsigned char* seconds, size_t length,
                    const WordLookup& words, unsigned char* out, size_t cap) {
  // A face the model never learnt may turn one letter into another all over
  // the page (an e with a small eye read as c). Words the list explains
  // with that swap teach it; a second pass then lets it cost less, so that
  // words with the swap twice or more are mended too.
  SwapCounts counts{};
  const size_t first = CorrectPass(text, seconds, length, words, nullptr, &counts, out, cap);
  constexpr int kLeastSeen = 5;  // words mended so, and three times the other way
  PageSwaps learnt;
  for (size_t k = 0; k < std::size(kAlike); ++k)
    for (int way = 0; way < 2 && learnt.count < PageSwaps::kMost; ++way) {
      const int seen = counts[2 * k + way], other = counts[2 * k + 1 - way];
      if (seen < kLeastSeen || seen < 3 * other) continue;
      learnt.from[learnt.count] = static_cast<unsigned char>(kAlike[k][way]);
      learnt.to[learnt.count] = static_cast<unsigned char>(kAlike[k][1 - way]);
      learnt.alike[learnt.count] = true;
      ++learnt.count;
    }
  LearnLetterSwaps(text, length, words, learnt);
  if (!learnt.count && !learnt.capitals) return first;
  return CorrectPass(text, seconds, length, words, &learnt, nullptr, out, cap);
}

// A line set in capitals (a title, a heading): its few small letters whose
// capitals differ only in size or in the place of a descender are capitals
// too ("A TREATISE oN wooD", "BuILDERs"). Judged over the whole line, since
// its short words alone cannot tell.
void CapitalsLine(unsigned char* line, size_t n) {
  constexpr std::string_view kLikeCapitals = "copsuvwxz\xf8";
  int capitals = 0, small = 0;
  for (size_t i = 0; i < n; ++i) {
    if (IsUpper(line[i])) ++capitals;
    else if (IsLower(line[i])) {
      if (kLikeCapitals.find(static_cast<char>(line[i])) == std::string_view::npos) return;
      ++small;
    }
  }
  if (!small || capitals + small < 8 || capitals < 2 * small) return;
  for (size_t i = 0; i < n; ++i)
    if (IsLower(line[i])) line[i] = static_cast<unsigned char>(line[i] - 32);
}

void FixByContext(unsigned char* text, const unsigned char* seconds, size_t length,
                  const std::function<bool(std::string_view lowerWord)>& inList,
                  const PairScore& pairScore) {
  for (size_t start = 0, end = 0; start < length; start = end + 1) {
    end = start;
    while (end < length && text[end] != '\n') ++end;
    CapitalsLine(text + start, end - start);
  }
  size_t i = 0;
  while (i < length) {
    while (i < length && IsSpace(text[i])) ++i;
    const size_t start = i;
    while (i < length && !IsSpace(text[i])) ++i;
    if (i > start) FixWord(text + start, seconds ? seconds + start : nullptr, i - start, inList, pairScore);
    // A stroke standing alone is a capital I ("I primi", "I kan"): no
    // language here has a word "l", but after a number it is a litre.
    if (i == start + 1 && text[start] == 'l') {
      size_t before = start;
      while (before > 0 && IsSpace(text[before - 1])) --before;
      if (before == 0 || !IsDigit(text[before - 1])) text[start] = 'I';
    }
  }
}

}  // namespace pagora::kocr
