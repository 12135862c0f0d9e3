// The sound outputs of `pagora read` that go through the MP3 encoder: the
// whole reading as one MP3 file (--mp3), and the reading as a talking book
// (--book: DAISY 2.02; --mp3-book: a folder of numbered, tagged MP3 files).
#pragma once

#include <string>
#include <vector>

namespace pagora {

struct SettingsRecord;

struct ReadExports {
  std::string mp3;      // --mp3 OUT.mp3
  std::string book;     // --book DIR
  std::string mp3Book;  // --mp3-book DIR
  bool any() const { return !mp3.empty() || !book.empty() || !mp3Book.empty(); }
};

// Writes the outputs asked for from PAGES (the pages' texts, 8-bit), spoken
// with the voice of LANGUAGE and the volume and rate of RECORD; TITLE names
// the book. Progress and failures go to standard error. 0 when every output
// was written, else 1.
int WriteReadExports(const ReadExports& exports, const std::vector<std::string>& pages,
                     const std::string& title, const SettingsRecord& record, int language);

}  // namespace pagora
