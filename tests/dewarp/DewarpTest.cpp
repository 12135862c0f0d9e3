// pagora-dewarp run as the reading machine runs it: a program with two file
// names and two numbers, judged by its exit status and the file it leaves.
// Curled pages come from dewarp_curl; recognition is the real tesseract
// command with the project's trained data.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "dewarp/PageFile.h"

extern char** environ;

namespace fs = std::filesystem;
using pagora::dewarp::Grey;

namespace {

struct Outcome {
    int status = -1;
    std::string out;  // stdout
    std::string err;  // stderr
};

// Starts a program with an argument vector and collects its output.
Outcome run(const std::vector<std::string>& args, const fs::path& dir) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const fs::path outFile = dir / "run.stdout", errFile = dir / "run.stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome r;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    posix_spawn_file_actions_destroy(&fa);
    const auto slurp = [](const fs::path& p) {
        std::ifstream f(p);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return r;
}

std::string squeeze(const std::string& s) {
    std::string o;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) o += c;
    return o;
}

// Character error rate, whitespace ignored (bytes: the texts here are ASCII).
double cer(const std::string& truth, const std::string& text) {
    const std::string a = squeeze(truth), b = squeeze(text);
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(prev, cur);
    }
    return double(prev[b.size()]) / std::max<size_t>(1, a.size());
}

std::string readFile(const fs::path& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void writeGrey(const Grey& g, const fs::path& p) {
    PIX* pix = pixCreate(g.width, g.height, 8);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) pixSetPixel(pix, x, y, g.at(x, y));
    ASSERT_EQ(pixWrite(p.c_str(), pix, IFF_PNG), 0);
    pixDestroy(&pix);
}

// A part of a scan (all of it without a box) on a white margin, so that the
// curl, which enlarges the raised side, keeps all the text in the frame.
void writeCrop(const fs::path& from, BOX* box, const fs::path& to) {
    PIX* src = pixRead(from.c_str());
    ASSERT_NE(src, nullptr);
    PIX* crop = box ? pixClipRectangle(src, box, nullptr) : pixCopy(nullptr, src);
    PIX* grey = pixConvertTo8(crop, 0);
    PIX* framed = pixAddBorder(grey, 60, 255);
    ASSERT_EQ(pixWrite(to.c_str(), framed, IFF_PNG), 0);
    pixDestroy(&framed);
    pixDestroy(&grey);
    pixDestroy(&crop);
    pixDestroy(&src);
    boxDestroy(&box);
}

double straightness(const fs::path& p) {
    const auto g = pagora::dewarp::readGreyPage(p);
    return g ? pagora::dewarp::pageStraightness(*g) : -1;
}

class DewarpTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pagora-dewarp-test-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        chmod(dir.c_str(), 0700);
        fs::remove_all(dir);
    }
    Outcome dewarp(const fs::path& in, const fs::path& out) {
        return run({PAGORA_DEWARP, in.string(), out.string(), "0", "0"}, dir);
    }
    fs::path curl(const fs::path& flat, const char* lift) {
        const fs::path out = dir / (flat.stem().string() + "-curled.png");
        EXPECT_EQ(run({DEWARP_CURL, flat.string(), out.string(), lift}, dir).status, 0);
        return out;
    }
    std::string tesseract(const fs::path& img) {
        return run({TESSERACT, img.string(), "-", "--oem", "2", "--psm", "3", "--tessdata-dir",
                    PAGORA_SOURCE_DIR "/data/tessdata", "-l", "eng"}, dir).out;
    }
    fs::path dir;
};

// A strongly curled page of known text comes out with straight lines and reads
// about as well as the flat scan, far better than the curled photo.
TEST_F(DewarpTest, FlattensACurledPage) {
    const fs::path flat = dir / "feyn-fract.png";
    writeCrop(PAGORA_TESTDATA "/feyn-fract.tif", nullptr, flat);
    const fs::path curled = curl(flat, "0.3");
    const fs::path out = dir / "flat.png";
    const Outcome r = dewarp(curled, out);
    ASSERT_EQ(r.status, 0) << r.err;
    PIX* pix = pixRead(out.c_str());
    ASSERT_NE(pix, nullptr);
    EXPECT_EQ(pixGetWidth(pix), 1080 + 120);
    EXPECT_EQ(pixGetHeight(pix), 485 + 120);
    EXPECT_EQ(pixGetDepth(pix), 8);
    pixDestroy(&pix);

    const double before = straightness(curled), after = straightness(out);
    EXPECT_LT(after, 0.5 * before) << before << " -> " << after;

    const std::string truth = readFile(PAGORA_TESTDATA "/feyn-fract.gt.txt");
    const double curledRate = cer(truth, tesseract(curled)), flatRate = cer(truth, tesseract(out));
    EXPECT_LT(flatRate, 0.05) << "curled " << curledRate;
    EXPECT_LT(flatRate, 0.5 * curledRate);
}

