// The language voice table, the volume table and the speech rate: what every
// speaking operation reads from the settings record when it starts.
#pragma once

#include <string>
#include <string_view>

namespace pagora {
struct SettingsRecord;
}

namespace pagora::speech {

// The espeak-ng voice of a language bit ("en-us", "fr", "de", "it", "es",
// "pt-br", "sv", "da", "nb", "nl", "fi"); any value that is not one of the
// eleven bits gives "en-us".
std::string_view LanguageVoiceName(int languageBit);

// The volume table: VOL 0..4 -> 100, 90, 75, 50, 25; any other value -> 100.
int VolumeForStep(int volStep);

// The volume command's cycle 1, 2, 3, 4, 1, ...: it never returns to 0, and
// any value outside 1..3 goes to 1.
int NextVolumeStep(int volStep);

// Speech rate limits and default in words per minute (the `RATE` setting).
constexpr int kMinRate = 80;
constexpr int kMaxRate = 450;
constexpr int kDefaultRate = 175;

// Clamps a stored rate into kMinRate..kMaxRate.
int ClampRate(int wordsPerMinute);

// What one speaking operation uses.
struct VoiceParams {
  std::string voice = "en-us";  // espeak-ng voice name
  int volume = 100;             // 0..100, scales the samples
  int rate = kDefaultRate;      // words per minute
};

// The parameters from the settings record as they are now: the language
// voice of `Language`, the volume of `VOL` and the `RATE` key when the
// settings table has it (kDefaultRate otherwise), clamped.
VoiceParams CurrentVoiceParams();
// The same from RECORD (a run's own settings) with the voice of LANGUAGEBIT.
VoiceParams VoiceParamsFrom(const SettingsRecord& record, int languageBit);

// The same with the voice of LANGUAGEBIT instead of the `Language` setting
// (the command line's --language).
VoiceParams VoiceParamsFor(int languageBit);

}  // namespace pagora::speech
