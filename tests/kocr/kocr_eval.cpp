// Measures the upright test on real pages in all four turns and prints one
// line per page and turn (text found or not, codes, zone count, time), then
// the totals. usage: kocr_eval [FILES...] (default: the shared test pages).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PageFiles.h"
#include "kocr/Kocr.h"

int main(int argc, char** argv) {
  pagora::SetKocrDataFolder(PAGORA_KOCR_DATA);
  static std::string last;
  const bool debug = std::getenv("KOCR_DEBUG") != nullptr;
  if (debug) pagora::SetKocrDebugLog([](const std::string& line) { last = line; });
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.push_back(argv[i]);
  if (files.empty())
    for (const char* f : {"phototest.tif", "eurotext.tif", "feyn-fract.tif", "lucasta-frag.jpg",
                          "linn.png", "8087_054.3B.tif", "pageseg1.tif", "pageseg3.tif", "feyn.tif",
                          "keystone.png", "table.150.png", "tribune-page-4x.png", "typewriter.png",
                          "german.png", "cavalerie.29.jpg", "zanotti-78.jpg", "cat.007.jpg",
                          "pedante.079.jpg", "1555.003.jpg", "DIBCO2011_P03.png",
                          "DIBCO2009_P04.png", "lighttext.jpg", "breviar.38.150.jpg"})
      files.push_back(std::string(PAGORA_TESTDATA) + "/" + f);
  int uprightOk = 0, uprightAll = 0, turnedOk = 0, turnedAll = 0;
  static char text[pagora::kKocrTextSize];
  for (const auto& file : files) {
    for (int turn = 0; turn < 4; ++turn) {
      const auto page = pagora::test::LoadPage(file, turn);
      if (page.rows.empty()) continue;
      const auto t0 = std::chrono::steady_clock::now();
      const int rc = pagora::RecognizePage(page.width, page.height, 1, page.data(), text, 0);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      const bool found = rc == 0 && text[0] && std::strncmp(text, "BAD-DATA", 8) != 0;
      const bool right = turn == 0 ? found : !found;
      (turn == 0 ? uprightAll : turnedAll)++;
      if (right) (turn == 0 ? uprightOk : turnedOk)++;
      std::string head(text, std::min<size_t>(60, std::strlen(text)));
      for (char& c : head) if (c == '\r' || c == '\n') c = '|';
      if (debug) {
        if (!last.empty() && last.back() == '\n') last.pop_back();
        std::printf("%-22s %3d %s | %s\n", file.substr(file.rfind('/') + 1).c_str(), turn * 90,
                    right ? "ok " : "BAD", last.c_str() + std::min<size_t>(last.size(), last.find("skew")));
        continue;
      }
      std::printf("%-28s %3d  %s rc=%d zones=%zu edges=%d %.1f ms  %s\n",
                  file.substr(file.rfind('/') + 1).c_str(), turn * 90, right ? "ok " : "BAD", rc,
                  pagora::ZoneTable().size(), pagora::PageEdgeFlags(), ms, head.c_str());
    }
  }
  std::printf("upright with text %d/%d, turned without text %d/%d\n", uprightOk, uprightAll,
              turnedOk, turnedAll);
  return 0;
}
