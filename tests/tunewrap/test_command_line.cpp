// The encoder's command line, piece by piece, its argument vector, and the
// program's own command-line options.
#include <gtest/gtest.h>

#include "tunewrap/CCmdLineParser.h"
#include "tunewrap/EncoderCommand.h"

using namespace tunewrap;

namespace {

// Checks the encoder command in both its forms, quoted text and argument vector, and the parsing
// of the program's own options. The command tests take the parameters returned here, change some
// fields and hand them to BuildEncoderCommand. SplitCommandLine ties the two forms together by
// splitting the text back into arguments to compare with the vector. The paths are plain strings
// that no test here creates, and the tests share no state, so their order does not matter.
EncodeParameters Defaults() {
  EncodeParameters p;
  p.encoderPath = "/usr/bin/lame";
  p.inputPath = "in.wav";
  p.outputBase = "out";
  return p;
}

// Splits a command line by the C run-time rules the command text is quoted
// for: blanks separate arguments outside quotes; 2n backslashes before a quote
// give n and the quote delimits, 2n+1 give n and a literal quote; other
// backslashes stand for themselves.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // The command text ends with a blank; without this check it would yield an empty extra
    // argument.
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    // Blanks end an argument only outside quotes. A pair of quotes with nothing between them still
    // gives an argument, an empty one, because the push below does not depend on the content.
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        // The whole run is counted first, as its meaning depends on the character after it.
        std::size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          // Three backslashes and a quote give n = 3: one backslash is kept, and the quote is
          // added and skipped. With an even n the quote stays unread, so the next pass takes it as
          // a delimiter.
          if (n % 2) arg += '"', ++i;
        } else {
          arg.append(n, '\\');
        }
      } else if (line[i] == '"') {
        quoted = !quoted;
        ++i;
      } else {
        arg += line[i++];
      }
    }
    out.push_back(arg);
  }
  return out;
}

}  // namespace

// The comparison is exact, down to the double blanks and the one at the end. No -o appears because
// the original flag is on by default and the option stands for its absence.
TEST(EncoderCommand, DefaultsGiveTheStandardPresetCopyrightAndJointStereo) {
  EXPECT_EQ(BuildEncoderCommand(Defaults()).text,
            "\"/usr/bin/lame\"  --flush --alt-preset standard -c -m j --add-id3v2  \"in.wav\" \"out.mp3\" ");
}

