// `pagora filter`, run as a user would: real page images in, PNG out, and the
// result equal to the filter run in-process on the kit's bottom-up rows.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <thread>
#include <fstream>
#include <vector>

#include "RunPagora.h"
#include "enhance/Binarize.h"
#include "enhance/Magnify.h"

namespace {

struct PixDeleter {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixHolder = std::unique_ptr<PIX, PixDeleter>;

// The 8-bit rows of PIX, bottom row first (the kit's order).
std::vector<std::uint8_t> BottomUpRows(PIX* pix) {
  int w = pixGetWidth(pix), h = pixGetHeight(pix);
  std::vector<std::uint8_t> rows(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      l_uint32 v = 0;
      pixGetPixel(pix, x, h - 1 - y, &v);
      rows[size_t(y) * w + x] = std::uint8_t(v);
    }
  return rows;
}

class FilterCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pagora-filter-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
    // A real grey page, cut to a width the filters take (a multiple of 8).
    PixHolder page(pixRead(PAGORA_TESTDATA "/lucasta-frag.jpg"));
    ASSERT_TRUE(page);
    ASSERT_EQ(pixGetDepth(page.get()), 8);
    BOX* box = boxCreate(0, 0, 960, 200);
    grey_.reset(pixClipRectangle(page.get(), box, nullptr));
    boxDestroy(&box);
    ASSERT_EQ(pixWrite(Path("grey.png").c_str(), grey_.get(), IFF_PNG), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  ProgramRun Run(const std::vector<std::string>& args) {
    std::vector<std::string> full{"filter"};
    full.insert(full.end(), args.begin(), args.end());
    return RunPagora(full, dir_ / "config");
  }

  fs::path dir_;
  PixHolder grey_;
};

}  // namespace

TEST_F(FilterCommand, OutputEqualsTheFilterOnKitRowsWrittenRightWayUp) {
  ProgramRun run = Run({"local-threshold", Path("grey.png"), Path("out.png")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  PixHolder out(pixRead(Path("out.png").c_str()));
  ASSERT_TRUE(out);
  ASSERT_EQ(pixGetWidth(out.get()), 960);
  ASSERT_EQ(pixGetHeight(out.get()), 200);

  std::vector<std::uint8_t> rows = BottomUpRows(grey_.get());
  std::vector<std::uint8_t> expected(rows.size());
  ASSERT_TRUE(pagora::LocalThreshold(rows.data(), 960, 200, expected.data()));
  PIX* written = pixConvertTo8(out.get(), 0);
  std::vector<std::uint8_t> got = BottomUpRows(written);
  pixDestroy(&written);
  EXPECT_EQ(got, expected);
  size_t ink = std::count(got.begin(), got.end(), 0);
  EXPECT_GT(ink, got.size() / 50);  // the text is there
  EXPECT_LT(ink, got.size() / 2);
}

TEST_F(FilterCommand, MagnifyDoublesAndPackGivesRawKitRows) {
  ProgramRun run = Run({"magnify2x", Path("grey.png"), Path("big.png")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  PixHolder big(pixRead(Path("big.png").c_str()));
  ASSERT_TRUE(big);
  EXPECT_EQ(pixGetWidth(big.get()), 1920);
  EXPECT_EQ(pixGetHeight(big.get()), 400);

  // A bilevel page packed: rows of width / 8 bytes, bottom row first.
  std::vector<std::uint8_t> rows = BottomUpRows(grey_.get());
  std::vector<std::uint8_t> bilevel(rows.size());
  ASSERT_TRUE(pagora::LocalThreshold(rows.data(), 960, 200, bilevel.data()));
  run = Run({"local-threshold", Path("grey.png"), Path("bilevel.png")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = Run({"pack", Path("bilevel.png"), Path("packed.raw")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::ifstream in(Path("packed.raw"), std::ios::binary);
  std::vector<std::uint8_t> packed((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(packed, pagora::PackBilevelPage(bilevel.data(), 960, 200));
}

TEST_F(FilterCommand, RefusesWhatItCannotFilter) {
  // A page the filter cannot take (width not a multiple of 8, colour, not
  // bilevel) or cannot read exits 1; an unknown filter or a missing value or
  // argument exits 2. Always a message, never an output.
  PixHolder colour(pixRead(PAGORA_TESTDATA "/pedante.079.jpg"));
  ASSERT_TRUE(colour);
  ASSERT_EQ(pixWrite(Path("colour.png").c_str(), colour.get(), IFF_PNG), 0);
  PixHolder odd(pixRead(PAGORA_TESTDATA "/lucasta-frag.jpg"));  // 972 wide
  ASSERT_EQ(pixWrite(Path("odd.png").c_str(), odd.get(), IFF_PNG), 0);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"local-threshold", Path("odd.png"), Path("o1.png")}, 1},
      {{"local-threshold", Path("colour.png"), Path("o2.png")}, 1},
      {{"local-threshold", Path("missing.png"), Path("o3.png")}, 1},
      {{"no-such-filter", Path("grey.png"), Path("o4.png")}, 2},
      {{"sharpen", Path("grey.png"), Path("o5.png"), "--strength"}, 2},
      {{"thicken", Path("grey.png"), Path("o6.png")}, 1},  // not bilevel
      {{"local-threshold", Path("grey.png")}, 2},
  };
  for (const Case& c : cases) {
    ProgramRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << c.args[1];
    EXPECT_FALSE(run.err.empty());
    if (c.args.size() > 2) {
      EXPECT_FALSE(fs::exists(c.args[2])) << c.args[2];
    }
  }
}

// The output is never the input: refused before anything is written.
TEST_F(FilterCommand, OutputThatIsAnInputIsRefused) {
  std::ifstream before(Path("grey.png"), std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(before)), {});
  ASSERT_EQ(Run({"local-threshold", Path("grey.png"), Path("bilevel.png")}).exitCode, 0);
  const std::vector<std::string> cases[] = {
      {"equalize", Path("grey.png"), Path("grey.png")},
      {"pack", Path("grey.png"), (dir_ / "." / "grey.png").string()},
      {"remove-background", Path("bilevel.png"), Path("grey.png"), "--reference", Path("grey.png"), "--strength", "50"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    const ProgramRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("is the input"), std::string::npos) << run.err;
    std::ifstream after(Path("grey.png"), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), original);
  }
}

// A FIFO, a device and a link as OUT: the FIFO's reader gets the PNG, the
// device stays the same device with its own mode, the link stays a link to
// the new picture. Nothing is renamed over them.
TEST_F(FilterCommand, SpecialOutputsAreWrittenInPlace) {
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  FifoCollector pipe(Path("pipe"));
  const ProgramRun piped = Run({"equalize", Path("grey.png"), Path("pipe")});
  const std::string fromPipe = pipe.Finish();
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(fromPipe.compare(0, 4, "\x89PNG"), 0);
  EXPECT_EQ(fs::status(Path("pipe")).type(), fs::file_type::fifo);

  // A device node of the test's own first (as root: /dev/null's numbers, mode
  // 0600); the machine's /dev/null only once that one came through unharmed.
  std::vector<std::string> devices;
  if (::mknod(Path("null-node").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) devices.push_back(Path("null-node"));
  devices.push_back("/dev/null");
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    struct stat before {}, after {};
    ASSERT_EQ(::lstat(device.c_str(), &before), 0);
    for (const char* filter : {"equalize", "pack"}) {
      const ProgramRun run = Run({filter, Path("grey.png"), device});
      EXPECT_EQ(run.exitCode, 0) << filter << run.err;
    }
    ASSERT_EQ(::lstat(device.c_str(), &after), 0);
    ASSERT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }

  std::ofstream(Path("old.png")) << "an old picture";
  fs::create_symlink(Path("old.png"), Path("link.png"));
  const ProgramRun linked = Run({"equalize", Path("grey.png"), Path("link.png")});
  EXPECT_EQ(linked.exitCode, 0) << linked.err;
  EXPECT_TRUE(fs::is_symlink(Path("link.png")));
  PixHolder written(pixRead(Path("old.png").c_str()));
  ASSERT_TRUE(written);
  EXPECT_EQ(pixGetWidth(written.get()), 960);
}
