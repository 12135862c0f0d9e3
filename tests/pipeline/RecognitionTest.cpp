// Recognition with the real Tesseract and the program's legacy+LSTM trained
// data on the shared test pages.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <omp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stop_token>
#include <mutex>
#include <thread>

#include "KitPage.h"
#include "base/Settings.h"
#include "pipeline/RecognisedText.h"
#include "pipeline/Recognition.h"

using namespace pagora;
namespace fs = std::filesystem;

namespace {

const fs::path kTessdata = fs::path(PAGORA_SOURCE_DIR) / "data" / "tessdata";
const fs::path kTestdata = PAGORA_TESTDATA;

// Everything the run handed on, in order.
struct Recorder : RecognitionOutlet {
  std::mutex mutex;
  std::vector<std::string> events;  // "start", "show", "append", "read", "message", "announce"
  std::vector<std::string> texts;   // texts of show / append / read
  std::vector<std::string> messages;
  int workDoneAtHandOff = -1;       // the work-done flag when the run handed on its result
  int workDoneAtStart = -1;
  // Called on the recognition thread as the run begins, before it reads
  // anything of its settings.
  std::function<void()> onStart;

  void recognitionStarted() override {
    workDoneAtStart = WorkDoneFlag().load();
    Add("start");
    if (onStart) onStart();
  }
  void pageText(const std::string& t) override { Add("show", t); }
  void filePageText(const std::string& t) override { Add("append", t); }
  void readPage(const std::string& t, bool) override { Add("read", t); }
  // The page is handed on at its end (the growing reading is the speech
  // engine's and has tests of its own).
  bool readsGrowingPages() override { return false; }
  void startGrowingReading() override {}
  void pageTextGrew() override {}
  void pageTextComplete() override {}
  void recognitionFailed(const std::string& t, Mode mode) override {
    Add(mode == Mode::Accessible ? "announce" : "message", t);
  }

  void Clear() {
    std::lock_guard lock(mutex);
    events.clear();
    texts.clear();
    messages.clear();
  }
  void Add(const std::string& event, const std::string& text = {}) {
    std::lock_guard lock(mutex);
    events.push_back(event);
    if (event != "start" && workDoneAtHandOff == -1) workDoneAtHandOff = WorkDoneFlag().load();
    if (event == "show" || event == "append" || event == "read") texts.push_back(text);
    if (event == "message" || event == "announce") messages.push_back(text);
  }
  std::size_t Count(const std::string& event) {
    std::lock_guard lock(mutex);
    return std::count(events.begin(), events.end(), event);
  }
};

class Recognition : public testing::Test {
 protected:
  void SetUp() override {
    SetTessdataFolder(kTessdata);
    SetLimitTesseractThreads(true);
  }
  void TearDown() override {
    WaitForRecognitionIdle();
    SetTessdataFolder({});
  }

  // Recognises one page to the end; returns the buffer.
  std::string Recognise(const KitPage& page) {
    EXPECT_TRUE(StartRecognition(page.bits.data(), page.width, page.height, settings_, rec_));
    WaitForRecognitionIdle();
    return recognisedTextBuffer().Text();
  }

  Recorder rec_;
  // The page's settings snapshot: English, graphical mode unless a test says.
  RecognitionSettings settings_{1, 1};
};

TEST(KitConversion, KeepsEveryPixelAndClearsThePadding) {
  // 45 pixels wide: the row holds 19 padding bits, all set (paper) as the kit
  // leaves them; they must not come out as ink.
  KitPage page = BlankKitPage(45, 7);
  int ink = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      // The whole first row and first column are inked besides the scattered pattern, so a shift
      // or a reversed bit order at the edges shows up.
      if ((x * 7 + y * 3) % 5 == 0 || x == 0 || y == 0) {
        SetKitInk(page, x, y);
        ++ink;
      }
    }
  }
  PixPtr pix = ConvertKitBitsToPix(page.bits.data(), page.width, page.height);
  ASSERT_TRUE(pix);
  EXPECT_EQ(pixGetWidth(pix.get()), 45);
  EXPECT_EQ(pixGetHeight(pix.get()), 7);
  EXPECT_EQ(pixGetDepth(pix.get()), 1);
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      l_uint32 v = 0;
      pixGetPixel(pix.get(), x, y, &v);
      // Leptonica stores black as 1, while the kit marks ink with a cleared bit, so the conversion
      // has to invert.
      ASSERT_EQ(v == 1, KitInk(page, x, y)) << "pixel " << x << "," << y;
    }
  }
  l_int32 count = 0;
  pixCountPixels(pix.get(), &count, nullptr);
  EXPECT_EQ(count, ink);
}

