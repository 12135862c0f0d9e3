// `pagora read` and `pagora orient` as a user runs them: the real program on
// real pages, with its own configuration folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include <leptonica/allheaders.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <fstream>
#include <sstream>

#include "../app/RunPagora.h"
#include "KitPage.h"

namespace {

const std::string kData = PAGORA_TESTDATA;

class ReadCommand : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(fs::temp_directory_path() / ("pagora-read-test-" + std::to_string(::getpid())));
    fs::create_directories(*folder_);
    // A white A5 page at 150 dpi: nothing to read in any turn.
    Pix* blank = pixCreate(875, 1240, 8);
    pixSetAll(blank);
    pixWrite(Blank().c_str(), blank, IFF_PNG);
    pixDestroy(&blank);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*folder_, ec);
    delete folder_;
  }
  static fs::path Folder() { return *folder_; }
  static std::string Blank() { return (*folder_ / "blank.png").string(); }
  static ProgramRun Run(const std::vector<std::string>& args) { return RunPagora(args, *folder_ / "config"); }

  static fs::path* folder_;
};
fs::path* ReadCommand::folder_ = nullptr;

const std::string kPhototest = ReadTextFile(kData + "/phototest.gt.txt");

int CountLines(const std::string& text, const std::string& start) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) ++n;
  return n;
}

// The page in every turn is read upright, one progress line each.
TEST_F(ReadCommand, TurnedPagesAreReadUpright) {
  for (const char* name : {"phototest.tif", "phototest-rotated-L.png", "phototest-rotated-R.png",
                           "phototest-rotated-180.png"}) {
    const std::string path = kData + "/" + name;
    const ProgramRun run = Run({"read", path});
    EXPECT_EQ(run.exitCode, 0) << name << run.err;
    EXPECT_LT(CharacterErrorRate(run.out, kPhototest), 0.03) << name << "\n" << run.out;
    EXPECT_EQ(CountLines(run.err, "page 1 of 1: " + path), 1) << run.err;
  }
}

// The scan's last line is cut by the lower edge (and the crop takes a few
// more rows): it is still read when the page reaches the recogniser with
// paper around it.
TEST_F(ReadCommand, LineCutByThePageEdgeIsStillRead) {
  const ProgramRun run = Run({"read", kData + "/feyn-fract.tif"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("understood area. I remember"), std::string::npos) << run.out;
}

TEST_F(ReadCommand, OrientTellsTheTurnThatShowsText) {
  const std::pair<std::string, std::string> cases[] = {
      {kData + "/phototest.tif", "0\n"},
      {kData + "/phototest-rotated-L.png", "27000\n"},  // text top on the left
      {kData + "/phototest-rotated-R.png", "9000\n"},   // text top on the right
      {kData + "/phototest-rotated-180.png", "18000\n"},
      {Blank(), "none\n"},
      // A thumbnail of a book spread on a black ground, letters of 4 to 6
      // pixels: the thresholded page shows K-OCR nothing; magnified, the
      // local threshold keeps the print (each turn: below).
      {kData + "/binding-example.45.jpg", "0\n"},
  };
  for (const auto& [path, angle] : cases) {
    const ProgramRun run = Run({"orient", path});
    EXPECT_EQ(run.exitCode, 0) << path << run.err;
    EXPECT_EQ(run.out, angle) << path;
  }
}

// The same thumbnail's letters are large enough once magnified: with "Small
// Print" on the page is magnified before thresholding; without it the
// orientation search looks at it magnified. Each turn is found either way.
TEST_F(ReadCommand, SmallPrintFindsTheTurnOfATinyPage) {
  const fs::path smallPrint = Folder() / "small-print-config";
  ASSERT_EQ(RunPagora({"settings", "DoResEnhance", "1"}, smallPrint).exitCode, 0);
  Pix* page = pixRead((kData + "/binding-example.45.jpg").c_str());
  ASSERT_NE(page, nullptr);
  for (int quarter = 0; quarter < 4; ++quarter) {
    Pix* turned = pixRotateOrth(page, quarter);
    const std::string path = (Folder() / ("binding-" + std::to_string(quarter) + ".png")).string();
    pixWrite(path.c_str(), turned, IFF_PNG);
    pixDestroy(&turned);
    for (const fs::path& config : {smallPrint, Folder() / "config"}) {
      const ProgramRun run = RunPagora({"orient", path}, config);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, std::to_string(quarter * 9000) + "\n")
          << "turned clockwise by " << quarter * 90 << " with " << config;
    }
  }
  pixDestroy(&page);
}

