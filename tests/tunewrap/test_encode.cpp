// The encoder run: real encodes with lame checked in the MP3 they write, and
// stand-in encoders for a failed run, a run that is cancelled, and one that
// cannot start.
#include <gtest/gtest.h>
#include <signal.h>

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "TunewrapTestSupport.h"
#include "tunewrap/EncodeJob.h"

using namespace tunewrap;
using namespace tunewrap_test;
namespace fs = std::filesystem;

namespace {

// Searches PATH and is empty when lame is not there, which the first test asserts on before it
// encodes.
QString Lame() { return QStandardPaths::findExecutable(QStringLiteral("lame")); }

// Sets the three paths alone, so flags, bit rate, stereo mode and tags keep the defaults of
// EncodeParameters unless a test changes them. The output base has no extension; Mp3Path turns it
// into the name of the MP3.
EncodeParameters Parameters(const QString& encoder, const TempFolder& folder) {
  EncodeParameters p;
  p.encoderPath = encoder.toStdString();
  p.inputPath = (folder.path() / "speech.wav").string();
  p.outputBase = (folder.path() / "speech").string();
  return p;
}

// Runs one encode to its end; the value of Finished, or nullopt on a failed start.
std::optional<bool> RunEncode(const EncodeParameters& p, int timeoutMs = 60000) {
  EncodeJob job;
  // Connected before Start, so the spy is listening from the first moment the job can emit.
  QSignalSpy finished(&job, &EncodeJob::Finished);
  int error = 0;
  if (job.Start(BuildEncoderCommand(p), QString::fromStdString(Mp3Path(p.outputBase)), &error) !=
      EncodeJob::StartResult::Started)
    return std::nullopt;
  // Runs the event loop until a new Finished arrives, so the signal has to come after Start has
  // returned. A timeout gives nullopt as well, which equals neither true nor false, so callers
  // that compare with either one fail.
  if (!finished.wait(timeoutMs)) return std::nullopt;
  return finished.front().front().toBool();
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no fixed order, and the callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Encode, ConstantRateWithTagsThatHoldShellCharacters) {
  ASSERT_FALSE(Lame().isEmpty());
  TempFolder folder;
  WriteWav(folder.path() / "speech.wav", 2.0);
  EncodeParameters p = Parameters(Lame(), folder);
  p.bitRateMode = kConstantBitRate;
  p.bitRateIndex = 13;
  p.title = "Chapter \"One\"; $(touch pwned) `id`";
  p.author = "O'Brien & Søn";
  p.comment = "C:\\path\\ with \\\"quotes\\\" ☃";
  ASSERT_EQ(RunEncode(p), true);
  // A shell that expanded the title would create this file in its working directory, so both the
  // output folder and the test's own directory are checked.
  EXPECT_FALSE(fs::exists(folder.path() / "pwned"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

  const Mp3File mp3 = ReadMp3(folder.path() / "speech.mp3");
  ASSERT_EQ(mp3.error, "");
  EXPECT_EQ(mp3.id3Major, 3);
  EXPECT_EQ(mp3.texts.at("TIT2"), p.title);
  EXPECT_EQ(mp3.texts.at("TPE1"), p.author);
  EXPECT_EQ(mp3.texts.at("COMM"), p.comment);
  // 2 s at 44.1 kHz is about 77 frames of 1152 samples, every one at 320 kbit.
  ASSERT_GT(mp3.frames.size(), 70u);
  for (const MpegFrame& f : mp3.frames) {
    ASSERT_EQ(f.bitRate, 320);
    ASSERT_EQ(f.sampleRate, 44100);
    ASSERT_TRUE(f.copyright);   // Copyright 1
    ASSERT_TRUE(f.original);    // Original 1
    ASSERT_FALSE(f.crc);        // CRC 0
    ASSERT_EQ(f.channelMode, 1);  // joint stereo
  }
}

TEST(Encode, FlagsAndStereoModeReachTheStream) {
  TempFolder folder;
  WriteWav(folder.path() / "speech.wav", 1.0);
  EncodeParameters p = Parameters(Lame(), folder);
  p.bitRateMode = kConstantBitRate;
  p.bitRateIndex = 8;  // 128
  // The three flags and the stereo mode are the opposite of, or differ from, the defaults seen in
  // the test above, so a value lost on its way to the encoder shows in the frames.
  p.copyright = 0;
  p.original = 0;
  p.crc = 1;
  p.stereoQuality = 3;  // mono
  ASSERT_EQ(RunEncode(p), true);
  const Mp3File mp3 = ReadMp3(folder.path() / "speech.mp3");
  ASSERT_EQ(mp3.error, "");
  EXPECT_TRUE(mp3.texts.count("TIT2") == 0);  // no title given, no title frame
  // With no frames the loop below would check nothing and pass.
  ASSERT_FALSE(mp3.frames.empty());
  for (const MpegFrame& f : mp3.frames) {
    ASSERT_EQ(f.bitRate, 128);
    ASSERT_FALSE(f.copyright);
    ASSERT_FALSE(f.original);
    ASSERT_TRUE(f.crc);
    ASSERT_EQ(f.channelMode, 3);
  }
}

TEST(Encode, AnEarlierMp3IsReplacedAndNoBackupIsLeft) {
  TempFolder folder;
  WriteWav(folder.path() / "speech.wav", 0.5);
  WriteFile(folder.path() / "speech.mp3", "OLD");
  ASSERT_EQ(RunEncode(Parameters(Lame(), folder)), true);
  EXPECT_NE(ReadFile(folder.path() / "speech.mp3"), "OLD");
  // The whole listing is compared, so a leftover backup fails the test whatever its name is.
  EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"speech.mp3", "speech.wav"}));
}

