// The option commands: what each changes, what is written and what is said.
#include <gtest/gtest.h>

#include "base/CommandIds.h"
#include "base/OptionCommands.h"

using namespace pagora;

namespace {

// Applies option commands to an in-memory settings record and checks the changed fields, the keys
// named for writing and the announcement. Run passes the record and the environment to
// OptionCommands::Apply, and both stay in the fixture, so repeated calls act like repeated key
// presses. A test sets fields of r or env before Run to choose the starting state. No settings
// file is touched.
struct Fixture {
  SettingsRecord r;
  OptionCommands commands;
  OptionEnvironment env;
  explicit Fixture(bool accessible, int language = 1) {
    // TextWindow 0 is the accessible mode and 1 the graphical one, so the flag is turned round
    // here.
    r.TextWindow = accessible ? 0 : 1;
    r.Language = language;
  }
  // The result of Apply is dereferenced without a test, so callers must pass an id that Apply
  // handles.
  OptionEffects Run(int id) { return *commands.Apply(id, r, env); }
};

}  // namespace

TEST(OptionCommands, SourceFlipsInBothModesAndIsSpokenOnlyInAccessibleMode) {
  Fixture graphical(false);
  OptionEffects fx = graphical.Run(cmd::kCameraOrScanner);
  EXPECT_EQ(graphical.r.TWUVC, 1);
  // The key is due for writing in graphical mode too; only the speech is left out.
  EXPECT_EQ(fx.keysToWrite, std::vector<std::string>{"TWUVC"});
  EXPECT_EQ(fx.announcement, "");

  Fixture accessible(true);
  // The first press goes from camera to scanner and the second goes back. Each announcement names
  // the source just chosen, not the one left.
  EXPECT_EQ(accessible.Run(cmd::kCameraOrScanner).announcement, "TWAIN Scanner");
  OptionEffects back = accessible.Run(cmd::kCameraOrScanner);
  EXPECT_EQ(back.announcement, "Document Camera");
  EXPECT_EQ(back.quietAfterMs, 1000);
}

TEST(OptionCommands, CaptureDelayStepsAndWrapsToTen) {
  // Below 20 a press adds one; from 20 upwards it goes to 10, not to 0. So 19 gives 20, 20 gives
  // 10, and 25, which stepping cannot reach, gives 10 as well.
  struct Case { int before, after; } cases[] = {{0, 1}, {9, 10}, {19, 20}, {20, 10}, {25, 10}};
  for (const Case& c : cases) {
    Fixture f(true);
    f.r.captureDelay = c.before;
    OptionEffects fx = f.Run(cmd::kCaptureDelay);
    EXPECT_EQ(f.r.captureDelay, c.after) << c.before;
    // GammaMenu must follow captureDelay: it is the key from which the delay is loaded at the next
    // start.
    EXPECT_EQ(f.r.GammaMenu, c.after);
    // The plural is fixed, so the step from 0 to 1 is spoken as "1 seconds".
    EXPECT_EQ(fx.announcement, std::to_string(c.after) + " seconds");
    EXPECT_EQ(fx.quietAfterMs, 3000);
  }
}

TEST(OptionCommands, OperatingModeCyclesInAccessibleMode) {
  Fixture f(true);
  f.r.TURBO = 1;  // whatever the file held, the first press is Standard
  // Four modes and a fifth press, which shows that the cycle closes on Standard.
  const char* expected[] = {"Standard Mode On", "Straighten Columns On", "Neural Warp",
                            "Turbo Mode On", "Standard Mode On"};
  for (const char* name : expected) {
    OptionEffects fx = f.Run(cmd::kOperatingMode);
    EXPECT_EQ(fx.announcement, name);
    // A mode is spread over three flags, so all three keys are listed on each press, even those
    // whose value did not change. Writing only one could leave two modes switched on in the file.
    EXPECT_EQ(fx.keysToWrite, (std::vector<std::string>{"EXTRACT_WEBCAM", "NWarp", "TURBO"}));
    EXPECT_LE(f.r.EXTRACT_WEBCAM + f.r.NWarp + f.r.TURBO, 1);
  }
}

TEST(OptionCommands, OperatingModeInGraphicalModeTogglesStraighteningAndClearsTurbo) {
  Fixture f(false);
  f.r.TURBO = 1;
  f.r.NWarp = 1;
  EXPECT_EQ(f.Run(cmd::kOperatingMode).announcement, "");
  EXPECT_EQ(f.r.EXTRACT_WEBCAM, 1);
  EXPECT_EQ(f.r.NWarp, 0);
  EXPECT_EQ(f.r.TURBO, 0);
  // TURBO is set again by hand to show that switching straightening off clears it just as
  // switching it on did.
  f.r.TURBO = 1;
  f.Run(cmd::kOperatingMode);
  EXPECT_EQ(f.r.EXTRACT_WEBCAM, 0);
  EXPECT_EQ(f.r.TURBO, 0);
}

