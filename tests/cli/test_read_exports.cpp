// `pagora read FILE... --mp3 OUT.mp3 --book DIR` as a user runs it: the real
// program on real pages, the real lame, the MP3 decoded again by mpg123.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../app/RunPagora.h"

namespace {

// Runs the read command with sound and book outputs and checks what lands on disk. Lengths in
// seconds stand in for comparing audio, since encoded sound does not come back byte for byte. The
// failure tests check the opposite: which outputs must be absent, and which files must survive
// untouched.
const std::string kData = PAGORA_TESTDATA;

class ReadExports : public testing::Test {
 protected:
  void SetUp() override {
    // Process ids are reused, so leftovers of an earlier run that never reached its teardown are
    // removed first.
    dir_ = fs::temp_directory_path() /
           ("pagora-read-exports-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Length follows from file size: less the 44-byte WAV header, 4 bytes a frame, 48000 frames a
// second. A file of 1920044 bytes gives 10 seconds. A failed decode returns -1, which cannot come
// near a real length.
double DecodedSeconds(const fs::path& mp3, const fs::path& wav) {
  const std::string command = "mpg123 -q -w '" + wav.string() + "' '" + mp3.string() + "'";
  if (std::system(command.c_str()) != 0) return -1;
  return double(fs::file_size(wav) - 44) / 4 / 48000;  // 16-bit stereo, 48 kHz
}

TEST_F(ReadExports, Mp3AndBookOfTwoPagesAsLongAsTheirSpeech) {
  const std::string page = kData + "/phototest.tif";
  // Giving the same page twice makes both halves of the speech equally long, which the book check
  // below relies on.
  const ProgramRun run = RunPagora({"read", page, page, "--mp3", (dir_ / "out.mp3").string(), "--wav",
                                    (dir_ / "out.wav").string(), "--book", (dir_ / "book").string(),
                                    "--text", (dir_ / "out.txt").string()},
                                   dir_ / "config");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The MP3 holds what the WAV holds: the same speech, encoded.
  const double wavSeconds = double(fs::file_size(dir_ / "out.wav") - 44) / 4 / 48000;
  // Rules out an empty or nearly silent result, against which the half-second tolerance would
  // prove little. Some tolerance is needed because MP3 encoding pads the sound.
  ASSERT_GT(wavSeconds, 20.0);
  EXPECT_NEAR(DecodedSeconds(dir_ / "out.mp3", dir_ / "decoded.wav"), wavSeconds, 0.5);
  // The book: one MP3 and one SMIL a page, and the NCC.
  for (const char* f : {"ncc.html", "page001.mp3", "page001.smil", "page002.mp3", "page002.smil"})
    EXPECT_TRUE(fs::exists(dir_ / "book" / f)) << f;
  const double page1 = DecodedSeconds(dir_ / "book" / "page001.mp3", dir_ / "p1.wav");
  // One page's MP3 must hold half the speech: for a WAV of 24 seconds, between 11.7 and 12.3.
  EXPECT_NEAR(2 * page1, wavSeconds, 0.6);
  EXPECT_NE(run.err.find("book page 2 of 2"), std::string::npos) << run.err;
}

TEST_F(ReadExports, MissingEncoderIsToldAndTheTextIsStillWritten) {
  // One failed output sets the exit status but must not hold back the others.
  const ControlledRun run = RunPagoraWith(
      {"read", kData + "/phototest.tif", "--mp3", (dir_ / "out.mp3").string(), "--text",
       (dir_ / "out.txt").string()},
      dir_ / "config", WithEnv({"PAGORA_LAME=" + (dir_ / "no-lame").string()}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Could not find mp3 encoder " + (dir_ / "no-lame").string() +
                         "! Please check your installation."),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.mp3"));
  // If the text is missing, file_size throws, and the test fails that way.
  EXPECT_GT(fs::file_size(dir_ / "out.txt"), 100u);
}

TEST_F(ReadExports, BadOutputsAreRefusedBeforeAnythingIsRead) {
  const std::string page = kData + "/phototest.tif";
  fs::create_directories(dir_ / "full");
  std::ofstream(dir_ / "full" / "mine.txt") << "keep";
  // Unusable arguments end with 2; a book folder that already holds a file is a failure of the
  // run, 1.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"read", page, "--mp3"}, 2},
      {{"read", page, "--mp3", "-"}, 2},
      {{"read", page, "--mp3", page}, 2},  // would destroy the input
      {{"read", page, "--book", (dir_ / "full").string(), "--text", (dir_ / "t.txt").string()}, 1},
  };
  // The cases share one page and one folder, so the checks after the loop catch damage done by any
  // of them.
  for (const Case& c : cases) {
    const ProgramRun run = RunPagora(c.args, dir_ / "config");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << ": " << run.err;
  }
  std::ifstream kept(dir_ / "full" / "mine.txt");
  std::string content((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(content, "keep");
  // The page is the shared test file itself, not a copy, so overwriting it would also upset other
  // tests.
  EXPECT_EQ(fs::file_size(page), 38668u);  // phototest.tif as it came
}

}  // namespace
