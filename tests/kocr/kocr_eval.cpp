// Measures the upright test on real pages in all four turns, beside
// Tesseract's orientation detection on the very same bilevel pages, and
// prints one line per page and turn, then the totals.
//   kocr_eval [--lines] [FILE[:TURNS]...]
//     TURNS: quarter turns clockwise that bring the file upright (default 0)
//     --lines: every text line of each upright page (cut at blank rows) is a
//              page of its own, to measure short texts
//     --dump DIR: writes the text of each upright page to DIR/NAME.txt (UTF-8)
//     --save DIR: writes each upright page as it was given to DIR/NAME.png
// A file named as the text pages are ("de-NAME.png") is read in its language;
// others in English. Without files it takes the shared test pages.
// KOCR_DEBUG=1 prints the votes.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PageFiles.h"
#include "kocr/Kocr.h"

namespace {

// The language bit of a file named "xx-NAME" (xx: the page's language), or
// 1 (English).
int LanguageOfName(const std::string& name) {
  static const std::pair<const char*, int> kCodes[] = {
      {"en", 1}, {"fr", 4}, {"de", 8}, {"it", 16}, {"es", 32}, {"pt", 64},
      {"sv", 128}, {"da", 256}, {"nb", 512}, {"nl", 1024}, {"fi", 2048}};
  if (name.size() < 4 || name[2] != '-') return 1;
  for (const auto& [code, bit] : kCodes)
    if (name.compare(0, 2, code) == 0) return bit;
  return 1;
}

// The kit page as a Leptonica image for Tesseract (ink = set bit).
Pix* ToPix(const pagora::test::KitPage& page) {
  Pix* pix = pixCreate(page.width, page.height, 1);
  std::memcpy(pixGetData(pix), page.rows.data(), page.rows.size());
  pixEndianByteSwap(pix);
  pixInvert(pix, pix);
  pixFlipTB(pix, pix);
  pixSetResolution(pix, 300, 300);
  return pix;
}

}  // namespace

