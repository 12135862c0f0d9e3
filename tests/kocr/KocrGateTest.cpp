// The gate of K-OCR's reading: error rates on pages nobody tuned on, which
// may only go down. The frozen set (data/kocr/frozen, README.md there) was
// made once by make_frozen_set.py in faces that neither the glyph model nor
// any earlier page set used; the real scans with ground truth are read from
// the shared test data where they lie. Each bound is the figure measured
// when the set was frozen plus a small margin for other machines' libraries;
// whoever lowers a figure lowers its bound with it.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PageFiles.h"
#include "enhance/WorkImages.h"
#include "kocr/Classifier.h"
#include "kocr/GlyphFeatures.h"
#include "kocr/Kocr.h"
#include "kocr/Resources.h"

namespace pagora {
namespace {

namespace fs = std::filesystem;
using test::KitPage;

// --- Text and its edit counts (as data/kocr/tools/measure_cer.py counts) ----

std::u32string FromUtf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3F);
    out += cp;
    i += extra + 1;
  }
  return out;
}

// K-OCR's text is ISO 8859-1: each byte is its code point.
std::u32string FromLatin1(const std::string& s) {
  std::u32string out;
  for (char c : s) out += static_cast<unsigned char>(c);
  return out;
}

bool IsSpace(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0; }

std::u32string WithoutSpaces(const std::u32string& s) {
  std::u32string out;
  for (char32_t c : s)
    if (!IsSpace(c)) out += c;
  return out;
}

// Every run of white space, line ends included, as one space.
std::u32string OneSpace(const std::u32string& s) {
  std::u32string out;
  for (char32_t c : s) {
    if (!IsSpace(c)) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

// Edits (insertions, deletions, substitutions) between a and b; with
// anywhere, the fewest between a and any stretch of b.
size_t Edits(const std::u32string& a, const std::u32string& b, bool anywhere = false) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = anywhere ? 0 : j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
    std::swap(prev, cur);
  }
  return anywhere ? *std::min_element(prev.begin(), prev.end()) : prev[b.size()];
}

TEST(KocrGateCounting, EditsAsTheMeasuringToolCountsThem) {
  // Spacing and line ends do not count; letters, marks and punctuation do.
  EXPECT_EQ(Edits(WithoutSpaces(FromLatin1("Caf\xe9 au\r\nlait.")), WithoutSpaces(FromUtf8("Café au lait."))), 0u);
  EXPECT_EQ(Edits(WithoutSpaces(FromLatin1("Cafe au lait")), WithoutSpaces(FromUtf8("Café au lait."))), 2u);
  EXPECT_EQ(Edits(FromUtf8("kitten"), FromUtf8("sitting")), 3u);
  // A phrase scored against its best stretch of the page.
  EXPECT_EQ(Edits(FromUtf8("auf der"), OneSpace(FromLatin1("Option aufder\r\nKarte")), true), 1u);
  EXPECT_EQ(Edits(FromUtf8("Karte"), OneSpace(FromLatin1("Option aufder\r\nKarte")), true), 0u);
}

// --- Pages -------------------------------------------------------------------

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Recognise(const KitPage& page, int language) {
  static char buffer[kKocrTextSize];
  const int code = RecognizePage(page.width, page.height, language, page.data(), buffer, 0);
  std::string text(buffer, strnlen(buffer, sizeof buffer));
  return code == 0 && text.rfind("BAD-DATA", 0) != 0 ? text : std::string();
}

int LanguageBit(const std::string& code) {
  static const std::map<std::string, int> kBits = {{"en", 1},   {"fr", 4},   {"de", 8},    {"it", 16},
                                                   {"es", 32},  {"pt", 64},  {"sv", 128},  {"da", 256},
                                                   {"nb", 512}, {"nl", 1024}, {"fi", 2048}};
  const auto it = kBits.find(code);
  return it == kBits.end() ? 0 : it->second;
}

// Page n of a multi-page TIFF, binarized as the test pages are.
KitPage TiffPage(const std::string& file, int n) {
  PixPtr pix(pixReadTiff(file.c_str(), n));
  if (!pix) return {};
  PixPtr grey(pixConvertTo8(pix.get(), 0));
  PIX* bin = pixOtsuThreshOnBackgroundNorm(grey.get(), nullptr, 10, 15, 100, 50, 255, 2, 2, 0.1f, nullptr);
  if (!bin) return {};
  PixPtr owned(bin);
  return test::ToKit(owned.get());
}