// NW 1 flattens a curled page before it is read, with the dewarp program
// found beside the program (here: in the build tree); a flat page, which the
// program leaves alone, reads as without it.
TEST_F(ReadCommand, NeuralWarpReadsACurledPageBetter) {
  const std::string flat = kData + "/8087_054.3B.tif";
  const std::string truth = ReadTextFile(kData + "/8087_054.3B.gt.txt");
  const std::string curled = (Folder() / "curled.png").string();
  const std::string curl = std::string("'") + DEWARP_CURL + "' '" + flat + "' '" + curled + "' 0.15";
  ASSERT_EQ(std::system(curl.c_str()), 0);
  const fs::path warp = Folder() / "nw-config";
  ASSERT_EQ(RunPagora({"settings", "NW", "1"}, warp).exitCode, 0);
  auto rate = [&](const std::string& page, const fs::path& config) {
    const ProgramRun run = RunPagora({"read", page, "--language", "eng"}, config);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return CharacterErrorRate(run.out, truth);
  };
  const double off = rate(curled, Folder() / "config"), on = rate(curled, warp);
  const double flatOff = rate(flat, Folder() / "config"), flatOn = rate(flat, warp);
  std::printf("[ cer ] curled NW 0 %.4f NW 1 %.4f; flat NW 0 %.4f NW 1 %.4f\n", off, on, flatOff, flatOn);
  // Measured 0.119 and 0.072; the flat page 0.073 both ways.
  EXPECT_LT(on, 0.09);
  EXPECT_LT(on, 0.75 * off);
  EXPECT_LT(flatOn, flatOff + 0.01);
}

