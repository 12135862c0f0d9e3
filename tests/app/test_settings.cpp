// The settings file: reading and writing single keys without disturbing the
// rest of the file, the two start-up reads and their derived values.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/IniText.h"
#include "base/Settings.h"

namespace fs = std::filesystem;
using namespace pagora;

namespace {

// Checks the settings code at three levels: text functions that parse, look up and replace a key,
// file functions that read and write one key, and LoadSettings, which fills a SettingsRecord and
// derives working values from it. The fixture gives each test its own folder and a path in file_,
// but no file until Write or WriteSetting makes one. Write and Read pass raw bytes, so line
// endings and stray bytes can be compared exactly.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests apart, even when several run at once.
    dir_ = fs::temp_directory_path() / ("pagora-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / "pagora.ini";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& text) {
    std::ofstream out(file_, std::ios::binary);
    out << text;
  }
  std::string Read() const {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
  fs::path file_;
};

}  // namespace

TEST(IniInteger, AcceptsOnlyWholeDecimalNumbersInRange) {
  // Blanks around the number are allowed, but everything between them must belong to it, so
  // "12abc" gives no value instead of 12. Leading zeros do not mean octal: "007" is 7. One past
  // the largest int, 2147483648, is refused and not clamped.
  struct Case {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"5", 5},           {"+5", 5},          {"007", 7},         {"-12", -12},
      {" 42 ", 42},       {"2147483647", 2147483647},            {"-2147483648", -2147483648LL},
      {"12abc", {}},      {"", {}},           {"+", {}},          {"0x10", {}},
      {"99999999999", {}}, {"2147483648", {}}, {"1 2", {}},        {"\x01\xff", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIniInteger(c.text), c.value) << "'" << c.text << "'";
}

TEST(IniText, LookupFollowsTheFileFormat) {
  // An empty optional means that the key was not found, which differs from a key with an empty
  // value. Section and key match without regard to case, and only lines inside the wanted section
  // count.
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"[Pagora]\nVOL=3\n", "VOL", "3"},
      {"[pagora]\r\nvol = 3\r\n", "VOL", "3"},                  // case and spaces
      {"[Pagora]\nVOL=1\nVOL=2\n", "VOL", "1"},                 // first duplicate wins
      {"VOL=9\n[Pagora]\nX=1\n", "VOL", {}},                    // before any section
      {"[Other]\nVOL=9\n[Pagora]\n", "VOL", {}},                // another section
      {"[Pagora]\nX=1\n[Other]\nVOL=9\n", "VOL", {}},
      {"[Pagora]\n;VOL=4\nVOL=5", "VOL", "5"},                  // comment, no final newline
      {"", "VOL", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IniLookup(c.text, "Pagora", c.key), c.value) << c.text;
}

