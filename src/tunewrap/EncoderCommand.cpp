/*
 * Turns the encode parameters into the encoder's command line. BuildEncoderCommand feeds a
 * CommandBuilder piece by piece: options, tag texts, then input and output path. Fixed pieces go
 * through Plain, while paths and tag texts go through Quoted, which escapes the value for the
 * command text but puts it unchanged into the argument vector.
 */
#include "tunewrap/EncoderCommand.h"

namespace tunewrap {

// Backslashes are held back until the next character shows whether they stand before a quote. One
// backslash and a quote become 1 * 2 + 1 = 3 backslashes and the quote; before another character
// they stay as they are; at the end they are doubled, or the last would escape the closing quote.
std::string EscapeInQuotes(const std::string& value) {
  std::string out;
  std::size_t backslashes = 0;
  for (char c : value) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out;
}

std::string Mp3Path(const std::string& outputBase) { return outputBase + ".mp3"; }

namespace {

class CommandBuilder {
 public:
  // A piece without quotes: its words are arguments.
  void Plain(const std::string& piece) {
    command_.text += piece;
    std::size_t start = 0;
    while (start < piece.size()) {
      std::size_t end = piece.find(' ', start);
      if (end == std::string::npos) end = piece.size();
      // Leading, trailing or repeated spaces make no empty arguments: " --flush " adds just
      // --flush.
      if (end > start) command_.arguments.push_back(piece.substr(start, end - start));
      start = end + 1;
    }
  }
  // `before` + a quoted value + `after`: the value is one argument whatever it holds.
  void Quoted(const char* before, const std::string& value, const char* after) {
    command_.text += before;
    command_.text += '"' + EscapeInQuotes(value) + '"';
    command_.text += after;
    command_.arguments.push_back(value);
  }
  EncoderCommand Take() { return std::move(command_); }

 private:
  EncoderCommand command_;
};

// A file name that starts with "-" would be read by the encoder as options.
std::string NotAnOption(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

int InRange(int index, int count, int fallback) {
  return index >= 0 && index < count ? index : fallback;
}

}  // namespace

EncoderCommand BuildEncoderCommand(const EncodeParameters& p) {
  CommandBuilder b;
  b.Quoted("", p.encoderPath, " ");
  b.Plain(" --flush ");
  // kBitRateCount leaves out the closing 0 entry, so index 14 falls back to index 9, which is 160.
  const int bitRate = kBitRates[InRange(p.bitRateIndex, kBitRateCount, kDefaultBitRateIndex)];
  if (p.bitRateMode == kConstantBitRate)
    b.Plain("--alt-preset cbr " + std::to_string(bitRate) + " ");
  else if (p.bitRateMode == kAverageBitRate)
    b.Plain("--alt-preset " + std::to_string(bitRate) + " ");
  else
    b.Plain(kQualities[InRange(p.qualityIndex, kQualities.size(), kDefaultQualityIndex)].preset);
  if (p.copyright == 1) b.Plain("-c ");
  if (p.original == 0) b.Plain("-o ");
  if (p.crc == 1) b.Plain("-p ");
  // The count is written as 4 because the letter array has a fifth element, the string's
  // terminating zero.
  b.Plain(std::string("-m ") + kStereoModeLetters[InRange(p.stereoQuality, 4, 1)] + " ");
  b.Plain("--add-id3v2 ");
  if (!p.title.empty()) {
    b.Plain("--tt ");
    b.Quoted("", p.title, " ");
  }
  if (!p.author.empty()) {
    b.Plain("--ta ");
    b.Quoted("", p.author, " ");
  }
  if (!p.comment.empty()) {
    b.Plain("--tc ");
    b.Quoted("", p.comment, " ");
  }
  b.Quoted(" ", NotAnOption(p.inputPath), "");
  b.Quoted(" ", NotAnOption(Mp3Path(p.outputBase)), " ");
  return b.Take();
}

}  // namespace tunewrap
