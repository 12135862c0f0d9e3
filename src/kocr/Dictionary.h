// The dictionary set: the built-in word list of the page's language plus
// dictionaries attached by name. Used to confirm recognised words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <set>
#include <vector>

namespace pagora::kocr {

// A built-in word list block: a 128-byte header of values stored most
// significant byte first ("KWL1", 16-bit header length, 16-bit section count
// (at most 10), then per section a 32-bit offset and a 32-bit length; at 120
// the inflated length of section 0), then the sections. Section 0 is a zlib
// stream of the words in lower case and ISO 8859-1, sorted bytewise, each as
// a byte telling how many leading bytes it shares with the word before, the
// rest of the word and a line feed.
class WordList {
 public:
  bool Parse(std::span<const uint8_t> block);
  bool Contains(std::string_view word) const;
  bool HasPrefix(std::string_view start) const;  // some word begins with start
  size_t Size() const { return starts_.size(); }

 private:
  std::string_view At(size_t i) const;
  size_t LowerBound(std::string_view word) const;
  std::string text_;              // the words, each ended by a line feed
  std::vector<uint32_t> starts_;  // where each word begins in text_
};

// The block of the language bit (English for any value without its own).
std::span<const uint8_t> BuiltinWordBlock(int languageBit);

class DictionarySet {
 public:
  // Attaches the dictionary `name` of `kind` ("DCTA" or "DCTB"); a name is
  // attached once. When a file of that name exists in the data folder, its
  // lines are its words. False for any other kind.
  bool Attach(std::string_view name, std::string_view kind, const std::filesystem::path& folder);
  // Selects the built-in list of the language; false when its block is damaged.
  bool SelectLanguage(int languageBit);
  bool Contains(std::string_view lowerWord) const;
  bool HasPrefix(std::string_view lowerStart) const;
  // Whether the English list holds the word, on a page of another language
  // (technical text borrows English words: "locate", "exec").
  bool IsEnglishLoan(std::string_view lowerWord);
  size_t AttachedCount() const { return attached_.size(); }
  int SelectedLanguage() const { return language_; }

 private:
  struct Attached {
    std::string name;
    std::string kind;
    std::set<std::string, std::less<>> words;
  };
  std::vector<Attached> attached_;
  // Lists are inflated once per process and kept: pages may switch languages.
  struct Parsed {
    WordList list;
    bool ok = false;
  };
  std::map<const uint8_t*, Parsed> parsed_;
  const WordList* builtin_ = nullptr;
  const WordList* english_ = nullptr;
  int language_ = 0;
};

}  // namespace pagora::kocr
