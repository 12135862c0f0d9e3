/*
 * Turns stored settings into the voice name, volume and rate of one speaking operation.
 * VoiceParamsFrom assembles them through the table lookups and the clamp, and CurrentVoiceParams
 * feeds it the live settings. The values are copied once, so a later settings change does not
 * reach a VoiceParams already handed out.
 */
#include "speech/Voices.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/Settings.h"

namespace pagora::speech {

std::string_view LanguageVoiceName(int languageBit) {
  // Portuguese is Brazilian, as the original voice was.
  static constexpr std::array<std::pair<int, std::string_view>, 11> kVoices{{
      {1, "en-us"}, {4, "fr"}, {8, "de"}, {16, "it"}, {32, "es"}, {64, "pt-br"},
      {128, "sv"}, {256, "da"}, {512, "nb"}, {1024, "nl"}, {2048, "fi"},
  }};
  for (const auto& [bit, name] : kVoices) {
    if (bit == languageBit) return name;
  }
  return "en-us";
}

int VolumeForStep(int volStep) {
  static constexpr std::array<int, 5> kVolumes{100, 90, 75, 50, 25};
  // Checked before the cast, since a negative step would become a huge unsigned index.
  if (volStep < 0 || volStep >= static_cast<int>(kVolumes.size())) return 100;
  return kVolumes[static_cast<size_t>(volStep)];
}

int NextVolumeStep(int volStep) { return (volStep >= 1 && volStep <= 3) ? volStep + 1 : 1; }

int ClampRate(int wordsPerMinute) { return std::clamp(wordsPerMinute, kMinRate, kMaxRate); }

VoiceParams CurrentVoiceParams() { return VoiceParamsFrom(Settings(), Settings().Language.load()); }

VoiceParams VoiceParamsFrom(const SettingsRecord& record, int languageBit) {
  VoiceParams params;
  params.voice = std::string(LanguageVoiceName(languageBit));
  params.volume = VolumeForStep(record.VOL.load());
  params.rate = ClampRate(record.RATE.load());
  return params;
}

VoiceParams VoiceParamsFor(int languageBit) {
  VoiceParams params = CurrentVoiceParams();
  // Comes last, because CurrentVoiceParams has already filled in the stored language's voice.
  params.voice = std::string(LanguageVoiceName(languageBit));
  return params;
}

}  // namespace pagora::speech