TEST(KitConversion, RefusesImpossiblePages) {
  const std::vector<std::uint8_t> bits(64, 0xFF);
  EXPECT_FALSE(ConvertKitBitsToPix(nullptr, 10, 10));
  EXPECT_FALSE(ConvertKitBitsToPix(bits.data(), 0, 10));
  EXPECT_FALSE(ConvertKitBitsToPix(bits.data(), 10, -1));
  EXPECT_FALSE(ConvertKitBitsToPix(bits.data(), 200000, 1));
  Recorder outlet;
  EXPECT_FALSE(StartRecognition(nullptr, 10, 10, {}, outlet));
  EXPECT_TRUE(outlet.events.empty());
}

// maxCer is an exclusive upper bound on the character error rate: 0.02 allows fewer than two
// errors per hundred characters.
struct PageCase {
  const char* image;
  const char* truth;
  int language;
  double maxCer;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the fixture's own.
class RealPages : public Recognition, public testing::WithParamInterface<PageCase> {};

TEST_P(RealPages, TextWithinErrorBound) {
  const PageCase& c = GetParam();
  settings_.language = c.language;
  const KitPage page = LoadKitPage((kTestdata / c.image).string());
  ASSERT_GT(page.width, 0) << c.image;
  const std::string text = Recognise(page);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::string truth = NarrowToLatin1(ReadTextFile((kTestdata / c.truth).string()));
  const double cer = CharacterErrorRate(text, truth);
  RecordProperty("cer", std::to_string(cer));
  std::printf("[ cer ] %s %.4f\n", c.image, cer);
  EXPECT_LT(cer, c.maxCer) << text;
  // Graphical mode: the whole buffer went to the text window once.
  ASSERT_EQ(rec_.Count("show"), 1u);
  EXPECT_EQ(rec_.texts[0], text);
  EXPECT_EQ(rec_.Count("start"), 1u);
  EXPECT_EQ(rec_.workDoneAtStart, 0);
  EXPECT_EQ(rec_.workDoneAtHandOff, 1);
  EXPECT_EQ(WorkDoneFlag().load(), 1);
  EXPECT_EQ(rec_.Count("message"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Tesseract, RealPages,
    testing::Values(PageCase{"phototest.tif", "phototest.gt.txt", 1, 0.02},
                    PageCase{"eurotext.tif", "eurotext.gt.txt", 1, 0.05},
                    PageCase{"lucasta-frag.jpg", "lucasta-frag.gt.txt", 1, 0.03},
                    PageCase{"feyn-fract.tif", "feyn-fract.gt.txt", 1, 0.03},
                    PageCase{"typewriter.png", "typewriter.gt.txt", 1024, 0.05}),
    [](const auto& info) {
      // The name is cut at the first dot or hyphen, so "lucasta-frag.jpg" becomes "lucasta".
      // Another image with the same beginning would clash.
      std::string n = info.param.image;
      return n.substr(0, n.find_first_of(".-"));
    });

// Paper goes only beyond an edge that cuts through print: letters clipped
// by an edge get it on that side; a shaded band or a rule reaching an edge
// keeps that side as it is, whatever else touches it.
TEST(PaperMargins, OnlyBeyondEdgesThatCutThroughPrint) {
  constexpr int kWidth = 600, kHeight = 300;
  auto lineOfLetters = [](Pix* pix, int x0, int y) {
    for (int x = x0; x + 10 < kWidth; x += 16) pixRasterop(pix, x, y, 10, 14, PIX_SET, nullptr, 0, 0);
  };
  struct Case {
    const char* what;
    std::function<void(Pix*)> draw;
    PaperMargins want;
  };
  const Case cases[] = {
      {"blank page", [](Pix*) {}, {}},
      {"print well inside the page", [&](Pix* p) { for (int y = 40; y < 250; y += 30) lineOfLetters(p, 40, y); }, {}},
      {"last line cut by the bottom edge",
       [&](Pix* p) {
         for (int y = 40; y < 250; y += 30) lineOfLetters(p, 40, y);
         lineOfLetters(p, 40, kHeight - 6);
       },
       {0, 0, 0, 16}},
      {"letters cut by the left and top edges",
       [&](Pix* p) {
         for (int y = 40; y < 250; y += 30) lineOfLetters(p, 40, y);
         pixRasterop(p, 0, 100, 6, 14, PIX_SET, nullptr, 0, 0);
         lineOfLetters(p, 40, 0);
       },
       {16, 16, 0, 0}},
      {"shaded bands reaching both sides",
       [&](Pix* p) {
         for (int y = 40; y < 250; y += 30) lineOfLetters(p, 40, y);
         pixRasterop(p, 0, 60, 230, 20, PIX_SET, nullptr, 0, 0);
         pixRasterop(p, kWidth - 200, 120, 200, 20, PIX_SET, nullptr, 0, 0);
       },
       {}},
      {"a band and cut letters at the same edge",
       [&](Pix* p) {
         for (int y = 40; y < 250; y += 30) lineOfLetters(p, 40, y);
         pixRasterop(p, 0, 60, 230, 20, PIX_SET, nullptr, 0, 0);
         pixRasterop(p, 0, 200, 6, 14, PIX_SET, nullptr, 0, 0);
         lineOfLetters(p, 40, kHeight - 6);
       },
       {0, 0, 0, 16}},
      {"a frame around the page", [&](Pix* p) {
         for (int y = 40; y < 250; y += 30) lineOfLetters(p, 40, y);
         pixRasterop(p, 0, 0, kWidth, 2, PIX_SET, nullptr, 0, 0);
         pixRasterop(p, 0, kHeight - 2, kWidth, 2, PIX_SET, nullptr, 0, 0);
         pixRasterop(p, 0, 0, 2, kHeight, PIX_SET, nullptr, 0, 0);
         pixRasterop(p, kWidth - 2, 0, 2, kHeight, PIX_SET, nullptr, 0, 0);
       },
       {}},
  };
  for (const Case& c : cases) {
    Pix* pix = pixCreate(kWidth, kHeight, 1);
    c.draw(pix);
    const PaperMargins m = PaperMarginsFor(pix);
    pixDestroy(&pix);
    EXPECT_EQ(m.left, c.want.left) << c.what;
    EXPECT_EQ(m.top, c.want.top) << c.what;
    EXPECT_EQ(m.right, c.want.right) << c.what;
    EXPECT_EQ(m.bottom, c.want.bottom) << c.what;
  }
  Pix* grey = pixCreate(40, 40, 8);
  const PaperMargins none = PaperMarginsFor(grey);
  pixDestroy(&grey);
  EXPECT_EQ(none.left + none.top + none.right + none.bottom, 0);
  EXPECT_EQ(PaperMarginsFor(nullptr).left, 0);
}

// A page whose bits carry no resolution gets the one its print implies:
// ten times the median letter height, within 70 to 2400 dpi.
TEST(PrintResolution, TenTimesTheLetterWithinCredibleBounds) {
  struct Case {
    const char* what;
    int letterHeight;  // 0: no letters
    int want;
  };
  const Case cases[] = {
      {"letters 14 pixels tall", 14, 140},
      {"letters 30 pixels tall (10 point at 300 dpi)", 30, 300},
      {"letters 5 pixels tall", 5, 70},
      {"letters 260 pixels tall", 260, 2400},
      {"only specks", 2, 0},
      {"blank page", 0, 0},
  };
  for (const Case& c : cases) {
    Pix* pix = pixCreate(1400, 700, 1);
    if (c.letterHeight > 0)
      for (int y = 10; y + c.letterHeight < 690; y += c.letterHeight * 2)
        for (int x = 10; x + 10 < 1390; x += 16) pixRasterop(pix, x, y, 10, c.letterHeight, PIX_SET, nullptr, 0, 0);
    EXPECT_EQ(PrintResolution(pix), c.want) << c.what;
    pixDestroy(&pix);
  }
  Pix* grey = pixCreate(40, 40, 8);
  EXPECT_EQ(PrintResolution(grey), 0);
  pixDestroy(&grey);
  EXPECT_EQ(PrintResolution(nullptr), 0);
}

TEST_F(Recognition, BlankPageLeavesTheBufferEmpty) {
  // Planted so that text left over from an earlier page would be noticed.
  recognisedTextBuffer().Set("old text");
  const std::string text = Recognise(BlankKitPage(640, 480));
  EXPECT_EQ(text, "");
  ASSERT_EQ(rec_.Count("show"), 1u);
  // The text window is still called, with an empty text and no line feed, and a page without text
  // is not reported as an error.
  EXPECT_EQ(rec_.texts[0], "");
  EXPECT_EQ(rec_.Count("message"), 0u);
}

TEST_F(Recognition, PageOfNoiseEndsWithAFittingText) {
  KitPage page = BlankKitPage(900, 700);
  // A fixed seed and wrapping unsigned arithmetic give the same noise on each run. About a third
  // of the pixels become ink.
  unsigned state = 12345;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      state = state * 1103515245u + 12345u;
      if ((state >> 16) % 3 == 0) SetKitInk(page, x, y);
    }
  }
  const std::string text = Recognise(page);
  EXPECT_LT(text.size(), kRecognisedTextBufferSize);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(rec_.Count("show"), 1u);
  EXPECT_EQ(rec_.Count("message"), 0u);
  EXPECT_EQ(WorkDoneFlag().load(), 1);
}

TEST_F(Recognition, AccessibleModeStartsTheReading) {
  settings_.textWindow = 0;
  const std::string text = Recognise(LoadKitPage((kTestdata / "phototest.tif").string()));
  EXPECT_NE(text.find("quick brown dog"), std::string::npos) << text;
  EXPECT_EQ(rec_.Count("show"), 0u);
  ASSERT_EQ(rec_.Count("read"), 1u);
  EXPECT_EQ(rec_.texts[0], text);
}

// With the reading view on, accessible mode also puts the page in the text
// window, before the reading starts, so the view can follow the voice.
TEST_F(Recognition, AccessibleModeWithTheReadingViewShowsThePageThenReadsIt) {
  settings_.textWindow = 0;
  settings_.readView = 1;
  const std::string text = Recognise(LoadKitPage((kTestdata / "phototest.tif").string()));
  EXPECT_NE(text.find("quick brown dog"), std::string::npos) << text;
  ASSERT_EQ(rec_.Count("show"), 1u);
  ASSERT_EQ(rec_.Count("read"), 1u);
  ASSERT_EQ(rec_.texts.size(), 2u);
  EXPECT_EQ(rec_.texts[0], text);  // shown first
  EXPECT_EQ(rec_.texts[1], text);  // then read
}

TEST_F(Recognition, RunsOnABigStackAtRaisedPriorityWithOneTesseractThread) {
  std::size_t stack = 0;
  int nice = 100;
  int ompLevels = -1;
  const int before = getpriority(PRIO_PROCESS, 0);
  rec_.onStart = [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    ompLevels = omp_get_max_active_levels();
  };
  Recognise(BlankKitPage(64, 64));
  EXPECT_GE(stack, 32u * 1024u * 1024u);
  EXPECT_EQ(ompLevels, 0);
  EXPECT_LE(nice, before);
  if (geteuid() == 0) {
    EXPECT_EQ(nice, std::max(-20, before - 2));  // two steps up, never to the top
  }
}

class MissingData : public Recognition {
 protected:
  void SetUp() override {
    Recognition::SetUp();
    // The process id keeps test programs running at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("pagora-tessdata-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    // Has to follow the base SetUp, which points at the real data.
    SetTessdataFolder(folder_);
  }
  void TearDown() override {
    // The base waits for recognition to finish before the folder it may be reading is deleted.
    Recognition::TearDown();
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

TEST_F(MissingData, GraphicalModeShowsAMessageNamingTheLanguageData) {
  settings_.language = 1024;  // Dutch recognises with "nld"
  recognisedTextBuffer().Set("old text");
  const std::string text = Recognise(LoadKitPage((kTestdata / "phototest.tif").string()));
  EXPECT_EQ(text, "");
  ASSERT_EQ(rec_.Count("message"), 1u);
  EXPECT_NE(rec_.messages[0].find("Dutch"), std::string::npos) << rec_.messages[0];
  EXPECT_NE(rec_.messages[0].find("nld.traineddata"), std::string::npos) << rec_.messages[0];
  EXPECT_NE(rec_.messages[0].find(folder_.string()), std::string::npos) << rec_.messages[0];
  EXPECT_NE(rec_.messages[0].find("missing"), std::string::npos) << rec_.messages[0];
  EXPECT_EQ(rec_.Count("announce"), 0u);
  EXPECT_EQ(WorkDoneFlag().load(), 1);
  EXPECT_EQ(rec_.workDoneAtHandOff, 1);
}

// The user presses F9 (next language) and switches to accessible mode while
// a page is being recognised: the settings record changes, but the page keeps
// the language and mode it arrived with. Only English data is installed, so a
// run that followed the record would fail on Dutch data and announce it.
TEST_F(MissingData, SettingsChangedDuringARunDoNotChangeThePagesLanguageOrMode) {
  fs::create_symlink(kTessdata / "eng.traineddata", folder_ / "eng.traineddata");
  const int language = Settings().Language.load();
  const int textWindow = Settings().TextWindow.load();
  Settings().Language = 1;
  Settings().TextWindow = 1;
  rec_.onStart = [] {
    Settings().Language = 1024;  // Dutch
    Settings().TextWindow = 0;
  };
  const std::string text = Recognise(LoadKitPage((kTestdata / "phototest.tif").string()));
  Settings().Language = language;
  Settings().TextWindow = textWindow;

  EXPECT_NE(text.find("quick brown dog"), std::string::npos) << text;
  EXPECT_EQ(rec_.Count("message"), 0u);
  EXPECT_EQ(rec_.Count("announce"), 0u);
  EXPECT_EQ(rec_.Count("read"), 0u);
  ASSERT_EQ(rec_.Count("show"), 1u);
  EXPECT_EQ(rec_.texts[0], text);
}

// The same the other way round, from accessible mode: the page is recognised
// in its own language and read aloud, not shown in the text window. (The
// voice is the one of the language set when the reading starts.)
TEST_F(MissingData, SettingsChangedDuringARunDoNotChangeThePagesReading) {
  fs::create_symlink(kTessdata / "eng.traineddata", folder_ / "eng.traineddata");
  const int language = Settings().Language.load();
  const int textWindow = Settings().TextWindow.load();
  Settings().Language = 1;
  Settings().TextWindow = 0;
  settings_.textWindow = 0;
  rec_.onStart = [] {
    Settings().Language = 2048;  // Finnish
    Settings().TextWindow = 1;
  };
  const std::string text = Recognise(LoadKitPage((kTestdata / "phototest.tif").string()));
  Settings().Language = language;
  Settings().TextWindow = textWindow;

  EXPECT_NE(text.find("quick brown dog"), std::string::npos) << text;
  EXPECT_EQ(rec_.Count("message") + rec_.Count("announce"), 0u);
  EXPECT_EQ(rec_.Count("show"), 0u);
  ASSERT_EQ(rec_.Count("read"), 1u);
  EXPECT_EQ(rec_.texts[0], text);
}

TEST_F(MissingData, AccessibleModeAnnouncesIt) {
  settings_.textWindow = 0;
  settings_.language = 2048;
  Recognise(BlankKitPage(100, 100));
  ASSERT_EQ(rec_.Count("announce"), 1u);
  EXPECT_EQ(rec_.messages[0], "Recognition data for Finnish is missing.");
  EXPECT_EQ(rec_.Count("message"), 0u);
}

TEST_F(MissingData, DataThatFailsToLoadIsReportedAndNotUsed) {
  // The temporary stream closes at the end of this statement, so the file is fully written before
  // recognition looks for it.
  std::ofstream(folder_ / "eng.traineddata") << "not trained data";
  const std::string text = Recognise(LoadKitPage((kTestdata / "phototest.tif").string()));
  EXPECT_EQ(text, "");
  ASSERT_EQ(rec_.Count("message"), 1u);
  EXPECT_NE(rec_.messages[0].find("could not be loaded"), std::string::npos) << rec_.messages[0];
  // The file counts as installed because it exists, even though its content cannot be loaded.
  EXPECT_NE(rec_.messages[0].find("Installed: eng."), std::string::npos) << rec_.messages[0];
}

TEST_F(Recognition, LanguageOutsideTheElevenIsNotRecognised) {
  settings_.language = 3;
  const std::string text = Recognise(LoadKitPage((kTestdata / "phototest.tif").string()));
  EXPECT_EQ(text, "");
  ASSERT_EQ(rec_.Count("message"), 1u);
  EXPECT_NE(rec_.messages[0].find("not one of the recognition languages"), std::string::npos);
}

TEST_F(Recognition, EnvironmentNamesTheFolderWhenNothingOverridesIt) {
  SetTessdataFolder({});
  setenv("PAGORA_TESSDATA", "/nonexistent/td", 1);
  EXPECT_EQ(TessdataFolder(), fs::path("/nonexistent/td"));
  unsetenv("PAGORA_TESSDATA");
  // A program in the build folder without trained data beside it uses the
  // build's (the link beside the built program).
  EXPECT_EQ(TessdataFolder(), fs::path(PAGORA_BINARY_DIR) / "src/app/tessdata");
}

TEST_F(Recognition, PageGateHandsOverPagesInOrder) {
  const KitPage pages[] = {LoadKitPage((kTestdata / "phototest.tif").string()),
                           BlankKitPage(320, 200),
                           LoadKitPage((kTestdata / "lucasta-frag.jpg").string())};
  const int counterBefore = MultiPageCounter().load();
  std::vector<std::size_t> appendsWhenHandedOver;
  for (const KitPage& page : pages) {
    ASSERT_TRUE(StartPageRecognition(page.bits.data(), page.width, page.height, settings_, rec_));
    // The gate is closed now: the previous page has been appended already.
    appendsWhenHandedOver.push_back(rec_.Count("append"));
  }
  WaitForRecognitionIdle();
  EXPECT_EQ(appendsWhenHandedOver, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(PageGate().load(), 1);
  EXPECT_EQ(MultiPageCounter().load() - counterBefore, 3);
  ASSERT_EQ(rec_.Count("append"), 3u);
  EXPECT_NE(rec_.texts[0].find("quick brown dog"), std::string::npos) << rec_.texts[0];
  EXPECT_EQ(rec_.texts[0].back(), '\n');
  EXPECT_EQ(rec_.texts[1], "");
  EXPECT_NE(rec_.texts[2].find("Petition"), std::string::npos) << rec_.texts[2];
  EXPECT_EQ(rec_.texts[2].back(), '\n');
  EXPECT_EQ(rec_.Count("show"), 0u);
}

TEST_F(Recognition, PageGateInAccessibleModeReadsEachPage) {
  settings_.textWindow = 0;
  const KitPage first = LoadKitPage((kTestdata / "phototest.tif").string());
  const KitPage second = LoadKitPage((kTestdata / "feyn-fract.tif").string());
  ASSERT_TRUE(StartPageRecognition(first.bits.data(), first.width, first.height, settings_, rec_));
  ASSERT_TRUE(StartPageRecognition(second.bits.data(), second.width, second.height, settings_, rec_));
  WaitForRecognitionIdle();
  ASSERT_EQ(rec_.Count("read"), 2u);
  EXPECT_NE(rec_.texts[0].find("quick brown dog"), std::string::npos);
  EXPECT_NE(rec_.texts[1].find("Caltech"), std::string::npos) << rec_.texts[1];
  EXPECT_EQ(rec_.Count("append"), 0u);
}

// How long PAGE takes to be read to its end, the peer a stop is measured
// against (in the same run, so a loaded machine slows both alike).
std::chrono::steady_clock::duration WholePageTime(const KitPage& page, const RecognitionSettings& settings) {
  const auto start = std::chrono::steady_clock::now();
  Recorder outlet;
  EXPECT_TRUE(StartRecognition(page.bits.data(), page.width, page.height, settings, outlet));
  WaitForRecognitionIdle();
  return std::chrono::steady_clock::now() - start;
}

// A multi-page run stopped while Tesseract reads its first page (the program
// ends): the run ends in a fraction of the page's time (about 0.2 s here), the
// later pages are not recognised, and nothing of the stopped page is handed
// on or told as a failure.
TEST_F(Recognition, StoppingAMultiPageRunEndsItAtOnce) {
  using namespace std::chrono_literals;
  const KitPage page = LoadKitPage((kTestdata / "feyn.tif").string());  // seconds of Tesseract
  std::promise<void> started;
  std::atomic<bool> once{false};
  rec_.onStart = [&] {
    if (!once.exchange(true)) started.set_value();
  };
  const int counterBefore = MultiPageCounter().load();
  std::stop_source stop;
  std::vector<bool> handedOver;  // per page: StartPageRecognition's answer
  std::thread file([&] {
    for (int p = 0; p < 3 && !stop.stop_requested(); ++p)
      handedOver.push_back(StartPageRecognition(page.bits.data(), page.width, page.height, settings_,
                                                rec_, stop.get_token()));
  });
  ASSERT_EQ(started.get_future().wait_for(60s), std::future_status::ready);
  std::this_thread::sleep_for(500ms);  // past loading the data, into the words
  ASSERT_EQ(WorkDoneFlag().load(), 0) << "the page was read before it could be stopped";
  const auto asked = std::chrono::steady_clock::now();
  stop.request_stop();
  file.join();
  WaitForRecognitionIdle();
  const auto took = std::chrono::steady_clock::now() - asked;
  const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  RecordProperty("stop_ms", std::to_string(tookMs));
  EXPECT_EQ(MultiPageCounter().load() - counterBefore, 1);
  EXPECT_EQ(handedOver, (std::vector<bool>{true, false}));
  EXPECT_EQ(rec_.Count("append"), 0u);
  EXPECT_EQ(rec_.Count("show"), 0u);
  EXPECT_EQ(rec_.Count("message"), 0u);
  EXPECT_EQ(recognisedTextBuffer().Text(), "");
  EXPECT_EQ(WorkDoneFlag().load(), 1);
  EXPECT_EQ(PageGate().load(), 1);

  // The next run is not affected by the stopped one.
  rec_.onStart = nullptr;
  EXPECT_NE(Recognise(LoadKitPage((kTestdata / "phototest.tif").string())).find("quick brown dog"),
            std::string::npos);
  // The stop cut the page short: it took less than half of reading it whole.
  const auto whole = WholePageTime(page, settings_);
  EXPECT_LT(took * 2, whole) << tookMs << " ms against "
                             << std::chrono::duration_cast<std::chrono::milliseconds>(whole).count() << " ms";
}

// CancelRecognition (the window closes) ends a single page's run alike; the
// reader is not started with a half page.
TEST_F(Recognition, CancelledPageIsNeitherShownNorRead) {
  using namespace std::chrono_literals;
  const KitPage page = LoadKitPage((kTestdata / "feyn.tif").string());
  const auto whole = WholePageTime(page, settings_);
  rec_.Clear();
  for (int textWindow : {1, 0}) {
    SCOPED_TRACE(textWindow);
    settings_.textWindow = textWindow;
    std::promise<void> started;
    rec_.onStart = [&] { started.set_value(); };
    ASSERT_TRUE(StartRecognition(page.bits.data(), page.width, page.height, settings_, rec_));
    ASSERT_EQ(started.get_future().wait_for(60s), std::future_status::ready);
    rec_.onStart = nullptr;
    std::this_thread::sleep_for(500ms);
    const auto asked = std::chrono::steady_clock::now();
    CancelRecognition();
    WaitForRecognitionIdle();
    const auto took = std::chrono::steady_clock::now() - asked;
    RecordProperty("cancel_ms_text_window_" + std::to_string(textWindow),
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took * 2, whole);  // cut short, not read to its end
    EXPECT_EQ(rec_.Count("show") + rec_.Count("read") + rec_.Count("announce"), 0u);
    EXPECT_EQ(recognisedTextBuffer().Text(), "");
  }
}

TEST_F(Recognition, FailedPageReopensTheGate) {
  EXPECT_FALSE(StartPageRecognition(nullptr, 10, 10, settings_, rec_));
  EXPECT_EQ(PageGate().load(), 1);
}

}  // namespace
