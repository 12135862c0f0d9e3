// The MP3 export: the encoder's command line piece by piece, the numbered
// names of the player (with names that are never replaced), speech into the
// WAV at the volume of VOL, and whole exports with the real lame and with
// encoders that end without a usable file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "base/Catalogue.h"
#include "base/Settings.h"
#include "speech/Mp3Export.h"
#include "speech/Mp3ExportJob.h"
#include "speech/SoundCues.h"

namespace pagora::speech {
namespace {
namespace fs = std::filesystem;

// Fixture for the tests that touch the disk. Each test gets its own folder with two parts: "work"
// takes the intermediate files and "player" stands for the mounted player. Script() plants fake
// encoders beside them, and Request() fills a request that points at both folders, which a test
// then adjusts before it runs the export.
class Mp3ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep test programs running at the same time out of
    // each other's folders.
    dir_ = fs::temp_directory_path() /
           ("pagora-mp3-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a folder under the same name, and the tests
    // count files and expect empty folders.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
    fs::create_directories(dir_ / "player");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // An executable shell script standing in for the encoder.
  fs::path Script(const std::string& name, const std::string& body) {
    const fs::path p = dir_ / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement. A
    // script still open for writing could not be executed.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), 0755);
    return p;
  }

  // The request has no encoder setting, so the encoder is looked up on the PATH of the test
  // program unless a test sets encoderSetting.
  Mp3ExportRequest Request(const std::string& text) {
    Mp3ExportRequest r;
    r.latin1 = text;
    r.workFolder = dir_ / "work";
    r.playerFolder = dir_ / "player";
    const char* path = std::getenv("PATH");
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    r.pathList = path ? path : "/usr/bin:/bin";
    // The pauses around the three announcements are set to zero, so that the tests do not sit
    // through them.
    r.savingWaitMs = r.encodingWaitMs = r.finishedWaitMs = 0;
    return r;
  }

  fs::path dir_;
};

TEST(ExportCommand, IsBuiltPieceByPieceAsTheDescriptionSpellsIt) {
  // The command exists in two forms: one text, with quotes and odd spacing, and a list of
  // arguments without either. Both are checked here.
  const EncoderCommand c = BuildExportCommand("/usr/bin/lame", "/run/u/pagora/a.wav", "/media/p/ocrtts000.mp3");
  const std::string pieces[] = {
      "\"/usr/bin/lame\" ",           // the encoder, quoted
      " --flush ",                    // two spaces before it in all
      "--alt-preset cbr 128 ",        // constant bit rate, index 8 of the table
      "-m s ",                        // stereo mode
      " \"/run/u/pagora/a.wav",       // two spaces before the quoted WAV
      "\" \"/media/p/ocrtts000.mp3\" "  // a space, the quoted MP3, a trailing space
  };
  // The walk compares each piece at the place where the one before it ended. The double spaces
  // come from the joins: the quoted encoder ends with a space and " --flush " begins with one.
  size_t at = 0;
  for (const std::string& piece : pieces) {
    // The assertion ends the test at the first mismatch, so the offset cannot run past the end of
    // the text, where compare would throw.
    ASSERT_EQ(c.text.compare(at, piece.size(), piece), 0) << "at " << at << ": " << c.text;
    at += piece.size();
  }
  // Every piece matched, so equal lengths mean that nothing follows the last trailing space.
  EXPECT_EQ(at, c.text.size());
  EXPECT_EQ(kExportBitRates[kExportBitRateIndex], 128);
  const std::vector<std::string> expected = {"/usr/bin/lame", "--flush", "--alt-preset", "cbr",
                                             "128", "-m", "s", "/run/u/pagora/a.wav",
                                             "/media/p/ocrtts000.mp3"};
  EXPECT_EQ(c.arguments, expected);
}

TEST(ExportCommand, PathsStayOneArgumentWhateverTheyHold) {
  const EncoderCommand c =
      BuildExportCommand("/opt/my lame/lame", "/w/a \"b\" $(rm x).wav", "-player.mp3");
  // Nine arguments: the encoder, six option words and the two paths. A path split at one of its
  // spaces would raise the count.
  ASSERT_EQ(c.arguments.size(), 9u);
  EXPECT_EQ(c.arguments[0], "/opt/my lame/lame");
  // Quotes, spaces and $( ) arrive unchanged in the argument, with no escaping added.
  EXPECT_EQ(c.arguments[7], "/w/a \"b\" $(rm x).wav");
  EXPECT_EQ(c.arguments[8], "./-player.mp3");  // never read as an option
}

TEST(ExportCommand, TaggedCommandAddsTitleAndTrack) {
  // The tag options stand between the fixed options and the two paths, so the paths are still the
  // last two arguments. The title stays one argument despite its space, and the track number 7
  // becomes the text "7".
  const EncoderCommand c = BuildTaggedExportCommand("lame", "a.wav", "b.mp3", "Ma page", 7);
  const std::vector<std::string> expected = {"lame", "--flush", "--alt-preset", "cbr", "128", "-m",
                                             "s", "--add-id3v2", "--id3v2-utf16", "--tt",
                                             "Ma page", "--tn", "7", "a.wav", "b.mp3"};
  EXPECT_EQ(c.arguments, expected);
}

// One folder listing and the name that must come next; "what" labels the case in a failure
// message.
struct NumberingCase {
  const char* what;
  NumberedKind kind;
  std::vector<std::string> names;
  const char* expected;
};

// The first number tried comes from the count of matching files, not from the highest number. An
// empty folder gives 000; otherwise MP3 tries the count plus one and text tries the count. A taken
// number moves on to the next free one: with only ocrtts002.mp3 the count of 1 gives 002, which is
// taken, so 003. With ocrpage000 and ocrpage005 the count of 2 gives 002, which is free, although
// 005 exists.
TEST(NumberedNames, FollowTheCountRuleAndNeverReplace) {
  const NumberingCase cases[] = {
      {"empty player", NumberedKind::Mp3, {}, "ocrtts000.mp3"},
      {"only the first", NumberedKind::Mp3, {"ocrtts000.mp3"}, "ocrtts002.mp3"},
      {"two files", NumberedKind::Mp3, {"ocrtts000.mp3", "ocrtts002.mp3"}, "ocrtts003.mp3"},
      {"first deleted: count lands on a file", NumberedKind::Mp3, {"ocrtts002.mp3"}, "ocrtts003.mp3"},
      {"others ignored", NumberedKind::Mp3, {"music.mp3", "ocrpage000.txt", "ocrtts000.wav"}, "ocrtts000.mp3"},
      {"FAT names in capitals", NumberedKind::Mp3, {"OCRTTS000.MP3"}, "OCRTTS002.MP3"},
      {"last in name order", NumberedKind::Mp3, {"ocrtts003.mp3", "ocrtts000.mp3", "ocrtts002.mp3"}, "ocrtts004.mp3"},
      {"short name keeps the plain form", NumberedKind::Mp3, {"ocrtts.mp3"}, "ocrtts002.mp3"},
      {"empty player, text", NumberedKind::Text, {}, "ocrpage000.txt"},
      {"only the first, text", NumberedKind::Text, {"ocrpage000.txt"}, "ocrpage001.txt"},
      {"first deleted, text", NumberedKind::Text, {"ocrpage001.txt"}, "ocrpage002.txt"},
      {"gap filled, text", NumberedKind::Text, {"ocrpage000.txt", "ocrpage005.txt"}, "ocrpage002.txt"},
  };
  for (const NumberingCase& c : cases) {
    const auto name = NextNumberedName(c.names, c.kind);
    // The result is optional, so it must be known to hold a name before the next line reads it.
    ASSERT_TRUE(name) << c.what;
    EXPECT_EQ(*name, c.expected) << c.what;
  }
}

TEST(NumberedNames, FullFolderGivesNothing) {
  std::vector<std::string> names;
  // Fills all thousand names from 000 to 999. The count of 1000 leaves no free three-digit number,
  // and the answer must be empty rather than a longer name or one already in use.
  for (int i = 0; i <= 999; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "ocrpage%.3d.txt", i);
    names.push_back(n);
  }
  EXPECT_FALSE(NextNumberedName(names, NumberedKind::Text));
}

TEST_F(Mp3ExportTest, PlacingNeverTouchesAFileThatIsThere) {
  // One text file is present, so the count gives 001, exactly the name of this file. Placement has
  // to step over it to 002.
  std::ofstream(dir_ / "player" / "ocrpage001.txt") << "keep me";
  const std::string text = "page";
  const PlacedFile placed = PlaceNumberedFile(
      dir_ / "player", NumberedKind::Text,
      std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  ASSERT_TRUE(placed.ok) << placed.error;
  EXPECT_EQ(placed.name, "ocrpage002.txt");
  std::ifstream kept(dir_ / "player" / "ocrpage001.txt");
  std::string content((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(content, "keep me");

  // A missing player folder is reported through ok and error; no exception is expected.
  const PlacedFile nowhere = PlaceNumberedFile(dir_ / "gone", NumberedKind::Text, {});
  EXPECT_FALSE(nowhere.ok);
  EXPECT_FALSE(nowhere.error.empty());
}

TEST_F(Mp3ExportTest, EncoderIsTheSettingOrLameOnPath) {
  const fs::path fake = Script("lame", "exit 0");
  std::ofstream(dir_ / "work" / "lame") << "not executable";
  // The search list holds, in order, a folder whose "lame" is not executable, an empty entry, a
  // relative entry, and the folder with the real script. The search must pass the first three to
  // find the fourth.
  const std::string path = (dir_ / "work").string() + "::relative:" + dir_.string();
  EXPECT_EQ(FindEncoder("", path), fake);                 // the non-executable one is skipped
  EXPECT_EQ(FindEncoder(fake.string(), ""), fake);        // a path in the setting
  // A setting that names a missing file gives nothing, even though this path list holds a usable
  // lame: there is no falling back from the setting to PATH.
  EXPECT_FALSE(FindEncoder((dir_ / "nothing").string(), path));
  EXPECT_FALSE(FindEncoder("", "relative:"));             // relative PATH entries are not searched
  EXPECT_EQ(MissingEncoderMessage("/x/lame"),
            "Could not find mp3 encoder /x/lame! Please check your installation.");
  // The command text ends with a space of its own, hence the two spaces before "failed".
  EXPECT_EQ(LaunchFailedMessage("\"a\" ", 13),
            "Launching command \"a\"  failed with error code 13. Please contact the developer.");
}

// The level of speech in a WAV file.
double Rms(const fs::path& wav) {
  std::string error;
  const auto pcm = LoadWav(wav, &error);
  EXPECT_TRUE(pcm) << error;
  // EXPECT does not leave the function, so a failed load must return here before the pointer is
  // used. The empty check also keeps the mean below from dividing by zero.
  if (!pcm || pcm->samples.empty()) return 0;
  double sum = 0;
  // The samples of both channels go into one sum, so the result is a single level for the whole
  // file.
  for (int16_t s : pcm->samples) sum += double(s) * s;
  return std::sqrt(sum / double(pcm->samples.size()));
}

TEST_F(Mp3ExportTest, VolumeThreeSpeaksAtHalfLevel) {
  const std::string text = "The volume of the exported page follows the volume setting of the reader.";
  SettingsRecord record;
  double level[2] = {0, 0};
  const int steps[2] = {0, 3};
  // The same text is spoken at VOL 0 and VOL 3, so the ratio of the two levels shows the effect of
  // the volume alone.
  for (int i = 0; i < 2; ++i) {
    record.VOL = steps[i];
    Mp3ExportRequest r = Request(text);
    r.voice = VoiceParamsFrom(record, 1);
    const fs::path wav = dir_ / ("vol" + std::to_string(steps[i]) + ".wav");
    std::string error;
    uint64_t frames = 0;
    ASSERT_TRUE(SpeakToWav(r, wav, nullptr, &frames, &error)) << error;
    std::string loadError;
    const auto pcm = LoadWav(wav, &loadError);
    ASSERT_TRUE(pcm) << loadError;
    EXPECT_EQ(pcm->format.sampleRate, 48000);
    EXPECT_EQ(pcm->format.channels, 2);
    level[i] = Rms(wav);
  }
  // The record still holds VOL 3 from the last round of the loop, which maps to a volume of 50.
  EXPECT_EQ(VoiceParamsFrom(record, 1).volume, 50);
  // Without real sound at VOL 0 the ratio would mean nothing, or would divide by zero.
  ASSERT_GT(level[0], 500.0);
  // Half the level within 0.03, so a ratio from 0.47 to 0.53 passes.
  EXPECT_NEAR(level[1] / level[0], 0.5, 0.03);
}

// Decodes MP3 to WAV with mpg123 (gapless, so the length is the speech's).
double DecodedSeconds(const fs::path& mp3, const fs::path& wav) {
  // The command goes through a shell; the single quotes keep each path one word.
  const std::string command = "mpg123 -q -w '" + wav.string() + "' '" + mp3.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::string error;
  const auto pcm = LoadWav(wav, &error);
  EXPECT_TRUE(pcm) << error;
  if (!pcm) return 0;
  EXPECT_EQ(pcm->format.sampleRate, 48000);
  EXPECT_EQ(pcm->format.channels, 2);
  // The samples of the two channels are interleaved, so half of them are frames: 192000 samples
  // are 96000 frames, or 2 seconds.
  return double(pcm->samples.size()) / 2 / 48000;
}

TEST_F(Mp3ExportTest, RealLameMakesNumberedMp3OfTheRightLength) {
  // With one MP3 already present the new file must be numbered 002, and this one must survive the
  // export.
  std::ofstream(dir_ / "player" / "ocrtts000.mp3") << "an older page";
  std::vector<std::string> said;
  Mp3ExportHooks hooks;
  hooks.announce = [&](const std::string& s) { said.push_back(s); };
  Mp3ExportRequest r = Request("A page spoken into an MP3 file for the player. It has two sentences.");
  // A language other than the default of 1 shows that the announcements follow the request.
  r.language = 4;
  const Mp3ExportResult result = RunMp3Export(r, hooks, nullptr);
  ASSERT_EQ(result.status, Mp3ExportStatus::Done) << result.error;
  EXPECT_EQ(result.mp3, dir_ / "player" / "ocrtts002.mp3");
  const std::vector<std::string> expected = {LocalText(Message::SavingTextToPlayer, 4),
                                             LocalText(Message::EncodingMp3PleaseWait, 4),
                                             LocalText(Message::Mp3EncodingFinished, 4)};
  // Compares the order as well as the words: saving, then encoding, then finished, with nothing in
  // between.
  EXPECT_EQ(said, expected);
  EXPECT_NE(result.commandText.find("--alt-preset cbr 128 -m s  \""), std::string::npos);
  const double seconds = double(result.frames) / 48000;
  // The length is a divisor below, so a missing or very short speech ends the test here.
  ASSERT_GT(seconds, 2.0);
  // The allowance of 0.06 seconds is 2880 frames at 48000 Hz; padding left in by the encoder or a
  // cut end must stay within it.
  EXPECT_NEAR(DecodedSeconds(result.mp3, dir_ / "decoded.wav"), seconds, 0.06);
  // 128 kbit/s constant: 16000 bytes a second.
  EXPECT_NEAR(double(fs::file_size(result.mp3)) / seconds, 16000.0, 1200.0);
  // The working files are gone; the older page is untouched.
  EXPECT_TRUE(fs::is_empty(dir_ / "work"));
  // The 13 bytes are the length of "an older page", so a replaced file would show in its size.
  EXPECT_EQ(fs::file_size(dir_ / "player" / "ocrtts000.mp3"), 13u);
}

TEST_F(Mp3ExportTest, ProgressIsSilentUnlessAskedButTheEndIsAlwaysSaid) {
  std::vector<std::string> said;
  Mp3ExportHooks hooks;
  hooks.announce = [&](const std::string& s) { said.push_back(s); };
  Mp3ExportRequest r = Request("Short.");
  r.speakProgress = false;
  // A given output file is used as it stands, in place of a numbered name in the player folder.
  r.outputFile = dir_ / "out.mp3";
  ASSERT_EQ(RunMp3Export(r, hooks, nullptr).status, Mp3ExportStatus::Done);
  // The saving and encoding messages are gone and only the closing one is left, in the default
  // language 1.
  EXPECT_EQ(said, std::vector<std::string>{LocalText(Message::Mp3EncodingFinished, 1)});
  EXPECT_GT(fs::file_size(dir_ / "out.mp3"), 0u);
}

struct BadEncoder {
  const char* what;
  const char* body;  // "$8" is the MP3 path of the command
};

TEST_F(Mp3ExportTest, EncoderThatLeavesNoUsableFileEndsTheWaitWithTheMessage) {
  const BadEncoder encoders[] = {
      {"ends without a file", "exit 0"},
      {"makes an empty file", ": > \"$9\""},
      {"fails after writing", "echo x > \"$9\"; exit 1"},
      {"killed by a signal", "echo x > \"$9\"; kill -9 $$"},
  };
  int i = 0;
  for (const BadEncoder& e : encoders) {
    std::vector<std::string> said;
    Mp3ExportHooks hooks;
    hooks.announce = [&](const std::string& s) { said.push_back(s); };
    Mp3ExportRequest r = Request("Short.");
    // The counter gives each case a script file of its own.
    r.encoderSetting = Script("enc" + std::to_string(i++), e.body).string();
    r.language = 8;
    const Mp3ExportResult result = RunMp3Export(r, hooks, nullptr);
    EXPECT_EQ(result.status, Mp3ExportStatus::EncoderNoFile) << e.what;
    ASSERT_FALSE(said.empty()) << e.what;
    // Progress messages can come before the failure, so only the last thing said is compared.
    EXPECT_EQ(said.back(), LocalText(Message::Mp3EncodingFailed, 8)) << e.what;
    // A failed export must leave nothing under a numbered name, since a stray file would also
    // shift the count for the next one.
    EXPECT_TRUE(fs::is_empty(dir_ / "player")) << e.what;
  }
}

TEST_F(Mp3ExportTest, MissingEncoderIsToldAndTheProgramGoesOn) {
  std::vector<std::string> messages;
  Mp3ExportHooks hooks;
  // A missing encoder is told through the message hook, not through announce, and exactly once.
  hooks.message = [&](const std::string& m) { messages.push_back(m); };
  Mp3ExportRequest r = Request("Short.");
  r.encoderSetting = (dir_ / "no-lame").string();
  const Mp3ExportResult result = RunMp3Export(r, hooks, nullptr);
  EXPECT_EQ(result.status, Mp3ExportStatus::EncoderMissing);
  EXPECT_EQ(messages, std::vector<std::string>{MissingEncoderMessage(r.encoderSetting)});
  EXPECT_TRUE(fs::is_empty(dir_ / "work"));  // the WAV does not stay behind
}

TEST_F(Mp3ExportTest, LeftoversOfDeadExportsGoAndOthersStay) {
  // A process id that is surely not running: a child that has been reaped.
  const pid_t dead = ::fork();
  // The child leaves with _Exit, which skips exit handlers and static destructors. A plain return
  // would run the rest of the tests a second time in the child.
  if (dead == 0) std::_Exit(0);
  ::waitpid(dead, nullptr, 0);
  // Working files are named export-, process id, dash, number. The id in the name tells whether
  // the export that made the file can still be running.
  const std::string gone = "export-" + std::to_string(dead) + "-0";
  const std::string mine = "export-" + std::to_string(::getpid()) + "-3";
  for (const std::string& name : {gone + ".wav", gone + ".mp3", mine + ".wav", std::string("notes.wav"),
                                  "export-" + std::to_string(dead) + "-1.txt"})
    std::ofstream(dir_ / "work" / name) << "x";
  // Only the dead process's .wav and .mp3 count. Its .txt file has the right prefix but not an
  // ending that exports use, so it stays.
  EXPECT_EQ(DeleteLeftoverExportFiles(dir_ / "work"), 2);
  EXPECT_FALSE(fs::exists(dir_ / "work" / (gone + ".wav")));
  EXPECT_TRUE(fs::exists(dir_ / "work" / (mine + ".wav")));  // a running export's
  EXPECT_TRUE(fs::exists(dir_ / "work" / "notes.wav"));
  // The three that stay are this process's WAV, notes.wav and the dead process's .txt file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "work"), fs::directory_iterator()), 3);
}

TEST_F(Mp3ExportTest, JobRunsOffTheCallersThreadAndCanBeCancelled) {
  Mp3ExportJob job;
  Mp3ExportRequest r = Request("Short.");
  // An encoder that takes five seconds keeps the job busy long enough for the checks below and for
  // the cancel.
  r.encoderSetting = Script("slow", "sleep 5; exit 0").string();
  // Atomic because the end callback may run on the job's thread. The start value -1 shows when the
  // callback has not come.
  std::atomic<int> ended{-1};
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(job.Start(r, {}, [&](const Mp3ExportResult& res) { ended = int(res.status); }));
  // Start must come back long before the five seconds of the encoder are over, so the work cannot
  // be running in the caller.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_TRUE(job.Running());
  // The second Start is refused, and the export already running goes on undisturbed.
  EXPECT_FALSE(job.Start(r, {}, nullptr));  // one at a time
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  job.Cancel();
  // Cancel only asks for the end. Wait has to return before the status is read, and before the
  // local variable that the callback refers to goes away.
  job.Wait();
  EXPECT_EQ(ended.load(), int(Mp3ExportStatus::Cancelled));
  EXPECT_FALSE(job.Running());
}

}  // namespace
}  // namespace pagora::speech