int main(int argc, char** argv) {
  pagora::SetKocrDataFolder(PAGORA_KOCR_DATA);
  static std::string last;
  const bool debug = std::getenv("KOCR_DEBUG") != nullptr;
  // (The reading before the word checks, which the log also carries, is
  // left out: the votes are what this prints.)
  if (debug)
    pagora::SetKocrDebugLog([](const std::string& line) {
      if (line.rfind("raw reading ", 0) != 0) last += line;
    });
  std::setlocale(LC_ALL, "C");
  tesseract::TessBaseAPI osd;
  const bool haveOsd = osd.Init(PAGORA_TESSDATA, "osd") == 0;
  if (haveOsd) osd.SetPageSegMode(tesseract::PSM_OSD_ONLY);

  std::vector<std::pair<std::string, int>> files;
  bool lines = false;
  std::string dump, save;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--lines") {
      lines = true;
      continue;
    }
    if (arg == "--dump" && i + 1 < argc) {
      dump = argv[++i];
      continue;
    }
    if (arg == "--save" && i + 1 < argc) {
      save = argv[++i];
      continue;
    }
    const auto colon = arg.rfind(':');
    int turns = 0;
    if (colon != std::string::npos) turns = std::atoi(arg.c_str() + colon + 1), arg.resize(colon);
    files.push_back({arg, turns});
  }
  if (files.empty())
    for (const char* f : {"phototest.tif", "eurotext.tif", "feyn-fract.tif", "lucasta-frag.jpg",
                          "linn.png", "8087_054.3B.tif", "pageseg1.tif", "pageseg3.tif", "feyn.tif",
                          "keystone.png", "table.150.png", "tribune-page-4x.png", "typewriter.png",
                          "german.png", "cavalerie.29.jpg", "zanotti-78.jpg", "cat.007.jpg",
                          "pedante.079.jpg", "1555.003.jpg", "DIBCO2011_P03.png",
                          "DIBCO2009_P04.png", "lighttext.jpg", "breviar.38.150.jpg"})
      files.push_back({std::string(PAGORA_TESTDATA) + "/" + f, 0});
  int ok[2] = {}, all[2] = {}, osdOk[2] = {};
  double kocrMs = 0, osdMs = 0;
  static char text[pagora::kKocrTextSize];
  struct Job {
    std::string name;
    pagora::test::KitPage upright;
  };
  std::vector<Job> jobs;
  for (const auto& [file, uprightTurns] : files) {
    auto page = pagora::test::LoadPage(file, uprightTurns);
    if (page.rows.empty()) continue;
    const std::string name = file.substr(file.rfind('/') + 1);
    if (!lines) {
      jobs.push_back({name, std::move(page)});
      continue;
    }
    // Rows with ink, grouped where at least 3 blank rows part them.
    const size_t rowBytes = page.rows.size() / page.height;
    auto inked = [&](int y) {  // y from the top
      const uint8_t* row = page.rows.data() + (page.height - 1 - y) * rowBytes;
      int ink = 0;
      for (size_t b = 0; b < static_cast<size_t>(page.width / 8); ++b) ink += __builtin_popcount(static_cast<uint8_t>(~row[b]));
      return ink > 2;
    };
    int y = 0, count = 0;
    while (y < page.height) {
      while (y < page.height && !inked(y)) ++y;
      const int top = y;
      int blank = 0;
      while (y < page.height && blank < 3) blank = inked(y) ? 0 : blank + 1, ++y;
      const int bottom = y - blank;
      if (bottom - top < 10 || bottom - top > 150) continue;
      Pix* pix = ToPix(page);
      const int margin = 12;
      const int t = std::max(0, top - margin), h = std::min(page.height, bottom + margin) - t;
      Box* box = boxCreate(0, t, page.width, h);
      Pix* cut = pixClipRectangle(pix, box, nullptr);
      jobs.push_back({name + "#" + std::to_string(++count), pagora::test::ToKit(cut)});
      pixDestroy(&cut), boxDestroy(&box), pixDestroy(&pix);
    }
  }
  for (const Job& job : jobs) {
    const std::string& file = job.name;
    for (int turn = 0; turn < 4; ++turn) {
      const auto page = turn ? pagora::test::Turn(job.upright, turn) : job.upright;
      if (page.rows.empty()) continue;
      const bool upright = turn == 0;
      last.clear();
      auto t0 = std::chrono::steady_clock::now();
      const int rc = pagora::RecognizePage(page.width, page.height, LanguageOfName(file), page.data(), text, 0);
      kocrMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      const bool found = rc == 0 && std::strlen(text) > 1 && std::strncmp(text, "BAD-DATA", 8) != 0;
      const bool right = upright ? found : !found;
      if (upright && !save.empty()) {
        Pix* pix = ToPix(page);
        pixWrite((save + "/" + file + ".png").c_str(), pix, IFF_PNG);
        pixDestroy(&pix);
      }
      if (upright && !dump.empty()) {
        std::string utf8;
        for (const char* p = text; *p; ++p) {
          const unsigned char c = static_cast<unsigned char>(*p);
          if (c < 0x80) utf8 += static_cast<char>(c);
          else utf8 += static_cast<char>(0xC0 | (c >> 6)), utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        if (FILE* out = std::fopen((dump + "/" + file + ".txt").c_str(), "wb")) {
          std::fwrite(utf8.data(), 1, utf8.size(), out);
          std::fclose(out);
        }
      }
      ++all[upright];
      ok[upright] += right;
      // Tesseract: upright when it finds the page needs no turn.
      int degrees = -1;
      if (haveOsd) {
        Pix* pix = ToPix(page);
        osd.SetImage(pix);
        float oc = 0, sc = 0;
        const char* script = nullptr;
        t0 = std::chrono::steady_clock::now();
        if (!osd.DetectOrientationScript(&degrees, &oc, &script, &sc)) degrees = -1;
        osdMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        pixDestroy(&pix);
        osdOk[upright] += upright ? degrees == 0 : degrees != 0;
      }
      std::string head(text, std::min<size_t>(50, std::strlen(text)));
      for (char& c : head)
        if (c == '\r' || c == '\n') c = '|';
      while (!last.empty() && last.back() == '\n') last.pop_back();
      for (char& c : last)
        if (c == '\n') c = '|';
      std::printf("%-24s %3d %s rc=%d zones=%zu edges=%d osd=%d  %s\n",
                  file.substr(file.rfind('/') + 1).c_str(), turn * 90, right ? "ok " : "BAD", rc,
                  pagora::ZoneTable().size(), pagora::PageEdgeFlags(), degrees,
                  debug ? last.c_str() : head.c_str());
    }
  }
  std::printf("K-OCR: upright with text %d/%d, turned without text %d/%d, %.1f ms a call\n", ok[1],
              all[1], ok[0], all[0], kocrMs / (all[0] + all[1]));
  if (haveOsd)
    std::printf("Tesseract OSD: upright found upright %d/%d, turned found turned %d/%d, %.1f ms a call\n",
                osdOk[1], all[1], osdOk[0], all[0], osdMs / (all[0] + all[1]));
  osd.End();
  return 0;
}
