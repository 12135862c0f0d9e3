// `pagora speak` and `pagora recognise`, run as a user runs them: the real
// program, real espeak-ng voices, real Tesseract on the shared test pages.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "../app/RunPagora.h"

namespace {

// Runs the program through the fixture's Run with a private settings folder, then judges the exit
// code, the two output streams and any file written. Speech is checked by parsing the WAV into Wav
// and putting bounds on its length and loudness, not by comparing it with a stored recording.
// Recognition is checked by decoding the output as UTF-8, evening out white space and quotes, and
// measuring the edit distance to a ground-truth text. Settings and environment variables have to
// be in place before the Run they are meant to affect.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets an environment variable for the programs started in this scope.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be good afterwards.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that did not exist before is removed rather than set to "", since a program can
  // tell the two apart.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

class SpeakRecogniseCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Names of parameterised tests contain '/', which would otherwise split the folder name into
    // nested folders.
    std::replace(name.begin(), name.end(), '/', '-');
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("pagora-cmd-" + std::to_string(::getpid()) + "-" + name);
    // Clears what a crashed run with the same process id may have left, so that stale output
    // cannot satisfy a test.
    fs::remove_all(dir_);
    // An ofstream creates no folders, so WriteSettings depends on this one being there.
    fs::create_directories(dir_ / "config" / "pagora");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces the whole file at each call, and each setting needs its own newline. The temporary
  // stream closes at the end of the statement, so the text is on disk before the next Run.
  void WriteSettings(const std::string& lines) {
    std::ofstream(dir_ / "config" / "pagora" / "pagora.ini") << "[Pagora]\n" << lines;
  }
  ProgramRun Run(const std::vector<std::string>& args) { return RunPagora(args, dir_ / "config"); }
  // Only builds the path; nothing is created, which the tests for missing files and folders rely
  // on.
  fs::path Path(const std::string& name) const { return dir_ / name; }

  fs::path dir_;
};

// ---- speak ------------------------------------------------------------------

struct Wav {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;
  // The samples of all channels lie interleaved in one vector: 96000 samples in 2 channels at
  // 48000 Hz last 1 second. An unset channel count or rate gives 0 instead of a division by zero.
  double Seconds() const { return channels && rate ? double(samples.size()) / channels / rate : 0; }
  // Held as int because the lowest sample, -32768, has the magnitude 32768, one more than int16_t
  // can hold.
  int Peak() const {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
  }
};

// Reads up to four bytes, least significant first, by starting at the last one: 80 BB 00 00 gives
// 0xBB80, or 48000. The range is not checked here, so the caller must know that the bytes exist.
uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[at + size_t(i)]);
  return v;
}