// An encoder that ends without a good output brings the earlier MP3 back; with
// no earlier MP3, a partial output of the failed run is not left as if it were one.
TEST(Encode, AFailedEncoderRestoresTheEarlierMp3) {
  struct Case {
    const char* name;
    const char* script;
    bool earlier;
  } cases[] = {
      {"exits without output", "exit 0", true},
      {"exits with an error and a partial file", "for a; do last=$a; done; printf partial >\"$last\"; exit 1",
       true},
      {"killed after a partial file", "for a; do last=$a; done; printf partial >\"$last\"; kill -9 $$", true},
      {"partial file, nothing earlier", "for a; do last=$a; done; printf partial >\"$last\"; exit 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so no file of one case can satisfy or spoil the next.
    TempFolder folder;
    WriteWav(folder.path() / "speech.wav", 0.2);
    if (c.earlier) WriteFile(folder.path() / "speech.mp3", "OLD MP3");
    const fs::path standIn = WriteStandIn(folder.path(), "encoder", c.script);
    // False means the encoder started and its run was reported as failed. The first case exits
    // with 0 and still has to give false, so the exit code alone does not make a success.
    EXPECT_EQ(RunEncode(Parameters(QString::fromStdString(standIn.string()), folder)), false);
    if (c.earlier) {
      EXPECT_EQ(ReadFile(folder.path() / "speech.mp3"), "OLD MP3");
      EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"encoder", "speech.mp3", "speech.wav"}));
    } else {
      EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"encoder", "speech.wav"}));
    }
  }
}

