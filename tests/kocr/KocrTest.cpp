// K-OCR on real pages in all four turns, blank, black and noise pages, and
// the fixed pieces of its interface: page blocks, data files, output text,
// zone table and edge mask, straightened page.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PageFiles.h"
#include "kocr/Classifier.h"
#include "kocr/Dictionary.h"
#include "kocr/GlyphFeatures.h"
#include "kocr/Glyphs.h"
#include "kocr/EngineBlocks.h"
#include "kocr/Kocr.h"
#include "kocr/KocrErrors.h"
#include "kocr/PageLearning.h"
#include "kocr/Pictures.h"
#include "kocr/Resources.h"
#include "kocr/TextOut.h"
#include "kocr/WordContext.h"
#include "kocr/ZoneRules.h"

namespace pagora {
namespace {

using test::KitPage;
using test::LoadPage;

std::string Data(const std::string& name) { return std::string(PAGORA_TESTDATA) + "/" + name; }

struct Recognised {
  int code = 0;
  std::string text;
  bool HasText() const { return code == 0 && text.size() > 1 && text.rfind("BAD-DATA", 0) != 0; }
};

Recognised Recognise(const KitPage& page, int language = 1) {
  static char buffer[kKocrTextSize];
  std::memset(buffer, 'x', sizeof buffer);
  Recognised r;
  r.code = RecognizePage(page.width, page.height, language, page.data(), buffer, 0);
  r.text.assign(buffer, strnlen(buffer, sizeof buffer));
  return r;
}

class Kocr : public ::testing::Test {
 protected:
  void SetUp() override { SetKocrDataFolder(PAGORA_KOCR_DATA); }
};

// Declared first: with a fresh process this is the engine's first call.
TEST_F(Kocr, StartsOnceAndLogsTheStartUpLineOnlyThere) {
  std::vector<std::string> lines;
  SetKocrDebugLog([&](const std::string& line) {
    if (line.rfind("iinit", 0) == 0) lines.push_back(line);
  });
  const KitPage page = LoadPage(Data("phototest.tif"));
  Recognise(page);
  Recognise(page);
  SetKocrDebugLog(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "iinit x = " + std::to_string(page.width) + " y = " +
                          std::to_string(page.height) + " bps = 1\n");
}

// --- The upright test on real pages ------------------------------------------

struct PageCase {
  const char* file;
  int uprightTurn;  // quarter turns clockwise that bring the file upright
};

class UprightTest : public Kocr, public ::testing::WithParamInterface<PageCase> {};

TEST_P(UprightTest, TextOnlyWhenUpright) {
  for (int turn = 0; turn < 4; ++turn) {
    const KitPage page = LoadPage(Data(GetParam().file), turn);
    ASSERT_FALSE(page.rows.empty()) << GetParam().file;
    const Recognised r = Recognise(page);
    EXPECT_EQ(r.code, 0);
    if (turn == GetParam().uprightTurn)
      EXPECT_TRUE(r.HasText()) << GetParam().file << " upright gave no text";
    else
      EXPECT_EQ(r.text, "") << GetParam().file << " turned " << turn * 90 << " gave text";
  }
}

INSTANTIATE_TEST_SUITE_P(
    RealPages, UprightTest,
    ::testing::Values(PageCase{"phototest.tif", 0}, PageCase{"phototest-rotated-180.png", 2},
                      PageCase{"phototest-rotated-R.png", 3}, PageCase{"phototest-rotated-L.png", 1},
                      PageCase{"eurotext.tif", 0}, PageCase{"feyn-fract.tif", 0},
                      PageCase{"lucasta-frag.jpg", 0}, PageCase{"linn.png", 0},
                      PageCase{"8087_054.3B.tif", 0}, PageCase{"pageseg1.tif", 0},
                      PageCase{"pageseg3.tif", 0}, PageCase{"keystone.png", 0},
                      PageCase{"cavalerie.29.jpg", 0}, PageCase{"zanotti-78.jpg", 0},
                      PageCase{"cat.007.jpg", 0}, PageCase{"DIBCO2009_P04.png", 0}),
    [](const auto& info) {
      std::string name = info.param.file;
      name = name.substr(0, name.rfind('.'));
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Rows of a 150 dpi table, letters 7 pixels tall and no word of the list:
// the letters read upright far more often than upside down, and that carries
// the strip; turned, it still gives nothing.
TEST_F(Kocr, SmallPrintOfATableReadsUprightOnly) {
  const std::string strip = std::string(KOCR_TEST_PAGES) + "/table-rows.png";
  for (int turn = 0; turn < 4; ++turn) {
    const Recognised r = Recognise(LoadPage(strip, turn));
    EXPECT_EQ(r.code, 0);
    if (turn == 0)
      EXPECT_TRUE(r.HasText()) << "upright gave no text";
    else
      EXPECT_EQ(r.text, "") << "turned " << turn * 90 << " gave text";
  }
}

// --- Pages without text ------------------------------------------------------

TEST_F(Kocr, BlankPageGivesBadDataAndNoZones) {
  const Recognised r = Recognise(test::BlankPage(640, 480));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.text, "BAD-DATA");
  EXPECT_TRUE(ZoneTable().empty());
  EXPECT_EQ(PageEdgeFlags(), 0);
}

TEST_F(Kocr, BlackNoiseAndSpeckledPagesGiveNoText) {
  KitPage black = test::BlankPage(640, 480);
  std::fill(black.rows.begin(), black.rows.end(), 0);
  for (const KitPage& page : {black, test::NoisePage(640, 480, 50, 1), test::NoisePage(1024, 800, 8, 2),
                              test::NoisePage(2496, 3504, 1, 3), test::NoisePage(256, 256, 90, 4)}) {
    const Recognised r = Recognise(page);
    EXPECT_TRUE(r.code == 0 || r.code == kKocrRecognitionFailed) << r.code;
    EXPECT_FALSE(r.HasText()) << page.width << "x" << page.height << ": " << r.text.substr(0, 40);
  }
}

// Edit distance over characters, line ends and spacing set aside.
double CharacterErrorRate(std::string got, std::string truth) {
  auto squeeze = [](std::string s) {
    std::string out;
    for (char c : s)
      if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
  };
  got = squeeze(got), truth = squeeze(truth);
  std::vector<size_t> prev(got.size() + 1), cur(got.size() + 1);
  for (size_t j = 0; j <= got.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= truth.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= got.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (truth[i - 1] != got[j - 1])});
    std::swap(prev, cur);
  }
  return truth.empty() ? 0 : static_cast<double>(prev[got.size()]) / truth.size();
}

// Rough or textured paper leaves thousands of specks among the letters; they
// must not drown the letters' own evidence, whichever way up they are.
TEST_F(Kocr, SpeckledPaperStillReadsUprightAndOnlyUpright) {
  for (const char* file : {"phototest.tif", "eurotext.tif"}) {
    const KitPage clean = LoadPage(Data(file));
    ASSERT_FALSE(clean.rows.empty()) << file;
    const KitPage specks = test::NoisePage(clean.width, clean.height, 15, 7);
    KitPage rough = clean;
    for (size_t i = 0; i < rough.rows.size(); ++i) rough.rows[i] &= specks.rows[i];  // ink is a clear bit
    for (int turn = 0; turn < 4; ++turn) {
      const Recognised r = Recognise(turn ? test::Turn(rough, turn) : rough);
      EXPECT_EQ(r.code, 0);
      if (turn == 0) EXPECT_TRUE(r.HasText()) << file << " upright on rough paper gave no text";
      else EXPECT_EQ(r.text, "") << file << " turned " << turn * 90 << " gave text";
    }
  }
  // Light grain, a speck in a hundred pixels: specks alone are not read as
  // marks between the letters, nor do they stretch the letters beside them.
  const KitPage clean = LoadPage(Data("phototest.tif"));
  const KitPage grain = test::NoisePage(clean.width, clean.height, 1, 7);
  KitPage grainy = clean;
  for (size_t i = 0; i < grainy.rows.size(); ++i) grainy.rows[i] &= grain.rows[i];
  std::ifstream in(Data("phototest.gt.txt"));
  std::stringstream truth;
  truth << in.rdbuf();
  const Recognised r = Recognise(grainy);
  const double cer = CharacterErrorRate(r.text, truth.str());
  RecordProperty("grainy_cer", std::to_string(cer));
  EXPECT_LT(cer, 0.05) << r.text;
}

TEST_F(Kocr, PaddingBitsPastTheWidthAreNotInk) {
  // A 100-pixel page: its rows carry 28 padding bits, here all clear, which
  // the inversion would otherwise turn into a black stripe.
  KitPage page = test::BlankPage(100, 70);
  const size_t rowBytes = 16;
  for (int y = 0; y < 70; ++y) {
    page.rows[y * rowBytes + 12] = 0xF0;  // pixels 96..99 paper, rest padding
    std::fill(page.rows.begin() + y * rowBytes + 13, page.rows.begin() + (y + 1) * rowBytes, 0);
  }
  const Recognised r = Recognise(page);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.text, "BAD-DATA");
}

TEST_F(Kocr, RowsComeBottomFirstAndThePageIsPaddedBelow) {
  // 100 x 70: padded to 128 x 96. A ring near the lower right corner of the
  // picture must be found there, not mirrored to the top.
  KitPage page = test::BlankPage(100, 70);
  test::FillBox(page, 70, 42, 20, 3);
  test::FillBox(page, 70, 59, 20, 3);
  test::FillBox(page, 70, 42, 3, 20);
  test::FillBox(page, 87, 42, 3, 20);
  ASSERT_EQ(Recognise(page).code, 0);
  ASSERT_EQ(ZoneTable().size(), 1u);
  const ZoneRecord& z = ZoneTable()[0];
  EXPECT_EQ(z.top, 40);
  EXPECT_EQ(z.left, 64);
  EXPECT_EQ(z.top + z.height, 64);
  EXPECT_EQ(z.left + z.width, 96);
  EXPECT_EQ(z.lines, 1);
}

TEST_F(Kocr, SmallestAndOversizedPages) {
  const Recognised tiny = Recognise(test::BlankPage(32, 8));
  EXPECT_EQ(tiny.code, 0);
  EXPECT_EQ(tiny.text, "BAD-DATA");
  KitPage inked = test::BlankPage(32, 8);
  test::FillBox(inked, 4, 2, 20, 4);
  EXPECT_EQ(Recognise(inked).code, 0);

  // Beyond the engine's limits: a clear code, nothing read past the rows.
  std::vector<uint8_t> row(static_cast<size_t>((kKocrMaxSide + 64 + 31) / 32) * 4 * 8, 0xFF);
  char text[kKocrTextSize];
  EXPECT_EQ(RecognizePage(kKocrMaxSide + 64, 8, 1, row.data(), text, 0), kocr::kErrPageTooLarge);
  EXPECT_EQ(text[0], 0);
  // Large pages are reduced to fit the work area; the largest do not fit even so.
  std::vector<uint8_t> big(static_cast<size_t>(kKocrMaxSide / 8) * kKocrMaxSide, 0xFF);
  EXPECT_EQ(RecognizePage(8192, 8192, 1, big.data(), text, 0), 0);
  EXPECT_STREQ(text, "BAD-DATA");
  EXPECT_EQ(RecognizePage(kKocrMaxSide, kKocrMaxSide, 1, big.data(), text, 0),
            kocr::kErrPageTooLarge);
  EXPECT_EQ(RecognizePage(0, 8, 1, row.data(), text, 0), kocr::kErrBadGeometry);
  EXPECT_EQ(RecognizePage(32, 8, 1, nullptr, text, 0), kocr::kErrBadGeometry);
}

TEST_F(Kocr, FuzzRandomBilevelPagesForABoundedTime) {
  std::mt19937 rng(20261214);
  const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  // Four seconds, but never fewer than 20 pages (sanitizer builds are slow).
  int pages = 0;
  char text[kKocrTextSize];
  while (std::chrono::steady_clock::now() < stop || pages < 20) {
    const int w = 32 * std::uniform_int_distribution<int>(1, 40)(rng);
    const int h = 8 * std::uniform_int_distribution<int>(1, 150)(rng);
    KitPage page = test::NoisePage(w, h, std::uniform_int_distribution<int>(0, 60)(rng), rng());
    for (int b = std::uniform_int_distribution<int>(0, 60)(rng); b > 0; --b)
      test::FillBox(page, rng() % w, rng() % h, 1 + rng() % 40, 1 + rng() % 40);
    const int rc = RecognizePage(w, h, 1 << (rng() % 12), page.data(), text, rng() % 2);
    ASSERT_TRUE(rc == 0 || rc == kKocrRecognitionFailed) << rc << " on " << w << "x" << h;
    ASSERT_LT(strnlen(text, kKocrTextSize), kKocrTextSize);
    for (const ZoneRecord& z : ZoneTable()) {
      ASSERT_GE(z.top, 0);
      ASSERT_GE(z.left, 0);
      ASSERT_LE(z.left + z.width, (w + 31) / 32 * 32);
      ASSERT_LE(z.top + z.height, (h + 31) / 32 * 32);
    }
    ++pages;
  }
  RecordProperty("pages", pages);
}

// --- Text --------------------------------------------------------------------

TEST_F(Kocr, ReadsACleanPageRoughly) {
  const Recognised r = Recognise(LoadPage(Data("phototest.tif")));
  ASSERT_TRUE(r.HasText());
  std::ifstream in(Data("phototest.gt.txt"));
  std::stringstream truth;
  truth << in.rdbuf();
  // Lines end with CR LF, and the text is plain 8-bit.
  EXPECT_NE(r.text.find("\r\n"), std::string::npos);
  EXPECT_EQ(r.text.find('\n', 0) - 1, r.text.find('\r', 0));
  const double cer = CharacterErrorRate(r.text, truth.str());
  RecordProperty("cer", std::to_string(cer));
  EXPECT_LT(cer, 0.05) << r.text;
  // A short word's gap, narrower than twice the line's letter gap but well
  // clear of all letter gaps, still parts the words ("offile" before).
  EXPECT_NE(r.text.find("of file format"), std::string::npos) << r.text;
}

// A face of tall small letters: capital V and small v differ by a fifth of
// the x-height, and the capitals of the nouns stay capitals.
TEST_F(Kocr, CapitalsShapedLikeSmallLettersAreToldByHeight) {
  constexpr int kGerman = 8;
  const Recognised r = Recognise(LoadPage(std::string(KOCR_TEST_PAGES) + "/bookman-demi-line.png"), kGerman);
  ASSERT_TRUE(r.HasText());
  EXPECT_EQ(r.text.find("Versuche"), 0u) << r.text;
  EXPECT_NE(r.text.find("Verkn\xfc"), std::string::npos) << r.text;
}