struct Tally {
  size_t edits = 0, characters = 0, pages = 0;
  void Add(size_t e, size_t c) { edits += e, characters += c, ++pages; }
  double Rate() const { return characters ? static_cast<double>(edits) / characters : 0; }
};

class KocrGate : public ::testing::Test {
 protected:
  void SetUp() override { SetKocrDataFolder(PAGORA_KOCR_DATA); }
};

const fs::path kFrozen = fs::path(PAGORA_KOCR_DATA) / "frozen";

// Bounds on the edits per character, as measured when the set was frozen
// (clean 456 / 7325 = 0.0623, degraded 1646 / 7325 = 0.2247, scans
// 393 / 5339 = 0.0736) plus a margin of a few tenths of a percentage point
// (about 20, 40 and 18 edits); degraded lowered since, with the learnt
// confusions, to 1634 / 7325 = 0.2231 and the same margin.
constexpr double kCleanBound = 0.065, kDegradedBound = 0.228, kScanBound = 0.077;

TEST_F(KocrGate, CharacterErrorRateOnTheFrozenSetDoesNotRise) {
  std::map<std::string, Tally> groups;  // "clean", "degraded", "scans", "clean en", ...
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kFrozen))
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // The set never changes: 56 faces, a clean and a degraded page each.
  ASSERT_EQ(files.size(), 112u) << "the frozen set in " << kFrozen << " has changed";
  for (const fs::path& file : files) {
    const std::string stem = file.stem().string();  // LL-face-kind
    const std::string language = stem.substr(0, 2), kind = stem.substr(stem.rfind('-') + 1);
    ASSERT_NE(LanguageBit(language), 0) << stem;
    const std::u32string truth = WithoutSpaces(FromUtf8(ReadText(fs::path(file).replace_extension(".gt.txt"))));
    ASSERT_FALSE(truth.empty()) << stem;
    const std::string text = Recognise(test::LoadPage(file.string()), LanguageBit(language));
    const size_t edits = Edits(WithoutSpaces(FromLatin1(text)), truth);
    const std::string group = kind == "clean" ? "clean" : "degraded";
    groups[group].Add(edits, truth.size());
    groups[group + " " + language].Add(edits, truth.size());
    if (kind != "clean") groups[kind].Add(edits, truth.size());
    std::printf("%-44s %4zu / %4zu  %.3f\n", stem.c_str(), edits, truth.size(),
                static_cast<double>(edits) / truth.size());
  }
  // The real scans with ground truth, where they lie.
  struct Scan {
    const char* file;
    const char* truth;
    int language;
    int tiffPage;  // -1: not a multi-page file
  } scans[] = {{"phototest.tif", "phototest.gt.txt", 1, -1},   {"eurotext.tif", "eurotext.gt.txt", 1, -1},
               {"feyn-fract.tif", "feyn-fract.gt.txt", 1, -1}, {"lucasta-frag.jpg", "lucasta-frag.gt.txt", 1, -1},
               {"typewriter.png", "typewriter.gt.txt", 1024, -1}, {"8087_054.3B.tif", "8087_054.3B.gt.txt", 1, -1},
               {"multi-page-images.tiff", "multi-page-images.gt.txt", 1, 0},
               {"multi-page-images.tiff", "multi-page-images.gt.txt", 1, 1},
               {"multi-page-images.tiff", "multi-page-images.gt.txt", 1, 2}};
  for (const Scan& s : scans) {
    const std::string file = std::string(PAGORA_TESTDATA) + "/" + s.file;
    std::string truthText = ReadText(std::string(PAGORA_TESTDATA) + "/" + s.truth);
    if (s.tiffPage >= 0) {  // one line of truth a page
      std::istringstream lines(truthText);
      for (int k = 0; k <= s.tiffPage; ++k) std::getline(lines, truthText);
    }
    const KitPage page = s.tiffPage >= 0 ? TiffPage(file, s.tiffPage) : test::LoadPage(file);
    ASSERT_FALSE(page.rows.empty()) << file;
    const std::u32string truth = WithoutSpaces(FromUtf8(truthText));
    const size_t edits = Edits(WithoutSpaces(FromLatin1(Recognise(page, s.language))), truth);
    groups["scans"].Add(edits, truth.size());
    const std::string name = std::string(s.file) + (s.tiffPage >= 0 ? " p" + std::to_string(s.tiffPage + 1) : "");
    std::printf("%-44s %4zu / %4zu  %.3f\n", name.c_str(), edits, truth.size(),
                static_cast<double>(edits) / truth.size());
  }
  for (const auto& [name, t] : groups) {
    std::printf("group %-12s %3zu pages  %5zu / %6zu  CER %.4f\n", name.c_str(), t.pages, t.edits, t.characters,
                t.Rate());
    RecordProperty("cer " + name, std::to_string(t.Rate()));
  }
  EXPECT_LE(groups["clean"].Rate(), kCleanBound);
  EXPECT_LE(groups["degraded"].Rate(), kDegradedBound);
  EXPECT_LE(groups["scans"].Rate(), kScanBound);
}