// The reading machine hands over bilevel pages; other callers grey or colour
// ones. Each comes back flattened as the kind it went in.
TEST_F(DewarpTest, KeepsTheKindOfImage) {
    const fs::path flat = dir / "feyn-fract.png";
    writeCrop(PAGORA_TESTDATA "/feyn-fract.tif", nullptr, flat);
    PIX* curled = pixRead(curl(flat, "0.3").c_str());
    ASSERT_NE(curled, nullptr);
    PIX* bilevel = pixThresholdToBinary(curled, 150);
    PIX* colour = pixConvert8To32(curled);
    for (auto [pix, depth] : {std::pair{bilevel, 1}, std::pair{colour, 32}}) {
        SCOPED_TRACE(depth);
        const fs::path in = dir / "in.png", out = dir / "out.png";
        ASSERT_EQ(pixWrite(in.c_str(), pix, IFF_PNG), 0);
        const Outcome r = dewarp(in, out);
        ASSERT_EQ(r.status, 0) << r.err;
        PIX* result = pixRead(out.c_str());
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(pixGetDepth(result), depth);
        pixDestroy(&result);
        EXPECT_LT(straightness(out), 0.5 * straightness(in));
        pixDestroy(&pix);
    }
    pixDestroy(&curled);
}

// Pages without a trustworthy model, or that flattening would not improve (a
// flat scan), are refused: exit 1, one line on stderr, and no output file at all.
TEST_F(DewarpTest, RefusesPagesItCannotImprove) {
    Grey blank{1200, 1600, std::vector<std::uint8_t>(1200 * 1600, 236)};
    Grey noise{1200, 1600, std::vector<std::uint8_t>(1200 * 1600)};
    std::mt19937 rng(7);
    for (auto& p : noise.pixels) p = static_cast<std::uint8_t>(rng() & 255);
    writeGrey(blank, dir / "blank.png");
    writeGrey(noise, dir / "noise.png");
    for (const fs::path& page : {dir / "blank.png", dir / "noise.png", fs::path(PAGORA_TESTDATA "/phototest.tif")}) {
        SCOPED_TRACE(page.string());
        const fs::path out = dir / "out.png";
        const Outcome r = dewarp(page, out);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Wrong use and unreadable input: exit 2 and nothing written.
TEST_F(DewarpTest, RefusesBadArguments) {
    std::ofstream(dir / "text.png") << "not an image\n";
    const std::string out = (dir / "out.png").string(), in = PAGORA_TESTDATA "/feyn-fract.tif";
    const std::vector<std::vector<std::string>> cases = {
        {PAGORA_DEWARP},
        {PAGORA_DEWARP, in, out},
        {PAGORA_DEWARP, in, out, "0"},
        {PAGORA_DEWARP, in, out, "0", "0", "0"},
        {PAGORA_DEWARP, in, out, "zero", "0"},
        {PAGORA_DEWARP, in, out, "0", ""},
        {PAGORA_DEWARP, (dir / "missing.png").string(), out, "0", "0"},
        {PAGORA_DEWARP, (dir / "text.png").string(), out, "0", "0"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome r = run(args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(r.err.empty());
    }
}

// The result appears whole under its name or not at all: no temporary file is
// left beside it, neither after success nor when the file cannot be put in
// place (a folder in the way, a folder that does not exist).
TEST_F(DewarpTest, WritesTheResultWholeOrNotAtAll) {
    const fs::path flat = dir / "feyn-fract.png";
    writeCrop(PAGORA_TESTDATA "/feyn-fract.tif", nullptr, flat);
    const fs::path curled = curl(flat, "0.3");
    fs::remove(flat);
    ASSERT_EQ(dewarp(curled, dir / "flat.png").status, 0);
    fs::create_directories(dir / "taken" / "inside");
    EXPECT_EQ(dewarp(curled, dir / "taken").status, 2);
    EXPECT_EQ(dewarp(curled, dir / "missing" / "flat.png").status, 2);
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"feyn-fract-curled.png", "flat.png", "taken", "taken/inside"}));
}

// Two columns of a curled page stay two columns in reading order: the left
// column's text is read whole before the right one's.
TEST_F(DewarpTest, KeepsTwoColumnsInOrder) {
    const fs::path flat = dir / "columns.png";
    writeCrop(PAGORA_TESTDATA "/linn.png", boxCreate(200, 1290, 2150, 760), flat);
    const fs::path curled = curl(flat, "0.3");
    const fs::path out = dir / "flat.png";
    const Outcome r = dewarp(curled, out);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = tesseract(out);
    long last = -1;
    for (const char* anchor : {"Recording a Sequence", "program changes", "simply use LOCATE", "Creating a Song",
                               "for a fadeout"}) {
        const long at = static_cast<long>(text.find(anchor));
        ASSERT_NE(at, static_cast<long>(std::string::npos)) << anchor << " missing in:\n" << text;
        EXPECT_GT(at, last) << anchor << " out of order in:\n" << text;
        last = at;
    }
}

}  // namespace
