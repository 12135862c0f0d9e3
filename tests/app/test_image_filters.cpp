// The image commands under `pagora filter`, run as the real program: the
// file written is the page the menu's command makes of the same input.
#include <gtest/gtest.h>

#include <cstring>

#include "RunPagora.h"
#include "acquire/imagingkit/ImagingKit.h"
#include "pipeline/ImageOperations.h"

namespace pagora {
namespace {

// Drives the `filter` commands through RunPagora and judges each run by its exit code, its output
// text and the files it leaves. Filter puts the word `filter` in front of the caller's words and
// hands over a config folder inside dir_, so the user's own settings play no part. Expected pages
// are made in this process with RunImageOp and compared, byte for byte, with the written file
// loaded back. SetUp empties dir_ before each test, so a file found there was made during that
// test.
class ImageFilters : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart. Tests within one process
    // share the name, which is why the folder is removed before it is created.
    dir_ = fs::temp_directory_path() / ("pagora-image-filters-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
  }
  void TearDown() override { fs::remove_all(dir_); }
  ProgramRun Filter(std::vector<std::string> words) {
    // The list is taken by value, so the insertion does not reach the caller's table.
    words.insert(words.begin(), "filter");
    return RunPagora(words, dir_ / "config");
  }
  std::string Out(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

const std::string kPage = PAGORA_TESTDATA "/DIBCO2013_P03.png";

// The page bytes of two images are the same (size, depth and rows).
void ExpectSamePage(const kit::KitImage* a, const kit::KitImage* b) {
  const kit::ImageInfo ia = kit::ImgInfo(a), ib = kit::ImgInfo(b);
  // These three must hold before the bytes are compared: memcmp uses the length computed from the
  // first image for both, and would read past a smaller second one.
  ASSERT_EQ(ia.width, ib.width);
  ASSERT_EQ(ia.height, ib.height);
  ASSERT_EQ(ia.bitCount, ib.bitCount);
  // The stride is widened to size_t before the multiplication, so the byte count of a large page
  // is not computed in int.
  EXPECT_EQ(0, std::memcmp(kit::ImgPixels(a), kit::ImgPixels(b), std::size_t(ia.stride()) * ia.height));
}

TEST_F(ImageFilters, WritesWhatTheMenuCommandMakes) {
  struct Case {
    std::vector<std::string> options;
    ImageOp op;
    ImageOpOptions values;
  };
  ImageOpOptions brighter;
  brighter.amount = 20;
  ImageOpOptions scanner;  // deskew with the kit's 2-colour reduction
  scanner.page.binarizationType = 0;
  ImageOpOptions sharper;
  sharper.strength = 2.5f;
  const Case cases[] = {
      {{"brightness", "--amount", "20"}, ImageOp::Brightness, brighter},
      {{"deskew", "--image-source", "0"}, ImageOp::Deskew, scanner},
      {{"image-sharpen", "--strength", "2.5"}, ImageOp::Sharpen, sharper},
      {{"invert"}, ImageOp::Invert, {}},
  };
  kit::ImgHandle page = kit::ImgLoadFile(kPage);
  ASSERT_TRUE(page);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    // The first entry of options is the command name and the rest follow the two paths, so the
    // first row runs as brightness, page, out.png, --amount, 20. For invert nothing is left to
    // append.
    std::vector<std::string> words = {c.options[0], kPage, Out("out.png")};
    words.insert(words.end(), c.options.begin() + 1, c.options.end());
    const ProgramRun run = Filter(words);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    kit::ImgHandle written = kit::ImgLoadFile(Out("out.png"));
    ASSERT_TRUE(written);
    // One loaded page serves all rows, so the comparison relies on RunImageOp leaving its input as
    // it was.
    ImageOpResult expected = RunImageOp(c.op, page.get(), c.values);
    ASSERT_EQ(expected.status, ImageOpStatus::Done);
    ExpectSamePage(written.get(), expected.image.get());
  }
}

TEST_F(ImageFilters, RefusesBadValuesAndSaysWhenACommandDoesNothing) {
  struct Case {
    std::vector<std::string> words;
    int exitCode;
    const char* says;
  };
  // Exit code 2 stands for refused words or values, 3 for a command that would change nothing, and
  // 1 for an input that cannot be opened. In the second scale row each side passes the lower
  // limit, but 20000 x 20000 is 400 million pixels and the product is refused.
  const Case cases[] = {
      {{"brightness", kPage, Out("a.png")}, 2, "--amount"},
      {{"brightness", kPage, Out("a.png"), "--amount", "101"}, 2, "-100 to 100"},
      {{"contrast", kPage, Out("a.png"), "--amount", "5"}, 2, "unknown option"},
      {{"scale", kPage, Out("a.png"), "--width", "0", "--height", "10"}, 2, "at least 1"},
      {{"scale", kPage, Out("a.png"), "--width", "20000", "--height", "20000"}, 2, "million pixels"},
      {{"colors", kPage, Out("a.png"), "--colors", "16777216"}, 3, "does nothing"},
      {{"deskew", PAGORA_TESTDATA "/missing.png", Out("a.png")}, 1, "missing.png: the file does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.says);
    const ProgramRun run = Filter(c.words);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // All rows name the same output and none may create it, so a file left by one row also fails
    // the rows after it.
    EXPECT_FALSE(fs::exists(Out("a.png")));
  }
}

TEST_F(ImageFilters, BinarizeOptionsApplyToTheRunAndLeaveTheSettingsFileAlone) {
  // Both runs read the same page and differ only in the removal and equalize options, so differing
  // output bytes show that the options reached the run.
  const ProgramRun plain = Filter({"binarize", kPage, Out("plain.png"), "--removal", "0"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const ProgramRun removed = Filter({"binarize", kPage, Out("removed.png"), "--removal", "150", "--equalize", "1"});
  ASSERT_EQ(removed.exitCode, 0) << removed.err;
  kit::ImgHandle a = kit::ImgLoadFile(Out("plain.png")), b = kit::ImgLoadFile(Out("removed.png"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(kit::ImgInfo(a.get()).width, 1184);
  EXPECT_EQ(kit::ImgInfo(a.get()).bitCount, 1);
  const kit::ImageInfo info = kit::ImgInfo(a.get());
  EXPECT_NE(0, std::memcmp(kit::ImgPixels(a.get()), kit::ImgPixels(b.get()), std::size_t(info.stride()) * info.height));
  // SetUp creates only the config folder itself. A settings file here would mean that the run had
  // stored its options.
  EXPECT_FALSE(fs::exists(dir_ / "config" / "pagora" / "pagora.ini"));
}

TEST_F(ImageFilters, HelpListsTheImageCommands) {
  const ProgramRun run = Filter({"--help"});
  ASSERT_EQ(run.exitCode, 0);
  // The loop follows the ImageOps table, so a command added there without a line in the help fails
  // here. The space after the name keeps a longer name with the same beginning from matching.
  for (const ImageOpInfo& info : ImageOps())
    EXPECT_NE(run.out.find(std::string("  ") + info.filterName + " "), std::string::npos) << info.filterName;
}

}  // namespace
}  // namespace pagora