TEST(OptionCommands, AccessibleOnlyCommandsDoNothingInGraphicalMode) {
  for (int id : {cmd::kSelectCamera, cmd::kDebugMode, cmd::kSuperResolution, cmd::kMp3OrText,
                 cmd::kNextVolume, cmd::kShutdownWithExit, cmd::kMouseMenu, cmd::kSpellChecking}) {
    Fixture f(false);
    // With two cameras present, kSelectCamera has something to choose from, so its silence comes
    // from the mode and not from a lack of cameras.
    f.env.cameraCount = 2;
    OptionEffects fx = f.Run(id);
    EXPECT_TRUE(fx.keysToWrite.empty()) << id;
    EXPECT_EQ(fx.announcement, "") << id;
    EXPECT_EQ(f.r.DBUG + f.r.AutoSuper + f.r.VOL + f.r.Shutdown + f.r.MOUSE + f.r.SPELL + f.r.UVCCAM, 0);
    // TORMP3 stands apart from the sum because its untouched value is 1, not 0.
    EXPECT_EQ(f.r.TORMP3, 1);
  }
}

TEST(OptionCommands, SuperResolutionFollowsTheSource) {
  Fixture scanner(true);
  // TWUVC 1 selects the scanner, whose flag is DoResEnhance. With the camera as source the same
  // command toggles AutoSuper, and the other flag must stay as it was.
  scanner.r.TWUVC = 1;
  OptionEffects fx = scanner.Run(cmd::kSuperResolution);
  EXPECT_EQ(scanner.r.DoResEnhance, 1);
  EXPECT_EQ(scanner.r.AutoSuper, 0);
  EXPECT_EQ(fx.keysToWrite, std::vector<std::string>{"DoResEnhance"});
  EXPECT_EQ(fx.announcement, "Turn On Super Resolution Filter");

  Fixture camera(true);
  camera.Run(cmd::kSuperResolution);
  EXPECT_EQ(camera.r.AutoSuper, 1);
  EXPECT_EQ(camera.Run(cmd::kSuperResolution).announcement, "Turn Off Super Resolution Filter");
}

TEST(OptionCommands, CyclesAndConfirmations) {
  Fixture f(true);
  std::vector<int> volumes;
  for (int i = 0; i < 5; ++i) {
    f.Run(cmd::kNextVolume);
    volumes.push_back(f.r.VOL);
  }
  // The volume starts at 0, outside the cycle, and the wrap goes from 4 to 1, so pressing does not
  // lead back to 0.
  EXPECT_EQ(volumes, (std::vector<int>{1, 2, 3, 4, 1}));
  EXPECT_EQ(f.Run(cmd::kNextVolume).announcement, "2\n\n");

  EXPECT_EQ(f.Run(cmd::kMp3OrText).announcement, "text mode\n\n");
  EXPECT_EQ(f.r.TORMP3, 0);

  // Without a camera there is no choice to store, so no key may be written.
  f.env.cameraCount = 0;
  EXPECT_TRUE(f.Run(cmd::kSelectCamera).keysToWrite.empty());
  f.env.cameraCount = 2;
  EXPECT_EQ(f.Run(cmd::kSelectCamera).announcement, "select camera 2");
  EXPECT_EQ(f.Run(cmd::kSelectCamera).announcement, "select camera 1");

  f.env.voiceCount = 2;
  // A missing voice is reported, yet the choice still moves on to 1. Two more presses go to 2 and
  // back to 1.
  f.env.voiceAvailable = false;
  OptionEffects voice = f.Run(cmd::kNextVoice);
  EXPECT_TRUE(voice.voiceMissing);
  EXPECT_EQ(f.r.VOICE, 1);
  f.Run(cmd::kNextVoice);
  f.Run(cmd::kNextVoice);
  EXPECT_EQ(f.r.VOICE, 1);  // 2 voices: 1, 2, 1

  // Language 1024 speaks Dutch and 8, further down, German. The first press switches the shutdown
  // on, the second off.
  Fixture dutch(true, 1024);
  EXPECT_EQ(dutch.Run(cmd::kShutdownWithExit).announcement, "Toepassing afsluiten EN computer afsluiten");
  OptionEffects off = dutch.Run(cmd::kShutdownWithExit);
  EXPECT_EQ(off.announcement, "Alleen toepassing afsluiten");
  EXPECT_EQ(off.quietAfterMs, 4000);

  Fixture german(true, 8);
  EXPECT_EQ(german.Run(cmd::kDebugMode).announcement, "Debug-Modus Ein");
  // This command says nothing even in accessible mode, but its flag still changes.
  EXPECT_EQ(german.Run(cmd::kAutoOcr).announcement, "");
  EXPECT_EQ(german.r.AutoOCR, 1);
}
