// `pagora capture` as a user runs it: cameras declared in cameras.conf (real
// GStreamer pipelines showing a real page photo), the still it takes and the
// text it reads, against `pagora read --camera-still` of that same still.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../app/RunPagora.h"

namespace {

// Checks the capture command from outside: each test runs the real program and judges it by exit
// status, output and the files it leaves. The fixture's directory is handed to the program as its
// configuration and also receives stills and texts, so a camera exists for a run only once its
// pipeline has been written there. Camera errors are expected to end with status 1, wrong
// arguments with 2.
const std::string kPage = std::string(PAGORA_TESTDATA) + "/cavalerie.29.jpg";

class CaptureCommand : public ::testing::Test {
 protected:
  // Process id and test name together keep tests apart, even when several test processes run at
  // once.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pagora-capture-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "pagora");
    fs::permissions(dir_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The stream is a temporary, so the file is closed before the next statement can start the
  // program. A second call replaces the earlier cameras.
  void Declare(const std::string& lines) { std::ofstream(dir_ / "pagora" / "cameras.conf") << lines; }
  ProgramRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), "capture");
    return RunPagora(args, dir_);
  }
  // A file that cannot be opened yields an empty string, not an error, so two missing files would
  // compare equal.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(CaptureCommand, ListsDeclaredCamerasInOrderAndReportsABadLineOnce) {
  Declare("# two cameras and a broken line\n"
          "Page photo = filesrc location=" + kPage + " ! jpegdec ! videoconvert ! imagefreeze is-live=true\n"
          "Nonsense = this is ! not ! a pipeline\n"
          "Pattern = videotestsrc is-live=true ! video/x-raw,width=320,height=240\n");
  const ProgramRun r = Run({"--list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0\tPage photo\tconf:Page photo\t-\n1\tPattern\tconf:Pattern\t-\n");
  EXPECT_NE(r.err.find("cameras.conf: line 3"), std::string::npos) << r.err;
  // First and last match coincide when there is one occurrence, but also when there is none, hence
  // the check above.
  EXPECT_EQ(r.err.find("line 3"), r.err.rfind("line 3")) << "reported once: " << r.err;
}

TEST_F(CaptureCommand, TheStillIsReadAsTheCommandLineReadsItAsACameraStill) {
  // Page photo comes second, so a run that took the first camera regardless would fail here.
  Declare("Pattern = videotestsrc is-live=true ! video/x-raw,width=320,height=240\n"
          "Page photo = filesrc location=" + kPage + " ! jpegdec ! videoconvert ! imagefreeze is-live=true\n");
  const fs::path still = dir_ / "still.png", text = dir_ / "capture.txt", read = dir_ / "read.txt";
  const ProgramRun c = Run({"--camera", "Page photo", "--still", still.string(), "--text", text.string()});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  const ProgramRun info = RunPagora({"info", still.string()}, dir_);
  // The size tells the cameras apart, as Pattern delivers 320 x 240.
  EXPECT_NE(info.out.find("929 x 1252"), std::string::npos) << info.out;
  const ProgramRun r = RunPagora({"read", "--camera-still", still.string(), "--text", read.string()}, dir_);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string captured = Slurp(text);
  // A word from the page must be there before the texts are compared, or two empty files would
  // pass.
  EXPECT_NE(captured.find("CHAPITRE"), std::string::npos) << captured;
  EXPECT_EQ(captured, Slurp(read));
  // The same camera by its index gives the same page again.
  const ProgramRun again = Run({"--camera", "1", "--text", "-"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, captured);
}

TEST_F(CaptureCommand, NoCameraAMissingCameraAndACameraWithoutFrames) {
  ProgramRun r = Run({"--text", "-"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Please plug in a camera"), std::string::npos) << r.err;
  // The pipeline is well formed but its file does not exist, so the camera can be declared and
  // fails only when it is used.
  Declare("Gone = filesrc location=" + (dir_ / "no-such-page.jpg").string() + " ! jpegdec ! imagefreeze\n");
  r = Run({"--camera", "Elsewhere", "--still", (dir_ / "s.png").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no camera 'Elsewhere'"), std::string::npos) << r.err;
  r = Run({"--still", (dir_ / "s.png").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Gone gave no still"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "s.png"));
}

TEST_F(CaptureCommand, SpeakingWithoutASoundServerIsRefusedBeforeTheCapture) {
  Declare("Page photo = filesrc location=" + kPage + " ! jpegdec ! videoconvert ! imagefreeze is-live=true\n");
  // PulseAudio clients look for the server's socket below this directory. An empty one hides a
  // server that runs on the test machine.
  const fs::path runtime = dir_ / "runtime-without-server";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const ControlledRun r = RunPagoraWith({"capture", "--speak", "--still", (dir_ / "s.png").string()}, dir_,
                                        WithEnv({"XDG_RUNTIME_DIR=" + runtime.string(), "PULSE_SERVER="}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no audio server"), std::string::npos) << r.err;
  // The declared camera works, so a missing still shows that the refusal came first.
  EXPECT_FALSE(fs::exists(dir_ / "s.png"));
}

TEST_F(CaptureCommand, WrongUseIsTold) {
  // No camera is declared here, which alone would give status 1; 2 therefore shows that the
  // arguments are judged first.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--delay", "21"}, {"--delay", "x"}, {"--delay"}, {"--camera"}, {"--frobnicate"},
           {"--still", "a.png", "--text", "a.png"}}) {
    const ProgramRun r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("usage: pagora capture"), std::string::npos) << r.err;
  }
}

}  // namespace
