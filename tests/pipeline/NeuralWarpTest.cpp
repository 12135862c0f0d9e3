// Neural Warp with the real dewarp program on a page curled by dewarp_curl,
// and with stand-ins that fail, hang or write nonsense: the page stays as it
// was, the wait is bounded, and nothing is left in the working folder.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <sstream>
#include <cstring>
#include <cerrno>

#include "dewarp/PageFile.h"
#include "dewarp/Dewarp.h"
#include "pipeline/ImageOperations.h"
#include "pipeline/NeuralWarp.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/Recognition.h"
#include "KitPage.h"

namespace pagora {
namespace {
namespace fs = std::filesystem;

class NeuralWarpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ConfigureKocrData();
    dir_ = new fs::path(fs::temp_directory_path() / ("pagora-nwarp-test-" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    // A scanned page of known text, curled as an open book curls.
    const std::string command = std::string("'") + DEWARP_CURL + "' '" + PAGORA_TESTDATA +
                                "/8087_054.3B.tif' '" + Curled().string() + "' 0.15";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*dir_, ec);
    delete dir_;
  }
  void SetUp() override {
    working_ = *dir_ / ("work-" + std::to_string(++runs_));
    fs::create_directories(working_);
    ::chmod(working_.c_str(), 0700);
  }
  static fs::path Curled() { return *dir_ / "curled.png"; }
  // A stand-in program: a shell script with BODY.
  static fs::path StandIn(const std::string& name, const std::string& body) {
    const fs::path path = *dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // The real program gets the program's own wait; the stand-ins a short one.
  ImageOpOptions Options(const fs::path& program) const {
    ImageOpOptions o;
    o.page.binarizationType = 0;  // the curled page is a clean scan
    o.dewarp.program = program;
    o.dewarp.folder = working_;
    if (program != fs::path(PAGORA_DEWARP)) {
      o.dewarp.steps = 4;
      o.dewarp.step = std::chrono::milliseconds(100);
    }
    return o;
  }
  bool WorkingFolderEmpty() const { return fs::is_empty(working_); }
  // Measured on the middle of the page: the dark wedges the curl leaves at
  // the edges are no text lines.
  static double Straightness(kit::KitImage* page) {
    const fs::path file = *dir_ / "measured.png";
    const kit::ImageInfo info = kit::ImgInfo(page);
    const kit::Rect middle{info.width / 10, info.height / 10, info.width * 8 / 10, info.height * 8 / 10};
    kit::ImgHandle cut = kit::ImgCopy(page, 0, 0, &middle, kit::kCopyExact);
    EXPECT_TRUE(kit::ImgSave(cut.get(), file.string(), "PNG", kit::SaveOptions(), kit::kSaveUseLastPath));
    const auto grey = dewarp::readGreyPage(file.string());
    return grey ? dewarp::pageStraightness(*grey) : -1;
  }

  static double ReadErrorRate(const kit::KitImage* page, const std::string& truth) {
    const kit::ImageInfo info = kit::ImgInfo(page);
    PixPtr pix = ConvertKitBitsToPix(kit::ImgPixels(page), info.width, info.height);
    pixSetResolution(pix.get(), 300, 300);  // the scan's own resolution
    std::string text;
    EXPECT_TRUE(RecogniseWithTesseract(pix.get(), "eng", PAGORA_SOURCE_DIR "/data/tessdata", text));
    return CharacterErrorRate(text, truth);
  }

  static fs::path* dir_;
  static int runs_;
  fs::path working_;
};
fs::path* NeuralWarpTest::dir_ = nullptr;
int NeuralWarpTest::runs_ = 0;

TEST_F(NeuralWarpTest, TheCommandFlattensACurledPageAndLeavesNoFile) {
  kit::ImgHandle page = kit::ImgLoadFile(Curled().string());
  ASSERT_TRUE(page);
  ImageOpResult r = RunImageOp(ImageOp::NeuralWarp, page.get(), Options(PAGORA_DEWARP));
  ASSERT_EQ(r.status, ImageOpStatus::Done) << r.message;
  EXPECT_STREQ(InfoOf(ImageOp::NeuralWarp).caption, "Dewarped Image");
  EXPECT_EQ(kit::ImgInfo(r.image.get()).bitCount, 1);
  // The same page prepared but not dewarped, beside the dewarped one.
  CommandPage prepared;
  ASSERT_EQ(PrepareCommandPage(page.get(), Options(PAGORA_DEWARP).page, prepared), PrepareStatus::Ok);
  // Read by Tesseract as it stands: the dewarped page reads clearly better
  // (measured 0.178 curled, 0.113 dewarped).
  const std::string truth = ReadTextFile(PAGORA_TESTDATA "/8087_054.3B.gt.txt");
  const double curled = ReadErrorRate(prepared.bilevel.get(), truth), flat = ReadErrorRate(r.image.get(), truth);
  std::printf("[ cer ] curled %.4f dewarped %.4f\n", curled, flat);
  EXPECT_LT(flat, 0.14);
  EXPECT_LT(flat, 0.8 * curled);
  EXPECT_TRUE(WorkingFolderEmpty());
}

TEST_F(NeuralWarpTest, TheReadingRoadDewarpsInPlaceAndKeepsTheSize) {
  kit::ImgHandle page = kit::ImgLoadFile(Curled().string());
  CommandPage prepared;
  ASSERT_EQ(PrepareCommandPage(page.get(), Options(PAGORA_DEWARP).page, prepared), PrepareStatus::Ok);
  const kit::ImageInfo before = kit::ImgInfo(prepared.bilevel.get());
  const double curled = Straightness(prepared.bilevel.get());
  ASSERT_TRUE(NeuralWarpInPlace(prepared.bilevel.get(), Options(PAGORA_DEWARP).dewarp));
  const kit::ImageInfo after = kit::ImgInfo(prepared.bilevel.get());
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_LT(Straightness(prepared.bilevel.get()), 0.6 * curled);
  EXPECT_TRUE(WorkingFolderEmpty());
  EXPECT_EQ(DewarpFlag().load(), 0);
}

// Whatever goes wrong with the program, no page is made, the page in use
// stays as it was, and the scratch files are gone.
TEST_F(NeuralWarpTest, AMissingFailingHangingOrBabblingProgramLeavesThePageAsItWas) {
  const fs::path pidFile = *dir_ / "hang.pid";
  struct Case {
    const char* what;
    fs::path program;
  };
  const Case cases[] = {
      {"missing", *dir_ / "no-such-program"},
      {"not a program", Curled()},
      {"no improvement", StandIn("refuses", "exit 1")},
      {"leaves files", StandIn("leaves", "echo x > Zbzcg01.png; echo x > img1.png; exit 1")},
      {"not an image", StandIn("babbles", "echo nonsense > \"$2\"")},
      {"killed", StandIn("crashes", "kill -9 $$")},
      {"hangs", StandIn("hangs", "echo $$ > '" + pidFile.string() + "'; exec sleep 30")},
  };
  kit::ImgHandle page = kit::ImgLoadFile(Curled().string());
  CommandPage prepared;
  ASSERT_EQ(PrepareCommandPage(page.get(), Options(PAGORA_DEWARP).page, prepared), PrepareStatus::Ok);
  const kit::ImageInfo info = kit::ImgInfo(prepared.bilevel.get());
  const std::vector<std::uint8_t> rows(kit::ImgPixels(prepared.bilevel.get()),
                                       kit::ImgPixels(prepared.bilevel.get()) + info.stride() * info.height);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    ImageOpResult r = RunImageOp(ImageOp::NeuralWarp, page.get(), Options(c.program));
    EXPECT_EQ(r.status, ImageOpStatus::Nothing) << r.message;
    EXPECT_FALSE(NeuralWarpInPlace(prepared.bilevel.get(), Options(c.program).dewarp));
    EXPECT_EQ(0, std::memcmp(rows.data(), kit::ImgPixels(prepared.bilevel.get()), rows.size()));
    EXPECT_TRUE(WorkingFolderEmpty());
    // Two bounded waits of 4 x 100 ms, far below the program's 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
  // The hanging program was ended, not left running.
  std::ifstream in(pidFile);
  pid_t pid = 0;
  ASSERT_TRUE(in >> pid);
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(NeuralWarpTest, TheBoundedWaitShowsDewarpingProgressEverySecondAndResetsAfterTen) {
  std::mutex m;
  std::vector<int> shown;
  int ticks = 0;
  const ProgressSink sink = [&](int stage, int percent) {
    std::lock_guard lock(m);
    EXPECT_EQ(stage, kStageOcr);
    shown.push_back(percent);
  };
  const ExternalResult r = RunExternal(StandIn("sleeps", "exec sleep 30"), {}, *dir_, 12,
                                       std::chrono::milliseconds(20), sink, [&] { ++ticks; });
  EXPECT_EQ(r.kind, ExternalResult::TimedOut);
  EXPECT_EQ(ticks, 12);
  const std::vector<int> expected = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0, 10, 20};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(ProgressStageText(kStageOcr), "OCR Processing...");
  DewarpFlag().store(1);
  EXPECT_EQ(ProgressStageText(kStageOcr), "Dewarping...");
  DewarpFlag().store(0);
}

// Cancelling the command ends the program at once instead of at the end of
// the wait.
TEST_F(NeuralWarpTest, CancelEndsTheProgramAtOnce) {
  std::atomic<bool> cancel{false};
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  const ExternalResult r = RunExternal(StandIn("waits", "exec sleep 30"), {}, *dir_, 60, std::chrono::milliseconds(1000),
                                       {}, {}, &cancel);
  user.join();
  EXPECT_EQ(r.kind, ExternalResult::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(NeuralWarpTest, TheProgramGetsItsArgumentsAsTheyAreAndItsExitStatusComesBack) {
  // Words with blanks and shell characters reach the program unchanged: no
  // shell stands between.
  const fs::path out = *dir_ / "args.txt";
  const fs::path echo = StandIn("echoes", "for a in \"$@\"; do echo \"$a\"; done > '" + out.string() + "'; exit 7");
  const ExternalResult r = RunExternal(echo, {"a b", "$(touch x)", ";exit 0"}, *dir_, 50, std::chrono::milliseconds(100));
  EXPECT_EQ(r.kind, ExternalResult::Exited);
  EXPECT_EQ(r.code, 7);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "a b\n$(touch x)\n;exit 0\n");
  EXPECT_FALSE(fs::exists(*dir_ / "x"));
  EXPECT_EQ(RunExternal(*dir_ / "none", {}, *dir_, 1, std::chrono::milliseconds(10)).kind, ExternalResult::NotStarted);
}

}  // namespace
}  // namespace pagora