// Pages of our own in faces the glyph model never learnt, each showing how
// such a face went wrong before (tests/kocr/pages/README.md tells how each
// was made): the phrases must now be read whole.
TEST_F(Kocr, FacesTheModelNeverLearntAreReadWhole) {
  struct Case {
    const char* file;
    int language;
    std::vector<const char*> phrases;
    const char* what;
  } cases[] = {
      {"bookman-portuguese.png", 64, {"Executa COMANDO com ARGS-INICIAIS"},
       "a heavy face joins its capitals at the serifs, and its M is wider than one and a half x-heights: "
       "a joined \"MA\" is cut into letters that wide (\"CO=DO\" before)"},
      {"prociono-capitals.png", 1,
       {"AND WITHOUT ANY EXPRESS OR IMPLIED WARRANTIES", "THE IMPLIED WARRANTIES OF MERCHANTIBILITY", "FITNESS FOR A",
        "Public Domain"},
       "lines set all in capitals among lines of small letters in the same face are read as capitals "
       "(\"WITnoUT\", \"EITNESS EoR A\" before)"},
      {"prociono-capitals.png", 1,
       {"bug fixes, portability fixes", "Copyright Holder.", "aggregate with", "software distribution"},
       "lines set so tight that descenders touch the ascenders below are parted at the touch point "
       "(\"ortability\", \"so tware\" before, and a descender taken for an accent below)"},
      {"karla-finnish.png", 2048, {"nyt, ja", "pois, joten", "sy\xf6tteens\xe4 ja"},
       "a j reaching far under the letter or comma before it: the gap is measured from its body (\"nyt,ja\" before)"},
      {"karla-french.png", 4, {"FICHIER", "l'archive", "l'extraction"},
       "a lone I and l that match nothing well are not taken by the page's i (\"FiCHiER\" before)"},
      {"karla-dutch.png", 1024,
       {"het defect wordt genegeerd; er wordt mogelijk toch", "niet de", "die van de laatste",
        "Zoekt naar PATRONEN in ieder gegeven"},
       "a loosely set face, letter gaps two thirds of word gaps: the widest step between them parts the words"},
      {"gothic-finnish-heavy.png", 2048, {"etuliitteet", "tiivistyssuhdetta"},
       "touching tt and tf pass for the ff ligature: a ligature is also read as its parts"},
      {"gillius-german.png", 8, {"Informationen aus, die", "ist besch\xe4" "ftigt, volls", "neu eingeplant."},
       "a comma hanging a pixel or two below the baseline but nearly twice as tall as it is wide, and a square "
       "stop (\"aus.\", \"eingeplant,\" before)"},
      {"arimo-danish.png", 256, {"udskriftsoperationen", "efter udskriftsdata", "udskriftsserveren"},
       "an Arial-like face joins f and t at their bars into a glyph no wider than a letter, read as the ff "
       "ligature: it is cut into its letters too (\"effer udskriffsdata\" before)"},
      {"berenis-english.png", 1,
       {"can be linked without the Library", "You must give prominent notice with each copy of the work",
        "are covered by this License. You can do so"},
       "a face of hairlines loses them in black and white: the halves of an o a counter apart are joined "
       "(\"witht)ut\", \"nt)tice\" before)"},
      {"berenis-english.png", 1, {"WITHOUT WARRANTY OF ANY KIND", "FITNESS FOR A PARTICULAR PURPOSE"},
       "and a capital O falls into brackets, an A's apex into a ring (\"WITH()UT W\xc5RR\xc5NTY\" before)"},
      {"berenis-spanish.png", 32, {"problema de relleno.", "de grises. Error interno", "(punteado) para"},
       "halves of an o that match nothing at all are joined where together they match clearly better than "
       "either, however poorly the whole (\"rellent}\", \"Err(Ir\", \"puntead<,)\" before)"},
      {"berenis-danish.png", 256,
       {"Den farve du har valgt", "palet-element for at gemme", "farvebalancev\xe6rdierne til", "fejlslagne fors\xf8g"},
       "an f's ball come off its hook lies over the next letter: a piece above the x-height opening a glyph, as "
       "high as the tall letter before it, goes to that letter (\"lhrve\", \"fi)r\", \"Ibjlslagne\" before)"},
      {"berenis-danish.png", 256, {"PulseAudio-d\xe6mon eller", "til v\xe6rdierne"},
       "an \xe6 whose a lost its hairlines reads as a t and an e: the word check takes \"te\" for it where the "
       "list knows the word so (\"dtemon\", \"vterdierne\" before)"},
      {"berenis-spanish.png", 32, {"relleno. El mapa"},
       "a closing bracket after a word's capital is an l whose serifs came apart on one side (\"E]\" before)"},
      {"berenis-english.png", 1, {"object code for the work", "derivative work of the Library"},
       "an f's ball read as a quote or a stop of its own goes back to the f, where the f then matches better "
       "(\"h)r\", \"ol\\\"the\" before)"},
      {"berenis-english.png", 1, {"well-defined"},
       "and so is one ending the piece before a hyphen, where the list knows the piece so (\"wel]-defined\" before)"},
      {"berenis-spanish.png", 32, {"medios tonos (punteado)", "han recibido m\xe1s", "problema con las"},
       "and a piece that is the left half of a round letter is not joined to the letter before it, where its "
       "right half follows (\"tom,s\", \"reci[)ido\", \"prol)lema\" before)"},
      {"berenis-spanish.png", 32, {"predeterminado. La", "de la pista", "del canal de rojo"},
       "and so is a piece that is the bowl of an a whose stem follows (\"bt\", \"kt\", \"camd\" before)"},
      {"berenis-spanish.png", 32, {"correcta. GStreamer", "interno de GStreamer: problema", "reactivaci\xf3n que de"},
       "a piece that matches nothing joins the piece beside it a counter apart where the whole is a letter with "
       "a bowl or an arch that matches well against the pieces (\"({Streamer\", \"\xa1nterno\", \"(\xa1ne\" before)"},
      {"switzera-norwegian.png", 512, {"Fjern programvare som", "grunnleggende", "oppdatering"},
       "set so tight that a g's tail sweeps into the l below it, no thinner there than the l's stem: the piece is "
       "cut where the print beside it leaves the gap between the lines (\"prolramvare\", \"grunn eggende\" before)"},
      {"universalis-italian.png", 16, {"per questa applicazione", "visualizzati. Non", "sui pulsanti", "ha restituito"},
       "a face that draws its u as a small U, without the stem: a capital no taller than the small letters of a "
       "line that has taller ones is a small letter (\"qUesta\", \"restitUito\" before)"},
      {"universalis-swedish.png", 128, {"dragning p\xe5" "b\xf6rjas. Om"},
       "a face that draws its j as a dotted stroke without a hook: a dotted stroke hanging below the baseline is a "
       "j (\"p\xe5" "b\xf6r]as\" before)"},
      {"universalis-italian.png", 16, {"barra del titolo verr\xe0", "finestra. \xc8 stato"},
       "a capital's accent set so close under the line above that it touches an i's place there: it belongs to "
       "the capital below (\"tjtolo\", \"E stato\" before)"},
      {"irianis-german.png", 8, {"OCSP-Antwort ist nicht vertrauensw\xfcrdig.", "Der Strom kann", "nicht wiedergegeben werden"},
       "an r whose arm comes apart from its stem at the top of the band: the arm is no dash, and joins the stem "
       "(\"OCSP-Antwol*t\", \"StI*om\" before)"},
      {"irianis-german.png", 8, {"wurde nicht gefunden! Bitte"},
       "a stroke over a dot of its own on the baseline is an exclamation mark, however like an l its stroke "
       "(\"gefundenl\" before)"},
      {"quicksand-italian.png", 16, {"violazione nell'utilizzo della"},
       "a light face's l whose top comes apart from its stem passes for an i: an i whose stem rises well above the "
       "x-height is an l (\"neil'utiiizzo deIia\" before)"},
      {"manrope-dutch.png", 1024, {"mate van nauwkeurigheid). Een"},
       "a stop after a closing bracket whose curve leaves a word gap before it is no word of its own "
       "(\"nauwkeurigheid) .\" before)"},
      {"tiresias-swedish.png", 128, {"Definierad av Adobe", "inom en TIFF-fil. Indikerar"},
       "a sans f whose bar reaches far right of its stem: the gap after it is taken from its stem and bar, not "
       "from the stem alone (\"Det inierad\", \"TIFF-f il.\" before)"},
      {"romande-finnish.png", 2048, {"ei tuota mit\xe4\xe4n tulostetta", "Laitetta k\xe4ytt\xe4\xe4", "Neuvoteltiin"},
       "partitives in -tta and the passive of verbs in -ella are listed, so they are not mended to other listed "
       "words, nor the page taught its t under the name of an l (\"luola mil\xe4\xe4n tuloslella\" before)"},
      {"roboto-french.png", 4, {"objets partag\xe9s.", "Convertit l'encodage", "r\xe9pertoire"},
       "a tightly kerned r touching its t is no wider than one letter and matches nothing: it is cut too "
       "(\"paaag\xe9s\", \"Conveuit\" before)"},
      {"neohellenic-finnish.png", 2048, {"kuinka pitk\xe4lle on"},
       "a stroke that matches an exclamation mark best has no dot of its own: it is an l (\"pitk\xe4!!e\" before)"},
      {"karmilla-portuguese.png", 64, {"de sistema. Tipo de"},
       "a face that sets the space after a stop narrower than its word gaps: a capital after a stop that far "
       "opens a sentence (\"sistema.Tipo\" before)"},
      {"routedgothic-swedish.png", 128, {"V\xe4ljer inl\xe4sningsl\xe4ge", "f\xf6rv\xe4ntade", "sk\xe4rmen,"},
       "a face whose a the model reads right but whose \xe4 it takes for an \xf6: a letter with a mark is read by "
       "its body alone too (\"V\xf6ljer inl\xf6sningsl\xf6ge\" before)"},
      {"inconsolata-german.png", 8, {"Bereichs. Nach dem", "fehlgeschlagen. Wie"},
       "a typewriter face centres its stop in a letter's cell, a word gap from the word: a stop that ends a word "
       "belongs to it (\"Bereichs .\" before)"},
      {"hermit-finnish.png", 2048,
       {"ei ole muuttunut.", "yhteysk\xe4yt\xe4nn\xf6n kanssa", "synkronointi k\xe4yt\xf6ss\xe4", "m\xe4\xe4rittelem\xe4tt\xf6m\xe4ll\xe4"},
       "a face whose t the model reads as a capital L, again and again in one word: one shape is one letter, "
       "and the words mended so teach the page its t (\"muuLLunuL\", \"synkronoinLi\" before)"},
      {"hermit-finnish.png", 2048, {"ei tarvita, koska", "vaaditaan, jotta", "hallitsemiseksi, onko"},
       "a monospaced face sets its comma in a cell of its own, a word gap from the word: a comma that ends a word "
       "belongs to it (\"tarvita ,\" before)"},
      {"yanone-swedish.png", 128, {"minst en fil att validera!", "Det finns inga", "ignorerar f\xf6rst\xf6relse, kan"},
       "a condensed face sets its word gaps by its narrow letters, not by its tall x-height (\"attvalidera\" "
       "before)"},
      {"fantasque-english.png", 1, {"interaction with", "Give prominent notice with", "liability incurred"},
       "a face whose i curls its foot into a t's: one letter read as another of no look-alike pair all over the "
       "page is a swap the page teaches (\"tnteractton wtth\", \"ltabtltty\" before)"},
      {"fantasque-english.png", 1, {"a computer network, with"},
       "a looped k that rises to the ascenders is no n, however like the page's own n: the tall letter of its "
       "second reading, then the word check's h for k (\"networn\" before)"},
      {"firacode-english.png", 1,
       {"to anyone who comes into", "execution displays copyright", "for the Library among", "to the copy of this"},
       "word gaps of a monospaced face line up over a few lines: white no wider than the word gaps all over the "
       "paragraph is no column gutter (\"who\" and \"comes into\" lines apart before)"},
      {"mekanus-portuguese.png", 64, {"Em vez disso, por favor", "a correr, ou n\xe3o"},
       "a face whose comma is a short stub, barely below the baseline: it stands a good deal taller than the "
       "page's own stops (\"disso. por\" before)"},
      {"opendin-finnish.png", 2048, {"pois k\xe4yt\xf6st\xe4. Todennus", "k\xe4yt\xf6st\xe4. TOSI jos", "sta l\xe4hteest\xe4. Todennus"},
       "a condensed T whose bar is short reads as an I: a stem under a bar that reaches out on both sides at "
       "its top, with no foot, is a T (\"Iodennus\", \"10SI\" before)"},
      {"opendin-french.png", 4, {"DE LIENS", "du texte. Ne peut", "n'est pas suivi d'une"},
       "a heavy condensed face whose letters the model matches poorly by shape: a B whose one counter is as wide "
       "all down is a D, a wide stem that matches nothing is a letter whose counters the ink filled "
       "(\"BE LIEIS\", \"suai\", \"le peut\" before)"},
      {"opendin-finnish.png", 2048, {"Muunnettu PNG ei ole", "RGB tai RGBA.", "N\xe4ytet\xe4\xe4nk\xf6 kaksi"},
       "and a B or an 8 whose one counter lies in its upper half is an R, a 6 that closes none a G (\"PI6\", "
       "\"86BA\" before)"},
      {"opendin-dutch.png", 1024, {"De titel van", "GStreamer kreeg", "De machinenaam"}, "(\"Be titel\", \"6Streamer\" before)"},
      {"opendin-french.png", 4, {"en BCPS (Beam Candle", "LE CHARGEUR DE"},
       "and the page's own D or R, learnt from its words, is not taken for a glyph whose counters differ "
       "(\"DCPS (Deam\" while the D was learnt without this, \"CRARGEUR\")"},
      {"opendin-dutch.png", 1024, {"dit is voor", "tijdelijke uitsluiting."},
       "an i joined to the t after it at the t's bar makes a glyph narrower than the x-height that matches nothing "
       "at all: it is cut into its letters too (\"dR is\", \"udsluding\" before)"},
      {"opendin-finnish.png", 2048, {"murrettua allekirjoitusalgoritmia"}, "(\"allekirjodusalgordmia\" before)"},
      {"artemisia-danish.png", 256, {"belysning, n\xe5r billedet", "skal bippes n\xe5r", "n\xf8gle-fingeraftryk"},
       "an i whose dot was lost to the line set close above, its foot curled like a t's: a stroke no taller than "
       "the x-height whose top reaches out no bar is no t (\"btppes\", \"ftngeraftryk\" before)"},
      {"berenika-english.png", 1, {"Distribution Mechanism is", "of the Modified Version"},
       "an uncial face draws its M round like its m: an m standing a sixth above the x-height is an M "
       "(\"mechanism\", \"modified\" before)"},
      {"ipagothic-portuguese.png", 64, {"O di\xe1logo de selec\xe7\xe3o de", "representem esta ac\xe7\xe3o."},
       "a tilde whose left end starts low leans like a grave accent by its ends: a stroke that rises and falls "
       "again before its right end is a tilde (\"selec\xe7\xe0o\" before)"},
      {"ipagothic-german.png", 8, {"auf der Karte", "Option auf WAHR"},
       "an f whose bar reaches as far right as a letter gap before the next word: the gap after it is taken "
       "halfway between its bar's end and its stem (\"aufder\" before)"},
      {"monoid-finnish.png", 2048, {"ole n\xe4ytett\xe4ville", " putkilinjoja", "lapsen s\xe4il\xf6\xf6n"},
       "a monospaced face whose narrow letters stand off their cells' centres: its pitch is still found, and the "
       "white beside an i and an l is no word gap (\"n\xe4ytett\xe4vi lle\", \"s\xe4i l\xf6\xf6n\" before)"},
      {"monoid-finnish.png", 2048, {"UUID-tunnuksen"},
       "and its hyphen fills its cell, matching nothing well: a dash is not cut into parts (\"UUID--\" before)"},
      {"typewriter-swedish.png", 128, {"destinationsregister", "Komponentsammanfattningen", "originalbilddata"},
       "an inky typewriter face runs its i's dot into the stem: the flag at the x-height with ink over it is an "
       "i, not an l (\"destlnatlonsreglster\" before)"},
      {"typewriter-swedish.png", 128, {"tagg \xe4r", "inl\xe4sningen", "h\xe4ndelserutans"},
       "and draws its diaeresis as two upright bars that run into the a: two prongs are no ring (\"\xe5r\" before)"},
      {"typewriter-italian.png", 16, {"disabilita il movimento", "didascalia"},
       "an i as wide as its feet that matches nothing well is not cut into parts (\"Il\", \"dldascalla\" before)"},
      {"ibm3270-dutch.png", 1024, {"Fout bij het opnemen", "Het apparaat", "moet een invoer"},
       "a terminal face whose t is a tall stem crossed by a short bar at the x-height: a t, not an l "
       "(\"Foul bij hel\" before)"},
      {"ibm3270-dutch.png", 1024, {"Als BESTAND", "WAAR indien"},
       "and whose A is an arch over its bar, on open legs: one counter over the bar is no O, \xd8 or 6 "
       "(\"\xf8ls BESTOND\", \"Wn6R\" before)"},
      {"ibm3270-finnish.png", 2048, {"PNG-kuvan", "HTTP ei", "Pit\xe4isik\xf6"},
       "and whose P the model reads as a p: one standing on the baseline as tall as a capital is a P "
       "(\"pNG\", \"HTTp\" before)"},
      {"okolaks-norwegian.png", 512, {"ditt har g\xe5tt ut", "siste gyldige", "Tastatursnarvei"},
       "a geometric face whose t's bar reaches out on the right alone, over a stem standing alone below it: a t, "
       "not an l (\"gall ul\", \"sisle\" before)"},
      {"irianis-german.png", 8, {"Beschriftungstext"},
       "a B whose middle bar stops short of its stem has one counter, pinched to a pixel at the bar: still a B"},
      {"mekanus-portuguese.png", 64, {"manual'. N\xe3o existe", "foi NEGADO. A"},
       "an N whose diagonal is a hairline between heavy stems: the stroke between them falls from left to right, "
       "where an H's bar lies level (\"H\xe3o\", \"HEGADO\" before)"},
      {"anonymous-norwegian.png", 512,
       {"Real mediestr\xf8mmer. Skriv inn ditt", "en tilkobling til", "Feil i tjenerresponsen."},
       "a monospaced face leaves white either side of its narrow letters as wide as a word gap: its words part "
       "where a cell stands empty (\"Rea I med i estr\xf8mmer\", \"tilkobl ing ti I\" before)"},
      {"opensans-danish.png", 256, {"vi kan ikke beregne komprimeringsforholdet", "biblioteksfunktionen"},
       "a page whose i dots stand close over their stems: a stroke of the x-height under a round dot is an i, "
       "however like an l (\"komprlmerlngsforholdet\", \"blblloteksfunktlonen\" before)"},
      {"dustismo-danish.png", 256, {"(CFA) p\xe5 billedsensoren", "status p\xe5 GPS", "at m\xe5ling er i gang"},
       "a face that sets the ring down on its a: one piece as tall as an ascender (\"pa\", \"maling\" before)"},
      {"dustismo-spanish.png", 32, {"ficheros l\xednea por l\xednea", "se incluir\xed" "an en esta categor\xed" "a."},
       "a face whose i takes an acute in place of its dot: on a page of round i dots, one that leans is an "
       "accent (\"linea\", \"categoria\" before)"},
      {"essays-spanish.png", 32, {"Mostrar informaci\xf3n sobre las ubicaciones", "que todas las vistas"},
       "an old book face kerns its letters into each other and the scan's blur merges them along their sides: "
       "the glyph is cut where its outlines dip, bending round the one letter (\"Mmtrar\", \"ubicacionm\", "
       "\"t&as\" before)"},
      {"essays-spanish.png", 32, {"Stylus. Este bot\xf3n se encuentra"},
       "the foot of a bracket at the start of a line stands on the capital under it: the piece is cut where "
       "it widens into that capital, not in the bracket's thin tail (\"\xcatylus\" before)"},
      {"essays-spanish.png", 32, {"problemas generados para conocer"},
       "a descender that comes thin from above the gap between the lines and ends inside it, on the letter "
       "set tight beneath, is the upper letter's to its end (\"zenerados\" before)"},
      {"damase-german.png", 8, {"Das Ger\xe4t wurde getrennt."},
       "lines set so tight that a g's tail fills the gap and meets the ascender below at its lower edge: the "
       "piece is cut there, not through the tail (\"aetrennt\" before)"},
      {"damase-german.png", 8, {"angezeigt. Das Videoger\xe4t gab", "Dieses Tag gibt den"},
       "the lower bowl of a g hangs into the capitals and ascenders of the line below: the loop is the g's to "
       "its bottom, and the piece is cut under it (\"angezeiat\", \"Videoaer\xe4t\", \"Taa\" before)"},
      {"damase-norwegian.png", 512, {"Ugyldig navn", "KOMMANDO, og ignorer", "VARIGHET. Sett til"},
       "where lines are set tight, descenders and capitals cross the gap between them in many places: a row "
       "with a quarter of the ink beside it is a gap still, and a y or g standing on a capital is cut from it "
       "(\"KOMMAN\xc9O\", \"i norer\", \"\xc9" "ett\" before)"},
      {"roboto-dutch.png", 1024, {"met 'password', of maak"},
       "a quote that closes a quotation before a comma stands as tall and as high as quotes do: it is no "
       "comma's head come apart from its tail (\"'password,\" before)"},
      {"essays-danish.png", 256, {"de lodrette og vandrette linjer", "udg\xf8r sigtekornene", "DSC'en"},
       "the loop of an old face's g fills the gap between the lines and meets what rises from the line below "
       "at its edge: the piece is cut there (\"o\", \"si tekornene\", \"DS\xc5" "en\" before)"},
  };
  for (const Case& c : cases) {
    const Recognised r = Recognise(LoadPage(std::string(KOCR_TEST_PAGES) + "/" + c.file), c.language);
    ASSERT_TRUE(r.HasText()) << c.file;
    for (const char* phrase : c.phrases)
      EXPECT_NE(r.text.find(phrase), std::string::npos) << c.file << ": " << c.what << "\n" << phrase << "\n" << r.text;
  }
}

