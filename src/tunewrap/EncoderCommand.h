#pragma once
// The encoder's command line: bit-rate mode and preset, MPEG header flags,
// stereo mode, ID3v2 texts, input and output. One list of pieces gives both
// the command text (what is shown and checked) and the argument vector the
// encoder is started with, so the two cannot drift apart.
#include <array>
#include <string>
#include <vector>

namespace tunewrap {

enum BitRateMode { kConstantBitRate = 0, kAverageBitRate = 1, kVariableBitRate = 2 };

// Kilobits per second; the list ends with a 0 entry.
inline constexpr std::array<int, 15> kBitRates = {32,  40,  48,  56,  64,  80,  96, 112,
                                                  128, 160, 192, 224, 256, 320, 0};
inline constexpr int kBitRateCount = 14;
inline constexpr int kDefaultBitRateIndex = 9;  // 160 kbit

struct Quality {
  const char* shown;
  const char* preset;
};
inline constexpr std::array<Quality, 3> kQualities = {{
    {"Reasonable", "--alt-preset fast standard "},
    {"Standard", "--alt-preset standard "},
    {"Extreme", "--alt-preset extreme "},
}};
inline constexpr int kDefaultQualityIndex = 1;

inline constexpr std::array<const char*, 4> kStereoModeNames = {"Stereo", "Joint Stereo",
                                                                "Forced Stereo", "Mono"};
inline constexpr char kStereoModeLetters[] = "sjfm";

struct EncodeParameters {
  std::string encoderPath;
  std::string inputPath;
  std::string outputBase;  // the MP3 is this followed by ".mp3"
  int bitRateMode = kVariableBitRate;
  int bitRateIndex = kDefaultBitRateIndex;
  int qualityIndex = kDefaultQualityIndex;
  int copyright = 1;  // "-c" when 1
  int crc = 0;        // "-p" when 1
  int original = 1;   // "-o" when 0
  int stereoQuality = 1;
  std::string title, author, comment;  // UTF-8; left out when empty
};

struct EncoderCommand {
  std::string text;                    // the whole command line
  std::vector<std::string> arguments;  // arguments[0] is the encoder
};

EncoderCommand BuildEncoderCommand(const EncodeParameters& parameters);

std::string Mp3Path(const std::string& outputBase);

// `value` as it stands between double quotes on a command line split by the
// usual C run-time rules: a quote becomes \" and backslashes before a quote or
// before the closing quote are doubled.
std::string EscapeInQuotes(const std::string& value);

}  // namespace tunewrap