// Every page of a multi-page file, a line of progress for each, the text in
// the named file and nothing on standard output.
TEST_F(ReadCommand, MultiPageFileIntoATextFile) {
  const std::string path = kData + "/multi-page-images.tiff";
  const fs::path out = Folder() / "multi.txt";
  const ProgramRun run = Run({"read", path, "--text", out.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  for (int p = 1; p <= 3; ++p)
    EXPECT_EQ(CountLines(run.err, "page " + std::to_string(p) + " of 3: " + path), 1) << run.err;
  EXPECT_LT(CharacterErrorRate(ReadTextFile(out.string()), ReadTextFile(kData + "/multi-page-images.gt.txt")),
            0.05);
}

// The pages of a file are recognised several at a time, yet come out in
// page order with the text they have when read one after another; --timings
// tells each page's stages in the order they ended.
TEST_F(ReadCommand, PagesRecognisedAtOnceComeOutInOrderWithTheSameText) {
  const std::string path = kData + "/cardinal.pdf";
  const ControlledRun oneByOne =
      RunPagoraWith({"read", path, "--text", "-"}, *folder_ / "config", WithEnv({"PAGORA_PAGES_AT_ONCE=1"}));
  ASSERT_EQ(oneByOne.exitCode, 0) << oneByOne.err;
  ASSERT_GT(oneByOne.out.size(), 1000u);
  for (const char* atOnce : {"PAGORA_PAGES_AT_ONCE=2", "PAGORA_PAGES_AT_ONCE=4"}) {
    SCOPED_TRACE(atOnce);
    const ControlledRun run =
        RunPagoraWith({"read", path, "--text", "-", "--timings"}, *folder_ / "config", WithEnv({atOnce}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, oneByOne.out);
    size_t at = 0;
    for (int p = 1; p <= 4; ++p) {
      const std::string line = "timings " + path + " page " + std::to_string(p) + ": prepared ";
      const size_t found = run.err.find(line, at);
      ASSERT_NE(found, std::string::npos) << run.err;
      const std::string rest = run.err.substr(found, run.err.find('\n', found) - found);
      EXPECT_NE(rest.find(", oriented "), std::string::npos) << rest;
      EXPECT_NE(rest.find(", recognised "), std::string::npos) << rest;
      at = found;
    }
  }
}

struct WavFacts {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0, bits = 0;
  std::uint32_t dataBytes = 0;
};
WavFacts ReadWav(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WavFacts w;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return w;
  auto u32 = [&](size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(bytes[at + i]);
    return v;
  };
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt " && at + 24 <= bytes.size()) {
      w.channels = std::uint16_t(u32(at + 10) & 0xFFFF);
      w.rate = u32(at + 12);
      w.bits = std::uint16_t(u32(at + 22) & 0xFFFF);
    } else if (id == "data") {
      w.dataBytes = size;
      break;
    }
    at += 8 + size + (size & 1);
  }
  return w;
}

// The spoken page lasts as long as its words take at a speaking rate.
TEST_F(ReadCommand, WavHoldsTheSpokenPage) {
  const fs::path wav = Folder() / "page.wav";
  const ProgramRun run = Run({"read", kData + "/phototest.tif", "--wav", wav.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const WavFacts w = ReadWav(wav);
  ASSERT_GT(w.rate, 0u);
  ASSERT_GT(w.channels, 0);
  ASSERT_EQ(w.bits, 16);
  const double seconds = double(w.dataBytes) / (w.rate * w.channels * 2.0);
  std::istringstream words(run.out);
  int count = 0;
  for (std::string word; words >> word;) ++count;
  ASSERT_GT(count, 50);
  const double wordsPerMinute = count / seconds * 60.0;
  EXPECT_GT(wordsPerMinute, 80.0) << seconds << " s for " << count << " words";
  EXPECT_LT(wordsPerMinute, 450.0) << seconds << " s for " << count << " words";
}

// --speak plays each page into a real PulseAudio null sink and the command
// ends only when the reading has: it lasts at least as long as the same page
// spoken into a WAV file.
TEST_F(ReadCommand, SpeakWaitsUntilThePageHasBeenRead) {
  const fs::path runtime = Folder() / "pulse-runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = oldRuntime ? oldRuntime : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::unsetenv("PULSE_SERVER");
  const pid_t daemon = ::fork();
  if (daemon == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
             "module-native-protocol-unix", "-L", "module-null-sink sink_name=test", nullptr);
    ::_exit(127);
  }
  struct Restore {
    pid_t daemon;
    std::string runtime;
    ~Restore() {
      if (daemon > 0) {
        ::kill(daemon, SIGTERM);
        ::waitpid(daemon, nullptr, 0);
      }
      if (runtime.empty())
        ::unsetenv("XDG_RUNTIME_DIR");
      else
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
  } restore{daemon, savedRuntime};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!fs::exists(runtime / "pulse" / "native") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (daemon < 0 || !fs::exists(runtime / "pulse" / "native")) GTEST_SKIP() << "pulseaudio could not be started";

  // A fast speaking rate keeps the test short.
  const fs::path config = Folder() / "fast-config";
  ASSERT_EQ(RunPagora({"settings", "RATE", "400"}, config).exitCode, 0);
  const std::string page = kData + "/lucasta-frag.jpg";
  const fs::path wav = Folder() / "lucasta.wav";
  ASSERT_EQ(RunPagora({"read", page, "--wav", wav.string()}, config).exitCode, 0);
  const WavFacts w = ReadWav(wav);
  ASSERT_GT(w.rate * w.channels, 0u);
  const double spoken = double(w.dataBytes) / (w.rate * w.channels * 2.0);
  ASSERT_GT(spoken, 2.0);

  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = RunPagora({"read", page, "--speak", "--timings"}, config);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("nothing is spoken"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("could not be spoken"), std::string::npos) << run.err;
  EXPECT_GT(seconds, spoken * 0.9) << "spoken " << spoken << " s";
  EXPECT_LT(CharacterErrorRate(run.out, ReadTextFile(kData + "/lucasta-frag.gt.txt")), 0.03);
  // The voice starts from the first piece: its stages, in the order they ended.
  const size_t line = run.err.find("timings " + page + " page 1: ");
  ASSERT_NE(line, std::string::npos) << run.err;
  const std::string timings = run.err.substr(line, run.err.find('\n', line) - line);
  const size_t layout = timings.find(" layout "), first = timings.find(" first piece "),
               audio = timings.find(" first audio ");
  ASSERT_NE(layout, std::string::npos) << timings;
  ASSERT_NE(first, std::string::npos) << timings;
  ASSERT_NE(audio, std::string::npos) << timings;
  EXPECT_LT(layout, first) << timings;
  EXPECT_LT(first, audio) << timings;
}

// A file that cannot be opened is told and the others are still read; the
// language of the command line is not saved.
TEST_F(ReadCommand, MissingFileAmongGoodOnes) {
  const std::string missing = kData + "/no-such-page.png";
  const ProgramRun run =
      Run({"read", "--language", "eng", kData + "/phototest.tif", missing, kData + "/phototest-rotated-180.png"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(missing), std::string::npos) << run.err;
  EXPECT_LT(CharacterErrorRate(run.out, kPhototest + "\n" + kPhototest), 0.03) << run.out;

  const ProgramRun french = Run({"read", "--language", "fra", Blank()});
  EXPECT_EQ(french.exitCode, 0) << french.err;
  EXPECT_EQ(Run({"settings", "Language"}).out, "1\n");
}

// With K-OCR's data folder empty (PAGORA_KOCR_DATA names the folder the
// program takes it from) no page can be searched: both commands say why and
// end with a failure, and never claim that the page holds no text.
TEST_F(ReadCommand, MissingKocrDataIsReportedNotTakenForNoText) {
  const fs::path empty = Folder() / "no-kocr-data";
  fs::create_directories(empty);
  ::setenv("PAGORA_KOCR_DATA", empty.c_str(), 1);
  const ProgramRun orient = Run({"orient", kData + "/phototest.tif"});
  const ProgramRun read = Run({"read", kData + "/phototest.tif", kData + "/phototest-rotated-180.png"});
  ::unsetenv("PAGORA_KOCR_DATA");
  EXPECT_EQ(orient.exitCode, 1);
  EXPECT_TRUE(orient.out.empty()) << orient.out;
  EXPECT_NE(orient.err.find("K-OCR"), std::string::npos) << orient.err;
  EXPECT_NE(orient.err.find(empty.string()), std::string::npos) << orient.err;
  EXPECT_EQ(read.exitCode, 1);
  EXPECT_TRUE(read.out.empty()) << read.out;
  EXPECT_NE(read.err.find("missing or damaged"), std::string::npos) << read.err;
  EXPECT_EQ(read.err.find("no text"), std::string::npos) << read.err;
  // The run stops at the first page: the second could not be read either.
  EXPECT_EQ(CountLines(read.err, "page 1 of 1"), 1) << read.err;
  // With the data back the same page is read.
  EXPECT_EQ(Run({"orient", kData + "/phototest.tif"}).out, "0\n");
}

// A bank statement saved as a 96 dpi screenshot (RGBA), whose shaded rows
// reach both edges: read row by row, each row's date and balance on one
// line, as Tesseract reads it. Paper added around the cleaned page broke it
// into columns and lost two of them.
TEST_F(ReadCommand, ScreenshotOfATableKeepsItsRows) {
  const std::string page = std::string(PAGORA_SOURCE_DIR) + "/tests/pipeline/pages/bank-table-96dpi.png";
  const std::string truth = ReadTextFile(std::string(PAGORA_SOURCE_DIR) + "/tests/pipeline/pages/bank-table-96dpi.gt.txt");
  const ProgramRun run = Run({"read", page, "--language", "eng"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const double cer = CharacterErrorRate(run.out, truth);
  std::printf("[ cer ] bank-table-96dpi %.4f\n", cer);
  EXPECT_LT(cer, 0.35) << run.out;
  const std::pair<const char*, const char*> rows[] = {
      {"21.03.2024", "2450.00"}, {"05.03.2024", "2207.00"}, {"11.03.2024", "2034.75"}, {"18.03.2024", "2276.50"}};
  std::istringstream lines(run.out);
  int together = 0;
  for (std::string line; std::getline(lines, line);)
    for (const auto& [date, balance] : rows)
      if (line.find(date) != std::string::npos && line.find(balance) != std::string::npos) ++together;
  EXPECT_EQ(together, 4) << run.out;
}

// Ruled tables are read row by row, as Tesseract reads them from the grey
// page: a 96 dpi screenshot whose one-pixel grey grid the background
// removal takes for shadows, and a 300 dpi page with heavy rules between
// the rows, which Tesseract at its fallback of 70 dpi took for a picture
// and lost with the text in it.
TEST_F(ReadCommand, RuledTablesKeepTheirRows) {
  struct Case {
    const char* page;
    double maxCer;  // measured 0.117 and 0.000 (0.776 and 0.920 before)
  };
  for (const Case& c : {Case{"ruled-table-96dpi", 0.2}, Case{"ruled-table-300dpi", 0.03}}) {
    const std::string base = std::string(PAGORA_SOURCE_DIR) + "/tests/pipeline/pages/" + c.page;
    const std::string truth = ReadTextFile(base + ".gt.txt");
    const ProgramRun run = Run({"read", base + ".png", "--language", "eng"});
    ASSERT_EQ(run.exitCode, 0) << c.page << run.err;
    const double cer = CharacterErrorRate(run.out, truth);
    std::printf("[ cer ] %s %.4f\n", c.page, cer);
    EXPECT_LT(cer, c.maxCer) << c.page << "\n" << run.out;
    // Read by rows, a line holds a row's date, description and amounts;
    // read by columns, one cell.
    int rows = 0;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      int count = 0;
      for (std::string word; words >> word;) ++count;
      if (count >= 4) ++rows;
    }
    EXPECT_GE(rows, 10) << c.page << "\n" << run.out;
  }
}

TEST_F(ReadCommand, BadArgumentsAreRefused) {
  const std::string page = kData + "/phototest.tif";
  const std::vector<std::string> cases[] = {
      {"read"},
      {"read", page, "--text"},
      {"read", page, "--language", "klingon"},
      {"read", page, "--language", "3"},
      {"read", page, "--wav", "-"},
      {"read", page, "--text-only"},
      {"orient"},
      {"orient", page, page},
      {"orient", page, "--fast"},
  };
  for (const auto& args : cases) {
    const ProgramRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << args.back();
    EXPECT_TRUE(run.out.empty()) << args.back() << ": " << run.out;
    EXPECT_FALSE(run.err.empty()) << args.back();
  }
  const ProgramRun missing = Run({"orient", kData + "/no-such-page.png"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.out.empty());
}

// ---- outputs that must not destroy anything ------------------------------------

namespace safety {

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ReadOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pagora-read-outputs-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
    fs::copy_file(kData + "/phototest.tif", dir_ / "scan1.tif");
    fs::copy_file(kData + "/eurotext.tif", dir_ / "scan2.tif");
    original_ = Bytes(dir_ / "scan1.tif");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  ProgramRun Run(const std::vector<std::string>& args) { return RunPagora(args, dir_ / "config"); }
  ControlledRun RunWith(const std::vector<std::string>& args, const RunOptions& options) {
    return RunPagoraWith(args, dir_ / "config", options);
  }
  fs::path dir_;
  std::string original_;
};

// An output that is one of the inputs, or the same file as the other output,
// is refused before anything is read or written.
TEST_F(ReadOutputs, OutputThatIsAnInputIsRefusedAndTheInputKept) {
  fs::create_hard_link(Path("scan1.tif"), Path("also-scan1.tif"));
  const std::vector<std::string> cases[] = {
      {"read", Path("scan1.tif"), "--text", Path("scan1.tif")},
      {"read", Path("scan1.tif"), "--wav", Path("scan1.tif")},
      {"read", Path("scan1.tif"), "--text", Path("also-scan1.tif")},
      {"read", Path("scan2.tif"), Path("scan1.tif"), "--text", (dir_ / "." / "scan1.tif").string()},
      // The slip of the options before the files: scan1.tif becomes the output.
      {"read", "--text", Path("scan1.tif"), Path("scan2.tif")},
      {"read", Path("scan2.tif"), "--text", Path("both"), "--wav", Path("both")},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1] + " " + args[2] + " " + args[3]);
    const ProgramRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find("page 1 of"), std::string::npos) << "a page was read: " << run.err;
    EXPECT_EQ(Bytes(Path("scan1.tif")), original_);
    EXPECT_FALSE(fs::exists(Path("both")));
  }
}

// --text replaces a file only when the whole text is written: a run that
// fails keeps the old content, a run that succeeds keeps the file's mode, and
// a link given as the output stays a link to the text.
TEST_F(ReadOutputs, TextFileIsReplacedOnlyWhenComplete) {
  std::ofstream(Path("notes.txt")) << "my earlier notes";
  fs::permissions(Path("notes.txt"), fs::perms(0600));
  fs::create_symlink(Path("notes.txt"), Path("notes-link.txt"));
  const ProgramRun run = Run({"read", Path("scan1.tif"), "--text", Path("notes-link.txt")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(Path("notes-link.txt")));
  EXPECT_LT(CharacterErrorRate(Bytes(Path("notes.txt")), kPhototest), 0.03);
  EXPECT_EQ(fs::status(Path("notes.txt")).permissions() & fs::perms::mask, fs::perms(0600));

  // Missing trained data: nothing is read and the notes stay.
  std::ofstream(Path("notes.txt"), std::ios::trunc) << "my earlier notes";
  fs::create_directories(Path("no-tessdata"));
  const ControlledRun failed = RunWith({"read", Path("scan1.tif"), "--text", Path("notes.txt")},
                                       WithEnv({"PAGORA_TESSDATA=" + Path("no-tessdata")}));
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(Bytes(Path("notes.txt")), "my earlier notes");
}

// A FIFO or a character device as --wav or --text is written in place: still
// a FIFO or a device afterwards, the reader gets the whole file.
TEST_F(ReadOutputs, FifosAndDevicesAreWrittenInPlace) {
  ASSERT_EQ(::mkfifo(Path("wav-pipe").c_str(), 0600), 0);
  FifoCollector pipe(Path("wav-pipe"));
  const ProgramRun piped = Run({"read", Path("scan1.tif"), "--wav", Path("wav-pipe")});
  const std::string fromPipe = pipe.Finish();
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  ASSERT_GT(fromPipe.size(), 100000u);
  EXPECT_EQ(fromPipe.compare(0, 4, "RIFF"), 0);
  EXPECT_EQ(fromPipe.compare(8, 4, "WAVE"), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(Path("wav-pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A device node of the test's own first (as root: /dev/null's numbers, mode
  // 0600); the machine's /dev/null only once that one came through unharmed.
  std::vector<std::string> devices;
  if (::mknod(Path("null-node").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) devices.push_back(Path("null-node"));
  devices.push_back("/dev/null");
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    struct stat before {};
    ASSERT_EQ(::lstat(device.c_str(), &before), 0);
    const ProgramRun run = Run({"read", Path("scan1.tif"), "--wav", device});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    ASSERT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, before.st_rdev);
    EXPECT_EQ(st.st_ino, before.st_ino);
    EXPECT_EQ(st.st_mode, before.st_mode);
  }
  // Nothing was made beside them (a temporary file is named after its target).
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.rfind("wav-pipe.", 0) != 0 && name.rfind("null-node.", 0) != 0) << name;
  }
}

// SIGTERM, SIGINT or SIGHUP while the speech file is being written: no
// temporary file is left and the program ends killed by that signal.
TEST_F(ReadOutputs, SignalDuringWavLeavesNoTemporaryFile) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const fs::path out = dir_ / ("out-" + std::to_string(signal));
    fs::create_directories(out);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
      // As from a terminal: a test run started in the background by a shell
      // inherits SIGINT and SIGQUIT ignored, and an ignored signal stays so.
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(s, SIG_DFL);
      const std::string program = PAGORA_BINARY_DIR "/src/app/pagora";
      ::execl(program.c_str(), program.c_str(), "read", Path("scan1.tif").c_str(), "--wav",
              (out / "page.wav").c_str(), nullptr);
      ::_exit(127);
    }
    // Wait for the temporary file beside page.wav, then interrupt.
    bool seen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!seen && std::chrono::steady_clock::now() < end) {
      for (const auto& e : fs::directory_iterator(out)) seen |= e.path().filename().string().rfind("page.wav.", 0) == 0;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(seen) << "no temporary file appeared";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
  }
}

// ---- failures that must not look like success ----------------------------------

// Trained data that cannot be used: told at once, naming the folder looked in,
// the file wanted and how to install it, with a non-zero exit and no text.
TEST_F(ReadOutputs, UnusableTrainedDataFailsClearlyAndQuickly) {
  const fs::path td = dir_ / "tessdata";
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;
  } cases[] = {
      {"missing", [](const fs::path&) {}, "missing"},
      {"empty", [](const fs::path& f) { std::ofstream(f).flush(); }, "empty"},
      {"fifo", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, "not a regular file"},
      {"damaged", [](const fs::path& f) { std::ofstream(f) << std::string(5000, 'x'); }, "could not be loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(td);
    fs::create_directories(td);
    c.make(td / "eng.traineddata");
    // A hang (Tesseract waiting on the FIFO) ends by the alarm, not the test's time-out.
    RunOptions options = WithEnv({"PAGORA_TESSDATA=" + td.string()});
    options.seconds = 60;
    const ControlledRun run = RunWith({"read", Path("scan1.tif")}, options);
    EXPECT_EQ(run.killedBySignal, 0) << "hung";
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("eng.traineddata"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(td.string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("scripts/install-tessdata"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("TESSDATA_PREFIX"), std::string::npos) << run.err;
  }
}

// A hand-edited Language that is no language, and --speak with no audio
// server: nothing is read, the user is told, the exit is non-zero.
TEST_F(ReadOutputs, NoLanguageAndNoAudioServerFail) {
  fs::create_directories(dir_ / "config" / "pagora");
  std::ofstream(dir_ / "config" / "pagora" / "pagora.ini") << "[Pagora]\nLanguage=3\n";
  const ProgramRun noLanguage = Run({"read", Path("scan1.tif")});
  EXPECT_EQ(noLanguage.exitCode, 1);
  EXPECT_TRUE(noLanguage.out.empty()) << noLanguage.out;
  EXPECT_NE(noLanguage.err.find("not one of the recognition languages"), std::string::npos) << noLanguage.err;
  fs::remove(dir_ / "config" / "pagora" / "pagora.ini");

  const ControlledRun noServer =
      RunWith({"read", Path("scan1.tif"), "--speak"}, WithEnv({"PULSE_SERVER=unix:" + Path("no-such-socket")}));
  EXPECT_EQ(noServer.exitCode, 1);
  EXPECT_NE(noServer.err.find("no audio server"), std::string::npos) << noServer.err;
}

// What a command prints must reach its standard output: on a full device it
// fails with a message instead of ending as if all were well.
TEST_F(ReadOutputs, FullStandardOutputIsAFailure) {
  const std::vector<std::string> cases[] = {
      {"read", Path("scan1.tif")},
      {"recognise", Path("scan1.tif")},
      {"kocr", Path("scan1.tif")},
      {"orient", Path("scan1.tif")},
      {"settings"},
      {"info", Path("scan1.tif")},
      {"--help"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    const ControlledRun run = RunWith(args, WithStdout("/dev/full"));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("standard output cannot be written"), std::string::npos) << run.err;
  }
}

}  // namespace safety

}  // namespace
