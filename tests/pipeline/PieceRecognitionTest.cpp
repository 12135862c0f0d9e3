// Recognition by pieces: how a layout is cut into pieces (plain boxes), then
// the real Tesseract on the shared test pages: the pieces' text against the
// whole page's, and the hand-over that starts the reading at the first piece.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <filesystem>
#include <mutex>

#include "KitPage.h"
#include "pipeline/PieceRecognition.h"
#include "pipeline/RecognisedText.h"
#include "pipeline/Recognition.h"

using namespace pagora;
namespace fs = std::filesystem;

namespace {

const fs::path kTessdata = fs::path(PAGORA_SOURCE_DIR) / "data" / "tessdata";
const fs::path kTestdata = PAGORA_TESTDATA;

// A block at LEFT, TOP of WIDTH with COUNT lines of LINE_WIDTHS (cycled), 30
// pixels apart and 24 tall.
LayoutBlock Block(int left, int top, int width, std::vector<int> lineWidths, int count) {
  LayoutBlock b;
  for (int i = 0; i < count; ++i)
    b.lines.push_back({left, top + 30 * i, lineWidths[std::size_t(i) % lineWidths.size()], 24});
  b.box = {left, top, width, count > 0 ? 30 * (count - 1) + 24 : 24};
  return b;
}

struct CutCase {
  const char* name;
  std::vector<LayoutBlock> blocks;
  // Per piece: block index, first and last line covered (-1, -1: the whole
  // block box), whether read as one line.
  struct Expected {
    std::size_t block;
    int firstLine, lastLine;
    bool singleLine;
  };
  std::vector<Expected> pieces;
};

// Whether BOX covers exactly the rows of lines FIRST..LAST of BLOCK: their
// middles inside, the middles of the lines around it outside.
bool CoversLines(const PieceBox& box, const LayoutBlock& block, int first, int last) {
  for (int i = 0; i < int(block.lines.size()); ++i) {
    const PieceBox& l = block.lines[std::size_t(i)];
    const int middle = l.top + l.height / 2;
    const bool inside = middle >= box.top && middle < box.top + box.height;
    if (inside != (i >= first && i <= last)) return false;
  }
  return true;
}

TEST(PiecesOfLayout, FirstBodyLineAloneThenTheRestInOrder) {
  const std::vector<CutCase> cases = {
      {"one column: first line, then groups of eight lines",
       {Block(100, 100, 1000, {1000}, 20)},
       {{0, 0, 0, true}, {0, 1, 8, false}, {0, 9, 16, false}, {0, 17, 19, false}}},
      {"a sliver at the page's edge keeps its place but is not the first body line",
       {Block(0, 100, 60, {60}, 5), Block(200, 100, 1000, {1000}, 3)},
       {{0, -1, -1, false}, {1, 0, 0, true}, {1, 1, 2, false}}},
      {"a short first line is joined to the next ones until one spans a third",
       {Block(100, 100, 900, {100, 150, 800}, 6)},
       {{0, 0, 2, false}, {0, 3, 5, false}}},
      {"a block of one line is one piece",
       {Block(100, 100, 900, {900}, 1), Block(100, 300, 900, {900}, 2)},
       {{0, 0, 0, true}, {1, -1, -1, false}}},
      {"two columns: the second is read after the first, whole",
       {Block(100, 100, 500, {500}, 4), Block(700, 100, 500, {500}, 4)},
       {{0, 0, 0, true}, {0, 1, 3, false}, {1, -1, -1, false}}},
      {"a block without lines is one piece", {LayoutBlock{{10, 10, 500, 40}, {}, nullptr}}, {{0, -1, -1, false}}},
      {"no blocks, no pieces", {}, {}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Piece> pieces = PiecesOfLayout(c.blocks);
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& want = c.pieces[i];
      const LayoutBlock& block = c.blocks[want.block];
      EXPECT_EQ(pieces[i].block, want.block);
      EXPECT_EQ(pieces[i].singleLine, want.singleLine);
      const PieceBox& box = pieces[i].box;
      // Always within its block.
      EXPECT_GE(box.left, block.box.left);
      EXPECT_GE(box.top, block.box.top);
      EXPECT_LE(box.left + box.width, block.box.left + block.box.width);
      EXPECT_LE(box.top + box.height, block.box.top + block.box.height);
      if (want.firstLine < 0) {
        EXPECT_EQ(box.top, block.box.top);
        EXPECT_EQ(box.height, block.box.height);
      } else {
        EXPECT_TRUE(CoversLines(box, block, want.firstLine, want.lastLine));
      }
    }
  }
}

// Everything the run asked of its outlet, in order.
struct Events : RecognitionOutlet {
  std::mutex mutex;
  std::vector<std::string> names;
  std::vector<std::string> bufferAt;  // the buffer when each event came
  bool growing = true;                // whether this outlet reads growing pages
  void Add(const std::string& name) {
    std::lock_guard lock(mutex);
    names.push_back(name);
    bufferAt.push_back(recognisedTextBuffer().Text());
  }
  void recognitionStarted() override { Add("start ticker"); }
  void pageText(const std::string&) override { Add("show"); }
  void filePageText(const std::string&) override { Add("append"); }
  void readPage(const std::string&, bool) override { Add("read"); }
  void recognitionFailed(const std::string&, Mode) override { Add("failed"); }
  bool readsGrowingPages() override { return growing; }
  void startGrowingReading() override { Add("growing"); }
  void pageTextGrew() override { Add("grew"); }
  void pageTextComplete() override { Add("complete"); }
};

class ByPieces : public testing::Test {
 protected:
  void SetUp() override { SetTessdataFolder(kTessdata); }
  void TearDown() override {
    WaitForRecognitionIdle();
    SetTessdataFolder({});
    ResetRecognitionRoad();
  }
  static PixPtr Page(const std::string& name) {
    const KitPage kit = LoadKitPage((kTestdata / name).string());
    return ConvertKitBitsToPix(kit.bits.data(), kit.width, kit.height);
  }
  // The buffer after a run on the calling thread by ROAD.
  static std::string Recognised(const std::string& name, RecognitionRoad road, int language = 1) {
    SetRecognitionRoad(road);
    Events outlet;
    EXPECT_TRUE(RunRecognition(Page(name), {language, 1, 0}, outlet));
    return recognisedTextBuffer().Text();
  }
};

TEST_F(ByPieces, PagesOfOneOrTwoBlocksReadTheSameTextAsTheWholePage) {
  for (const char* name : {"phototest.tif", "eurotext.tif", "lucasta-frag.jpg"}) {
    SCOPED_TRACE(name);
    const std::string whole = Recognised(name, RecognitionRoad::WholePage);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(Recognised(name, RecognitionRoad::ByPieces), whole);
  }
}

TEST_F(ByPieces, AColumnPageKeepsTheWholePagesReadingOrder) {
  // Three columns, a photo and a caption: the pieces read the same blocks in
  // the same order, so the text in order is nearly the same (the rate counts
  // a block read in another place as its whole length).
  const std::string whole = Recognised("8087_054.3B.tif", RecognitionRoad::WholePage);
  const std::string pieces = Recognised("8087_054.3B.tif", RecognitionRoad::ByPieces);
  ASSERT_GT(whole.size(), 2000u);
  EXPECT_LT(CharacterErrorRate(pieces, whole), 0.02);
  const std::string truth = ReadTextFile((kTestdata / "8087_054.3B.gt.txt").string());
  EXPECT_LE(CharacterErrorRate(pieces, truth), CharacterErrorRate(whole, truth) + 0.005);
}

TEST_F(ByPieces, LayoutGivesEachTextBlockItsOwnInkAndLines) {
  std::vector<LayoutBlock> blocks;
  PixPtr page = Page("8087_054.3B.tif");
  ASSERT_TRUE(AnalysePageLayout(page.get(), "eng", kTessdata, blocks));
  ASSERT_GE(blocks.size(), 3u);  // three columns at least
  for (const LayoutBlock& b : blocks) {
    ASSERT_TRUE(b.ink);
    EXPECT_EQ(int(pixGetWidth(b.ink.get())), b.box.width);
    EXPECT_EQ(int(pixGetHeight(b.ink.get())), b.box.height);
    EXPECT_FALSE(b.lines.empty());
    int ink = 0;
    pixCountPixels(b.ink.get(), &ink, nullptr);
    EXPECT_GT(ink, 0);
  }
}

TEST_F(ByPieces, MissingTrainedDataFailsAsTheWholePageDoes) {
  PixPtr page = Page("phototest.tif");
  bool called = false;
  EXPECT_FALSE(RecogniseByPieces(page.get(), "xyz", kTessdata,
                                 [&](std::size_t, const std::string&) { called = true; }));
  EXPECT_FALSE(called);
}

TEST_F(ByPieces, BlankPageGivesNoPiecesAndAnEmptyBuffer) {
  const KitPage blank = BlankKitPage(640, 480);
  SetRecognitionRoad(RecognitionRoad::ByPieces);
  recognisedTextBuffer().Set("left over");
  Events outlet;
  EXPECT_TRUE(RunRecognition(ConvertKitBitsToPix(blank.bits.data(), 640, 480), {1, 1, 0}, outlet));
  EXPECT_TRUE(recognisedTextBuffer().Empty());
}

TEST_F(ByPieces, AccessibleModeStartsTheReadingAtTheFirstPieceAndFeedsTheRest) {
  SetRecognitionRoad(RecognitionRoad::ByPieces);
  Events events;
  const KitPage kit = LoadKitPage((kTestdata / "phototest.tif").string());
  ASSERT_TRUE(StartRecognition(kit.bits.data(), kit.width, kit.height, {1, 0, 0}, events));
  WaitForRecognitionIdle();

  std::lock_guard lock(events.mutex);
  const auto& n = events.names;
  ASSERT_GE(n.size(), 4u);
  EXPECT_EQ(n[0], "start ticker");
  // The reading begins at the first piece (the shell's voice takes over
  // from the ticker then).
  EXPECT_EQ(n[1], "growing");
  EXPECT_FALSE(events.bufferAt[1].empty());
  EXPECT_EQ(std::count(n.begin(), n.end(), "growing"), 1);
  EXPECT_GE(std::count(n.begin(), n.end(), "grew"), 1);
  // Never read a second time at the end.
  EXPECT_EQ(std::count(n.begin(), n.end(), "read"), 0);
  // Complete once, after the last piece and the final line feed.
  const auto complete = std::find(n.begin(), n.end(), "complete");
  ASSERT_NE(complete, n.end());
  const std::string& final = events.bufferAt[std::size_t(complete - n.begin())];
  EXPECT_EQ(final, recognisedTextBuffer().Text());
  EXPECT_EQ(final.back(), '\n');
  // Each piece only added to what was there.
  for (std::size_t i = 2; i < n.size(); ++i)
    EXPECT_EQ(events.bufferAt[i].compare(0, events.bufferAt[i - 1].size(), events.bufferAt[i - 1]), 0);
}

TEST_F(ByPieces, GraphicalModeAndTheWholePageRoadKeepTheReadingAtTheEnd) {
  struct Case {
    RecognitionRoad road;
    int textWindow;
    const char* expected;  // the first event after the ticker starts
  };
  for (const Case& c : {Case{RecognitionRoad::ByPieces, 1, "show"}, Case{RecognitionRoad::WholePage, 0, "read"}}) {
    SetRecognitionRoad(c.road);
    Events events;
    const KitPage kit = LoadKitPage((kTestdata / "phototest.tif").string());
    ASSERT_TRUE(StartRecognition(kit.bits.data(), kit.width, kit.height, {1, c.textWindow, 0}, events));
    WaitForRecognitionIdle();
    std::lock_guard lock(events.mutex);
    ASSERT_EQ(events.names.size(), 2u);
    EXPECT_EQ(events.names[0], "start ticker");
    EXPECT_EQ(events.names[1], c.expected);
    EXPECT_FALSE(events.bufferAt[1].empty());
  }
}

}  // namespace