// Reads a PCM WAV chunk by chunk; nothing when it is not one.
std::optional<Wav> ReadWav(const fs::path& path) {
  const std::string b = ReadFile(path);
  // Twelve bytes are the RIFF tag, a length and the WAVE tag. The length is not looked at; the
  // chunks are checked against the real file size instead.
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return std::nullopt;
  Wav wav;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const size_t size = Le(b, at + 4, 4);
    const size_t body = at + 8;
    // A chunk that claims more bytes than the file holds fails the whole read, so a file with an
    // unfinished length field or a cut end is not taken for good.
    if (body + size > b.size()) return std::nullopt;
    if (id == "fmt ") {
      if (Le(b, body, 2) != 1) return std::nullopt;
      wav.channels = int(Le(b, body + 2, 2));
      wav.rate = int(Le(b, body + 4, 4));
      wav.bits = int(Le(b, body + 14, 2));
      // A data chunk counts only after the format is known; one that came earlier would be passed
      // over like an unknown chunk.
      haveFormat = true;
    } else if (id == "data" && haveFormat) {
      // Two bytes are taken for each sample whatever bits says, so the sample width needs its own
      // check by the test.
      wav.samples.resize(size / 2);
      for (size_t i = 0; i < wav.samples.size(); ++i) wav.samples[i] = int16_t(Le(b, body + 2 * i, 2));
      return wav;
    }
    // RIFF chunks are padded to an even length, and the size leaves out the pad byte: a chunk of 5
    // bytes takes up 6.
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

struct SpeakCase {
  const char* language;
  const char* text;
  // Counted by hand from text; it sets the expected length, so it has to change with the sentence.
  int words;
};

// The default rate is 175 words a minute; a spoken sentence lasts about as
// long as its words at that rate (pauses and long words aside).
TEST_F(SpeakRecogniseCommand, SpeakWritesWavOfPlausibleLengthInEachLanguage) {
  // The last case gives the language by number instead of by code, so both forms of --language are
  // tried.
  const SpeakCase cases[] = {
      {"eng", "The quick brown fox jumps over the lazy dog while the farmer watches from the window.", 16},
      {"fra", "Le renard brun rapide saute par-dessus le chien paresseux pendant que le fermier regarde.", 14},
      {"2048", "Nopea ruskea kettu hyppää laiskan koiran yli, kun isäntä katsoo ikkunasta.", 11},
  };
  for (const SpeakCase& c : cases) {
    SCOPED_TRACE(c.language);
    const fs::path out = Path(std::string("speech-") + c.language + ".wav");
    const ProgramRun run = Run({"speak", c.text, "--language", c.language, "--wav", out.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    const std::optional<Wav> wav = ReadWav(out);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->rate, 48000);
    EXPECT_EQ(wav->bits, 16);
    // 16 words give 16 * 60 / 175, about 5.5 seconds, and anything between about 2.7 and 11
    // seconds passes.
    const double expected = c.words * 60.0 / 175.0;
    EXPECT_GT(wav->Seconds(), 0.5 * expected);
    EXPECT_LT(wav->Seconds(), 2.0 * expected);
    // 3000 is about a tenth of 16-bit full scale; a file of the right length filled with silence
    // would pass the checks above.
    EXPECT_GT(wav->Peak(), 3000) << "speech is nearly silent";
  }
}

// The voice follows --language: the same words sound different in another
// voice; and a text with control characters is still spoken.
TEST_F(SpeakRecogniseCommand, SpeakUsesTheLanguageVoiceAndPassesOverControlCharacters) {
  // One text for both runs, so that a difference in the samples comes from the voice and not from
  // the words.
  const std::string text = "Bonjour Madame, comment allez-vous?";
  ASSERT_EQ(Run({"speak", text, "--language", "eng", "--wav", Path("en.wav").string()}).exitCode, 0);
  ASSERT_EQ(Run({"speak", text, "--language", "French", "--wav", Path("fr.wav").string()}).exitCode, 0);
  const auto en = ReadWav(Path("en.wav")), fr = ReadWav(Path("fr.wav"));
  ASSERT_TRUE(en && fr);
  EXPECT_NE(en->samples, fr->samples);

  // A hex escape swallows any hex digits after it, so each one here is followed by a character
  // that is not a hex digit.
  const ProgramRun run = Run({"speak", "Hello\x01\x07 there,\x1b\tworld\x7f.", "--wav", Path("ctl.wav").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto ctl = ReadWav(Path("ctl.wav"));
  ASSERT_TRUE(ctl);
  // Three words at the default rate take about one second. The upper limit would catch control
  // characters being read out at length.
  EXPECT_GT(ctl->Seconds(), 0.6);
  EXPECT_LT(ctl->Seconds(), 4.0);
}

// RATE and VOL of pagora.ini reach the speech: twice the rate roughly halves
// the time, volume step 4 is a quarter of the amplitude.
TEST_F(SpeakRecogniseCommand, SpeakFollowsRateAndVolumeSettings) {
  const std::string text = "Reading machines speak the printed page aloud for people who cannot see it.";
  // This run has to come before WriteSettings, because the settings file applies to each later Run
  // of the test.
  ASSERT_EQ(Run({"speak", text, "--wav", Path("default.wav").string()}).exitCode, 0);
  WriteSettings("RATE=350\nVOL=4\n");
  const ProgramRun run = Run({"speak", text, "--wav", Path("fast-quiet.wav").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto normal = ReadWav(Path("default.wav")), fastQuiet = ReadWav(Path("fast-quiet.wav"));
  ASSERT_TRUE(normal && fastQuiet);
  // 350 against the default 175 should give about 0.5; the band is wide because pauses need not
  // shrink in step with the words.
  const double timeRatio = fastQuiet->Seconds() / normal->Seconds();
  EXPECT_GT(timeRatio, 0.35);
  EXPECT_LT(timeRatio, 0.7);
  // Without the cast this would be an integer division, and the quieter peak over the louder one
  // would come out as 0.
  const double peakRatio = double(fastQuiet->Peak()) / normal->Peak();
  EXPECT_GT(peakRatio, 0.15);
  EXPECT_LT(peakRatio, 0.35);
}

// No audio server: the program says so and ends instead of waiting for one.
TEST_F(SpeakRecogniseCommand, SpeakWithoutAudioServerFailsClearly) {
  // The socket lies in the test's own fresh folder, so no server can be listening there. The
  // setting lasts to the end of the test and also covers the second run, which writes a file.
  ScopedEnv server("PULSE_SERVER", "unix:" + Path("no-such-socket").string());
  const ProgramRun run = Run({"speak", "Is anybody there?"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("no audio server"), std::string::npos) << run.err;
  // A file needs no server.
  EXPECT_EQ(Run({"speak", "Is anybody there?", "--wav", Path("x.wav").string()}).exitCode, 0);
}

// A file that cannot be written leaves nothing behind and says why.
TEST_F(SpeakRecogniseCommand, SpeakToAnUnwritablePlaceFails) {
  const ProgramRun run = Run({"speak", "Hello.", "--wav", Path("no-such-folder/out.wav").string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(run.err.empty());
  // The program must not create the missing parent folder on its way to failing.
  EXPECT_FALSE(fs::exists(Path("no-such-folder")));
}

// A FIFO or a device as --wav is written in place (the FIFO's reader gets a
// whole WAV file; the device stays the device it was); nothing is renamed
// over them.
TEST_F(SpeakRecogniseCommand, SpeakIntoAFifoOrADevice) {
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  FifoCollector pipe(Path("pipe"));
  const ProgramRun piped = Run({"speak", "Through a pipe.", "--wav", Path("pipe").string()});
  const std::string fromPipe = pipe.Finish();
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  std::ofstream(Path("from-pipe.wav"), std::ios::binary) << fromPipe;
  const std::optional<Wav> wav = ReadWav(Path("from-pipe.wav"));
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->rate, 48000);
  EXPECT_GT(wav->Seconds(), 0.3);
  EXPECT_EQ(fs::status(Path("pipe")).type(), fs::file_type::fifo);

  // A device node of the test's own first (as root: /dev/null's numbers, mode
  // 0600); the machine's /dev/null only once that one came through unharmed.
  std::vector<std::string> devices;
  if (::mknod(Path("null-node").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) devices.push_back(Path("null-node").string());
  devices.push_back("/dev/null");
  for (const std::string& device : devices) {
    SCOPED_TRACE(device);
    struct stat before {}, after {};
    ASSERT_EQ(::lstat(device.c_str(), &before), 0);
    EXPECT_EQ(Run({"speak", "Into a device.", "--wav", device}).exitCode, 0);
    ASSERT_EQ(::lstat(device.c_str(), &after), 0);
    ASSERT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

// ---- recognise ------------------------------------------------------------

std::u32string DecodeStrict(const std::string& utf8, bool* valid) {
  // On a fault the caller gets the characters decoded so far and *valid set to false, so the flag
  // has to be looked at before the text is used.
  std::u32string out;
  *valid = true;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = uint8_t(utf8[i]);
    // The top bits of the first byte tell how many bytes follow: 0xC3 starts with 110, so one
    // more. A continuation byte such as 0xBC in first place gives -1.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // Also catches a sequence cut off at the end: 0xC3 as the last of 5 bytes gives 4 + 1 >= 5.
    if (extra < 0 || i + size_t(extra) >= utf8.size()) {
      *valid = false;
      return out;
    }
    // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3
    // following bytes. For C3 BC that leaves 3, and the loop makes it (3 << 6) | 0x3C = 0xFC, the
    // letter ü.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto cc = uint8_t(utf8[i + size_t(k)]);
      if ((cc & 0xC0) != 0x80) {
        *valid = false;
        return out;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    out.push_back(cp);
    i += size_t(extra) + 1;
  }
  return out;
}

// White space runs become one space; typographic double quotes become '"', as
// the narrowing to the 8-bit buffer maps them.
std::u32string Normalise(const std::u32string& text) {
  std::u32string out;
  bool space = false;
  for (char32_t c : text) {
    if (c == U' ' || c == U'\n' || c == U'\r' || c == U'\t') {
      // A space is only noted here and written before the next visible character. Leading and
      // trailing white space therefore vanish: " a \n b " becomes "a b".
      space = !out.empty();
      continue;
    }
    if (c == U'\u201C' || c == U'\u201D' || c == U'\u201E') c = U'"';
    if (space) out.push_back(U' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

// Edit distance divided by the length of the truth, computed with two rows of the usual table.
// "cat" against "cart" lacks one of four characters and gives 0.25; much surplus text can push the
// result above 1.
double CharacterErrorRate(const std::u32string& got, const std::u32string& truth) {
  std::vector<size_t> row(got.size() + 1), next(got.size() + 1);
  // Against an empty truth, j recognised characters are j surplus ones.
  for (size_t j = 0; j <= got.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= truth.size(); ++i) {
    // With nothing recognised, all i characters of the truth so far are missing.
    next[0] = i;
    for (size_t j = 1; j <= got.size(); ++j)
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (truth[i - 1] == got[j - 1] ? 0 : 1)});
    // The finished row becomes the previous one, which is why the result is read from row and not
    // from next.
    std::swap(row, next);
  }
  // An empty truth counts as a complete miss. ReadFile gives "" for a file it cannot open, so a
  // lost ground-truth file fails the test instead of passing it.
  return truth.empty() ? 1.0 : double(row[got.size()]) / double(truth.size());
}

// phototest.tif cut to a width that is no multiple of 32, so that its rows
// end in padding bits; the text lies clear of the cut.
fs::path NarrowPhototest(const fs::path& dir) {
  PIX* page = pixRead(PAGORA_TESTDATA "/phototest.tif");
  if (page == nullptr) return {};
  // 613 is 19 * 32 + 5: at one bit per pixel the last 32-bit word of a row holds 5 pixels and 27
  // bits of padding.
  BOX* box = boxCreate(0, 0, 613, pixGetHeight(page));
  PIX* cut = pixClipRectangle(page, box, nullptr);
  const fs::path out = dir / "phototest-613.png";
  pixWrite(out.c_str(), cut, IFF_PNG);
  // The clipped image is a new one, so it is released separately from the page it came from.
  pixDestroy(&cut);
  boxDestroy(&box);
  pixDestroy(&page);
  return out;
}

struct PageCase {
  const char* image;  // in the test data, or "" for the cut phototest
  const char* language;
  const char* truth;
  // Highest accepted error rate as a fraction of the truth's length; 0.03 allows 3 wrong
  // characters in 100.
  double maxCer;
};

TEST_F(SpeakRecogniseCommand, RecognisePrintsTextCloseToGroundTruth) {
  const PageCase cases[] = {
      {"phototest.tif", "eng", "phototest.gt.txt", 0.03},
      {"", "eng", "phototest.gt.txt", 0.03},
      {"eurotext.tif", "deu", "eurotext.gt.txt", 0.05},
  };
  for (const PageCase& c : cases) {
    const fs::path image = *c.image ? fs::path(PAGORA_TESTDATA) / c.image : NarrowPhototest(dir_);
    SCOPED_TRACE(image.string());
    const ProgramRun run = Run({"recognise", image.string(), "--language", c.language});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    bool valid = false;
    const std::u32string text = DecodeStrict(run.out, &valid);
    ASSERT_TRUE(valid) << "not UTF-8: " << run.out;
    const std::u32string truth = DecodeStrict(ReadFile(fs::path(PAGORA_TESTDATA) / c.truth), &valid);
    // Both sides are normalised, so different line breaks or quote styles do not count as
    // recognition errors.
    const double cer = CharacterErrorRate(Normalise(text), Normalise(truth));
    EXPECT_LE(cer, c.maxCer) << run.out;
  }
}

// The eight-bit buffer's accented letters reach the terminal as UTF-8.
TEST_F(SpeakRecogniseCommand, RecogniseGivesAccentedLettersAsUtf8) {
  const ProgramRun run = Run({"recognise", PAGORA_TESTDATA "/eurotext.tif", "--language", "por"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  bool valid = false;
  DecodeStrict(run.out, &valid);
  ASSERT_TRUE(valid);
  // The words belong to several languages while the run uses one, so a few may be misread; four of
  // the six are enough.
  int found = 0;
  for (const char* word : {"über", "marrón", "rápido", "cão", "preguiçoso", "«rapide»"})
    found += run.out.find(word) != std::string::npos;
  EXPECT_GE(found, 4) << run.out;
}

TEST_F(SpeakRecogniseCommand, RecogniseWithoutTrainedDataNamesTheMissingData) {
  // The folder exists but is empty, so the failure is about the language data and not about the
  // folder.
  fs::create_directories(Path("empty-tessdata"));
  ScopedEnv tessdata("PAGORA_TESSDATA", Path("empty-tessdata").string());
  const struct {
    const char* language;
    const char* name;
    const char* file;
  } cases[] = {{"eng", "English", "eng.traineddata"}, {"1024", "Dutch", "nld.traineddata"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const ProgramRun run = Run({"recognise", PAGORA_TESTDATA "/phototest.tif", "--language", c.language});
    // Exit code 1 stands for a well-formed command that could not be carried out; wrong arguments
    // give 2.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find(c.name), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("missing"), std::string::npos) << run.err;
  }
}

// A hand-edited Language that is no language: nothing is recognised, and the
// user is told why.
TEST_F(SpeakRecogniseCommand, RecogniseWithNoLanguageSettingFails) {
  // The same 3 given to speak as --language is an argument error with exit code 2; coming from the
  // settings file it ends in 1.
  WriteSettings("Language=3\n");
  const ProgramRun run = Run({"recognise", PAGORA_TESTDATA "/phototest.tif"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_NE(run.err.find("not one of the recognition languages"), std::string::npos) << run.err;
}

// ---- arguments ----------------------------------------------------------------

TEST_F(SpeakRecogniseCommand, BadArgumentsExitTwoWithUsage) {
  const std::string image = PAGORA_TESTDATA "/phototest.tif";
  const std::vector<std::vector<std::string>> cases = {
      {"speak"},
      {"speak", "   "},
      {"speak", "Hello", "--language"},
      {"speak", "Hello", "--language", "klingon"},
      {"speak", "Hello", "--language", "3"},
      {"speak", "Hello", "--wav"},
      {"speak", "Hello", "--loud"},
      {"recognise"},
      {"recognise", image, image},
      {"recognise", image, "--language", "xx"},
      {"recognise", image, "--zones"},
  };
  for (const auto& args : cases) {
    // The brackets make a blank argument visible in a failure message: [speak] [   ].
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    const ProgramRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    // The usage line must be that of the command which was typed, not a general one.
    EXPECT_NE(run.err.find("usage: pagora " + args[0]), std::string::npos) << run.err;
  }
}

// One file does not exist and the other has an image's name but plain text inside. Both commands
// are well formed, so they end in 1, and the message must name the file.
TEST_F(SpeakRecogniseCommand, UnreadableImageFails) {
  std::ofstream(Path("not-an-image.png")) << "hello";
  for (const fs::path& p : {Path("missing.png"), Path("not-an-image.png")}) {
    const ProgramRun run = Run({"recognise", p.string()});
    EXPECT_EQ(run.exitCode, 1) << p;
    EXPECT_NE(run.err.find(p.string()), std::string::npos) << run.err;
  }
}

}  // namespace