// A table of contents: dot leaders outnumber the letters, and a page number
// stands far right of its title. Each title, its leader and its number stay
// one line, read in order.
TEST_F(Kocr, LeadersOfDotsOrDashesKeepALineWhole) {
  const Recognised r = Recognise(LoadPage(std::string(KOCR_TEST_PAGES) + "/contents-leaders.png"));
  ASSERT_TRUE(r.HasText());
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < r.text.size(); at = end + 1) {
    end = std::min(r.text.find_first_of("\r\n", at), r.text.size());
    if (end > at) lines.push_back(r.text.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 4u) << r.text;
  const std::pair<const char*, const char*> rows[] = {
      {"Introduction ...", "... 5"}, {"The first steps ...", "... 17"}, {"What comes after ...", "... 29"}};
  for (size_t k = 0; k < std::size(rows); ++k) {
    EXPECT_EQ(lines[k].rfind(rows[k].first, 0), 0u) << lines[k];
    EXPECT_TRUE(lines[k].ends_with(rows[k].second)) << lines[k];
  }
  EXPECT_EQ(lines[3].rfind("Contents of the book", 0), 0u) << lines[3];
  // So does a row of dashes inside a line of text, whose capitals after it
  // would otherwise open a line of their own, read before it.
  const Recognised dashes = Recognise(LoadPage(std::string(KOCR_TEST_PAGES) + "/caslon-dashes.png"));
  EXPECT_EQ(dashes.text.rfind("of the GNU Free Documentation License from time to time. Miscellaneous "
                              "---------------- This License\r\n", 0), 0u)
      << dashes.text;
}

// Typewriter pitch: word gaps wider than the map's smoothing and letters
// standing apart. The lines stay whole zones and their letters whole words.
TEST_F(Kocr, WidelySpacedTypewriterPageKeepsItsLinesAndWords) {
  constexpr int kDutch = 1024;
  const Recognised r = Recognise(LoadPage(Data("typewriter.png")), kDutch);
  ASSERT_TRUE(r.HasText());
  EXPECT_LE(ZoneTable().size(), 15u);  // one zone per word before
  for (const char* word : {"boter", "water", "kopjes", "weken.", "bloem, boter"})
    EXPECT_NE(r.text.find(word), std::string::npos) << word << "\n" << r.text;
  // The title's "p" is joined to its underline and left out; the rest of the
  // title still follows "Linzenso" on the first line.
  const std::string title = r.text.substr(0, r.text.find('\r'));
  EXPECT_EQ(title.find("Linzenso"), 0u) << title;
  EXPECT_NE(title.find("man"), std::string::npos) << title;
  std::ifstream in(Data("typewriter.gt.txt"));
  std::stringstream truth;
  truth << in.rdbuf();
  EXPECT_LT(CharacterErrorRate(r.text, truth.str()), 0.25) << r.text;
}

// Print joins letters: the "fi" ligature and touching pairs ("gi", "ry",
// "im") are read as their letters, not as one wide character.
TEST_F(Kocr, LigaturesAndTouchingLettersAreReadAsLetters) {
  const Recognised r = Recognise(LoadPage(Data("feyn-fract.tif")));
  ASSERT_TRUE(r.HasText());
  for (const char* word : {"first", "changing", "theory", "right"})
    EXPECT_NE(r.text.find(word), std::string::npos) << word << "\n" << r.text;
  EXPECT_EQ(kocr::LigatureLetters(0x14), "ffi");
  EXPECT_TRUE(kocr::LigatureLetters('f').empty());
}

// Marks told by where they sit: the column page's dashes are the size of a
// full stop in its face, and its double quotes print as two marks.
TEST_F(Kocr, DashesByPlaceAndQuotesOfTwoMarks) {
  const Recognised r = Recognise(LoadPage(Data("8087_054.3B.tif")));
  ASSERT_TRUE(r.HasText());
  for (const char* word : {"weath-", "igno-", "Greco-Roman", "forty-seven", "\"The"})
    EXPECT_NE(r.text.find(word), std::string::npos) << word << "\n" << r.text;
  EXPECT_EQ(r.text.find("''"), std::string::npos) << r.text;
}

// A face the model never learnt (a t without a hook, read as f, l or c):
// the words the first reading confirms teach the page's letters, and the
// second reading reads the rest of them so.
TEST_F(Kocr, AFaceTheModelNeverLearntIsReadAsItsOwnPageShowsIt) {
  constexpr int kFinnish = 2048;
  const std::string pages = KOCR_TEST_PAGES;
  const Recognised r = Recognise(LoadPage(pages + "/gothic-finnish.png"), kFinnish);
  ASSERT_TRUE(r.HasText());
  std::ifstream in(pages + "/gothic-finnish.gt.txt");
  std::stringstream truth;
  truth << in.rdbuf();
  std::string latin1;  // the truth is UTF-8, the engine's text ISO 8859-1
  const std::string utf8 = truth.str();
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == 0xC3 && i + 1 < utf8.size()) latin1 += static_cast<char>(0x40 + static_cast<unsigned char>(utf8[++i]));
    else latin1 += static_cast<char>(c);
  }
  EXPECT_LT(CharacterErrorRate(r.text, latin1), 0.03) << r.text;
  for (const char* word : {"tiedostonimist\xe4", "sallittuja.", "loppumerkki.", "tapahtuvan"})
    EXPECT_NE(r.text.find(word), std::string::npos) << word << "\n" << r.text;
}

// Lines whose letters do not all stand alike: a comma before a letter with a
// descender, a mark standing high with capitals and small letters after it.
// Each stays one line of the zone table (the comma and the letter made a
// line of their own, the mark and the capitals another).
TEST_F(Kocr, MarksStandingHighOrLowDoNotPartALine) {
  KitPage page = test::BlankPage(1024, 200);
  // Letters as rings: a full box is not a letter's shape.
  auto ring = [&](int left, int top, int width, int height) {
    test::FillBox(page, left, top, width, 3), test::FillBox(page, left, top + height - 3, width, 3);
    test::FillBox(page, left, top, 3, height), test::FillBox(page, left + width - 3, top, 3, height);
  };
  auto small = [&](int& x, int baseline) { ring(x, baseline - 20, 12, 20), x += 18; };
  auto capital = [&](int& x, int baseline) { ring(x, baseline - 31, 18, 31), x += 22; };
  // A tapering stroke, rows top..top+height-1, from width wide to 2.
  auto taper = [&](int left, int top, int height, int width) {
    for (int r = 0; r < height; ++r) test::FillBox(page, left, top + r, std::max(2, width - r * (width - 2) / height), 1);
  };
  int x = 40;
  for (int i = 0; i < 20; ++i) small(x, 60);
  taper(x, 55, 12, 5), x += 12;  // comma
  ring(x, 40, 12, 32), x += 18;  // q
  for (int i = 0; i < 20; ++i) small(x, 60);
  x = 40;
  for (int i = 0; i < 20; ++i) small(x, 140);
  taper(x, 110, 20, 6), test::FillBox(page, x + 1, 136, 4, 4), x += 14;  // "!"
  capital(x, 140), small(x, 140), small(x, 140), x += 12;                // "Aja"
  for (int i = 0; i < 7; ++i) capital(x, 140);
  for (int i = 0; i < 20; ++i) small(x, 140);
  Recognise(page);
  ASSERT_EQ(ZoneTable().size(), 2u);
  for (const ZoneRecord& zone : ZoneTable()) EXPECT_EQ(zone.lines, 1) << zone.top;
}