TEST(EncoderCommand, EachChoiceGivesItsPiece) {
  // Each change is a lambda without captures, so it converts to a plain function pointer. The
  // expected piece ends in a blank and the comparison adds another before the input file. In the
  // last case the rates have indexes 0 to 13, so 14 is one past the end and gives 160, while
  // stereo quality 9 gives joint stereo.
  struct Case {
    const char* name;
    void (*change)(EncodeParameters&);
    const char* expected;  // the text between "--flush " and " \"in.wav\""
  } cases[] = {
      {"constant 320", [](EncodeParameters& p) { p.bitRateMode = kConstantBitRate, p.bitRateIndex = 13; },
       "--alt-preset cbr 320 -c -m j --add-id3v2 "},
      {"constant 32", [](EncodeParameters& p) { p.bitRateMode = kConstantBitRate, p.bitRateIndex = 0; },
       "--alt-preset cbr 32 -c -m j --add-id3v2 "},
      {"average default", [](EncodeParameters& p) { p.bitRateMode = kAverageBitRate; },
       "--alt-preset 160 -c -m j --add-id3v2 "},
      {"reasonable", [](EncodeParameters& p) { p.qualityIndex = 0; },
       "--alt-preset fast standard -c -m j --add-id3v2 "},
      {"extreme", [](EncodeParameters& p) { p.qualityIndex = 2; },
       "--alt-preset extreme -c -m j --add-id3v2 "},
      {"bit rate ignored in variable mode", [](EncodeParameters& p) { p.bitRateIndex = 13; },
       "--alt-preset standard -c -m j --add-id3v2 "},
      {"flags reversed",
       [](EncodeParameters& p) { p.copyright = 0, p.original = 0, p.crc = 1; },
       "--alt-preset standard -o -p -m j --add-id3v2 "},
      {"stereo", [](EncodeParameters& p) { p.stereoQuality = 0; }, "--alt-preset standard -c -m s --add-id3v2 "},
      {"forced", [](EncodeParameters& p) { p.stereoQuality = 2; }, "--alt-preset standard -c -m f --add-id3v2 "},
      {"mono", [](EncodeParameters& p) { p.stereoQuality = 3; }, "--alt-preset standard -c -m m --add-id3v2 "},
      {"all three tags",
       [](EncodeParameters& p) { p.title = "T", p.author = "A", p.comment = "C"; },
       "--alt-preset standard -c -m j --add-id3v2 --tt \"T\" --ta \"A\" --tc \"C\" "},
      {"empty title left out",
       [](EncodeParameters& p) { p.author = "A", p.comment = "C"; },
       "--alt-preset standard -c -m j --add-id3v2 --ta \"A\" --tc \"C\" "},
      {"comment only", [](EncodeParameters& p) { p.comment = "a b"; },
       "--alt-preset standard -c -m j --add-id3v2 --tc \"a b\" "},
      {"quote in a title", [](EncodeParameters& p) { p.title = "say \"hi\""; },
       "--alt-preset standard -c -m j --add-id3v2 --tt \"say \\\"hi\\\"\" "},
      {"out-of-range indexes fall back",
       [](EncodeParameters& p) { p.bitRateMode = kConstantBitRate, p.bitRateIndex = 14, p.stereoQuality = 9; },
       "--alt-preset cbr 160 -c -m j --add-id3v2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh parameters for each case keep one change from leaking into the next.
    EncodeParameters p = Defaults();
    c.change(p);
    EXPECT_EQ(BuildEncoderCommand(p).text,
              std::string("\"/usr/bin/lame\"  --flush ") + c.expected + " \"in.wav\" \"out.mp3\" ");
  }
}

TEST(EncoderCommand, OutputIsTheBaseFollowedByMp3) {
  EncodeParameters p = Defaults();
  p.inputPath = "/music/my song.wav";
  // Only ".wav" is cut, leaving "/music/my.song.v2", so the dots within the name survive when
  // ".mp3" is added.
  p.outputBase = OutputBaseName("/music/my.song.v2.wav");
  const std::string text = BuildEncoderCommand(p).text;
  EXPECT_TRUE(text.ends_with(" \"/music/my song.wav\" \"/music/my.song.v2.mp3\" ")) << text;
}

// The prefix "./" names the same file but keeps the encoder from reading a leading dash as an
// option. The input is the last argument but one, the output the last.
TEST(EncoderCommand, FileNamesStartingWithADashAreNotOptions) {
  EncodeParameters p = Defaults();
  p.inputPath = "-V0.wav";
  p.outputBase = "--help";
  const EncoderCommand c = BuildEncoderCommand(p);
  EXPECT_EQ(c.arguments[c.arguments.size() - 2], "./-V0.wav");
  EXPECT_EQ(c.arguments.back(), "./--help.mp3");
}

// Backslashes need doubling only where a quote follows, including the closing one. One backslash
// before a quote becomes three: two for the backslash itself and one to make the quote literal.
TEST(EncoderCommand, EscapingInQuotes) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"a\"b", "a\\\"b"},
      {"C:\\dir\\", "C:\\dir\\\\"},            // a trailing backslash must not eat the closing quote
      {"a\\\"b", "a\\\\\\\"b"},               // a backslash before a quote
      {"a\\b", "a\\b"},                       // other backslashes stay
      {"", ""},
  };
  for (const auto& [value, escaped] : cases) EXPECT_EQ(EscapeInQuotes(value), escaped) << value;
}