TEST(IniText, WriteChangesOnlyThatKeysLine) {
  // A replaced line keeps the spelling of its key but loses the spaces around the equals sign:
  // "vol = 1" becomes "vol=2". A new key goes after the last filled line of its section, ahead of
  // the blank line before the next one. New lines take the ending the file already uses, and an
  // empty file gets CRLF.
  struct Case {
    const char* before;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"", "VOL", "2", "[Pagora]\r\nVOL=2\r\n"},
      {"[Pagora]\nVOL=1\nX=5\n", "VOL", "2", "[Pagora]\nVOL=2\nX=5\n"},
      {"[Pagora]\r\nvol = 1\r\nX=5\r\n", "VOL", "2", "[Pagora]\r\nvol=2\r\nX=5\r\n"},
      {"[Pagora]\nVOL=1\nVOL=7\n", "VOL", "3", "[Pagora]\nVOL=3\nVOL=7\n"},
      {"; note\n[Pagora]\nX=5\n\n[Other]\nVOL=1\n", "VOL", "4",
       "; note\n[Pagora]\nX=5\nVOL=4\n\n[Other]\nVOL=1\n"},
      {"[Pagora]\nX=5", "VOL", "4", "[Pagora]\nX=5\nVOL=4\n"},
      {"[Other]\r\nA=1", "VOL", "4", "[Other]\r\nA=1\r\n[Pagora]\r\nVOL=4\r\n"},
      {"junk\x01\x02\xff\n", "VOL", "1", "junk\x01\x02\xff\n[Pagora]\nVOL=1\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IniWithValue(c.before, "Pagora", c.key, c.value), c.after) << c.before;
}

TEST_F(SettingsFile, ReadFallsBackToTheDefault) {
  EXPECT_EQ(ReadSetting(file_, "VOL", 3), 3);  // no file
  // Two values that do not parse and two unusual ones that do. The first two must give the
  // caller's default, not a partial or clamped number; "+5" gives 5 and "007" gives 7.
  Write("[Pagora]\nVOL=12abc\nSRBACK=99999999999\nBackSize=+5\nTORMP3=007\n");
  EXPECT_EQ(ReadSetting(file_, "VOL", 3), 3);
  EXPECT_EQ(ReadSetting(file_, "SRBACK", 61), 61);
  // The key is asked for in another case than the file holds.
  EXPECT_EQ(ReadSetting(file_, "backsize", 61), 5);
  EXPECT_EQ(ReadSetting(file_, "TORMP3", 1), 7);
}

TEST_F(SettingsFile, WriteKeepsEveryOtherByte) {
  // A line this long would be cut or split by a reader with a modest fixed line buffer.
  std::string longLine(100000, 'x');
  std::string original = "# kept\r\n[Pagora]\r\nUnknown=abc\r\nVOL=1\r\n" + longLine +
                         "\r\n[Other]\r\nVOL=8\r\n";
  Write(original);
  ASSERT_TRUE(WriteSetting(file_, "VOL", 4));
  std::string expected = original;
  // The search finds the line in [Pagora], and 5 is the length of "VOL=1". The VOL=8 under [Other]
  // has to survive.
  expected.replace(expected.find("VOL=1"), 5, "VOL=4");
  EXPECT_EQ(Read(), expected);
  EXPECT_EQ(ReadSetting(file_, "VOL", 0), 4);
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFileAndReportsIt) {
  // A settings path whose folder is a plain file cannot be written.
  fs::path blocked = dir_ / "notafolder";
  { std::ofstream(blocked) << "x"; }
  // A plain file stands where the folder should be, so neither the folder nor the file can be
  // made, and the call must return false.
  EXPECT_FALSE(WriteSetting(blocked / "pagora.ini", "VOL", 2));
  EXPECT_EQ(ReadSetting(blocked / "pagora.ini", "VOL", 1), 1);
}

TEST_F(SettingsFile, WriteLeavesNoTemporaryFilesBehind) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(WriteSetting(file_, "VOL", i));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    std::string name = entry.path().filename().string();
    // The lock file may stay beside the settings; anything else would be a remnant of one of the
    // five writes.
    EXPECT_TRUE(name == "pagora.ini" || name == "pagora.ini.lock") << name;
  }
}