TEST_F(Kocr, MissingOrDamagedLanguageDataIsAnEngineErrorNotACrash) {
  const auto dir = std::filesystem::temp_directory_path() / "kocr-damaged-data";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const KitPage page = LoadPage(Data("phototest.tif"));
  SetKocrDataFolder(dir);
  EXPECT_EQ(Recognise(page).code, kocr::kErrNoLanguageData);
  // Truncated language file, and a whole one beside a truncated model.
  std::filesystem::copy_file(std::string(PAGORA_KOCR_DATA) + "/tix1", dir / "tix1");
  std::filesystem::resize_file(dir / "tix1", 40);
  EXPECT_EQ(Recognise(page).code, kocr::kErrNoLanguageData);
  std::filesystem::copy_file(std::string(PAGORA_KOCR_DATA) + "/tix1", dir / "tix1",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(std::string(PAGORA_KOCR_DATA) + "/tix9", dir / "tix9");
  std::filesystem::resize_file(dir / "tix9", 1000);
  const Recognised r = Recognise(page);
  EXPECT_EQ(r.code, kocr::kErrNoLanguageData);
  EXPECT_EQ(r.text, "");
  SetKocrDataFolder(PAGORA_KOCR_DATA);
  EXPECT_TRUE(Recognise(page).HasText());
  std::filesystem::remove_all(dir);
}

TEST_F(Kocr, EveryLanguageBitFindsItsDataAndReadsUprightText) {
  const KitPage page = LoadPage(Data("eurotext.tif"));
  for (int bit = 1; bit <= 2048; bit <<= 1) {
    const Recognised r = Recognise(page, bit);
    EXPECT_EQ(r.code, 0) << bit;
    EXPECT_TRUE(r.HasText()) << bit;
  }
  EXPECT_EQ(Recognise(page, 0).code, kocr::kErrNoLanguageData);
}

// --- Output text -------------------------------------------------------------

TEST(KocrText, ResultStreamConversion) {
  struct Case {
    std::string stream, text;
  };
  const Case cases[] = {
      {"ab\ncd", "ab\r\ncd"},
      {"ab\rcd", "ab\r\ncd"},
      {"a\x1A" "b", "a-b"},
      {"x\x8Ay\x8Fz\x95", "x--yoezOE"},
      {"a^b~c", "abc"},
      {"a\xFFw\xFF" "b", "a^b"},
      {"a\xFF~\xFF" "b", "a~b"},
      {"a\xFFq\xFF" "b", "ab"},
      {"ab\xFFz\xFF" "cd", "ab"},
      {std::string("ab\0cd", 5), "ab"},
  };
  for (const Case& c : cases) {
    char out[64];
    kocr::ConvertResultStream({reinterpret_cast<const unsigned char*>(c.stream.data()), c.stream.size()},
                              out);
    EXPECT_EQ(std::string(out), c.text) << c.stream;
  }
}

// Look-alike characters told apart by their neighbours, and short words
// confirmed by a word list: a few words and letter pairs stand in for the
// language (pairs not listed are common).
TEST(KocrText, LookAlikesByContextAndShortWordsByTheList) {
  const std::set<std::string, std::less<>> words = {"je", "el", "lol", "denl", "lazy", "den", "the", "lo", "not", "te", "als", "d\xed" "a", "love", "att", "ett", "off", "volume", "votre", "door", "il", "lot", "los", "elementos", "gro\xdf", "au\xdf" "erhalb", "les", "la", "obligatorisk", "leg\xed" "vel", "elabora", "id", "lo", "of", "fil", "fff", "p\xe5", "f\xfcr", "elle", "till", "it", "if", "lines", "se", "du"};
  auto inList = [&](std::string_view w) { return words.count(w) > 0; };
  auto pairScore = [](unsigned char a, unsigned char b) {
    const std::string pair{char(a), char(b)};
    return pair == "dc" || pair == "cn" ? 3 : pair == "na" ? 5 : 12;
  };
  struct Case {
    const char* read;
    const char* seconds;  // '.' for none
    const char* fixed;
  } cases[] = {
      {"saIta Mi]itia", ".............", "salta Militia"},   // strokes among small letters
      {"#9o 2O1 l2.5% 4I", "................", "#90 201 12.5% 41"},  // rings and strokes among digits
      {"0xford c0de Raum-0ption", ".......................", "Oxford code Raum-Option"},  // rings among letters
      {"Iazy Ion EIabora EIse EI, SI", "............................", "lazy Ion Elabora EIse El, SI"},  // a stroke for an l only when that makes a word
      {"dcn", ".e.", "den"},                                   // second reading makes a word and a usual pair
      {"le", ".o", "le"},                                      // but a word of another language stays
      {"tke", ".h.", "tke"},                                   // and so does a second reading no rarer than the word
      {"tbe tnat", "........", "the tnat"},                    // a look-alike (b/h) that makes a word, no rarer
      {"Il 10 A1", "........", "Il 10 A1"},                   // nothing to decide: unchanged
      {"nat", ".o.", "not"},                                   // "na" is unusual in this language
      {"1inzen A11e nage1. 1st 1ste 3x1 1ast oi1, 1ot entaI.", "....................................................",
       "linzen Alle nagel. 1st 1ste 3x1 last oil, lot ental."},                      // typewriter ones in words; numbers stay
      {"MosTLY coTTA Now the DAMAoED M\xf8NSTER", "....................................", "MOSTLY COTTA Now the DAMAOED M\xd8NSTER"},  // capitals alike in shape
      {"aff eff off", "...........", "att ett off"},  // a letter misread alike twice
      {"vOIume. v0Iume v01re d00r 1st 10m 0bligatorisk", "..............................................",
       "volume. volume votre door 1st 10m Obligatorisk"},  // rings and strokes as digits; a tall ring opening a word
      {"I'archive I'm !etto iI", "......................", "l'archive I'm letto il"},  // strokes and marks for an l
      {"Iazy Iot {os {not} \xcd" "os E\xcd" "ementos lo{a lo{", ".........................................",
       "lazy lot los {not} los Elementos lola lol"},  // opening a word, or a brace among small letters
      {"tO persOnal iOS McCoy LaZy LOve", "...............................", "to personal iOS McCoy Lazy Love"},  // and small letters
      {"A TREATISE oN wooD\nBuILDERs pLATEs\nNotes on Wood\nDAMAGED goods", "..............................................................",
       "A TREATISE ON WOOD\nBUILDERS PLATES\nNotes on Wood\nDAMAGED goods"},  // lines in capitals
      {"A1s fe", "......", "Als te"},                         // a one before a small letter; f for t
      {"250,OOO Oslo", "............", "250,000 Oslo"},         // rings among digits are zeros
      {"arch\xa1vo \xa1Hola! wor!d E! lo! den!", "................................", "archivo \xa1Hola! world El lo! den!"},  // marks inside words and ending them
      {"beh\xe5IIa teII. XIII III insta]]", "..............................", "beh\xe5lla tell. XIII III install"},  // a double stroke
      {"EIIe AIIes ]azy til] [lo] lo| 1'archive 1e", "..........................................",
       "Elle AIIes lazy till [lo] lol l'archive 1e"},  // after a capital; a bracket or bar opening or ending a word; an elided l
      {"lo[ i[ [lo] [lo[", "................", "lol il [lo] [lol"},  // an opening bracket ends no word
      {"Oen Ou, Ole Oslo Ot", "...................", "Den Du, Ole Oslo Ot"},  // a D read as an O opening a short word
      {"sa\xcd" "do d\xcd" "a fa\xcd. \xcdNDICE \xcd" "eg\xed" "ve\xcd faz-\xcdo.", ".....................................",
       "saldo d\xed" "a fal. \xcdNDICE leg\xed" "vel faz-lo."},  // an accent on a tall l, twice in a word, after a hyphen
      {"FlL(er) VERDl FlFO-putkilla Il lNlTIAL (lNPUT) lA lT-block ASCll lD. Al", ".......................................................................",
       "FIL(er) VERDI FIFO-putkilla Il INITIAL (INPUT) IA IT-block ASCII ID. Al"},  // an l among capitals, opening or ending them
      {"ll ll, lle", "..........", "Il Il, lle"},  // two strokes where the list knows "il"
      {"groB. auBerhalb ObB", "...................", "gro\xdf. au\xdf" "erhalb ObB"},  // a sharp s read as a B
      {"wiJzigen ie McJob", ".................", "wijzigen je McJob"},  // a j read as a capital, or without its tail
      {"p\xe4 f\xfcr n\xe3o", "..........", "p\xe5 f\xfcr n\xe3o"},  // another accent of the same letter, where the list knows it
      {"ies ia ion ol oI fll", "....................", "les la ion of of fll"},  // an l with a speck at its top, an f without its hook; not "fff"
      {"FICHEIROs e CADENA(s) MOsT", "..........................", "FICHEIROs e CADENA(s) MOST"},  // a plural s after capitals stays
      {"tbe aff aff", ".!.......!.", "tbe att aff"},  // no look-alike for a letter the classifier is sure of ('!')
      {"lt lf la jPEG ASCIl-v\xe6rdien short-Iines", ".......................................",
       "It If la JPEG ASCII-v\xe6rdien short-lines"},  // a capital I or J opening a word; strokes in a piece of a word
      {"5e 8e 5x 5e5", "............", "Se Se 5x 5e5"},  // a five or eight opening a word the list knows with an s
      {"l primi, 1,5 l l", "................", "I primi, 1,5 l I"},  // a stroke alone is a capital I, but a litre after a number
  };
  for (const Case& c : cases) {
    std::string text = c.read, seconds = c.seconds;
    ASSERT_EQ(text.size(), seconds.size()) << c.read;
    for (char& s : seconds)
      if (s == '.') s = 0;
      else if (s == '!') s = static_cast<char>(kocr::kSureReading);
    kocr::FixByContext(reinterpret_cast<unsigned char*>(text.data()),
                       reinterpret_cast<const unsigned char*>(seconds.data()), text.size(), inList, pairScore);
    EXPECT_EQ(text, c.fixed) << c.read;
  }
}

// Longer words the list does not hold give way to the one word of the list
// that usual misreadings explain; other words are left as they stand.
TEST(KocrText, LongerWordsMendedByTheList) {
  const std::set<std::string, std::less<>> words = {
      "expected", "ultimately", "existing", "modern", "salts", "saut\xe9", "r\xe1pido", "crane", "crone", "bread",
      "zout", "out", "avery", "very", "into", "in", "to", "bloem", "redress", "detta", "line", "forts\xe4tta", "original",
      "allekirjoitus", "identificatie", "informatie", "faction", "funktion", "am", "um", "arn", "ant",
      "ugualmente", "ausgef\xfchrt", "tilgjengelig", "ayuda", "hjemme", "gro\xdf" "e", "without", "warranty", "p\xe5", "and", "nyckel", "significant", "if", "of", "notwendig", "miten",
      "exploitable", "apparaat", "richting", "java", "script", "javascript", "s\xe9" "curit\xe9", "s\xe9" "curis\xe9", "geen", "quello", "dette", "vandrette",
      "muuttunut", "vaaditaan", "vaadintaan", "yhteysk\xe4yt\xe4nn\xf6n", "configurar", "d\xe9" "finir", "d\xe9",
      "finir", "suffixe", "werden", "verdadeiro",
      "kommando", "ware", "contributor", "contributors", "foto", "id", "idet", "\xe4nderung"};
  kocr::WordLookup lookup{[&](std::string_view w) { return words.count(w) > 0; },
                          [&](std::string_view w) {
                            auto it = words.lower_bound(w);
                            return it != words.end() && it->starts_with(w);
                          },
                          {}};
  struct Case {
    const char* read;
    const char* seconds;  // '.' for none
    const char* fixed;
  } cases[] = {
      {"(Expeeted,", "..........", "(Expected,"},      // look-alike c/e; case and marks kept
      {"ulthnately", "..........", "ultimately"},      // "im" read as "hn"
      {"exist.ing", ".........", "existing"},          // a speck inside the word
      {"modem", ".....", "modern"},                    // "rn" joined into "m"
      {"r\xe5pido", "......", "r\xe1pido"},                  // another accent
      {"Anderung anderung", ".................", "\xc4nderung anderung"},  // a capital's accent lost; no small letter gains one
      {"salta saute", "...........", "salta saute"},   // no vowel swaps, no accent from nothing
      {"brcad ngckel", "............", "bread nyckel"},  // look-alikes c/e, g/y
      {"signil\"icant il\" ol'", "....................", "significant if of"},  // an f's hook parted from its stem
      {"brxad", "..e..", "bread"},                     // the classifier's close second
      {"crene", ".....", "crene"},                     // two words explain it equally: left
      {"EXPEETED 3xpected", ".................", "EXPECTED 3xpected"},  // capitals alike mended; a digit stays
      {"ab  expeeted\n", ".............", "ab  expected\n"},        // spaces kept as they were
      {"z out, a very in to", "...................", "zout, a very in to"},  // a word parted by a wide gap
      {"()ut () WITH()UT T(), exec(). MAIN()", "....................................",
       "Out () WITHOUT TO, exec(). MAIN()"},  // an O read as brackets, where the list knows the word with it
      {"W\xc5RR\xc5NTY P\xc5 \xc5ND", "...............", "WARRANTY P\xc5 AND"},  // capitals: only an accent the list does not know goes
      {"VEROAOEIRO KOMMANDD WARC", "........................", "VERDADEIRO KOMMANDO WARC"},  // long ones by capitals alike
      {"bloetn", "......", "bloem"},     // "m" broken into "tn"
      {"Contributor's foto's id'et bre'ad", ".................................",
       "Contributor's foto's id'et bread"},  // an ending set off by an apostrophe stays; a speck goes
      {"redres8, exist:ing", "..................", "redress, existing"},  // a digit for a letter; a speck
      {"deffa defta", "...........", "detta detta"},  // a doubled letter misread alike costs once
      {"Iine Brcad", "..........", "line Bread"},     // a stroke for an l is small; a capital stays
      {"fods\xe4" "ffa", "........", "forts\xe4tta"},  // "rt" joined into "d"
      {"exisling", "........", "existing"},           // a t without its hook
      {"nlodern Oflginal", "................", "modern Original"},  // "m" parted into "nl", "ri" joined into "fl"
      {"allekijoitus", "............", "allekirjoitus"},  // an r touching a j is read as part of it
      {"identiflcatie-informatie", "........................", "identificatie-informatie"},  // piece by piece
      {"lnto", "....", "Into"},  // a stroke without a dot where an i belongs is a capital
      {"lnstallPackages lmpostare lhes ljus lcd-scherm lgdenheten", ".........................................................",
       "InstallPackages Impostare lhes ljus lcd-scherm lgdenheten"},  // and where no word opens with l before the letter after it
      {"L'action l'exisling", "...................", "L'action l'existing"},  // an elided article stays
      {"l*exisling un*etichetta 2*3 bread* *bread", ".........................................",
       "l'existing un'etichetta 2*3 bread* *bread"},  // an asterisk between letters is an apostrophe
      {"ffinktion", ".........", "funktion"},  // an f touching the letter after it, read as a ligature
      {"Anl unl, arn ant", "................", "Am um, arn ant"},  // three letters with "m" parted; words stay
      {"uguahnente ausgefiihrt tilgiengelig", "...................................",
       "ugualmente ausgef\xfchrt tilgjengelig"},  // "lm" joined, the dots of a \xfc, a j without its tail
      {"a/uda h}emme gro@e /uda", ".......................", "ayuda hjemme gro\xdf" "e /uda"},  // letters read as marks inside a word
      {"brcad Brcad", "..!........", "brcad Bread"},  // no look-alike for a letter the classifier is sure of ('!')
      {"nottuendig", "..........", "notwendig"},  // a w read as two letters (Gemunu Libre)
      {"notu.lendig l.uerden", "....................", "notwendig werden"},  // or as two with a speck between
      {"mden", "....", "miten"},  // an i and a t joined, read as a d (OpenDIN)
      // A capital after a small letter: letters joined ("it" as R), one letter
      // unlike the model's (g as R, p as D); a name joined of two words stays,
      // and so does a word two readings explain alike.
      {"exploRable apDaraat richtinR", "............................", "exploitable apparaat richting"},
      // One capital shape again and again among small letters is one letter,
      // the same each time; one letter is taken before two.
      {"muuLLunuL vaadiLaan yhLeysk\xe4yL\xe4nn\xf6n muuLLunuR", ".............................................",
       "muuttunut vaaditaan yhteysk\xe4yt\xe4nn\xf6n muuLLunuR"},
      {"con\xedigurar", "..........", "configurar"},  // an f's hook parted from its stem, taken for an accent (Dosis)
      // A listed word with a capital inside: a small letter taken for a
      // capital (Hermit's f), though the list knows both halves.
      {"d\xe9" "Finir suFFixe", "...............", "d\xe9" "finir suffixe"},
      {"qeen guello", "...........", "geen quello"},  // g and q alike, both ways (GFS Neohellenic's g)
      {"De#e vandre#e C#", "................", "Dette vandrette C#"},  // a joined tt read as a "#" (Comic Neue)
      {"JavaScript s\xe9" "curR\xe9 Javascript", ".............................", "JavaScript s\xe9" "curR\xe9 Javascript"},
  };
  for (const Case& c : cases) {
    std::string seconds = c.seconds;
    ASSERT_EQ(std::string(c.read).size(), seconds.size()) << c.read;
    for (char& s : seconds)
      if (s == '.') s = 0;
      else if (s == '!') s = static_cast<char>(kocr::kSureReading);
    unsigned char out[64];
    const size_t n = kocr::CorrectWords(reinterpret_cast<const unsigned char*>(c.read),
                                        reinterpret_cast<const unsigned char*>(seconds.data()),
                                        std::strlen(c.read), lookup, out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.fixed) << c.read;
  }
  // A word the page borrows from English stays, where the list would make
  // it another word ("locate" is no "locale").
  auto mend = [&](const kocr::WordLookup& with, const char* read) {
    unsigned char out[64];
    const size_t n = kocr::CorrectWords(reinterpret_cast<const unsigned char*>(read), nullptr, std::strlen(read),
                                        with, out, sizeof out);
    return std::string(reinterpret_cast<char*>(out), n);
  };
  const std::set<std::string, std::less<>> italian = {"locale", "comandi"};
  kocr::WordLookup withLoans{[&](std::string_view w) { return italian.count(w) > 0; },
                             [&](std::string_view w) {
                               auto it = italian.lower_bound(w);
                               return it != italian.end() && it->starts_with(w);
                             },
                             {}};
  EXPECT_EQ(mend(withLoans, "locate comandl"), "locale comandi");
  withLoans.loan = [](std::string_view w) { return w == "locate"; };
  EXPECT_EQ(mend(withLoans, "locate comandl"), "locate comandi");
  unsigned char small[4];
  EXPECT_EQ(kocr::CorrectWords(reinterpret_cast<const unsigned char*>("expeeted"), nullptr, 8, lookup, small,
                               sizeof small),
            4u);  // cut to the room given
}

// The learnt confusions file: only the page's group is taken, entries are
// found by their first read character, and a damaged file gives none.
TEST(KocrText, LearntConfusionsFileByGroup) {
  // group 9: "rn" read for "m" (cost 3), "/" for "l" (2); group 4: "c" for "e" (1).
  const std::vector<uint8_t> file = {'K', 'O', 1, 0, 2, 0,
                                     9, 0, 2, 0, 3, 2, 1, 'r', 'n', 'm', 2, 1, 1, '/', 'l',
                                     4, 0, 1, 0, 1, 1, 1, 'c', 'e'};
  kocr::LearntConfusions confusions;
  ASSERT_TRUE(confusions.Load(file, 9));
  ASSERT_EQ(confusions.StartingWith('r').size(), 1u);
  EXPECT_EQ(confusions.StartingWith('r')[0].read, "rn");
  EXPECT_EQ(confusions.StartingWith('r')[0].meant, "m");
  EXPECT_EQ(confusions.StartingWith('r')[0].cost, 3);
  EXPECT_EQ(confusions.StartingWith('/')[0].meant, "l");
  EXPECT_TRUE(confusions.StartingWith('c').empty());
  ASSERT_TRUE(confusions.Load(file, 4));
  EXPECT_EQ(confusions.StartingWith('c').size(), 1u);
  EXPECT_TRUE(confusions.StartingWith('r').empty());
  ASSERT_TRUE(confusions.Load(file, 16));
  EXPECT_TRUE(confusions.Empty());
  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
  } damages[] = {{"mark", 0, 'X'}, {"version", 2, 2}, {"entry count", 8, 3}, {"cost", 10, 0},
                 {"read length", 11, 0}, {"meant length", 12, 4}, {"group count", 4, 3}};
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = file;
    bad[d.at] = d.value;
    EXPECT_FALSE(confusions.Load(bad, 9)) << d.what;
    EXPECT_TRUE(confusions.Empty()) << d.what;
  }
  std::vector<uint8_t> longer = file;
  longer.push_back(0);
  EXPECT_FALSE(confusions.Load(longer, 9)) << "bytes past the last group";
  EXPECT_FALSE(confusions.Load(std::span(file).first(file.size() - 1), 9)) << "cut short";
}

// The word check tries what the classifier was seen to read for other
// letters, at the learnt cost; not for a letter it is sure of.
TEST(KocrText, WordCheckTriesLearntConfusions) {
  const std::set<std::string, std::less<>> list = {"skola", "lampa"};
  const std::vector<uint8_t> file = {'K', 'O', 1, 0, 1, 0, 9, 0, 2, 0, 2, 1, 1, '/', 'l', 3, 2, 1, 'i', 'n', 'm'};
  kocr::LearntConfusions confusions;
  ASSERT_TRUE(confusions.Load(file, 9));
  kocr::WordLookup lookup{[&](std::string_view w) { return list.count(w) > 0; },
                          [&](std::string_view w) {
                            auto it = list.lower_bound(w);
                            return it != list.end() && it->starts_with(w);
                          },
                          {}};
  auto mend = [&](const char* read, const char* seconds) {
    std::string marks = seconds;
    for (char& c : marks) c = c == '!' ? static_cast<char>(kocr::kSureReading) : 0;
    unsigned char out[64];
    const size_t n = kocr::CorrectWords(reinterpret_cast<const unsigned char*>(read),
                                        reinterpret_cast<const unsigned char*>(marks.data()), std::strlen(read),
                                        lookup, out, sizeof out);
    return std::string(reinterpret_cast<char*>(out), n);
  };
  EXPECT_EQ(mend("sko/a lainpa", "............"), "sko/a lampa");  // no confusions given: a / is no l
  lookup.confusions = &confusions;
  EXPECT_EQ(mend("sko/a lainpa", "............"), "skola lampa");  // a mark for a letter; two letters for one
  EXPECT_EQ(mend("sko/a", "...!."), "sko/a");
}

