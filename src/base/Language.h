// The interface language: one of eleven bits that chooses what the program
// says, the recognition language, the voice and the help document.
#pragma once

#include <span>
#include <string_view>

namespace pagora {

struct LanguageInfo {
  int bit;                      // the value stored in `Language`
  std::string_view englishName; // also the menu text and what F9 announces
  int menuCommand;              // 32850..32860
  std::string_view ocrCode;     // Tesseract's code, names the trained data file
  std::string_view helpFile;    // help document of the language
};

// The eleven languages in the order of the F9 cycle (English, French, German,
// Italian, Spanish, Portuguese, Swedish, Danish, Norwegian, Dutch, Finnish).
std::span<const LanguageInfo> Languages();

// The language of BIT, or nothing for a value that is not one of the eleven.
const LanguageInfo* FindLanguage(int bit);
const LanguageInfo* FindLanguageByCommand(int commandId);

// The next language of the F9 cycle; a value outside the cycle gives English.
int NextLanguage(int bit);

// Tesseract's code for BIT; English for any value that is not a language.
std::string_view OcrLanguageCode(int bit);

// The help document for BIT; "pagorahelp.pdf" for any other value.
std::string_view HelpDocumentName(int bit);

// A language as a user names it on the command line: Tesseract's code
// ("eng", "fra", ...), the English name ("French") or the bit (1, 4 ... 2048);
// case is ignored. Returns the bit, or 0 when WORD is none of the eleven.
int ParseLanguageArgument(std::string_view word);

constexpr int kLanguageEnglish = 1;

}  // namespace pagora
