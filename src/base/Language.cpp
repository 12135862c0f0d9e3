/*
 * Answers all language questions from one constant table by linear search. The order of its rows
 * carries meaning: NextLanguage steps through them, and the first row is the fallback for
 * recognition code and help document. Returned pointers and views refer to static data and stay
 * valid.
 */
#include "base/Language.h"

#include <array>
#include <cctype>
#include <charconv>

namespace pagora {
namespace {

// Bits need not be consecutive: 2 is not a language. The rows follow the key cycle, not the menu
// command numbers.
constexpr std::array<LanguageInfo, 11> kLanguages = {{
    {1, "English", 32850, "eng", "pagorahelp.pdf"},
    {4, "French", 32854, "fra", "frnchhelp.pdf"},
    {8, "German", 32855, "deu", "germhelp.pdf"},
    {16, "Italian", 32856, "ita", "italn.pdf"},
    {32, "Spanish", 32859, "spa", "spanhelp.pdf"},
    {64, "Portuguese", 32858, "por", "porthelp.pdf"},
    {128, "Swedish", 32860, "swe", "swedhelp.pdf"},
    {256, "Danish", 32851, "dan", "danehelp.pdf"},
    {512, "Norwegian", 32857, "nor", "norwhelp.pdf"},
    {1024, "Dutch", 32852, "nld", "dutchhelp.pdf"},
    {2048, "Finnish", 32853, "fin", "finhelp.pdf"},
}};

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::span<const LanguageInfo> Languages() { return kLanguages; }

const LanguageInfo* FindLanguage(int bit) {
  for (const LanguageInfo& l : kLanguages)
    if (l.bit == bit) return &l;
  return nullptr;
}

const LanguageInfo* FindLanguageByCommand(int commandId) {
  for (const LanguageInfo& l : kLanguages)
    if (l.menuCommand == commandId) return &l;
  return nullptr;
}

int NextLanguage(int bit) {
  // The remainder closes the cycle: 2048 is at index 10, and 11 % 11 leads back to index 0,
  // English.
  for (size_t i = 0; i < kLanguages.size(); ++i)
    if (kLanguages[i].bit == bit) return kLanguages[(i + 1) % kLanguages.size()].bit;
  return kLanguageEnglish;
}

std::string_view OcrLanguageCode(int bit) {
  const LanguageInfo* l = FindLanguage(bit);
  return l ? l->ocrCode : kLanguages[0].ocrCode;
}

int ParseLanguageArgument(std::string_view word) {
  int bit = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), bit);
  // A word that is wholly a number is settled here, so "3" gives 0 without trying the names. "eng"
  // fails to parse and goes on to them.
  if (ec == std::errc() && end == word.data() + word.size()) return FindLanguage(bit) ? bit : 0;
  for (const LanguageInfo& l : kLanguages)
    if (SameLetters(word, l.ocrCode) || SameLetters(word, l.englishName)) return l.bit;
  return 0;
}

std::string_view HelpDocumentName(int bit) {
  const LanguageInfo* l = FindLanguage(bit);
  return l ? l->helpFile : kLanguages[0].helpFile;
}

}  // namespace pagora
