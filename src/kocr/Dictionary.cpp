#include "kocr/Dictionary.h"

#include <algorithm>
#include <fstream>

namespace pagora::kocr {

bool WordList::Parse(std::span<const uint8_t> block) {
  words_.clear();
  auto be16 = [&](size_t at) { return static_cast<uint32_t>(block[at] << 8 | block[at + 1]); };
  auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
  if (block.size() < 128 || !std::equal(block.begin(), block.begin() + 4, "KWL1")) return false;
  const uint32_t header = be16(4), sections = be16(6);
  if (header != 128 || sections == 0 || sections > 10) return false;
  const uint64_t offset = be32(8), length = be32(12);
  if (offset < header || offset + length > block.size()) return false;
  const char* p = reinterpret_cast<const char*>(block.data() + offset);
  std::string_view all(p, length);
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = all.find('\n', start);
    if (end == std::string_view::npos) break;
    if (end > start) words_.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return std::is_sorted(words_.begin(), words_.end());
}

bool WordList::Contains(std::string_view word) const {
  return std::binary_search(words_.begin(), words_.end(), word);
}

bool DictionarySet::Attach(std::string_view name, std::string_view kind,
                           const std::filesystem::path& folder) {
  if (kind != "DCTA" && kind != "DCTB") return false;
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
  attached_.push_back(std::move(entry));
  return true;
}

bool DictionarySet::SelectLanguage(int languageBit) {
  if (language_ == languageBit) return true;
  language_ = languageBit;
  return builtin_.Parse(BuiltinWordBlock(languageBit));
}

bool DictionarySet::Contains(std::string_view lowerWord) const {
  if (builtin_.Contains(lowerWord)) return true;
  for (const auto& a : attached_)
    if (a.words.count(std::string(lowerWord))) return true;
  return false;
}

}  // namespace pagora::kocr