TEST(Encode, TheEncoderGetsEachTextAsOneArgument) {
  TempFolder folder;
  WriteWav(folder.path() / "speech.wav", 0.2);
  const fs::path record = folder.path() / "args";
  // printf repeats its format for each argument and ends each with a NUL, which no argument can
  // contain, so the boundaries in the record are unambiguous. The script then writes one byte to
  // the output path, because a run without output counts as failed.
  const fs::path standIn = WriteStandIn(
      folder.path(), "encoder",
      "printf '%s\\0' \"$@\" >'" + record.string() + "'; for a; do last=$a; done; printf x >\"$last\"");
  EncodeParameters p = Parameters(QString::fromStdString(standIn.string()), folder);
  p.title = "a \"b\" c";
  p.author = "$(touch pwned); `id` | cat";
  // Two blanks, two backslashes, a quote and two blanks: trimming or a second round of unescaping
  // would change it.
  p.comment = "  \\\\\"  ";
  ASSERT_EQ(RunEncode(p), true);
  const EncoderCommand command = BuildEncoderCommand(p);
  std::string expected;
  // Starts at 1 because the first entry is the program, which "$@" leaves out. The NUL is added as
  // a char; as a string literal it would append nothing.
  for (std::size_t i = 1; i < command.arguments.size(); ++i) expected += command.arguments[i] + '\0';
  EXPECT_EQ(ReadFile(record), expected);
  EXPECT_FALSE(fs::exists(folder.path() / "pwned"));
}

TEST(Encode, CancelStopsTheEncoderAndRestoresTheEarlierMp3) {
  TempFolder folder;
  WriteWav(folder.path() / "speech.wav", 0.2);
  WriteFile(folder.path() / "speech.mp3", "OLD MP3");
  // exec puts sleep in the shell's own process, so the process id stays the same and no child is
  // left behind when it is stopped.
  const fs::path standIn = WriteStandIn(
      folder.path(), "encoder", "for a; do last=$a; done; printf partial >\"$last\"; exec sleep 60");
  EncodeParameters p = Parameters(QString::fromStdString(standIn.string()), folder);
  EncodeJob job;
  QSignalSpy finished(&job, &EncodeJob::Finished);
  int error = 0;
  ASSERT_EQ(job.Start(BuildEncoderCommand(p), QString::fromStdString(Mp3Path(p.outputBase)), &error),
            EncodeJob::StartResult::Started);
  // Read while the process is running, for the check after Cancel.
  const qint64 pid = job.ProcessId();
  // Wait until the stand-in has written its partial output and sleeps.
  QTRY_COMPARE_WITH_TIMEOUT(ReadFile(folder.path() / "speech.mp3"), std::string("partial"), 10000);
  ASSERT_TRUE(job.IsRunning());
  job.Cancel();
  // Checked with no event loop in between: Cancel has to stop the process and restore the file
  // before it returns.
  EXPECT_FALSE(job.IsRunning());
  // Signal 0 sends nothing and only tests whether the process exists. A zombie still counts as
  // existing, so a failure here also shows that it was waited for.
  EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);  // gone (and reaped)
  EXPECT_EQ(ReadFile(folder.path() / "speech.mp3"), "OLD MP3");
  EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"encoder", "speech.mp3", "speech.wav"}));
  // Gives a queued Finished the chance to be delivered; a cancelled run must not emit it.
  QTest::qWait(50);
  EXPECT_EQ(finished.count(), 0);
}

TEST(Encode, AnEncoderThatCannotStartLeavesTheEarlierMp3) {
  TempFolder folder;
  WriteWav(folder.path() / "speech.wav", 0.2);
  WriteFile(folder.path() / "speech.mp3", "OLD MP3");
  const fs::path notExecutable = folder.path() / "encoder";
  WriteFile(notExecutable, "#!/bin/sh\nexit 0\n");
  // The script itself is valid, but without an execute bit the launch fails, and Start reports
  // that directly instead of through Finished.
  fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
  EncodeParameters p = Parameters(QString::fromStdString(notExecutable.string()), folder);
  EncodeJob job;
  int error = 0;
  EXPECT_EQ(job.Start(BuildEncoderCommand(p), QString::fromStdString(Mp3Path(p.outputBase)), &error),
            EncodeJob::StartResult::LaunchFailed);
  EXPECT_NE(error, 0);
  EXPECT_EQ(ReadFile(folder.path() / "speech.mp3"), "OLD MP3");
  EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"encoder", "speech.mp3", "speech.wav"}));
}