// --- The upright test on the same pages in four turns -----------------------

// Measured when the set was frozen: text on 111 of the 112 upright pages (the
// one missed: it-gwmonospace-lowres), none on the 336 turned ones. A turned
// page must never read as text; the upright count may lose one to another
// machine's libraries.
constexpr int kUprightWithTextAtLeast = 110;

TEST_F(KocrGate, FrozenPagesReadUprightAndOnlyUpright) {
  int upright = 0, uprightWithText = 0, turned = 0, turnedWithText = 0;
  for (const auto& entry : fs::directory_iterator(kFrozen)) {
    if (entry.path().extension() != ".png") continue;
    const std::string stem = entry.path().stem().string();
    const KitPage page = test::LoadPage(entry.path().string());
    ASSERT_FALSE(page.rows.empty()) << stem;
    for (int turn = 0; turn < 4; ++turn) {
      const bool text = !Recognise(turn ? test::Turn(page, turn) : page, LanguageBit(stem.substr(0, 2))).empty();
      if (turn == 0) {
        ++upright, uprightWithText += text;
        if (!text) std::printf("%s: no text upright\n", stem.c_str());
      } else {
        ++turned, turnedWithText += text;
        if (text) std::printf("%s: text turned %d degrees\n", stem.c_str(), turn * 90);
      }
    }
  }
  std::printf("upright with text %d/%d, turned without text %d/%d\n", uprightWithText, upright,
              turned - turnedWithText, turned);
  RecordProperty("upright with text", uprightWithText);
  RecordProperty("turned with text", turnedWithText);
  EXPECT_GE(uprightWithText, kUprightWithTextAtLeast);
  EXPECT_EQ(turnedWithText, 0);
}

// --- The classifier alone, on glyph sheets of the frozen faces --------------

struct InkBox {
  int x0, y0, x1, y1;
};

// The lines of a sheet: bands of inked rows, parts closer than 30 rows (an
// accent over its letter) joined.
std::vector<std::pair<int, int>> Bands(PIX* pix) {
  const int w = pixGetWidth(pix), h = pixGetHeight(pix);
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < h; ++y) {
    bool ink = false;
    for (int x = 0; x < w && !ink; ++x) {
      l_uint32 v = 0;
      pixGetPixel(pix, x, y, &v);
      ink = v != 0;
    }
    if (!ink) continue;
    if (!bands.empty() && y - bands.back().second <= 30) bands.back().second = y;
    else bands.push_back({y, y});
  }
  return bands;
}

// The glyphs of one band: runs of inked columns.
std::vector<InkBox> GlyphsOf(PIX* pix, int top, int bottom) {
  const int w = pixGetWidth(pix);
  std::vector<InkBox> glyphs;
  bool open = false;
  for (int x = 0; x < w; ++x) {
    int y0 = -1, y1 = -1;
    for (int y = top; y <= bottom; ++y) {
      l_uint32 v = 0;
      pixGetPixel(pix, x, y, &v);
      if (v) y1 = y, y0 = y0 < 0 ? y : y0;
    }
    if (y0 < 0) {
      open = false;
      continue;
    }
    if (!open) glyphs.push_back({x, y0, x, y1}), open = true;
    InkBox& g = glyphs.back();
    g.x1 = x, g.y0 = std::min(g.y0, y0), g.y1 = std::max(g.y1, y1);
  }
  // Glyphs stand three spaces apart; parts closer than a third of the
  // leading x's width are one glyph (the dots of an i's diaeresis reach out
  // past its stem).
  if (glyphs.empty()) return glyphs;
  const int near = (glyphs[0].x1 - glyphs[0].x0 + 1) / 3;
  std::vector<InkBox> joined = {glyphs[0]};
  for (size_t k = 1; k < glyphs.size(); ++k) {
    InkBox& last = joined.back();
    if (k > 1 && glyphs[k].x0 - last.x1 - 1 < near)
      last = {last.x0, std::min(last.y0, glyphs[k].y0), glyphs[k].x1, std::max(last.y1, glyphs[k].y1)};
    else
      joined.push_back(glyphs[k]);
  }
  return joined;
}

