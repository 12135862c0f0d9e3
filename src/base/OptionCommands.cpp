/*
 * Carries out the option commands on the settings record and reports what the caller has left to
 * do. Apply changes the record in place, and the returned effects name the keys to store, the text
 * to announce and the quiet time after it. It writes no file and speaks nothing itself. The
 * operating mode read at the start decides which commands act and which are announced. The press
 * counter for the operating mode is kept in the object between calls.
 */
#include "base/OptionCommands.h"

#include <array>

#include "base/Catalogue.h"
#include "base/CommandIds.h"

namespace pagora {
namespace {

// The two flip rules of the option table.
int FlipOne(int v) { return v == 1 ? 0 : 1; }    // 1 becomes 0, anything else 1
// The two rules differ for values other than 0 and 1: a stored 2 becomes 1 under FlipOne but 0
// here.
int FlipZero(int v) { return v != 0 ? 0 : 1; }   // non-zero becomes 0, 0 becomes 1

// Apply refuses an id missing from this list before reaching its switch, so a new command needs an
// entry here as well as a case there.
constexpr std::array kOptionCommands = {
    cmd::kAutoOcr,          cmd::kCameraOrScanner, cmd::kOperatingMode,    cmd::kSelectCamera,
    cmd::kCaptureDelay,     cmd::kDebugMode,       cmd::kSuperResolution,  cmd::kMp3OrText,
    cmd::kNextVoice,        cmd::kNextVolume,      cmd::kShutdownWithExit, cmd::kMouseMenu,
    cmd::kContrastEqualize, cmd::kContrastMaximize, cmd::kContrastMaximize2, cmd::kSpellChecking,
};

}  // namespace

bool OptionCommands::Handles(int id) {
  for (int c : kOptionCommands)
    if (c == id) return true;
  return false;
}

std::optional<OptionEffects> OptionCommands::Apply(int id, SettingsRecord& r,
                                                   const OptionEnvironment& env) {
  // No value means the command belongs to someone else; effects without keys mean it was
  // recognised but changed nothing.
  if (!Handles(id)) return std::nullopt;
  const bool accessible = ModeOf(r) == Mode::Accessible;
  const int lang = r.Language.load();
  OptionEffects fx;
  // Sets the confirmation; prompts of "both" commands are heard only in
  // accessible mode unless SPOKENINBOTH.
  auto say = [&](std::string text, int quietMs, bool spokenInBoth = false) {
    if (!accessible && !spokenInBoth) return;
    fx.announcement = std::move(text);
    // With no text to speak there is nothing to keep quiet after, so the pause is dropped too.
    fx.quietAfterMs = fx.announcement.empty() ? 0 : quietMs;
  };
  auto onOff = [&](int value, Message on, Message off) { return LocalText(value ? on : off, lang); };

  // Commands that exist only in accessible mode do nothing at all otherwise.
  switch (id) {
    case cmd::kSelectCamera: case cmd::kDebugMode: case cmd::kSuperResolution:
    case cmd::kMp3OrText: case cmd::kNextVolume: case cmd::kShutdownWithExit:
    case cmd::kMouseMenu: case cmd::kSpellChecking:
      // Returns before any setting is touched, with no keys to write and no announcement.
      if (!accessible) return fx;
      break;
    default: break;
  }

  switch (id) {
    case cmd::kAutoOcr:
      r.AutoOCR = FlipOne(r.AutoOCR);
      fx.keysToWrite = {"AutoOCR"};
      break;
    case cmd::kCameraOrScanner:
      r.TWUVC = r.TWUVC.load() == 0 ? 1 : 0;
      fx.keysToWrite = {"TWUVC"};
      say(LocalText(CaptureSourceName(r.TWUVC), lang), 1000);
      break;
    case cmd::kOperatingMode: {
      if (!accessible) {
        // Graphical mode toggles column straightening only. Turning it on clears NWarp, since the
        // two exclude each other, while turning it off leaves NWarp as it was.
        if (r.EXTRACT_WEBCAM.load() != 0) {
          r.EXTRACT_WEBCAM = 0;
        } else {
          r.EXTRACT_WEBCAM = 1;
          r.NWarp = 0;
        }
        r.TURBO = 0;
      } else {
        // The counter, not the stored settings, picks the mode: 0 standard, 1 straighten columns,
        // 2 neural warp, 3 turbo, then 0 again. At most one of the three settings is therefore 1
        // afterwards.
        int press = operatingModePresses_;
        r.EXTRACT_WEBCAM = press == 1 ? 1 : 0;
        r.NWarp = press == 2 ? 1 : 0;
        r.TURBO = press == 3 ? 1 : 0;
        operatingModePresses_ = (press >= 3) ? 0 : press + 1;
        Message name = r.NWarp.load() == 1           ? Message::NeuralWarpOn
                       : r.EXTRACT_WEBCAM.load() == 1 ? Message::StraightenColumnsOn
                       : r.TURBO.load() == 1          ? Message::TurboModeOn
                                                      : Message::StandardModeOn;
        say(LocalText(name, lang), 3000);
      }
      // The working copies are renewed in the same call so that they agree with the saved
      // settings; they are not among the keys written.
      r.workingNWarp = r.TURBO.load() == 1 ? 0 : r.NWarp.load();
      r.workingExtractWebcam = r.TURBO.load() == 1 ? 0 : r.EXTRACT_WEBCAM.load();
      fx.keysToWrite = {"EXTRACT_WEBCAM", "NWarp", "TURBO"};
      break;
    }
    case cmd::kSelectCamera: {
      if (env.cameraCount <= 0) return fx;
      int next = r.UVCCAM.load() + 1;
      // Cameras count from 0 but are announced from 1: with two cameras, 0 moves to 1 and says 2,
      // then 1 wraps to 0 and says 1. A stored number beyond the present count also restarts at 0.
      if (next >= env.cameraCount || next < 0) next = 0;
      r.UVCCAM = next;
      fx.keysToWrite = {"UVCCAM"};
      say(SelectCameraText(next + 1, lang), 3000);
      break;
    }
    case cmd::kCaptureDelay: {
      int d = r.captureDelay.load();
      // From 20 the delay returns to 10, not 0. A value below 10 still rises by one, so 3 gives 4.
      int next = d >= 20 ? 10 : d + 1;
      // Three fields hold the delay and must change together; only GammaMenu is stored.
      r.captureDelay = next;
      r.savedCaptureDelay = next;
      r.GammaMenu = next;
      fx.keysToWrite = {"GammaMenu"};
      say(CaptureDelayText(next, lang), 3000);
      break;
    }
    case cmd::kDebugMode:
      r.DBUG = FlipOne(r.DBUG);
      fx.keysToWrite = {"DBUG"};
      say(onOff(r.DBUG, Message::DebugModeOn, Message::DebugModeOff), 0);
      break;
    case cmd::kSuperResolution:
      // The capture source decides which setting is flipped: DoResEnhance when TWUVC is 1,
      // otherwise AutoSuper. The announcements are the same, so the keys to write tell the two
      // apart.
      if (r.TWUVC.load() == 1) {
        r.DoResEnhance = FlipOne(r.DoResEnhance);
        r.smallPrintFlag = r.DoResEnhance.load();
        fx.keysToWrite = {"DoResEnhance"};
        say(onOff(r.DoResEnhance == 1, Message::SuperResolutionOn, Message::SuperResolutionOff), 3000);
      } else {
        r.AutoSuper = FlipOne(r.AutoSuper);
        fx.keysToWrite = {"AutoSuper"};
        say(onOff(r.AutoSuper == 1, Message::SuperResolutionOn, Message::SuperResolutionOff), 3000);
      }
      break;
    case cmd::kMp3OrText:
      r.TORMP3 = FlipZero(r.TORMP3);
      fx.keysToWrite = {"TORMP3"};
      say(onOff(r.TORMP3, Message::Mp3Mode, Message::TextMode), 2000);
      break;
    case cmd::kNextVoice: {
      // A missing voice is only reported; the number still advances and is stored.
      fx.voiceMissing = !env.voiceAvailable;
      int next = r.VOICE.load() + 1;
      // Voices count from 1: with three of them, 3 goes to 4 and wraps to 1. A count of zero also
      // ends at 1.
      if (next > env.voiceCount) next = 1;
      r.VOICE = next;
      fx.keysToWrite = {"VOICE"};
      say(LocalText(Message::MicrosoftSpeechVoice, lang), 0, /*spokenInBoth=*/true);
      break;
    }
    case cmd::kNextVolume: {
      int v = r.VOL.load();
      // Runs through 1 to 4; a stored value above 4 falls back to 1, and 0 moves up to 1.
      r.VOL = v >= 4 ? 1 : v + 1;
      fx.keysToWrite = {"VOL"};
      say(std::to_string(r.VOL.load()) + "\n\n", 0);
      break;
    }
    case cmd::kShutdownWithExit:
      r.Shutdown = FlipOne(r.Shutdown);
      fx.keysToWrite = {"Shutdown"};
      if (r.Shutdown == 1)
        say(LocalText(Message::ExitAndShutDownComputer, lang), 0);
      else
        say(LocalText(Message::ExitApplicationOnly, lang), 4000);
      break;
    case cmd::kMouseMenu:
      r.MOUSE = FlipZero(r.MOUSE);
      fx.keysToWrite = {"MOUSE"};
      say(onOff(r.MOUSE, Message::MouseOn, Message::MouseOff), 0);
      break;
    case cmd::kContrastEqualize:
      r.WCCONTRAST = FlipOne(r.WCCONTRAST);
      fx.keysToWrite = {"WCCONTRAST"};
      say(onOff(r.WCCONTRAST == 1, Message::ContrastEqualizeOn, Message::ContrastEqualizeOff), 3000);
      break;
    case cmd::kContrastMaximize:
    case cmd::kContrastMaximize2: {
      // Both ids flip this one setting and differ only in the wording of the announcement. Like
      // the equalize command, they also act in graphical mode, but silently.
      r.WEBCAMWOLF = FlipZero(r.WEBCAMWOLF);
      fx.keysToWrite = {"WEBCAMWOLF"};
      bool tableA = id == cmd::kContrastMaximize;
      say(onOff(r.WEBCAMWOLF, tableA ? Message::ContrastMaximizeOn : Message::ContrastMaximizeIsOn,
                tableA ? Message::ContrastMaximizeOff : Message::ContrastMaximizeIsOff),
          3000);
      break;
    }
    case cmd::kSpellChecking:
      r.SPELL = FlipZero(r.SPELL);
      fx.keysToWrite = {"SPELL"};
      say(onOff(r.SPELL, Message::SpellCheckingOn, Message::SpellCheckingOff), 3000);
      break;
  }
  return fx;
}

}  // namespace pagora
