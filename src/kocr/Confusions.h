// The classifier's learnt confusions (data file "tix7", resource 8/102):
// per language group, which letters it reads for which, with what cost to
// the word check. Made by data/kocr/tools/make_confusions.py from pages with
// known text; the word check tries them where the word list does not hold
// a reading.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pagora::kocr {

struct Confusion {
  std::string_view read;   // lower-case letters or marks, as the classifier read them
  std::string_view meant;  // the lower-case letters they stood for
  int cost;                // in the word check's units (halves of one usual misreading)
};

class LearntConfusions {
 public:
  // Takes the section of group from the file's bytes (copied). False when
  // the file is damaged; a file without the group gives no confusions.
  // Layout, values least significant byte first: "KO", 16-bit version 1,
  // 16-bit number of groups; per group its 16-bit group and 16-bit number of
  // entries; per entry an 8-bit cost, 8-bit read length, 8-bit meant length
  // (each 1 to 3), the read and the meant bytes.
  bool Load(std::span<const uint8_t> bytes, uint16_t group);
  void Clear();
  // The confusions whose reading begins with the character c.
  std::span<const Confusion> StartingWith(unsigned char c) const {
    return std::span(entries_).subspan(first_[c], first_[c + 1] - first_[c]);
  }
  bool Empty() const { return entries_.empty(); }

 private:
  std::vector<char> text_;
  std::vector<Confusion> entries_;    // sorted by their first read character
  std::array<uint32_t, 257> first_{};  // entries_ index per first character
};

}  // namespace pagora::kocr