// The vector sums (SSE2, AVX2 where the processor has it) give the plain
// sum of squares; with a bound they may stop early but never below it.
TEST(KocrFeatures, FastDistanceMatchesThePlainSum) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 500; ++round) {
    kocr::GlyphFeatures a, b;
    for (auto& v : a) v = static_cast<uint8_t>(byte(random));
    for (auto& v : b) v = round % 5 == 0 ? uint8_t{255} - v : static_cast<uint8_t>(byte(random));
    if (round % 5 == 0) b = a, b[round % kocr::kFeatureCount] ^= 0xFF;
    int64_t plain = 0;
    for (int i = 0; i < kocr::kFeatureCount; ++i) {
      const int64_t d = int{a[i]} - int{b[i]};
      plain += d * d * (i < kocr::kGrid * kocr::kGrid ? 1 : kocr::kShapeWeight);
    }
    EXPECT_EQ(kocr::FeatureDistance(a, b), plain);
    EXPECT_EQ(kocr::FeatureDistanceBelow(a, b, INT32_MAX), plain);
    const int32_t bound = static_cast<int32_t>(plain / 2);
    EXPECT_GE(kocr::FeatureDistanceBelow(a, b, bound), std::min<int64_t>(bound, plain));
    // The quick tests before it never rule out a prototype within reach:
    // the pooled distance is a lower bound, and the eight-at-once shape
    // test agrees with the plain shape sum.
    EXPECT_LE(kocr::PooledDistanceBelow(a, kocr::PoolGrid(a), b, kocr::PoolGrid(b), INT32_MAX), plain);
    // The eight-at-once test agrees with the plain pooled distance, at a
    // bound that keeps some of the eight and drops others.
    kocr::PrototypeBlock block;
    int32_t pooledDistance[8];
    for (int j = 0; j < 8; ++j) {
      kocr::GlyphFeatures p;
      for (auto& v : p) v = static_cast<uint8_t>(byte(random));
      if (j == round % 8) p = a, p[round % kocr::kFeatureCount] ^= 0x0F;  // one close prototype
      kocr::PutInBlock(block, j, p);
      pooledDistance[j] = kocr::PooledDistanceBelow(a, kocr::PoolGrid(a), p, kocr::PoolGrid(p), INT32_MAX);
    }
    int32_t sorted[8];
    std::copy(pooledDistance, pooledDistance + 8, sorted);
    std::sort(sorted, sorted + 8);
    const int32_t blockBound = round % 2 ? sorted[round % 8] : sorted[round % 8] + 1;
    uint32_t want = 0;
    for (int j = 0; j < 8; ++j)
      if (pooledDistance[j] < blockBound) want |= 1u << j;
    const kocr::PooledGrid pooled = kocr::PoolGrid(a);
    EXPECT_EQ(kocr::BlockBelow(block, a, pooled, kocr::ToBoxPoint(a, pooled), blockBound), want) << "round " << round;
  }
}

// The model file's calibration: a and b times 2^20, after "KC1" and a zero.
void AppendCalibration(std::vector<uint8_t>& file, int32_t a, int32_t b) {
  file.insert(file.end(), {'K', 'C', '1', 0});
  for (int32_t v : {a, b})
    for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
}
// The calibration of the shipped model: it puts the thresholds where the
// distances of these tests expect them (a fair match on the page at 600 000).
constexpr int32_t kShippedCalibrationA = 1621910, kShippedCalibrationB = 779186;