// Each tag text reaches the encoder as one argument, whatever it holds, and the
// command text splits into exactly the argument vector it is started with.
TEST(EncoderCommand, TextAndArgumentsAgreeForHostileTexts) {
  const char* texts[] = {"say \"hi\"", "a; rm -rf ~", "$(touch /tmp/pwned)", "`id`", "  spaced  ",
                         "back\\slash\\", "\\\"", "--help", "-o", "tab\there", "Ünïcødé ☃", "&|<>%PATH%"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EncodeParameters p = Defaults();
    p.title = text;
    // The added "2" tells the author from the title, so swapped tags would show, and it puts a
    // character after a trailing backslash.
    p.author = std::string(text) + "2";
    p.comment = text;
    // The leading folder means that even "--help" gives a path without a leading dash, so no "./"
    // is expected here.
    p.inputPath = std::string("/tmp/") + text + ".wav";
    p.outputBase = std::string("/tmp/") + text;
    const EncoderCommand c = BuildEncoderCommand(p);
    const std::vector<std::string> expected = {
        "/usr/bin/lame", "--flush", "--alt-preset", "standard", "-c", "-m", "j", "--add-id3v2",
        "--tt", p.title, "--ta", p.author, "--tc", p.comment, p.inputPath, p.outputBase + ".mp3"};
    EXPECT_EQ(c.arguments, expected);
    EXPECT_EQ(SplitCommandLine(c.text), c.arguments);
  }
}

TEST(EncoderCommand, PresetWordsAreSeparateArguments) {
  EncodeParameters p = Defaults();
  p.qualityIndex = 0;
  std::vector<std::string> args = BuildEncoderCommand(p).arguments;
  // Element 0 is the program, so the range covers the four arguments after it. "fast standard" in
  // one argument would not match.
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.begin() + 5),
            (std::vector<std::string>{"--flush", "--alt-preset", "fast", "standard"}));
  // The quality index stays at 0 to show that it has no effect in constant mode.
  p.bitRateMode = kConstantBitRate;
  p.bitRateIndex = 13;
  args = BuildEncoderCommand(p).arguments;
  EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.begin() + 5),
            (std::vector<std::string>{"--alt-preset", "cbr", "320"}));
}

TEST(CmdLineParser, LettersAndValues) {
  // Letters are case-sensitive, and the first pair wins even when its value is empty: "/o:" hides
  // the later "/o:out.mp3". Callers can tell an empty value from an absent one, which gives
  // nullopt. Later colons belong to the value.
  const CCmdLineParser parser({"/i:in.wav", "stray", "/o:", "/I:upper.wav", "/x", "-i:dash.wav",
                               "/i:second.wav", "/o:out.mp3", "/i:/abs/path with spaces.wav"});
  EXPECT_EQ(parser.Value('i'), "in.wav");  // the first pair wins
  EXPECT_EQ(parser.Value('o'), "");        // present but empty
  EXPECT_EQ(parser.Value('I'), "upper.wav");
  EXPECT_EQ(parser.Value('x'), std::nullopt);  // no ":"
  EXPECT_EQ(CCmdLineParser({}).Value('i'), std::nullopt);
  EXPECT_EQ(CCmdLineParser({"/o:a:b"}).Value('o'), "a:b");
  EXPECT_EQ(CCmdLineParser({"/o"}).Value('o'), std::nullopt);
}

TEST(CmdLineParser, OutputBaseLosesThePartFromTheLastDot) {
  // The last dot counts only after the last slash. In "/music/vol.2/track" it comes before it, so
  // nothing is cut.
  const std::pair<const char*, const char*> cases[] = {
      {"out.mp3", "out"},
      {"my.song.v2.wav", "my.song.v2"},
      {"/music/a.b.c", "/music/a.b"},
      {"noextension", "noextension"},
      {"/music/vol.2/track", "/music/vol.2/track"},  // a dot in a folder is no extension
      {"/music/vol.2/track.wav", "/music/vol.2/track"},
      {"trailing.", "trailing"},
      {"", ""},
  };
  for (const auto& [path, base] : cases) EXPECT_EQ(OutputBaseName(path), base) << path;
}
