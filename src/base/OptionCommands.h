// The option commands: each switches or cycles one option, writes its key at
// once and, in accessible mode, says the new state in the interface language.
//
// Apply changes the settings record and says what the caller must do next
// (which keys to write, what to announce, how long to keep quiet after it),
// so the rules are testable without a window or a voice.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Settings.h"

namespace pagora {

// What the machine offers at the moment of the command.
struct OptionEnvironment {
  int cameraCount = 0;        // document cameras found
  bool voiceAvailable = true; // the language's voice can be used
  int voiceCount = 1;         // installed voices
};

struct OptionEffects {
  std::vector<std::string> keysToWrite;  // write these keys with their record values
  std::string announcement;              // UTF-8; empty: nothing is said
  int quietAfterMs = 0;                  // no further prompt for this long
  bool voiceMissing = false;             // next voice: tell the user the voice is missing
};

class OptionCommands {
 public:
  static bool Handles(int id);

  // Runs option command ID on RECORD. Returns nothing for an id that is not
  // an option command; empty effects when the command does nothing now (an
  // accessible-mode command in graphical mode, no camera for F7).
  std::optional<OptionEffects> Apply(int id, SettingsRecord& record, const OptionEnvironment& env);

  // The F6 press counter lives as long as the program.
  int operatingModePresses() const { return operatingModePresses_; }

 private:
  int operatingModePresses_ = 0;
};

}  // namespace pagora