// The thresholds are chances; the model's calibration places them: the
// chance at each threshold's distance is the table's, chances fall as
// distances grow, and a model whose calibration is missing, damaged or does
// not fall with the distance is refused.
TEST(KocrFeatures, CalibrationTurnsTheThresholdChancesIntoDistances) {
  std::vector<uint8_t> protos = {'K', 'G', '1', 0, 1, 0, 0, 0, kocr::kFeatureCount, 0, 0, 0, 'e'};
  protos.resize(protos.size() + kocr::kFeatureCount, 50);
  struct Case {
    const char* what;
    int32_t a, b;
    bool loads;
  } cases[] = {
      {"the shipped calibration", kShippedCalibrationA, kShippedCalibrationB, true},
      {"a steeper one", 3 << 20, 2 << 20, true},
      {"a chance that does not fall", 1 << 20, 0, false},
      {"a chance that rises", 1 << 20, -(1 << 20), false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = protos;
    AppendCalibration(file, c.a, c.b);
    kocr::GlyphModel model;
    ASSERT_EQ(model.Load(file), c.loads) << c.what;
    if (!c.loads) continue;
    for (const kocr::MatchThreshold& t : kocr::kMatchThresholds) {
      EXPECT_NEAR(model.Chance(model.DistanceFor(t.level)), t.chance, 1e-4) << c.what << ", " << t.name;
      EXPECT_GT(model.Chance(model.DistanceFor(t.level) / 2), model.Chance(model.DistanceFor(t.level) + 1000))
          << c.what << ", " << t.name;
    }
  }
  // The shipped calibration keeps the distances the engine was measured with.
  std::vector<uint8_t> shipped = protos;
  AppendCalibration(shipped, kShippedCalibrationA, kShippedCalibrationB);
  kocr::GlyphModel model;
  ASSERT_TRUE(model.Load(shipped));
  EXPECT_NEAR(model.DistanceFor(kocr::MatchLevel::kSure), 150000, 50);
  EXPECT_NEAR(model.DistanceFor(kocr::MatchLevel::kFairOnPage), 600000, 50);
  // Damaged: no trailer, a wrong mark, a trailer cut short.
  kocr::GlyphModel refused;
  EXPECT_FALSE(refused.Load(protos));
  std::vector<uint8_t> marked = shipped;
  marked[protos.size() + 1] = 'X';
  EXPECT_FALSE(refused.Load(marked));
  EXPECT_FALSE(refused.Load(std::span(shipped).first(shipped.size() - 1)));
}

// The best few characters of a glyph: each once, at its nearest prototype,
// nearest first, with chances that fall as the distances grow; the first is
// Classify's answer. A model of fewer characters leaves the last place empty.
TEST(KocrFeatures, RankGivesTheBestFewCharactersWithTheirChances) {
  kocr::GlyphFeatures glyph;
  glyph.fill(100);
  auto shifted = [&](int by) {
    kocr::GlyphFeatures f = glyph;
    for (int i = 0; i < kocr::kGrid * kocr::kGrid; ++i) f[i] = static_cast<uint8_t>(f[i] + by);
    return f;
  };
  // Two prototypes of b (the nearer counts), and a d farther than a, b and c.
  const std::pair<char, int> protos[] = {{'d', 40}, {'b', 30}, {'a', 10}, {'b', 20}, {'c', 25}};
  std::vector<uint8_t> file = {'K', 'G', '1', 0, static_cast<uint8_t>(std::size(protos)), 0, 0, 0,
                               kocr::kFeatureCount, 0, 0, 0};
  for (const auto& [code, by] : protos) {
    const kocr::GlyphFeatures f = shifted(by);
    file.push_back(static_cast<uint8_t>(code));
    file.insert(file.end(), f.begin(), f.end());
  }
  AppendCalibration(file, kShippedCalibrationA, kShippedCalibrationB);
  kocr::GlyphModel model;
  ASSERT_TRUE(model.Load(file));
  const auto best = model.Rank(glyph);
  const char want[] = {'a', 'b', 'c'};
  const int by[] = {10, 20, 25};
  for (int k = 0; k < kocr::GlyphModel::kCandidates; ++k) {
    EXPECT_EQ(best[k].code, want[k]) << k;
    EXPECT_EQ(best[k].distance, kocr::FeatureDistance(glyph, shifted(by[k]))) << k;
    EXPECT_DOUBLE_EQ(best[k].chance, model.Chance(best[k].distance)) << k;
    if (k > 0) {
      EXPECT_LT(best[k].chance, best[k - 1].chance) << k;
    }
  }
  EXPECT_EQ(model.Classify(glyph).code, best[0].code);
  EXPECT_EQ(model.Classify(glyph).distance, best[0].distance);
  // From beyond d, d is nearest; its order is kept however far the rest lie.
  const auto far = model.Rank(shifted(60));
  EXPECT_EQ(far[0].code, 'd');
  EXPECT_EQ(far[1].code, 'b');
  EXPECT_EQ(far[2].code, 'c');

  std::vector<uint8_t> two = {'K', 'G', '1', 0, 2, 0, 0, 0, kocr::kFeatureCount, 0, 0, 0};
  for (const auto& [code, shift] : {std::pair{'x', 5}, std::pair{'y', 9}}) {
    const kocr::GlyphFeatures f = shifted(shift);
    two.push_back(static_cast<uint8_t>(code));
    two.insert(two.end(), f.begin(), f.end());
  }
  AppendCalibration(two, kShippedCalibrationA, kShippedCalibrationB);
  ASSERT_TRUE(model.Load(two));
  const auto fewer = model.Rank(glyph);
  EXPECT_EQ(fewer[0].code, 'x');
  EXPECT_EQ(fewer[1].code, 'y');
  EXPECT_EQ(fewer[2].code, 0);
  EXPECT_EQ(fewer[2].chance, 0);
}

std::vector<uint8_t> ReadFile(const std::string& path);

// The search passes over blocks of prototypes on lower bounds and stops
// measuring at the matches it holds; its answers must be those of a search
// that measures every prototype: the nearest character, the nearest other
// one where it lies within a tenth of the best (the only second the word
// check uses), the best three. Glyphs near the shipped model's prototypes
// (spoilt a little) and halfway between two of different characters, where
// the answer is closest to call.
TEST(KocrFeatures, TheCutShortSearchFindsWhatAFullSearchFinds) {
  const std::vector<uint8_t> file = ReadFile(std::string(PAGORA_KOCR_DATA) + "/tix9");
  kocr::GlyphModel model;
  ASSERT_TRUE(model.Load(file));
  const size_t count = file[4] | file[5] << 8 | file[6] << 16 | size_t{file[7]} << 24;
  std::vector<std::pair<uint8_t, kocr::GlyphFeatures>> protos(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* at = file.data() + 12 + i * (1 + kocr::kFeatureCount);
    protos[i].first = at[0];
    std::copy(at + 1, at + 1 + kocr::kFeatureCount, protos[i].second.begin());
  }
  // Each character's distance at its nearest prototype, nearest first.
  auto full = [&](const kocr::GlyphFeatures& g) {
    std::vector<int32_t> nearest(256, INT32_MAX);
    for (const auto& [code, f] : protos) nearest[code] = std::min(nearest[code], kocr::FeatureDistance(g, f));
    std::vector<std::pair<int32_t, int>> ranked;
    for (int c = 0; c < 256; ++c)
      if (nearest[c] < INT32_MAX) ranked.push_back({nearest[c], c});
    std::sort(ranked.begin(), ranked.end());
    return std::pair{nearest, ranked};
  };
  std::mt19937 random(7);
  std::vector<kocr::GlyphFeatures> glyphs;
  for (size_t i = 0; i < count; i += 5) {
    kocr::GlyphFeatures g = protos[i].second;
    for (int k = 0; k < kocr::kFeatureCount; ++k)
      g[k] = static_cast<uint8_t>(std::clamp<int>(g[k] + static_cast<int>(random() % 41) - 20, 0, 255));
    glyphs.push_back(g);
    const auto& other = protos[random() % count];
    if (other.first == protos[i].first) continue;
    for (int k = 0; k < kocr::kFeatureCount; ++k) g[k] = static_cast<uint8_t>((protos[i].second[k] + other.second[k]) / 2);
    glyphs.push_back(g);
  }
  int checked = 0;
  for (const kocr::GlyphFeatures& g : glyphs) {
    const auto [nearest, ranked] = full(g);
    ASSERT_GE(ranked.size(), 3u);
    const kocr::GlyphModel::Match m = model.Classify(g);
    ASSERT_EQ(m.distance, ranked[0].first) << checked;
    EXPECT_EQ(nearest[m.code], m.distance) << checked;
    int32_t other = INT32_MAX;
    for (const auto& [d, c] : ranked)
      if (c != m.code) other = std::min(other, d);
    if (int64_t{other} * 10 <= int64_t{m.distance} * 11) {
      EXPECT_EQ(m.secondDistance, other) << checked;
      EXPECT_EQ(nearest[m.second], other) << checked;
    } else {
      EXPECT_GE(m.secondDistance, other) << checked;  // whatever it found on the way, never nearer
    }
    const auto best = model.Rank(g);
    for (int k = 0; k < kocr::GlyphModel::kCandidates; ++k) {
      EXPECT_EQ(best[k].distance, ranked[k].first) << checked << " place " << k;
      EXPECT_EQ(nearest[best[k].code], best[k].distance) << checked << " place " << k;
    }
    // A bound at the best distance leaves nothing; one past it, the best.
    EXPECT_EQ(model.Classify(g, m.distance).code, 0) << checked;
    EXPECT_EQ(model.Classify(g, m.distance + 1).code, m.code) << checked;
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

// Two characters with the same prototype (I and l in a sans face): the one
// searched first wins, and the other is the close second.
TEST(KocrFeatures, EqualMatchesGoToTheCharacterSearchedFirst) {
  kocr::GlyphFeatures glyph;
  glyph.fill(100);
  std::vector<uint8_t> file = {'K', 'G', '1', 0, 3, 0, 0, 0, kocr::kFeatureCount, 0, 0, 0};
  for (const auto& [code, by] : {std::pair{'x', 40}, std::pair{'I', 3}, std::pair{'l', 3}}) {
    kocr::GlyphFeatures f = glyph;
    f[0] = static_cast<uint8_t>(f[0] + by);
    file.push_back(static_cast<uint8_t>(code));
    file.insert(file.end(), f.begin(), f.end());
  }
  AppendCalibration(file, kShippedCalibrationA, kShippedCalibrationB);
  kocr::GlyphModel model;
  ASSERT_TRUE(model.Load(file));
  const kocr::GlyphModel::Match m = model.Classify(glyph);
  EXPECT_EQ(m.code, 'I');
  EXPECT_EQ(m.second, 'l');
  EXPECT_EQ(m.secondDistance, m.distance);
  const auto best = model.Rank(glyph);
  EXPECT_EQ(best[0].code, 'I');
  EXPECT_EQ(best[1].code, 'l');
  EXPECT_EQ(best[2].code, 'x');
}

// Prototypes of the page join the model's until the page is forgotten; a
// lone sample makes none, as a word may be confirmed by chance.
TEST(KocrFeatures, PagePrototypesJoinTheSearchUntilForgotten) {
  kocr::GlyphFeatures glyph;
  glyph.fill(100);
  auto shifted = [&](int by) {
    kocr::GlyphFeatures f = glyph;
    for (int i = 0; i < kocr::kGrid * kocr::kGrid; ++i) f[i] = static_cast<uint8_t>(f[i] + by);
    return f;
  };
  std::vector<uint8_t> file = {'K', 'G', '1', 0, 2, 0, 0, 0, kocr::kFeatureCount, 0, 0, 0};
  for (const auto& [code, f] : {std::pair{'c', shifted(10)}, std::pair{'t', shifted(30)}}) {
    file.push_back(static_cast<uint8_t>(code));
    file.insert(file.end(), f.begin(), f.end());
  }
  AppendCalibration(file, kShippedCalibrationA, kShippedCalibrationB);
  kocr::GlyphModel model;
  ASSERT_TRUE(model.Load(file));
  EXPECT_EQ(model.Classify(glyph).code, 'c');
  const kocr::GlyphModel::PageSample one[] = {{'t', shifted(2)}};
  EXPECT_EQ(model.LearnPage(one), 0);
  EXPECT_EQ(model.Classify(glyph).code, 'c');
  // Two samples alike make one prototype; one far from them a group of its own.
  const kocr::GlyphModel::PageSample samples[] = {{'t', shifted(2)}, {'t', shifted(-2)}, {'t', shifted(120)},
                                                  {'l', shifted(68)}, {'l', shifted(72)}};
  EXPECT_EQ(model.LearnPage(samples), 2);
  const auto m = model.Classify(glyph);
  EXPECT_EQ(m.code, 't');
  EXPECT_EQ(m.distance, 0);
  // A glyph that matches nothing well keeps the model's reading, though the
  // page's l lies nearer (640 000 against 1 440 000).
  EXPECT_EQ(model.Classify(shifted(150)).code, 't');
  EXPECT_EQ(model.ClassifyOnPage(shifted(150), model.Classify(shifted(150))).code, 't');
  model.ForgetPage();
  EXPECT_EQ(model.Classify(glyph).code, 'c');
  // A group of one letter as near a group of another as their own samples:
  // the word check named some letters wrongly, and the smaller group goes.
  // l and I, alike in many faces, may both stay.
  const kocr::GlyphModel::PageSample named[] = {{'t', shifted(2)}, {'t', shifted(-2)}, {'t', shifted(0)},
                                                {'l', shifted(4)}, {'l', shifted(6)},
                                                {'I', shifted(100)}, {'I', shifted(102)},
                                                {'l', shifted(104)}, {'l', shifted(101)}};
  EXPECT_EQ(model.LearnPage(named), 3);
  EXPECT_EQ(model.Classify(shifted(4)).code, 't');
}

// The letters a first reading may teach: those of list words the word check
// gives with as many characters as were read, with its letters.
TEST(KocrText, ConfirmedLettersOfTheFirstReading) {
  const std::set<std::string, std::less<>> words = {"existing", "basis", "some", "zout", "very", "modern", "the"};
  const auto inList = [&](std::string_view w) { return words.count(w) > 0; };
  struct Case {
    const char* read;
    const char* corrected;
    const char* confirmed;  // '.' for none
  } cases[] = {
      {"exisling", "existing", "existing"},              // a mended letter teaches its truth
      {"(Existing,", "(Existing,", ".Existing."},          // marks teach nothing; one capital first
      {"the Existing. \"Existing", "the Existing. \"Existing", "the .xisting. .Existing"},  // but inside a sentence
      {"BASIS BAsls", "BASIS BAsls", "BASIS ....."},       // capitals alone, not mixed case
      {"Some", "Some", ".ome"},                            // S may have been read for s
      {"z out very", "zout very", ". ... very"},           // a joined word; the rest stays in step
      {"modem very", "modern very", "..... very"},         // lengths differ: that word is left
      {"he the", "he the", ".. the"},                      // two letters are too few
      {"nonword", "nonword", "......."},
  };
  for (const Case& c : cases) {
    const std::string read = c.read;
    std::vector<unsigned char> confirmed(read.size(), 0xFF);
    kocr::ConfirmedLetters(read, c.corrected, inList, confirmed.data());
    std::string shown;
    for (size_t i = 0; i < read.size(); ++i) shown += confirmed[i] ? static_cast<char>(confirmed[i]) : read[i] == ' ' ? ' ' : '.';
    EXPECT_EQ(shown, c.confirmed) << c.read;
  }
}

// A small bilevel page drawn in pixels, its pieces found as the engine
// finds them, and one text line of all of them.
class DrawnLine {
 public:
  DrawnLine() : bits_(kRowBytes * kHeight, 0), work_(1 << 20) {
    arena_.Attach(work_.data(), work_.size());
  }
  void Ink(int x, int y) { bits_[y * kRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }
  void Box(int x, int y, int w, int h) {
    for (int r = y; r < y + h; ++r)
      for (int c = x; c < x + w; ++c) Ink(c, r);
  }
  // Finds the pieces; the line's x-height band runs from xline to baseline.
  const kocr::Layout& Layout(int xline, int baseline) {
    kocr::EnginePage page{bits_.data(), kRowBytes, kRowBytes * 8, kHeight, kRowBytes * 8, kHeight};
    kocr::FindComponents(page, arena_, layout_);
    items_.resize(static_cast<size_t>(layout_.compCount));
    for (int32_t i = 0; i < layout_.compCount; ++i) items_[static_cast<size_t>(i)] = i;
    std::sort(items_.begin(), items_.end(), [&](int32_t a, int32_t b) { return layout_.comps[a].x0 < layout_.comps[b].x0; });
    layout_.lineItems = items_.data();
    line_.first = 0, line_.count = layout_.compCount;
    line_.xline = line_.smallTop = xline, line_.baseline = baseline;
    return layout_;
  }
  const kocr::TextLine& Line() const { return line_; }

 private:
  static constexpr int kRowBytes = 24, kHeight = 64;
  std::vector<uint8_t> bits_, work_;
  kocr::Arena arena_;
  kocr::Layout layout_;
  std::vector<int32_t> items_;
  kocr::TextLine line_;
};

// Accents told apart by their lean, and marks over a letter found as its own.
TEST(KocrGlyphs, MarksAboveALetterAndTheirLean) {
  DrawnLine page;
  page.Box(10, 30, 14, 20);  // a letter, x-height 20 on baseline 49
  for (int r = 0; r < 6; ++r) page.Box(12 + r, 25 - r * 2, 3, 2);      // acute: rises to the right
  page.Box(40, 30, 14, 20);
  for (int r = 0; r < 6; ++r) page.Box(42 + r, 17 + r * 2, 3, 2);      // grave: falls to the right
  page.Box(70, 30, 14, 20);  // a bare letter
  page.Box(100, 30, 14, 20);
  page.Box(104, 19, 6, 2), page.Box(104, 25, 6, 2), page.Box(104, 19, 2, 8), page.Box(108, 19, 2, 8);  // a ring
  page.Box(130, 30, 14, 20);
  page.Box(132, 23, 3, 3), page.Box(139, 23, 3, 3);  // two dots
  const kocr::Layout& L = page.Layout(30, 49);
  kocr::Glyph glyphs[8];
  ASSERT_EQ(kocr::SplitGlyphs(L, page.Line(), glyphs, 8), 5);
  int marks = 0;
  const kocr::Component* ring = kocr::MarkAbove(L, page.Line(), glyphs[3], &marks);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(marks, 1);
  EXPECT_TRUE(kocr::IsRing(L, *ring));
  const kocr::Component* dot = kocr::MarkAbove(L, page.Line(), glyphs[4], &marks);
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(marks, 2);
  EXPECT_FALSE(kocr::IsRing(L, *dot));
  const kocr::Component* acute = kocr::MarkAbove(L, page.Line(), glyphs[0]);
  const kocr::Component* grave = kocr::MarkAbove(L, page.Line(), glyphs[1]);
  ASSERT_NE(acute, nullptr);
  ASSERT_NE(grave, nullptr);
  EXPECT_EQ(kocr::MarkLean(L, *acute), 1);
  EXPECT_EQ(kocr::MarkLean(L, *grave), -1);
  EXPECT_EQ(kocr::MarkAbove(L, page.Line(), glyphs[2]), nullptr);
}

// Two letter bodies stay two glyphs where one reaches under the other (the
// tail of a j under an r); a dot over a stem stays with it (an i).
TEST(KocrGlyphs, BodiesSideBySideAreTwoGlyphs) {
  DrawnLine page;
  page.Box(10, 30, 3, 20), page.Box(10, 30, 10, 3);      // r: stem and arm
  page.Box(24, 30, 3, 28), page.Box(14, 55, 13, 3);      // j: stem, its tail under the r
  page.Box(24, 23, 3, 3);                                // j's dot
  page.Box(40, 30, 3, 20), page.Box(40, 23, 3, 3);       // i
  const kocr::Layout& L = page.Layout(30, 49);
  kocr::Glyph glyphs[8];
  ASSERT_EQ(kocr::SplitGlyphs(L, page.Line(), glyphs, 8), 3);
  EXPECT_EQ(glyphs[0].end - glyphs[0].first, 1);  // r
  EXPECT_EQ(glyphs[1].end - glyphs[1].first, 2);  // j and its dot
  EXPECT_EQ(glyphs[2].end - glyphs[2].first, 2);  // i and its dot
}

// Two letters kerned into each other: every column between them holds ink
// of one or the other, but a cut bending along the gap between them
// crosses only the pixel where they touch.
TEST(KocrGlyphs, JoinedLettersThatShareColumnsAreCutRoundTheOne) {
  kocr::GlyphBits glyph;
  glyph.Reset(26, 20);
  for (int y = 0; y < glyph.height; ++y) {
    for (int x = 0; x <= 8 + y / 3; ++x) glyph.Set(x, y);           // left letter, leaning right
    for (int x = 12 + y / 3; x < glyph.width; ++x) glyph.Set(x, y);  // right letter, kerned over it
  }
  glyph.Set(9 + 10 / 3, 10), glyph.Set(10 + 10 / 3, 10), glyph.Set(11 + 10 / 3, 10);  // where they touch
  int32_t ink[26] = {};
  for (int x = 0; x < glyph.width; ++x)
    for (int y = 0; y < glyph.height; ++y) ink[x] += glyph.Ink(x, y);

  const kocr::GlyphCut cut = kocr::LeastInkCut(glyph, 12, 5);
  EXPECT_EQ(cut.ink, 1);
  for (int y = 0; y < glyph.height; ++y) {
    EXPECT_GT(cut.x[y], 8 + y / 3) << "row " << y;
    EXPECT_LT(cut.x[y], 12 + y / 3) << "row " << y;
  }
  kocr::CutCandidate found[8];
  const int n = kocr::FindCutCandidates(ink, glyph.width, &glyph, 22, found, 8);
  ASSERT_GE(n, 1);
  EXPECT_TRUE(found[0].bent);
  EXPECT_EQ(found[0].crossed, 1);
  kocr::GlyphCut leftEdge{};
  std::fill_n(leftEdge.x, kocr::kTallestCut, int16_t{-1});
  EXPECT_EQ(kocr::InkRows(glyph, leftEdge, cut), glyph.height);
  // Straight down only, no column is thin enough to cut.
  EXPECT_EQ(kocr::FindCutCandidates(ink, glyph.width, nullptr, 22, found, 8), 0);
}

// Words part at the gaps that stand clear of the letter gaps. A face of
// narrow letters sets its word gaps narrow against its x-height too
// (Yanone Kaffeesatz: 9 pixels at an x-height of 23); a face of wide ones
// keeps its letters together where a pair stands apart.
TEST(KocrGlyphs, WordGapsByTheLettersOfTheLine) {
  struct Case {
    int band, width, letterGap, wideLetterGap, wordGap;
  } cases[] = {
      {23, 10, 3, 5, 9},   // condensed
      {23, 20, 3, 7, 12},  // plain, with a kerned pair apart
      {30, 26, 4, 9, 15},
  };
  for (const Case& c : cases) {
    std::vector<kocr::Glyph> glyphs;
    int x = 0;
    for (int i = 0; i < 40; ++i) {
      glyphs.push_back({0, 1, x, 0, x + c.width - 1, c.band});
      x += c.width + (i % 5 == 4 ? c.wordGap : i % 7 == 3 ? c.wideLetterGap : c.letterGap);
    }
    const int gap = kocr::WordGap(glyphs.data(), static_cast<int32_t>(glyphs.size()), c.band);
    EXPECT_GE(gap, c.wideLetterGap) << c.band << " " << c.width;
    EXPECT_LT(gap, c.wordGap) << c.band << " " << c.width;
  }
}

TEST(KocrGlyphs, MonospacedLinesStepByOnePitch) {
  // Letters of a monospaced face sit in the middle of cells of one width,
  // however narrow; a word gap is a cell left empty.
  std::vector<kocr::Glyph> mono;
  const int widths[] = {6, 14, 12, 4, 16, 10, 12};
  for (int cell = 0, i = 0; cell < 48; ++cell) {
    if (cell % 6 == 5) continue;
    const int w = widths[i++ % 7], middle = cell * 24 + 12;
    mono.push_back({0, 1, middle - w / 2, 0, middle - w / 2 + w - 1, 20});
  }
  const int pitch = kocr::MonospacePitch(mono.data(), static_cast<int32_t>(mono.size()), 16);
  EXPECT_GE(pitch, 46);
  EXPECT_LE(pitch, 50);
  EXPECT_EQ(kocr::MonospacePitch(mono.data(), 10, 16), 0);  // too few steps to tell
  // The same letters set side by side with even gaps step by their widths.
  std::vector<kocr::Glyph> proportional;
  for (int x = 0, i = 0; i < 40; ++i) {
    const int w = widths[i % 7];
    proportional.push_back({0, 1, x, 0, x + w - 1, 20});
    x += w + (i % 5 == 4 ? 10 : 3);
  }
  EXPECT_EQ(kocr::MonospacePitch(proportional.data(), static_cast<int32_t>(proportional.size()), 16), 0);
}

TEST(KocrText, LongTextIsCutTo4095Characters) {
  std::string stream(5000, 'a');
  std::vector<char> out(kKocrTextSize, 'x');
  const size_t n = kocr::ConvertResultStream(
      {reinterpret_cast<const unsigned char*>(stream.data()), stream.size()}, out);
  EXPECT_EQ(n, 4095u);
  EXPECT_EQ(strnlen(out.data(), out.size()), 4095u);
}

// The word check of a page over a list of words.
std::string CorrectedOver(const std::set<std::string, std::less<>>& words, const std::string& text) {
  const kocr::WordLookup lookup{[&](std::string_view w) { return words.count(w) > 0; },
                                [&](std::string_view w) {
                                  auto it = words.lower_bound(w);
                                  return it != words.end() && it->starts_with(w);
                                },
                                {}};
  unsigned char out[128];
  const size_t n = kocr::CorrectWords(reinterpret_cast<const unsigned char*>(text.data()), nullptr, text.size(),
                                      lookup, out, sizeof out);
  return std::string(reinterpret_cast<char*>(out), n);
}

// A face read with one letter for another all over the page: the words that
// single swaps mend teach the page's swap, and words with it twice are then
// mended too. Without such evidence a double swap is too far.
TEST(KocrText, SwapsThePageMakesAgainAndAgainAreLearnt) {
  const std::set<std::string, std::less<>> words = {"bread", "heart", "learn", "dream", "steam", "better", "crane"};
  EXPECT_EQ(CorrectedOver(words, "bcttcr crane"), "bcttcr crane");
  EXPECT_EQ(CorrectedOver(words, "brcad hcart lcarn drcam stcam bcttcr crane"),
            "bread heart learn dream steam better crane");
  // Four words are not yet a habit of the page.
  EXPECT_EQ(CorrectedOver(words, "brcad hcart lcarn drcam bcttcr"), "bread heart learn dream bcttcr");
  // Nor is a swap of no look-alike pair learnt from fewer than five; from
  // five words it mends the others too, at each place it explains.
  const std::set<std::string, std::less<>> more = {"with", "this", "like", "limit", "visit", "wait", "dig"};
  EXPECT_EQ(CorrectedOver(more, "wtth thts ltke ltmtt"), "wtth thts ltke ltmtt");
  EXPECT_EQ(CorrectedOver(more, "wtth thts ltke ltmtt vtstt watt"), "with this like limit visit wait");
  // A word too short for the search is mended by the swap the page taught,
  // and only by it.
  EXPECT_EQ(CorrectedOver(more, "wtth thts ltke ltmtt vtstt watt dtg"), "with this like limit visit wait dig");
  EXPECT_EQ(CorrectedOver(more, "wtth thts ltke ltmtt dtg"), "wtth thts ltke ltmtt dtg");
  // A page whose i reads as an l (its dot run into the stem) keeps the i
  // small where a word opens with one: no capital I was printed there.
  const std::set<std::string, std::less<>> dotless = {"with", "this", "like", "wait", "dish", "fish", "into", "in"};
  EXPECT_EQ(CorrectedOver(dotless, "wlth thls llke walt dlsh flsh lnto ln"), "with this like wait dish fish into in");
  // A capital read for another at the start of three words is learnt for
  // words the list lacks; a listed word stays. A capital alike in shape (K
  // and R) is mended without that.
  const std::set<std::string, std::less<>> german = {"kontrast", "klang", "karte", "kann", "rann", "nann"};
  EXPECT_EQ(CorrectedOver(german, "Nontrast Nlang Nann"), "Nontrast Nlang Nann");
  EXPECT_EQ(CorrectedOver(german, "Nontrast Nlang Narte Nann"), "Kontrast Klang Karte Nann");
  EXPECT_EQ(CorrectedOver(german, "Rontrast Rann"), "Kontrast Rann");
}

// --- Page blocks and data files ----------------------------------------------

TEST(KocrBlocks, PageDescriptorChecks) {
  int dummy = 0;
  struct Case {
    void (*change)(kocr::PageDescriptor&);
    int code;
  };
  const Case cases[] = {
      {[](kocr::PageDescriptor&) {}, 0},
      {[](kocr::PageDescriptor& p) { p.columnMode = -2; }, kocr::kErrBadColumnMode},
      {[](kocr::PageDescriptor& p) { p.columnMode = -1; }, 0},
      {[](kocr::PageDescriptor& p) { p.option3 = 4; }, kocr::kErrBadOption},
      {[](kocr::PageDescriptor& p) { p.resolution = 0; }, kocr::kErrBadResolution},
      {[](kocr::PageDescriptor& p) { p.counts[1] = -1; }, kocr::kErrNegativeCount},
      {[](kocr::PageDescriptor& p) { p.dictionary = nullptr; }, kocr::kErrNoDictionary},
      {[](kocr::PageDescriptor& p) { p.bitsPerPixel = 2; }, kocr::kErrBadBitsPerPixel},
      {[](kocr::PageDescriptor& p) { p.bitsPerPixel = 8; }, 0},
      {[](kocr::PageDescriptor& p) { p.mode = 2; }, kocr::kErrBadMode},
      {[](kocr::PageDescriptor& p) { p.imageSupplied = 0; }, kocr::kErrNoImage},
  };
  for (const Case& c : cases) {
    kocr::PageDescriptor page;
    page.dictionary = &dummy;
    c.change(page);
    EXPECT_EQ(kocr::CheckPageDescriptor(page, true), c.code);
  }
  kocr::PageDescriptor first;
  first.dictionary = &dummy;
  first.imageSupplied = 0;
  EXPECT_EQ(kocr::CheckPageDescriptor(first, false), 0);
  EXPECT_EQ(kocr::CapacityForResolution(300), 30000);
  EXPECT_EQ(kocr::CapacityForResolution(400), 36000);
  EXPECT_EQ(kocr::CapacityForResolution(600), 60000);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same file with its values stored most significant byte first.
std::vector<uint8_t> ToBigEndian(const std::vector<uint8_t>& le) {
  std::vector<uint8_t> be = le;
  be[0] = 'O', be[1] = 'K';
  auto swap = [&](size_t at, int width) { std::reverse(be.begin() + at, be.begin() + at + width); };
  auto read = [&](size_t at) { return le[at] | le[at + 1] << 8 | le[at + 2] << 16 | le[at + 3] << 24; };
  swap(2, 2);
  for (size_t at = 4; at < 28; at += 4) swap(at, 4);
  const size_t n = read(12), matrix = read(16), entries = read(20), m = read(24);
  for (size_t i = 0; i < n * n; ++i) swap(matrix + 2 * i, 2);
  for (size_t i = 0; i < m; ++i) swap(entries + 6 * i, 2), swap(entries + 6 * i + 2, 2);
  return be;
}

TEST(KocrData, LanguageFilesInBothByteOrders) {
  const auto le = ReadFile(std::string(PAGORA_KOCR_DATA) + "/tix2");
  kocr::LanguageData a, b;
  ASSERT_TRUE(kocr::DecodeLanguageData(le, 4, a));
  ASSERT_TRUE(kocr::DecodeLanguageData(ToBigEndian(le), 4, b));
  EXPECT_EQ(a.group, b.group);
  EXPECT_EQ(a.characters, b.characters);
  EXPECT_EQ(a.pairs, b.pairs);
  EXPECT_EQ(a.largestSecond, b.largestSecond);
  EXPECT_TRUE(a.Allows(0xE9));  // é
  EXPECT_GT(a.PairScore('q', 'u'), a.PairScore('q', 'z'));
  // Wrong group, wrong mark, offsets past the end, matrix entries past M.
  EXPECT_FALSE(kocr::DecodeLanguageData(le, 8, a));
  auto bad = le;
  bad[0] = 'X';
  EXPECT_FALSE(kocr::DecodeLanguageData(bad, 4, a));
  bad = le;
  bad[8] = 0xFF, bad[9] = 0xFF;
  EXPECT_FALSE(kocr::DecodeLanguageData(bad, 4, a));
  bad = le;
  const size_t matrix = le[16] | le[17] << 8;
  bad[matrix] = 0x7F, bad[matrix + 1] = 0x7F;
  EXPECT_FALSE(kocr::DecodeLanguageData(bad, 4, a));
}

TEST(KocrData, LanguageRowsAndGroups) {
  // Dutch shares the first file with English under its own group.
  const auto tix1 = ReadFile(std::string(PAGORA_KOCR_DATA) + "/tix1");
  kocr::LanguageData data;
  for (int bit : {1, 2, 128, 256, 512, 1024, 2048}) {
    const kocr::LanguageRow* row = kocr::FindLanguageRow(static_cast<uint16_t>(bit));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->resource, 101);
    EXPECT_TRUE(kocr::DecodeLanguageData(tix1, row->group, data)) << bit;
  }
  EXPECT_EQ(kocr::FindLanguageRow(32)->resource, 160);
  EXPECT_EQ(kocr::FindLanguageRow(64)->group, 96);
  EXPECT_EQ(kocr::FindLanguageRow(4 | 8)->resource, 104);  // first row that fits
  EXPECT_EQ(kocr::FindLanguageRow(0), nullptr);
  EXPECT_STREQ(kocr::ResourceTable::FileName(8, 103), "tix6");
  EXPECT_STREQ(kocr::ResourceTable::FileName(0, 101), "tix9");
  EXPECT_EQ(kocr::ResourceTable::FileName(0, 102), nullptr);
}

TEST(KocrData, BuiltinTableMarks) {
  const auto bytes = kocr::BuiltinTableBytes();
  kocr::BuiltinTable little, big;
  ASSERT_EQ(kocr::DecodeBuiltinTable(bytes, little), 0);
  std::vector<uint8_t> swapped(bytes.begin(), bytes.end());
  swapped[0] = 'T', swapped[1] = 'i';
  for (size_t i = 2; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  ASSERT_EQ(kocr::DecodeBuiltinTable(swapped, big), 0);
  EXPECT_EQ(little.smoothing, big.smoothing);
  EXPECT_EQ(little.orientation, big.orientation);
  swapped[0] = 'x';
  EXPECT_EQ(kocr::DecodeBuiltinTable(swapped, big), kocr::kErrTableDamaged);
  EXPECT_EQ(kocr::DecodeBuiltinTable({}, big), kocr::kErrTableMissing);
}

TEST(KocrData, ResourcesAreSharedByReferenceCount) {
  kocr::ResourceTable table;
  table.SetFolder(PAGORA_KOCR_DATA);
  const auto a = table.Acquire(5, 104);
  const auto b = table.Acquire(5, 104);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(table.References(5, 104), 2);
  table.Release(5, 104);
  table.Release(5, 104);
  EXPECT_EQ(table.References(5, 104), 0);
  EXPECT_TRUE(table.Acquire(5, 999).empty());
  EXPECT_TRUE(table.Acquire(8, 103).empty());  // "tix6" is not shipped
}

TEST(KocrData, DictionarySetKindsAndWordLists) {
  kocr::DictionarySet set;
  EXPECT_TRUE(set.Attach("ocr1.dll", "DCTA", "/nonexistent"));
  EXPECT_TRUE(set.Attach("ocr1.dll", "DCTA", "/nonexistent"));
  EXPECT_TRUE(set.Attach("extra", "DCTB", "/nonexistent"));
  EXPECT_FALSE(set.Attach("other", "DCTC", "/nonexistent"));
  EXPECT_EQ(set.AttachedCount(), 2u);
  ASSERT_TRUE(set.SelectLanguage(1));
  EXPECT_TRUE(set.Contains("the"));
  ASSERT_TRUE(set.SelectLanguage(4));
  EXPECT_TRUE(set.Contains("les"));
  ASSERT_TRUE(set.SelectLanguage(8));
  EXPECT_TRUE(set.Contains("und"));
  EXPECT_TRUE(set.Contains("zusammenarbeit"));
  EXPECT_TRUE(set.HasPrefix("zusammen"));
  EXPECT_FALSE(set.HasPrefix("zqx"));
  ASSERT_TRUE(set.SelectLanguage(32));  // Spanish: plurals and verb forms too
  for (const char* form : {"problema", "problemas", "permiten", "establecido"}) EXPECT_TRUE(set.Contains(form)) << form;
  EXPECT_FALSE(set.Contains("problemases"));
  ASSERT_TRUE(set.SelectLanguage(256));  // Danish: imperatives in -ér too
  for (const char* form : {"verificer", "verific\xe9r", "install\xe9r"}) EXPECT_TRUE(set.Contains(form)) << form;
  EXPECT_FALSE(set.Contains("fl\xe9r"));
  ASSERT_TRUE(set.SelectLanguage(2048));  // Finnish
  EXPECT_TRUE(set.Contains("\xe4iti"));  // "äiti"
  EXPECT_TRUE(set.Contains("kirja"));
  // Finnish is read mostly in inflected forms: the list holds those the
  // speller accepts, and no made-up ones.
  for (const char* form : {"kirjan", "talossa", "ihmisi\xe4", "kaupungissa", "luetaan", "on", "eiv\xe4t", "sit\xe4",
                           "laitetta", "tulostetta", "neuvoteltiin", "m\xe4\xe4ritelty", "lis\xe4tt\xe4v\xe4",
                           "l\xe4hett\xe4miseksi", "poistettaessa", "murrettua"})
    EXPECT_TRUE(set.Contains(form)) << form;
  EXPECT_FALSE(set.Contains("talossaa"));
  EXPECT_TRUE(set.IsEnglishLoan("locate"));  // an English word on a Finnish page
  EXPECT_FALSE(set.IsEnglishLoan("ultimatel"));
  ASSERT_TRUE(set.SelectLanguage(1));
  EXPECT_TRUE(set.Contains("ultimately"));
  EXPECT_FALSE(set.Contains("ultimatel"));
  EXPECT_FALSE(set.IsEnglishLoan("locate"));  // on an English page it is no loan
  // A header with more than ten sections is refused.
  const auto block = kocr::BuiltinWordBlock(1);
  std::vector<uint8_t> bad(block.begin(), block.end());
  bad[7] = 11;
  kocr::WordList list;
  EXPECT_FALSE(list.Parse(bad));
  // A damaged stream, or one that inflates to another length, is refused.
  bad.assign(block.begin(), block.end());
  bad[200] ^= 0x5A;
  EXPECT_FALSE(list.Parse(bad));
  bad.assign(block.begin(), block.end());
  bad[123] += 1;
  EXPECT_FALSE(list.Parse(bad));
  ASSERT_TRUE(list.Parse(block));
  EXPECT_GT(list.Size(), 50000u);
}

// --- Zone table and edges ----------------------------------------------------

TEST(KocrZones, EdgeRules) {
  const int W = 1000, H = 800;
  struct Case {
    ZoneRecord zone;
    int kind, edge, maskBits;
  };
  const Case cases[] = {
      {{0, 100, 200, 200, 0, 3}, 0, 0, 0},      // top 0 but only 3 lines
      {{0, 100, 200, 200, 0, 4}, 0, 1, 1},      // top
      {{100, 4, 200, 200, 0, 6}, 0, 1, 2},      // left under 5
      {{100, 5, 200, 200, 0, 6}, 0, 0, 0},
      {{100, 800, 193, 200, 0, 6}, 0, 1, 4},    // right within 8
      {{596, 100, 200, 200, 0, 6}, 0, 1, 8},    // ends 4 pixels above the bottom
      {{400, 400, 100, 100, 0, 1}, 9, 1, 0},    // kind 9 in the middle: edge, no bit
      {{400, 400, 100, 100, 0, 1}, 13, 1, 0},
  };
  for (const Case& c : cases) {
    ZoneRecord z = c.zone;
    z.edge = kocr::ZoneEdgeValue(z, W, H, c.kind);
    EXPECT_EQ(z.edge, c.edge) << z.top << "," << z.left;
    EXPECT_EQ(kocr::EdgeMaskOf(std::span(&z, 1), W, H, 0), c.maskBits) << z.top << "," << z.left;
  }
}

TEST_F(Kocr, ZonesOfAThreeColumnPageMatchItsZoneFile) {
  const KitPage page = LoadPage(Data("8087_054.3B.tif"));
  ASSERT_EQ(Recognise(page).code, 0);
  const auto zones = ZoneTable();
  ASSERT_GE(zones.size(), 3u);
  for (const ZoneRecord& z : zones) {
    EXPECT_EQ(z.top % 8, 0);
    EXPECT_EQ(z.left % 8, 0);
    EXPECT_EQ(z.height % 8, 0);
    EXPECT_GT(z.lines, 0);
  }
  // Every text zone of the file lies (its centre) inside one of ours.
  std::ifstream uzn(Data("8087_054.3B.uzn"));
  int left, top, width, height, found = 0, total = 0;
  std::string type;
  struct Box { int left, top, right, bottom, zone; };
  std::vector<Box> columns;
  while (uzn >> left >> top >> width >> height >> type) {
    ++total;
    const int cx = left + width / 2, cy = top + height / 2;
    for (size_t k = 0; k < zones.size(); ++k) {
      const ZoneRecord& z = zones[k];
      if (cx >= z.left && cx < z.left + z.width && cy >= z.top && cy < z.top + z.height) {
        ++found;
        if (type == "Text") columns.push_back({left, top, left + width, top + height, int(k)});
        break;
      }
    }
  }
  EXPECT_GT(total, 3);
  EXPECT_EQ(found, total);
  // Columns side by side on the same rows are parted: no zone of ours holds
  // two of them, so their lines are not read across the gutter.
  int sideBySide = 0;
  for (const Box& a : columns)
    for (const Box& b : columns)
      if (a.right < b.left && a.top < b.bottom && b.top < a.bottom) {
        ++sideBySide;
        EXPECT_NE(a.zone, b.zone) << a.left << "," << a.top << " and " << b.left << "," << b.top;
      }
  EXPECT_GE(sideBySide, 3);
  // Reading order: the left column is read down past the picture before the
  // right-hand text above it.
  auto zoneOf = [&](int x, int y) {
    for (size_t k = 0; k < zones.size(); ++k)
      if (x >= zones[k].left && x < zones[k].left + zones[k].width && y >= zones[k].top &&
          y < zones[k].top + zones[k].height)
        return int(k);
    return -1;
  };
  const int leftColumn = zoneOf(261 + 568 / 2, 1026 + 1338 / 2);
  const int upperRight = zoneOf(1288 + 997 / 2, 571 + 412 / 2);
  ASSERT_GE(leftColumn, 0);
  ASSERT_GE(upperRight, 0);
  EXPECT_LT(leftColumn, upperRight);
  EXPECT_EQ(PageEdgeFlags(), 0);
}

TEST_F(Kocr, TooManyRegionsForTheLabelsMakeTheWholePageOneZone) {
  // Hollow boxes further apart than any smoothing bridges: 25 x 12 = 300
  // regions, more than the 254 labels of every attempt.
  KitPage page = test::BlankPage(4000, 1216);
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 25; ++col) {
      const int x = 20 + col * 160, y = 20 + row * 100;
      test::FillBox(page, x, y, 20, 3);
      test::FillBox(page, x, y + 17, 20, 3);
      test::FillBox(page, x, y, 3, 20);
      test::FillBox(page, x + 17, y, 3, 20);
    }
  ASSERT_EQ(Recognise(page).code, 0);
  ASSERT_EQ(ZoneTable().size(), 1u);
  const ZoneRecord& z = ZoneTable()[0];
  EXPECT_EQ(z.top, 0);
  EXPECT_EQ(z.left, 0);
  EXPECT_EQ(z.width, 4000);
  EXPECT_EQ(z.height, 1216);
}

TEST_F(Kocr, SkewedPageIsStraightenedOnTheMapAndStillReadsUpright) {
  // Four degrees lies outside the band the map is used as it is.
  PIX* pix = pixRead(Data("eurotext.tif").c_str());
  for (float degrees : {4.0f, -4.0f}) {
    PIX* turned = pixRotate(pix, degrees * 3.14159265f / 180, L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0);
    const KitPage page = test::ToKit(turned);
    pixDestroy(&turned);
    const Recognised r = Recognise(page);
    EXPECT_TRUE(r.HasText()) << degrees;
    ASSERT_FALSE(ZoneTable().empty());
    int lines = 0;
    for (const ZoneRecord& z : ZoneTable()) lines += z.lines;
    EXPECT_GE(lines, 10) << degrees;  // the page has 12 text lines
    EXPECT_LE(lines, 16) << degrees;
    EXPECT_FALSE(Recognise(test::Turn(page, 2)).HasText()) << degrees;
  }
  pixDestroy(&pix);
}

TEST_F(Kocr, TextCutByTheLeftAndBottomBordersGivesMask10) {
  const KitPage whole = LoadPage(Data("eurotext.tif"));
  ASSERT_EQ(Recognise(whole).code, 0);
  EXPECT_EQ(PageEdgeFlags(), 0);
  // Cut the page through its text: 40 pixels into the left margin of the text
  // and 60 pixels above its last line's bottom.
  PIX* pix = pixRead(Data("eurotext.tif").c_str());
  ASSERT_NE(pix, nullptr);
  BOX* ink = nullptr;
  pixClipToForeground(pix, nullptr, &ink);
  ASSERT_NE(ink, nullptr);
  l_int32 x, y, w, h;
  boxGetGeometry(ink, &x, &y, &w, &h);
  BOX* cut = boxCreate(x + 40, 0, pixGetWidth(pix) - x - 40, y + h - 60);
  PIX* part = pixClipRectangle(pix, cut, nullptr);
  const KitPage page = test::ToKit(part);
  pixDestroy(&part), boxDestroy(&cut), boxDestroy(&ink), pixDestroy(&pix);
  ASSERT_EQ(Recognise(page).code, 0);
  EXPECT_EQ(PageEdgeFlags(), 10);
}

TEST_F(Kocr, ACameraSizedPageIsReducedAndItsZonesStayInPagePixels) {
  // The 300 dpi page enlarged 1.6 times is larger than the work area takes
  // whole; its zones must still be given in its own pixels.
  PIX* pix = pixRead(Data("8087_054.3B.tif").c_str());
  PIX* large = pixScale(pix, 1.6f, 1.6f);
  const KitPage page = test::ToKit(large);
  pixDestroy(&large), pixDestroy(&pix);
  const Recognised r = Recognise(page);
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(r.HasText());
  ASSERT_FALSE(ZoneTable().empty());
  int right = 0, bottom = 0;
  for (const ZoneRecord& z : ZoneTable())
    right = std::max(right, z.left + z.width), bottom = std::max(bottom, z.top + z.height);
  EXPECT_GT(right, page.width * 3 / 4);
  EXPECT_GT(bottom, page.height * 3 / 4);
  EXPECT_LE(right, page.width + 31);
}

// --- Pages denser than the work area takes whole ----------------------------

// Bands the last page was laid out in, from the engine's log (0: whole).
struct BandLog {
  int bands = 0;
  BandLog() {
    SetKocrDebugLog([this](const std::string& line) { std::sscanf(line.c_str(), "page laid out in %d bands", &bands); });
  }
  ~BandLog() { SetKocrDebugLog(nullptr); }
  void Reset() { bands = 0; }
};

// Words of four letters or more, lower case.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : text + " ") {
    if (std::isalpha(static_cast<unsigned char>(ch)) && static_cast<unsigned char>(ch) < 128) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else {
      if (word.size() >= 4) words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// Pages made from the test pages: two scans side by side and a scan at
// 600 dpi are reduced to fit; a newspaper page with halftone photos and a
// magazine page whose photo is a halftone hold far more ink runs than the
// work area takes at once and are laid out in bands. Whatever the way, the
// upright test answers as on any page: text upright, nothing in the other
// three turns; the zones stay in the page's own pixels, on the 8-pixel
// cells, and cover the page.
TEST_F(Kocr, DensePagesReadUprightOnlyAndKeepTheirZonesInPagePixels) {
  const struct {
    test::DenseKind kind;
    const char* name;
    bool banded;
  } cases[] = {{test::DenseKind::kTwoPagesSideBySide, "two pages side by side", false},
               {test::DenseKind::kA4At600Dpi, "A4 at 600 dpi", false},
               {test::DenseKind::kNewspaperHalftones, "newspaper with halftones", true},
               // Its photo set aside, the rest fits whole.
               {test::DenseKind::kMagazineHalftone, "magazine with a halftone", false},
               {test::DenseKind::kMagazineSpecks, "magazine with specks", true}};
  BandLog log;
  for (const auto& c : cases) {
    for (int turn = 0; turn < 4; ++turn) {
      const KitPage page = test::DensePage(c.kind, PAGORA_TESTDATA, turn);
      ASSERT_FALSE(page.rows.empty()) << c.name;
      log.Reset();
      const Recognised r = Recognise(page);
      ASSERT_EQ(r.code, 0) << c.name << " turned " << turn * 90;
      if (c.banded) {
        EXPECT_GE(log.bands, 2) << c.name << " turned " << turn * 90 << " fitted whole";
      }
      if (turn == 0) {
        EXPECT_TRUE(r.HasText()) << c.name << " upright gave no text";
      } else {
        EXPECT_EQ(r.text, "") << c.name << " turned " << turn * 90 << " gave text";
      }
      ASSERT_FALSE(ZoneTable().empty()) << c.name;
      int right = 0, bottom = 0;
      for (const ZoneRecord& z : ZoneTable()) {
        EXPECT_EQ(z.top % 8, 0) << c.name;
        EXPECT_EQ(z.left % 8, 0) << c.name;
        EXPECT_EQ(z.height % 8, 0) << c.name;
        EXPECT_GT(z.width, 0) << c.name;
        EXPECT_GT(z.height, 0) << c.name;
        EXPECT_GE(z.top, 0) << c.name;
        EXPECT_LE(z.left + z.width, (page.width + 31) / 32 * 32) << c.name;
        EXPECT_LE(z.top + z.height, (page.height + 31) / 32 * 32) << c.name;
        right = std::max(right, z.left + z.width), bottom = std::max(bottom, z.top + z.height);
      }
      EXPECT_GT(right, page.width * 3 / 4) << c.name << " turned " << turn * 90;
      EXPECT_GT(bottom, page.height * 3 / 4) << c.name << " turned " << turn * 90;
    }
  }
}

// Read in bands, a page reads as well as it does whole: the magazine page
// with specks over its photo's place gives about as many words of its
// ground truth as the scan itself, which fits whole.
TEST_F(Kocr, APageReadInBandsReadsAsWellAsWhole) {
  std::ifstream in(Data("8087_054.3B.gt.txt"));
  std::stringstream truthText;
  truthText << in.rdbuf();
  const std::vector<std::string> truthWords = Words(truthText.str());
  const std::set<std::string> truth(truthWords.begin(), truthWords.end());
  auto known = [&](const std::string& text, size_t& count) {
    const std::vector<std::string> words = Words(text);
    count = words.size();
    return words.empty() ? 0.0
                         : static_cast<double>(std::count_if(words.begin(), words.end(),
                                                             [&](const std::string& w) { return truth.count(w) > 0; })) /
                               words.size();
  };
  BandLog log;
  const Recognised whole = Recognise(LoadPage(Data("8087_054.3B.tif")));
  ASSERT_TRUE(whole.HasText());
  EXPECT_EQ(log.bands, 0);
  const Recognised banded = Recognise(test::DensePage(test::DenseKind::kMagazineSpecks, PAGORA_TESTDATA));
  ASSERT_TRUE(banded.HasText());
  EXPECT_GE(log.bands, 2);
  size_t wholeCount = 0, bandedCount = 0;
  const double wholeKnown = known(whole.text, wholeCount), bandedKnown = known(banded.text, bandedCount);
  RecordProperty("whole_known", std::to_string(wholeKnown));
  RecordProperty("banded_known", std::to_string(bandedKnown));
  EXPECT_GT(bandedKnown, 0.9) << banded.text;
  EXPECT_GE(bandedKnown, wholeKnown - 0.03) << banded.text;
  EXPECT_GE(bandedCount * 10, wholeCount * 9) << banded.text;
}

// --- Pictures set aside --------------------------------------------------------

// The engine page (top row first, set bit = ink) of a kit page.
kocr::EnginePage EngineCopy(const KitPage& page, std::vector<uint8_t>& bits) {
  kocr::EnginePage e;
  e.width = (page.width + 31) / 32 * 32, e.height = (page.height + 31) / 32 * 32;
  e.rowBytes = e.width / 8, e.realWidth = page.width, e.realHeight = page.height;
  bits.assign(static_cast<size_t>(e.rowBytes) * e.height, 0);
  const size_t kitRow = static_cast<size_t>((page.width + 31) / 32) * 4;
  for (int y = 0; y < page.height; ++y)
    for (size_t b = 0; b < kitRow; ++b) bits[y * e.rowBytes + b] = static_cast<uint8_t>(~page.rows[(page.height - 1 - y) * kitRow + b]);
  e.bits = bits.data();
  return e;
}

// The halftone photos of the dense pages, on their own, are no text in any
// turn: no zone and no character of junk, where before each photo gave a
// zone of up to a dozen "lines" of specks. Cut a little inside their
// rectangles, so that no letter that the page maker screened with a photo
// is cut into pieces.
TEST_F(Kocr, HalftonePhotosGiveNoZoneAndNoText) {
  for (const test::DenseKind kind : {test::DenseKind::kNewspaperHalftones, test::DenseKind::kMagazineHalftone}) {
    for (int turn = 0; turn < 4; ++turn) {
      const KitPage photos = test::DensePhotosAlone(kind, PAGORA_TESTDATA, 24, turn);
      ASSERT_FALSE(photos.rows.empty());
      const Recognised r = Recognise(photos);
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.text, "BAD-DATA") << static_cast<int>(kind) << " turned " << turn * 90;
      EXPECT_TRUE(ZoneTable().empty()) << static_cast<int>(kind) << " turned " << turn * 90;
    }
  }
  // On the whole newspaper page no zone lies within a photo, and the text
  // around the photos keeps its zones.
  const KitPage page = test::DensePage(test::DenseKind::kNewspaperHalftones, PAGORA_TESTDATA);
  ASSERT_TRUE(Recognise(page).HasText());
  const auto photos = test::DensePhotos(test::DenseKind::kNewspaperHalftones);
  int textZones = 0;
  for (const ZoneRecord& z : ZoneTable()) {
    textZones += z.lines >= 3;
    for (const test::PageBox& p : photos)
      EXPECT_FALSE(z.left >= p.x0 - 8 && z.top >= p.y0 - 8 && z.left + z.width <= p.x1 + 8 && z.top + z.height <= p.y1 + 8)
          << "zone " << z.top << " " << z.left << " " << z.width << " " << z.height << " in a photo";
  }
  EXPECT_GE(textZones, 20);
}

// What is set aside and what stays: pages of print without pictures are
// left bit for bit as they are (and so read as before), bold type, rules
// and headlines included; a photo and a large solid block go, the text
// beside them stays.
TEST(KocrPictures, OnlyPicturesAreSetAside) {
  const struct {
    const char* file;
  } plain[] = {{"phototest.tif"}, {"eurotext.tif"}, {"feyn-fract.tif"}, {"linn.png"}, {"table.150.png"},
               {"pageseg3.tif"}, {"typewriter.png"}, {"keystone.png"}};
  std::vector<uint8_t> bits;
  for (const auto& c : plain) {
    const KitPage page = LoadPage(Data(c.file));
    ASSERT_FALSE(page.rows.empty()) << c.file;
    kocr::EnginePage e = EngineCopy(page, bits);
    const std::vector<uint8_t> before = bits;
    std::vector<uint8_t> work(8300000);
    kocr::Arena arena;
    arena.Attach(work.data(), work.size());
    const kocr::PicturesFound found = kocr::SetPicturesAside(e, arena);
    EXPECT_EQ(found.pictures, 0) << c.file;
    EXPECT_TRUE(bits == before) << c.file;
    EXPECT_EQ(arena.Mark(), 0u) << c.file << ": scratch not given back";
  }
  for (const char* file : {"gothic-finnish-heavy.png", "bookman-demi-line.png"}) {
    const KitPage page = LoadPage(std::string(KOCR_TEST_PAGES) + "/" + file);
    ASSERT_FALSE(page.rows.empty()) << file;
    kocr::EnginePage e = EngineCopy(page, bits);
    std::vector<uint8_t> work(8300000);
    kocr::Arena arena;
    arena.Attach(work.data(), work.size());
    EXPECT_EQ(kocr::SetPicturesAside(e, arena).pictures, 0) << file;
  }
  // A page with a halftone photo (the magazine's, in its place), a solid
  // block, a thick rule, a bar too thin to be a picture and a piece of text
  // between them.
  KitPage page = test::DensePhotosAlone(test::DenseKind::kMagazineHalftone, PAGORA_TESTDATA, 0);
  const KitPage text = LoadPage(Data("phototest.tif"));
  ASSERT_FALSE(page.rows.empty());
  ASSERT_FALSE(text.rows.empty());
  test::FillBox(page, 40, 20, 400, 300);     // the block
  test::FillBox(page, 40, 340, 1000, 12);    // the rule
  test::FillBox(page, 1200, 20, 40, 300);    // the bar
  const int textLeft = 200, textTop = 2300;  // below the photo (1015..2240)
  const size_t row = static_cast<size_t>((page.width + 31) / 32) * 4, textRow = static_cast<size_t>((text.width + 31) / 32) * 4;
  for (int y = 0; y < text.height; ++y)
    std::memcpy(&page.rows[(page.height - 1 - (textTop + y)) * row + textLeft / 8],
                &text.rows[(text.height - 1 - y) * textRow], static_cast<size_t>(text.width) / 8);
  kocr::EnginePage e = EngineCopy(page, bits);
  std::vector<uint8_t> work(8300000);
  kocr::Arena arena;
  arena.Attach(work.data(), work.size());
  const kocr::PicturesFound found = kocr::SetPicturesAside(e, arena);
  EXPECT_EQ(found.pictures, 2);
  auto inkIn = [&](int x0, int y0, int x1, int y1) {
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) ink += (bits[y * e.rowBytes + x / 8] >> (7 - x % 8)) & 1;
    return ink;
  };
  EXPECT_EQ(inkIn(40, 20, 440, 320), 0);                      // the block is gone
  EXPECT_EQ(inkIn(870, 1015, 1620, 2240), 0);                 // the photo is gone
  EXPECT_EQ(inkIn(40, 340, 1040, 352), 1000 * 12);            // the rule stays
  EXPECT_EQ(inkIn(1200, 20, 1240, 320), 40 * 300);            // the bar stays
  int textInk = 0;
  for (uint8_t v : text.rows) textInk += std::popcount(static_cast<unsigned>(static_cast<uint8_t>(~v)));
  EXPECT_EQ(inkIn(textLeft, textTop, textLeft + text.width, textTop + text.height), textInk);  // the text stays
}

// Specks over a whole A4 page hold more ink runs than the work area takes
// at once, from a few times (3 in a hundred pixels) to many times as many:
// the page is not print, and the answer is "no text", not an error.
TEST_F(Kocr, SpecksDenserThanTheWorkAreaGiveNoTextNotAnError) {
  BandLog log;
  for (int percent : {3, 10, 25}) {
    log.Reset();
    const Recognised r = Recognise(test::NoisePage(2496, 3504, percent, 11));
    EXPECT_EQ(r.code, 0) << percent << "%";
    EXPECT_FALSE(r.HasText()) << percent << "%: " << r.text.substr(0, 40);
    EXPECT_GE(log.bands, 1) << percent << "%: fitted whole";
  }
}

// --- AnalysePage and the straightened page -----------------------------------

TEST_F(Kocr, AnalysePageGivesAStraightenedPageAndWarnsOnlyInAccessibleMode) {
  std::vector<int> warnings;
  SetPageEdgeWarning([&](int mask, int language) {
    warnings.push_back(mask);
    EXPECT_EQ(language, 1);
  });
  const KitPage page = LoadPage(Data("feyn-fract.tif"));  // last line cut by the bottom
  AnalysedPage result = AnalysePage(page.width, page.height, 1, page.data(), 0, false);
  ASSERT_EQ(result.code, 0);
  ASSERT_TRUE(result.pix);
  EXPECT_EQ(pixGetWidth(result.pix.get()), page.width);
  EXPECT_EQ(pixGetHeight(result.pix.get()), page.height);
  EXPECT_TRUE(warnings.empty());
  const int mask = PageEdgeFlags();
  EXPECT_NE(mask & 8, 0);
  result = AnalysePage(page.width, page.height, 1, page.data(), 0, true);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0] & 8, 8);
  // A blank page: no zones, no pixel data, no warning.
  const KitPage blank = test::BlankPage(640, 480);
  result = AnalysePage(blank.width, blank.height, 1, blank.data(), 0, true);
  EXPECT_EQ(result.code, 0);
  EXPECT_FALSE(result.pix);
  EXPECT_EQ(result.width, 640);
  EXPECT_EQ(warnings.size(), 1u);
  SetPageEdgeWarning(nullptr);
}

int InkInBox(PIX* kitPix, int left, int top, int width, int height) {
  // kitPix raw bytes are kit rows: bottom row first, set bit = paper.
  const int w = pixGetWidth(kitPix), h = pixGetHeight(kitPix);
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixGetData(kitPix));
  const size_t rowBytes = static_cast<size_t>(pixGetWpl(kitPix)) * 4;
  int ink = 0;
  for (int y = top; y < top + height && y < h; ++y)
    for (int x = left; x < left + width && x < w; ++x)
      if (!(bytes[(h - 1 - y) * rowBytes + x / 8] & (0x80 >> (x % 8)))) ++ink;
  return ink;
}