TEST_F(SettingsFile, ConcurrentProcessesLoseNoWrite) {
  // Every process rewrites the same file but has a key of its own. If two of them read the old
  // text at once, the later write would drop the other's key, which is the loss looked for here.
  constexpr int kProcesses = 8, kWrites = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must not return from the test body, since it would then run TearDown and delete
    // the folder the others still use. It reports through its exit code instead.
    if (pid == 0) {
      bool ok = true;
      // The write stands before the && so that it still runs after an earlier failure, while ok
      // remembers that failure.
      for (int i = 1; i <= kWrites; ++i) ok = WriteSetting(file_, "Key" + std::to_string(p), i) && ok;
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  // All children must have ended before the values are read; otherwise a key could still be short
  // of its last write.
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Each key must hold 40, the last value written to it. The default -1 tells a lost key from an
  // outdated one.
  for (int p = 0; p < kProcesses; ++p)
    EXPECT_EQ(ReadSetting(file_, "Key" + std::to_string(p), -1), kWrites) << p;
}

TEST_F(SettingsFile, FreshInstallationDefaults) {
  SettingsRecord r;
  // No file exists at this point, so every value below is a built-in default.
  LoadSettings(r, file_);
  EXPECT_EQ(r.Language, 1);
  EXPECT_EQ(r.TextWindow, 1);
  EXPECT_EQ(r.workingImageSource, 1);
  EXPECT_EQ(r.scannerChecked, 0);
  EXPECT_EQ(r.TORMP3, 1);
  EXPECT_EQ(r.FlowLayout, 1);
  EXPECT_EQ(r.BackSize, 61);
  EXPECT_EQ(r.SRBACK, 61);
  EXPECT_EQ(r.OCR_REMOVAL_S, 61);
  EXPECT_EQ(r.captureDelay, 0);
  EXPECT_EQ(r.CTYPE, 0);
  EXPECT_EQ(r.BWTYPE, 1);
  EXPECT_EQ(r.RATE, 175);
}

TEST_F(SettingsFile, DerivedValuesAtLoad) {
  struct Case {
    const char* file;
    // The expected values after loading. workingNWarp is the value in effect and nwarp the stored
    // one: with TURBO=1 and NWarp=1 they are 0 and 1. In accessible mode the defaults become delay
    // 10, CTYPE 1 and BWTYPE 0, but a key present in the file wins, as GammaMenu=4 gives delay 4.
    int language, delay, ctype, bwtype, workingNWarp, nwarp, imageSource;
  } cases[] = {
      {"[Pagora]\nLanguage=0\n", 1, 0, 0, 1, 0, 0, 1},
      {"[Pagora]\nLanguage=2\n", 2, 0, 0, 1, 0, 0, 1},  // kept: prompts fall back
      {"[Pagora]\nTextWindow=0\n", 1, 10, 1, 0, 0, 0, 1},
      {"[Pagora]\nTextWindow=0\nGammaMenu=4\n", 1, 4, 1, 0, 0, 0, 1},
      {"[Pagora]\nTextWindow=0\nCTYPE=0\nBWTYPE=1\n", 1, 10, 0, 1, 0, 0, 1},
      // A value a hand-edited file holds is the accessible mode, as everywhere.
      {"[Pagora]\nTextWindow=2\n", 1, 10, 1, 0, 0, 0, 1},
      {"[Pagora]\nTextWindow=-1\n", 1, 10, 1, 0, 0, 0, 1},
      {"[Pagora]\nTURBO=1\nNWarp=1\n", 1, 0, 0, 1, 0, 1, 1},
      {"[Pagora]\nNWarp=1\n", 1, 0, 0, 1, 1, 1, 1},
      {"[Pagora]\nImageSource=0\n", 1, 0, 0, 1, 0, 0, 0},
      {"[Pagora]\nImageSource=7\n", 1, 0, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Write(c.file);
    // A new record for each row, so no value carries over from the row before.
    SettingsRecord r;
    LoadSettings(r, file_);
    SCOPED_TRACE(c.file);
    EXPECT_EQ(r.Language, c.language);
    EXPECT_EQ(r.captureDelay, c.delay);
    EXPECT_EQ(r.savedCaptureDelay, c.delay);
    EXPECT_EQ(r.CTYPE, c.ctype);
    EXPECT_EQ(r.BWTYPE, c.bwtype);
    EXPECT_EQ(r.workingNWarp, c.workingNWarp);
    EXPECT_EQ(r.NWarp, c.nwarp);
    EXPECT_EQ(r.workingImageSource, c.imageSource);
    // scannerChecked is the opposite of the image source: ImageSource=7 loads as source 0, which
    // gives 1 here.
    EXPECT_EQ(r.scannerChecked, 1 - c.imageSource);
  }
  // TURBO also overrides the straightening flag, again only in the working value.
  Write("[Pagora]\nTURBO=1\nNWarp=1\nEXTRACT_WEBCAM=1\n");
  SettingsRecord r;
  LoadSettings(r, file_);
  EXPECT_EQ(r.workingExtractWebcam, 0);
  EXPECT_EQ(ReadSetting(file_, "NWarp", 0), 1);  // the file keeps its value
}

// Only 1 is the graphical mode; the mode switch stores 0 or 1.
TEST(OperatingMode, OnlyOneIsGraphical) {
  // Any value but 1 counts as accessible, so 2 and -1 from a file edited by hand do not end up in
  // graphical mode.
  const struct {
    int textWindow;
    Mode mode;
  } cases[] = {{1, Mode::Graphical}, {0, Mode::Accessible}, {2, Mode::Accessible}, {-1, Mode::Accessible}};
  for (const auto& c : cases) {
    EXPECT_EQ(ModeOf(c.textWindow), c.mode) << c.textWindow;
    SettingsRecord r;
    r.TextWindow = c.textWindow;
    // The overload taking a record must agree with the one taking the bare number.
    EXPECT_EQ(ModeOf(r), c.mode) << c.textWindow;
  }
  // The way back gives only 1 or 0, so a stored 2 is not reproduced from its mode.
  EXPECT_EQ(TextWindowValue(Mode::Graphical), 1);
  EXPECT_EQ(TextWindowValue(Mode::Accessible), 0);
}

TEST_F(SettingsFile, WorkingFlagsFollowTheirKeys) {
  // Each key feeds a flag with a different name, such as Gamma for brightnessFlag and DoResEnhance
  // for smallPrintFlag.
  Write("[Pagora]\nGamma=1\nDoDeskew=2\nDoThresh=1\nDoSharpen=1\nDoResEnhance=1\n");
  SettingsRecord r;
  LoadSettings(r, file_);
  EXPECT_EQ(r.brightnessFlag, 1);
  EXPECT_EQ(r.deskewFlag, 0);  // only the value 1 switches a step on
  EXPECT_EQ(r.thresholdFlag, 1);
  EXPECT_EQ(r.sharpenFlag, 1);
  EXPECT_EQ(r.smallPrintFlag, 1);
}

TEST(SettingsLocation, FollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
  // Only the path is worked out; the folder need not exist.
  EXPECT_EQ(SettingsFilePath(), fs::path("/somewhere/config/pagora/pagora.ini"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  EXPECT_NE(SettingsFilePath().string().find("/.config/pagora/pagora.ini"), std::string::npos);
  // Puts the environment back for whatever runs later in this process. A variable that was unset
  // is removed again, not left behind as an empty string.
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}
