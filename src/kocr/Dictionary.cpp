/*
 * Answers whether a word, or the start of one, is known, from compressed built-in lists and from
 * plain word files attached by name. WordList::Parse unpacks a block into one sorted text plus the
 * offset of each word, and the lookups are binary searches over those offsets. DictionarySet
 * parses a built-in list when it is first needed and keeps it for later. SelectLanguage has to run
 * before built-in words are found; attached words are searched whatever the language.
 */
#include "kocr/Dictionary.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace pagora::kocr {
namespace {

// The largest list a block may inflate to, coded and as plain words; the
// biggest shipped one is 3.7 MB coded, 13 MB plain.
constexpr uint64_t kMostInflated = 16u << 20;
// A coded record of three bytes can stand for a word of 256 (255 shared and one new), so the limit
// on the inflated size alone would not bound the plain text.
constexpr size_t kMostText = 64u << 20;

}  // namespace

bool WordList::Parse(std::span<const uint8_t> block) {
  text_.clear();
  starts_.clear();
  auto be16 = [&](size_t at) { return static_cast<uint32_t>(block[at] << 8 | block[at + 1]); };
  auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
  if (block.size() < 128 || !std::equal(block.begin(), block.begin() + 4, "KWL1")) return false;
  const uint32_t header = be16(4), sections = be16(6);
  if (header != 128 || sections == 0 || sections > 10) return false;
  const uint64_t offset = be32(8), length = be32(12), inflated = be32(120);
  // The values are 64 bits wide, so offset + length cannot wrap around and slip past the size
  // check.
  if (offset < header || offset + length > block.size() || inflated > kMostInflated) return false;
  std::string coded(inflated, '\0');
  uLongf codedLength = inflated;
  if (uncompress(reinterpret_cast<Bytef*>(coded.data()), &codedLength, block.data() + offset, length) != Z_OK ||
      codedLength != inflated)
    return false;
  // Undo the front coding: each word starts with the count of bytes it shares
  // with the word before. A first pass sizes the text, so the shared bytes
  // can be copied from the word before in place.
  size_t total = 0, words = 0, wordLength = 0;
  for (size_t at = 0; at < coded.size();) {
    // The search starts after the count byte, because a count of 10 is itself the code of a
    // newline. For "car" followed by a record with count 3 and "t", wordLength goes from 3 to 4
    // and total from 4 to 9.
    const size_t end = coded.find('\n', at + 1), shared = static_cast<uint8_t>(coded[at]);
    if (end == std::string::npos || shared > wordLength) return false;
    wordLength = shared + (end - at - 1);
    total += wordLength + 1;
    if (total > kMostText) return false;
    ++words;
    at = end + 1;
  }
  text_.resize(total);
  starts_.reserve(words);
  size_t put = 0, before = 0, beforeLength = 0;
  for (size_t at = 0; at < coded.size();) {
    const size_t shared = static_cast<uint8_t>(coded[at]);
    // The first pass has already proved that this newline exists and that the shared count fits
    // the word before.
    const size_t end = coded.find('\n', at + 1), rest = end - at - 1;
    // Sorted and distinct: the new word goes on past the shared part, with a
    // greater byte where the word before had one.
    const bool ordered = starts_.empty() || (shared <= beforeLength && rest > 0 &&
                                             (shared == beforeLength ||
                                              static_cast<uint8_t>(coded[at + 1]) >
                                                  static_cast<uint8_t>(text_[before + shared])));
    // An empty word can only be the first one, which the order test lets through. On failure the
    // half-built list is cleared, so lookups find nothing in it.
    if (!ordered || shared + rest == 0) {
      text_.clear();
      starts_.clear();
      return false;
    }
    std::memmove(text_.data() + put, text_.data() + before, shared);
    std::memcpy(text_.data() + put + shared, coded.data() + at + 1, rest);
    text_[put + shared + rest] = '\n';
    starts_.push_back(static_cast<uint32_t>(put));
    before = put, beforeLength = shared + rest;
    put += beforeLength + 1;
    at = end + 1;
  }
  return true;
}

// Requires i < starts_.size(). In "car\ncart\n" the starts are 0 and 4: word 0 ends at 4 - 1 = 3,
// and the last word ends at 9 - 1 = 8, before the final newline.
std::string_view WordList::At(size_t i) const {
  const size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size() - 1;
  return std::string_view(text_).substr(starts_[i], end - starts_[i]);
}

// string_view compares bytes as unsigned values, the same order Parse enforces, so accented
// letters sort consistently.
size_t WordList::LowerBound(std::string_view word) const {
  size_t lo = 0, hi = starts_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (At(mid) < word) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

bool WordList::Contains(std::string_view word) const {
  const size_t at = LowerBound(word);
  return at < starts_.size() && At(at) == word;
}

// Words sharing a prefix stand together in sorted order, and the first word not below the prefix
// begins that run, so one look is enough.
bool WordList::HasPrefix(std::string_view start) const {
  const size_t at = LowerBound(start);
  return at < starts_.size() && At(at).starts_with(start);
}

bool DictionarySet::Attach(std::string_view name, std::string_view kind,
                           const std::filesystem::path& folder) {
  if (kind != "DCTA" && kind != "DCTB") return false;
  // The name alone decides: attaching it again keeps the first entry and does not reread the file.
  for (const auto& a : attached_)
    if (a.name == name) return true;
  Attached entry{std::string(name), std::string(kind), {}};
  std::error_code ec;
  const auto file = folder / std::string(name);
  if (std::filesystem::is_regular_file(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) entry.words.insert(line);
    }
  }
  // A missing file still leaves an entry, with no words, and counts as attached.
  attached_.push_back(std::move(entry));
  return true;
}

bool DictionarySet::SelectLanguage(int languageBit) {
  const auto block = BuiltinWordBlock(languageBit);
  // Keyed by the block's address, so values that fall back to English share one parsed list, and a
  // failed parse is not repeated. builtin_ and english_ point into parsed_, so its elements must
  // not move when it grows.
  auto [it, fresh] = parsed_.try_emplace(block.data());
  if (fresh) it->second.ok = it->second.list.Parse(block);
  language_ = languageBit;
  builtin_ = &it->second.list;
  return it->second.ok;
}

bool DictionarySet::IsEnglishLoan(std::string_view lowerWord) {
  constexpr int kEnglish = 1;
  // Comparing addresses also catches values that fall back to the English list, where no word
  // could count as a loan.
  if (language_ == kEnglish || BuiltinWordBlock(language_).data() == BuiltinWordBlock(kEnglish).data()) return false;
  if (!english_) {
    const auto block = BuiltinWordBlock(kEnglish);
    auto [it, fresh] = parsed_.try_emplace(block.data());
    if (fresh) it->second.ok = it->second.list.Parse(block);
    english_ = &it->second.list;
  }
  return english_->Contains(lowerWord);
}

// Matching is byte for byte, so the caller must pass the word already in lower case.
bool DictionarySet::Contains(std::string_view lowerWord) const {
  if (builtin_ && builtin_->Contains(lowerWord)) return true;
  for (const auto& a : attached_)
    if (a.words.count(lowerWord)) return true;
  return false;
}

bool DictionarySet::HasPrefix(std::string_view lowerStart) const {
  if (builtin_ && builtin_->HasPrefix(lowerStart)) return true;
  for (const auto& a : attached_)
    if (auto it = a.words.lower_bound(lowerStart); it != a.words.end() && it->starts_with(lowerStart)) return true;
  return false;
}

}  // namespace pagora::kocr