kocr::GlyphFeatures Measure(PIX* pix, const InkBox& g, int xline, int baseline) {
  kocr::GlyphSampler sampler(g.x0, g.y0, g.x1, g.y1, xline, baseline);
  for (int y = g.y0; y <= g.y1; ++y)
    for (int x = g.x0; x <= g.x1;) {
      l_uint32 v = 0;
      pixGetPixel(pix, x, y, &v);
      if (!v) {
        ++x;
        continue;
      }
      const int start = x;
      while (x <= g.x1 && (pixGetPixel(pix, x, y, &v), v)) ++x;
      sampler.AddRun(y, start, x - 1);
    }
  return sampler.Finish();
}

// A Latin-1 character in UTF-8, for the report.
std::string Utf8Of(char32_t c) {
  return c < 0x80 ? std::string(1, char(c)) : std::string{char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
}

// Confusions of the classifier on the glyph sheets, as counted when the set
// was frozen (503 of 5488 glyphs, 7 of them on a line whose glyphs touch)
// plus a margin.
constexpr int kConfusionBound = 515;

TEST(KocrGateGlyphs, ConfusionsOfTheClassifierOnTheFrozenFacesDoNotRise) {
  const fs::path data = PAGORA_KOCR_DATA;
  const std::string modelBytes = ReadText(data / "tix9");
  kocr::GlyphModel model;
  ASSERT_TRUE(model.Load(std::span(reinterpret_cast<const uint8_t*>(modelBytes.data()), modelBytes.size())));
  // The language files, to read each sheet line among the characters of a
  // language that has them all.
  struct Language {
    const char* file;
    uint16_t group;
    kocr::LanguageData data;
  } languages[] = {{"tix1", 1, {}}, {"tix2", 4, {}}, {"tix3", 8, {}}, {"tix4", 16, {}}, {"tix5", 96, {}}};
  for (Language& l : languages) {
    const std::string bytes = ReadText(data / l.file);
    ASSERT_TRUE(kocr::DecodeLanguageData(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                         l.group, l.data))
        << l.file;
  }
  std::vector<std::u32string> lines;
  {
    std::istringstream in(ReadText(kFrozen / "glyphs" / "lines.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(WithoutSpaces(FromUtf8(line)));
  }
  ASSERT_EQ(lines.size(), 8u);
  std::vector<const Language*> lineLanguage;
  for (const std::u32string& line : lines) {
    const Language* found = nullptr;
    for (const Language& l : languages)
      if (!found && std::all_of(line.begin(), line.end(),
                                [&](char32_t c) { return c < 256 && l.data.Allows(uint8_t(c)); }))
        found = &l;
    ASSERT_NE(found, nullptr) << "no language has all of a sheet line's letters";
    lineLanguage.push_back(found);
  }

  std::vector<fs::path> sheets;
  for (const auto& entry : fs::directory_iterator(kFrozen / "glyphs"))
    if (entry.path().extension() == ".png") sheets.push_back(entry.path());
  std::sort(sheets.begin(), sheets.end());
  ASSERT_GE(sheets.size(), 50u);
  std::map<std::pair<char32_t, char32_t>, int> confusions;
  int glyphs = 0, wrong = 0, unsplit = 0, amongBest = 0;
  for (const fs::path& sheet : sheets) {
    PixPtr pix(pixRead(sheet.string().c_str()));
    ASSERT_TRUE(pix) << sheet;
    PixPtr bin(pixConvertTo1(pix.get(), 128));
    const auto bands = Bands(bin.get());
    ASSERT_EQ(bands.size(), lines.size()) << sheet;
    for (size_t k = 0; k < lines.size(); ++k) {
      const std::u32string& truth = lines[k];
      const auto boxes = GlyphsOf(bin.get(), bands[k].first, bands[k].second);
      glyphs += static_cast<int>(truth.size()) - 1;
      if (boxes.size() != truth.size()) {  // glyphs touching or falling apart: all of the line count as wrong
        std::printf("%s line %zu: %zu pieces for %zu glyphs\n", sheet.filename().c_str(), k + 1, boxes.size(),
                    truth.size());
        wrong += static_cast<int>(truth.size()) - 1, unsplit += static_cast<int>(truth.size()) - 1;
        continue;
      }
      // The line's band from its leading x.
      const int xline = boxes[0].y0, baseline = boxes[0].y1 + 1;
      model.SelectLanguage(lineLanguage[k]->data);
      for (size_t g = 1; g < boxes.size(); ++g) {
        const kocr::GlyphFeatures features = Measure(bin.get(), boxes[g], xline, baseline);
        const auto m = model.Classify(features);
        const auto ranked = model.Rank(features);
        amongBest += std::any_of(ranked.begin(), ranked.end(), [&](const auto& c) { return c.code == truth[g]; });
        if (m.code == truth[g]) continue;
        ++wrong;
        ++confusions[{truth[g], m.code}];
      }
    }
  }
  std::vector<std::pair<int, std::pair<char32_t, char32_t>>> top;
  for (const auto& [pair, n] : confusions) top.push_back({n, pair});
  std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string list;
  for (size_t i = 0; i < top.size() && i < 25; ++i)
    list += Utf8Of(top[i].second.first) + "->" + (top[i].second.second ? Utf8Of(top[i].second.second) : "?") +
            " " + std::to_string(top[i].first) + (i + 1 < 25 ? ", " : "");
  std::printf("glyphs %d, wrong %d (%d of them on lines cut into the wrong number of glyphs)\ntop confusions: %s\n",
              glyphs, wrong, unsplit, list.c_str());
  // Not bound: how often the right character is among the model's best few
  // (what a decoder that weighs them could still find).
  std::printf("right among the best %d: %d\n", kocr::GlyphModel::kCandidates, amongBest);
  RecordProperty("confusions", wrong);
  EXPECT_LE(wrong, kConfusionBound);
}

// --- The phrases the exact-string test pins, scored by edits -----------------

// The phrases of FacesTheModelNeverLearntAreReadWhole (tests/kocr/phrases.tsv),
// each scored by the fewest edits to any stretch of its page's text, spaces
// counted (many of them pin a word gap) but runs of white space taken as one.
// Measured when added: 0 edits over the 181 phrases (3598 characters); the
// bound is that plus a margin of a few edits.
constexpr size_t kPhraseEditBound = 5;

TEST_F(KocrGate, PinnedPhrasesAsACorpusOfEdits) {
  std::istringstream in(ReadText(fs::path(KOCR_TEST_PAGES) / ".." / "phrases.tsv"));
  std::map<std::pair<std::string, int>, std::u32string> texts;
  size_t phrases = 0, edits = 0, characters = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    ASSERT_NE(b, std::string::npos) << line;
    const std::string file = line.substr(0, a);
    const int language = std::stoi(line.substr(a + 1, b - a - 1));
    const std::u32string phrase = OneSpace(FromUtf8(line.substr(b + 1)));
    auto [it, fresh] = texts.try_emplace({file, language});
    if (fresh) {
      const KitPage page = test::LoadPage(std::string(KOCR_TEST_PAGES) + "/" + file);
      ASSERT_FALSE(page.rows.empty()) << file;
      it->second = OneSpace(FromLatin1(Recognise(page, language)));
    }
    const size_t e = Edits(phrase, it->second, true);
    if (e) std::printf("%-28s %2zu edits  %s\n", file.c_str(), e, line.substr(b + 1).c_str());
    ++phrases, edits += e, characters += phrase.size();
  }
  EXPECT_EQ(phrases, 181u);
  std::printf("phrases %zu, characters %zu, edits %zu\n", phrases, characters, edits);
  RecordProperty("phrase edits", static_cast<int>(edits));
  EXPECT_LE(edits, kPhraseEditBound);
}

}  // namespace
}  // namespace pagora