TEST(KocrStraighten, EdgeZonesDisappearAndFewLineZonesStay) {
  KitPage page = test::BlankPage(640, 480);
  test::FillBox(page, 20, 20, 100, 30);    // zone 0: edge 1, dropped
  test::FillBox(page, 300, 300, 120, 40);  // zone 1: 2 lines, pasted as it is
  const ZoneRecord zones[] = {{16, 16, 120, 40, 1, 6}, {296, 296, 128, 48, 0, 2}};
  PixPtr out = StraightenZones(page.data(), page.width, page.height, zones);
  ASSERT_TRUE(out);
  EXPECT_EQ(pixGetWidth(out.get()), 640);
  EXPECT_EQ(pixGetHeight(out.get()), 480);
  EXPECT_EQ(InkInBox(out.get(), 20, 20, 100, 30), 0);
  EXPECT_EQ(InkInBox(out.get(), 300, 300, 120, 40), 120 * 40);
  EXPECT_FALSE(StraightenZones(page.data(), page.width, page.height, {}));
}

TEST(KocrStraighten, ColumnsAreDewarpedZoneByZoneAndKeepTheirPlace) {
  const KitPage page = LoadPage(Data("8087_054.3B.tif"));
  // Second zone lies wholly left of the first: a page with columns.
  const ZoneRecord zones[] = {{400, 1400, 900, 1200, 0, 30}, {400, 100, 1000, 1200, 0, 30}};
  PixPtr out = StraightenZones(page.data(), page.width, page.height, zones);
  ASSERT_TRUE(out);
  EXPECT_EQ(pixGetWidth(out.get()), page.width);
  EXPECT_GT(InkInBox(out.get(), 100, 400, 1000, 1200), 1000);
  EXPECT_GT(InkInBox(out.get(), 1400, 400, 900, 1200), 1000);
  EXPECT_EQ(InkInBox(out.get(), 0, 2000, page.width, 200), 0);  // outside every zone
}

}  // namespace
}  // namespace pagora
