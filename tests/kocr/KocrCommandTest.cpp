// `pagora kocr` run as a user runs it: the real program on real image files.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <fstream>
#include <cstdio>
#include <sstream>

#include "../app/RunPagora.h"

namespace {

// Runs the kocr subcommand through RunPagora and judges it by exit code, standard output and
// standard error. The fixture gives each test a scratch folder and puts the subcommand name before
// the arguments. The tests cover plain text output and its encoding, the ways to name a language,
// a turned page, the zone and edge lines, and the failures with their exit codes.
std::string Data(const std::string& name) { return std::string(PAGORA_TESTDATA) + "/" + name; }

class KocrCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests that run at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() /
           ("pagora-kocr-cmd-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so a folder left by a run that died is emptied first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  ProgramRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), "kocr");
    return RunPagora(args, dir_ / "config");
  }
  fs::path dir_;
};

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
    // such as 0xA9 fits no pattern and gives 0, which is how a stray one is caught.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Also refuses a sequence cut off by the end of the string, so the loop below never reads past
    // it.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST_F(KocrCommand, PrintsTheTextOfAnUprightPageAsUtf8WithPlainLineFeeds) {
  const ProgramRun run = Run({Data("phototest.tif")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("quick brown"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  EXPECT_EQ(run.out.find("iinit"), std::string::npos) << "the start-up line belongs to the debug log";
  // Accented letters of a French page come out as UTF-8, not as raw 8859-1.
  const ProgramRun fr = Run({Data("eurotext.tif"), "--language", "French"});
  ASSERT_EQ(fr.exitCode, 0) << fr.err;
  EXPECT_TRUE(ValidUtf8(fr.out)) << fr.out;
  // 0xC3 leads the UTF-8 form of U+00C0 to U+00FF, é being C3 A9. Without this check a page read
  // as bare ASCII would pass ValidUtf8 too.
  EXPECT_NE(fr.out.find("\xC3"), std::string::npos) << "no accented letter in: " << fr.out;
}

TEST_F(KocrCommand, LanguageByNameCodeOrBitIsTheSame) {
  const ProgramRun byBit = Run({Data("eurotext.tif"), "--language", "8"});
  // The option stands before the image here and after it in the other two runs, so argument order
  // is covered as well.
  const ProgramRun byName = Run({"--language", "german", Data("eurotext.tif")});
  const ProgramRun byCode = Run({Data("eurotext.tif"), "--language", "deu"});
  ASSERT_EQ(byBit.exitCode, 0) << byBit.err;
  // Rules out three empty outputs that would agree with each other.
  EXPECT_FALSE(byBit.out.empty());
  EXPECT_EQ(byName.out, byBit.out);
  EXPECT_EQ(byCode.out, byBit.out);
}

TEST_F(KocrCommand, TurnedPagePrintsNoText) {
  const ProgramRun run = Run({Data("phototest-rotated-R.png"), "--zones"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("quick"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("edges "), std::string::npos);
  std::istringstream lines(run.out);
  std::string first;
  std::getline(lines, first);
  // rfind with position 0 tests for a prefix. The first line may be a zone, the edge line when
  // there are no zones, or BAD-DATA, but not recognised text.
  EXPECT_TRUE(first.rfind("zone ", 0) == 0 || first.rfind("edges ", 0) == 0 || first == "BAD-DATA") << run.out;
}

// The zone lines and the edge mask: a page well inside the image gives 0, the
// same page cut through its text at the left and bottom gives 10. A grey
// page also checks the reduction to 1 bit, and odd sizes the crop.
TEST_F(KocrCommand, ZonesAndEdgeMaskOfWholeAndCutPages) {
  PIX* pix = pixRead(Data("eurotext.tif").c_str());
  ASSERT_NE(pix, nullptr);
  BOX* ink = nullptr;
  pixClipToForeground(pix, nullptr, &ink);
  ASSERT_NE(ink, nullptr);
  l_int32 x, y, w, h;
  boxGetGeometry(ink, &x, &y, &w, &h);
  // Starts 40 columns inside the ink and ends 57 rows above its bottom, so both sides cut through
  // text. The width runs 5 pixels past the image, which Leptonica clips, and the top and right
  // margins stay whole.
  BOX* cut = boxCreate(x + 40, 0, pixGetWidth(pix) - x - 40 + 5, y + h - 60 + 3);
  PIX* part = pixClipRectangle(pix, cut, nullptr);
  // Unset bits become 255 and set bits 0, giving black ink on white.
  PIX* grey = pixConvert1To8(nullptr, part, 255, 0);
  const fs::path cutFile = dir_ / "cut.png";
  ASSERT_EQ(pixWrite(cutFile.c_str(), grey, IFF_PNG), 0);
  pixDestroy(&grey), pixDestroy(&part), boxDestroy(&cut), boxDestroy(&ink), pixDestroy(&pix);

  for (const auto& [file, mask] : std::vector<std::pair<std::string, int>>{{Data("eurotext.tif"), 0},
                                                                            {cutFile.string(), 10}}) {
    SCOPED_TRACE(file);
    const ProgramRun run = Run({file, "--zones"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream in(run.out);
    std::string line;
    int zones = 0, lines = 0;
    bool sawEdges = false;
    while (std::getline(in, line)) {
      int top = 0, left = 0, width = 0, height = 0, edge = 0, zoneLines = 0, used = 0;
      // %n is not counted in sscanf's result, so six fields plus a used count equal to the line
      // length means nothing trails the last number.
      if (std::sscanf(line.c_str(), "zone %d %d %d %d %d %d%n", &top, &left, &width, &height, &edge, &zoneLines,
                      &used) == 6 && used == int(line.size())) {
        ++zones;
        lines += zoneLines;
        EXPECT_EQ(top % 8, 0) << line;
        EXPECT_GT(width, 0) << line;
        EXPECT_GT(height, 0) << line;
        EXPECT_TRUE(edge == 0 || edge == 1) << line;
      } else if (line.rfind("edges ", 0) == 0) {
        EXPECT_EQ(line, "edges " + std::to_string(mask));
        sawEdges = true;
        // This read takes from the same stream as the loop, so when it fails as expected the loop
        // ends too.
        EXPECT_FALSE(std::getline(in, line)) << "edges is the last line";
      }
    }
    EXPECT_GE(zones, 1) << run.out;
    EXPECT_GE(lines, 8) << run.out;
    EXPECT_TRUE(sawEdges) << run.out;
  }
}

TEST_F(KocrCommand, BadArgumentsExitWith2AndUnreadableImagesWith1) {
  const fs::path notImage = dir_ / "notes.png";
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // program runs.
  std::ofstream(notImage) << "not an image at all";
  const fs::path empty = dir_ / "empty.png";
  std::ofstream(empty).flush();
  const fs::path tiny = dir_ / "tiny.png";
  // A valid PNG of 32 by 8 pixels, so it has to be refused for its size and not as an unreadable
  // file.
  PIX* small = pixCreate(32, 8, 1);
  ASSERT_EQ(pixWrite(tiny.c_str(), small, IFF_PNG), 0);
  pixDestroy(&small);
  struct Case {
    std::vector<std::string> args;
    std::string says;
    int exitCode;  // 2: the command line is wrong; 1: the image failed
  };
  // Each entry pairs arguments with a fragment of the expected message. "--zone" is one letter
  // short of a real option, so prefixes must not be accepted, and "2" shows that not every power
  // of two is a language.
  const std::vector<Case> cases = {
      {{}, "no image", 2},
      {{Data("phototest.tif"), "--language"}, "--language needs", 2},
      {{Data("phototest.tif"), "--language", "Klingon"}, "unknown language", 2},
      {{Data("phototest.tif"), "--language", "2"}, "unknown language", 2},
      {{Data("phototest.tif"), "--zone"}, "unexpected argument '--zone'", 2},
      {{Data("phototest.tif"), Data("eurotext.tif")}, "unexpected argument", 2},
      {{(dir_ / "missing.png").string()}, "missing.png: the file does not exist", 1},
      {{notImage.string()}, "notes.png: not an image file", 1},
      {{empty.string()}, "empty.png: the file is empty", 1},
      {{tiny.string()}, "too small", 1},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.says << "\n" << run.err;
    // Every failure must open with the command's name and, as checked below, leave standard output
    // empty, so a caller that captures the text never gets an error message in it.
    EXPECT_EQ(run.err.rfind("pagora kocr: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

}  // namespace
