// The command-line front end reads pagora.ini into a record of each run's
// own and steers the pipeline with the page settings it builds from it:
// whatever a command does, the program's settings record stays as it was
// (only the shell writes settings).
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "cli/CommandLine.h"
#include "pipeline/ReadingPipeline.h"
#include "pipeline/Recognition.h"

namespace fs = std::filesystem;
using namespace pagora;

namespace {

const std::string kPage = std::string(PAGORA_TESTDATA) + "/phototest.tif";

// Every key of the record, the working values the loading derives (the
// page road's shell sets two of them), and the page road's own hand-off
// state (capture source, page gate, work-done flag): a command builds its
// page settings and runs its pages without any of them.
std::map<std::string, int> ProgramRecord() {
  std::map<std::string, int> values;
  for (const SettingKey& key : SettingKeys()) values[key.name] = (Settings().*key.field).load();
  const SettingsRecord& r = Settings();
  values["workingImageSource"] = r.workingImageSource.load();
  values["workingNWarp"] = r.workingNWarp.load();
  values["workingExtractWebcam"] = r.workingExtractWebcam.load();
  values["smallPrintFlag"] = r.smallPrintFlag.load();
  values["scannerChecked"] = r.scannerChecked.load();
  values["captureDelay"] = r.captureDelay.load();
  values["savedCaptureDelay"] = r.savedCaptureDelay.load();
  values["brightnessFlag"] = r.brightnessFlag.load();
  values["deskewFlag"] = r.deskewFlag.load();
  values["thresholdFlag"] = r.thresholdFlag.load();
  values["sharpenFlag"] = r.sharpenFlag.load();
  values["captureSource"] = CaptureSource().load();
  values["pageGate"] = PageGate().load();
  values["workDone"] = WorkDoneFlag().load();
  return values;
}

class CommandLineSettings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("pagora-cli-settings-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "config" / "pagora");
    for (const fs::path& p : {folder_, folder_ / "config", folder_ / "config" / "pagora"})
      fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
    // Values that differ from the built-in ones, so that a command that
    // loaded them into the program's record would show.
    std::ofstream(folder_ / "config" / "pagora" / "pagora.ini")
        << "[Pagora]\nLanguage=8\nTextWindow=0\nOCRWOLF=1\nBackSize=0\nWOLF=1\nOCR_REMOVAL_S=150\n"
           "VOL=1\nSingleCol=1\nImageSource=0\n";
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    ::setenv("PAGORA_TESSDATA", PAGORA_SOURCE_DIR "/data/tessdata", 1);
    ::setenv("PAGORA_KOCR_DATA", PAGORA_SOURCE_DIR "/data/kocr", 1);

    Pix* page = pixRead(kPage.c_str());
    ASSERT_NE(page, nullptr);
    Pix* grey = pixConvertTo8(page, 0);
    ASSERT_EQ(pixWrite((folder_ / "grey.png").c_str(), grey, IFF_PNG), 0);
    pixDestroy(&grey);
    pixDestroy(&page);
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  static std::string In(const char* name) { return (folder_ / name).string(); }

  static inline fs::path folder_;
};

TEST_F(CommandLineSettings, TheFileDiffersFromTheProgramsRecord) {
  // Without this the test below could not fail.
  SettingsRecord fromFile;
  LoadSettings(fromFile, SettingsFilePath());
  EXPECT_EQ(fromFile.Language.load(), 8);
  EXPECT_EQ(fromFile.TextWindow.load(), 0);
  EXPECT_NE(fromFile.Language.load(), Settings().Language.load());
  EXPECT_NE(fromFile.OCRWOLF.load(), Settings().OCRWOLF.load());
}

TEST_F(CommandLineSettings, NoCommandSetsAProgramSetting) {
  const std::vector<std::vector<std::string>> commands = {
      {"read", kPage, "--text", In("read.txt")},
      {"read", kPage, "--language", "english", "--text", In("read-en.txt")},
      {"orient", kPage},
      {"recognise", kPage},
      {"kocr", kPage},
      {"speak", "Guten Tag", "--wav", In("speak.wav")},
      {"filter", "binarize-ocr", In("grey.png"), In("ocr.png"), "--mode", "1"},
      {"filter", "binarize-command", In("grey.png"), In("command.png"), "--mode", "2"},
      {"filter", "binarize", In("grey.png"), In("binarize.png"), "--removal", "30"},
      {"filter", "deskew", kPage, In("deskew.png")},
      {"settings"},
  };
  const std::map<std::string, int> before = ProgramRecord();
  for (const auto& args : commands) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    const std::optional<int> status = RunCommandLine(args);
    ASSERT_TRUE(status.has_value()) << line;
    EXPECT_EQ(*status, 0) << line;
    EXPECT_EQ(ProgramRecord(), before) << line;
  }
}

}  // namespace
