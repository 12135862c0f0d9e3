// Writes, for pages with known text, what K-OCR's classifier read before the
// word checks, for the tool that learns its confusions
// (data/kocr/tools/make_confusions.py):
//   kocr_raw OUTDIR FILE...
// gives OUTDIR/NAME.raw.txt per page (UTF-8). A file named "xx-NAME.png" is
// read in language xx, others in English.
#include <cstdio>
#include <string>

#include "PageFiles.h"
#include "kocr/Kocr.h"

namespace {

int LanguageOfName(const std::string& name) {
  static const std::pair<const char*, int> kCodes[] = {
      {"en", 1}, {"fr", 4}, {"de", 8}, {"it", 16}, {"es", 32}, {"pt", 64},
      {"sv", 128}, {"da", 256}, {"nb", 512}, {"nl", 1024}, {"fi", 2048}};
  if (name.size() < 4 || name[2] != '-') return 1;
  for (const auto& [code, bit] : kCodes)
    if (name.compare(0, 2, code) == 0) return bit;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTDIR FILE...\n", argv[0]);
    return 2;
  }
  pagora::SetKocrDataFolder(PAGORA_KOCR_DATA);
  static std::string log;
  pagora::SetKocrDebugLog([](const std::string& line) { log += line; });
  static char text[pagora::kKocrTextSize];
  int failed = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string file = argv[i];
    auto page = pagora::test::LoadPage(file);
    if (page.rows.empty()) {
      std::fprintf(stderr, "%s: cannot read the page\n", file.c_str());
      ++failed;
      continue;
    }
    std::string name = file.substr(file.rfind('/') + 1);
    name = name.substr(0, name.rfind('.'));
    log.clear();
    pagora::RecognizePage(page.width, page.height, LanguageOfName(name), page.data(), text, 0);
    // Every "raw reading LENGTH" entry of the log (one per band), in order:
    // the length, a line feed, then that many bytes.
    std::string raw;
    const std::string mark = "raw reading ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at)) {
      size_t digits = 0;
      const unsigned long length = std::stoul(log.substr(at + mark.size()), &digits);
      at += mark.size() + digits + 1;
      raw += log.substr(at, length);
      raw += '\n';
      at += length;
    }
    std::string utf8;
    for (unsigned char c : raw) {
      if (c < 0x80) utf8 += static_cast<char>(c);
      else utf8 += static_cast<char>(0xC0 | (c >> 6)), utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    FILE* out = std::fopen((std::string(argv[1]) + "/" + name + ".raw.txt").c_str(), "wb");
    if (!out) {
      std::fprintf(stderr, "%s: cannot write into %s\n", name.c_str(), argv[1]);
      return 1;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), out);
    std::fclose(out);
  }
  return failed ? 1 : 0;
}
