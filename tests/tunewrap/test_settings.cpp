// The remembered settings: defaults, persistence in the user's configuration
// folder, values that cannot be used, a store that cannot be written, and the
// encoder's path.
#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>

#include "TunewrapTestSupport.h"
#include "tunewrap/WavwrapSettings.h"

using namespace tunewrap;
using namespace tunewrap_test;
namespace fs = std::filesystem;

namespace {

// The settings live in a configuration folder that outlasts a single test, so they are cleared
// before each test against leftovers and after it for whatever runs next.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearSettings(); }
  void TearDown() override { ClearSettings(); }
};

// Writes through QSettings directly, so a test can plant values that StoreWavwrapSetting is not
// involved in. The part of the key before the slash is the group, and the destructor of the local
// QSettings writes the change out before the next reader opens the store.
void Store(const char* key, const QVariant& value) {
  QSettings s(QStringLiteral("Vantorel"), QStringLiteral("wavwrap"));
  s.setValue(QString::fromLatin1(key), value);
}

}  // namespace

TEST_F(SettingsTest, NothingStoredGivesTheDefaults) {
  const WavwrapSettings s = LoadWavwrapSettings(CRegistryHandler(QStringLiteral("History")));
  EXPECT_EQ(s.copyright, 1);
  EXPECT_EQ(s.crc, 0);
  EXPECT_EQ(s.original, 1);
  EXPECT_EQ(s.stereoQuality, 1);
}

TEST_F(SettingsTest, AStoredValueIsThereForTheNextRun) {
  {
    // The block ends the handler's life before the file is examined and the settings are loaded
    // again, which stands in for a program restart.
    CRegistryHandler history(QStringLiteral("History"));
    ASSERT_TRUE(history.IsOpen());
    WavwrapSettings s = LoadWavwrapSettings(history);
    EXPECT_TRUE(StoreWavwrapSetting(history, s, WavwrapSetting::Crc, 1));
    EXPECT_TRUE(StoreWavwrapSetting(history, s, WavwrapSetting::Copyright, 0));
    EXPECT_TRUE(StoreWavwrapSetting(history, s, WavwrapSetting::StereoQuality, 3));
    EXPECT_TRUE(StoreWavwrapSetting(history, s, WavwrapSetting::Original, 0));
  }
  // In the file at once, under the user's configuration folder, group "History".
  const fs::path file = ConfigFolder() / "Vantorel" / "wavwrap.conf";
  ASSERT_TRUE(fs::exists(file));
  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("[History]"), std::string::npos) << text;
  EXPECT_NE(text.find("CRC=1"), std::string::npos) << text;
  EXPECT_NE(text.find("StereoQuality=3"), std::string::npos) << text;

  // The four stored values all differ from the defaults 1, 0, 1 and 1, so a load that fell back to
  // defaults could not pass.
  const WavwrapSettings again = LoadWavwrapSettings(CRegistryHandler(QStringLiteral("History")));
  EXPECT_EQ(again.copyright, 0);
  EXPECT_EQ(again.crc, 1);
  EXPECT_EQ(again.original, 0);
  EXPECT_EQ(again.stereoQuality, 3);
}

TEST_F(SettingsTest, UnusableValuesGiveTheDefaults) {
  Store("History/StereoQuality", 7);   // past the four modes
  Store("History/CRC", "yes");         // not a number
  Store("History/Original", -1);       // kept: only 0 marks the stream not original
  Store("Other/Copyright", 0);         // another group
  const WavwrapSettings s = LoadWavwrapSettings(CRegistryHandler(QStringLiteral("History")));
  // 7 is replaced by the default 1, not clamped to the highest mode, 3.
  EXPECT_EQ(s.stereoQuality, 1);
  EXPECT_EQ(s.crc, 0);
  EXPECT_EQ(s.original, -1);
  EXPECT_EQ(s.copyright, 1);
  // The lower end of the range, tested separately because the same key held 7 above.
  Store("History/StereoQuality", -1);
  EXPECT_EQ(LoadWavwrapSettings(CRegistryHandler(QStringLiteral("History"))).stereoQuality, 1);
}

TEST_F(SettingsTest, AStoreThatCannotBeWrittenLeavesTheDefaults) {
  Store("History/CRC", 1);
  // The organisation's folder is taken by a file: nothing can be read or made there.
  const fs::path org = ConfigFolder() / "Vantorel";
  // The folder made by the store above has to go first, since a file cannot be created under a
  // name that a folder holds.
  fs::remove_all(org);
  WriteFile(org, "not a folder");
  CRegistryHandler history(QStringLiteral("History"));
  EXPECT_FALSE(history.IsOpen());
  WavwrapSettings s = LoadWavwrapSettings(history);
  EXPECT_EQ(s.crc, 0);
  // A change holds for this run but is not stored.
  EXPECT_FALSE(StoreWavwrapSetting(history, s, WavwrapSetting::Crc, 1));
  // The settings object takes the new value even though the call returned false.
  EXPECT_EQ(s.crc, 1);
  EXPECT_EQ(ReadFile(org), "not a folder");
}

TEST_F(SettingsTest, NoSelectionStoresOne) {
  // -1 is the index Qt's selection widgets report when nothing is selected; it becomes 1, the same
  // as the default. The ends of the valid range, 0 and 3, pass through unchanged.
  EXPECT_EQ(StereoQualityFromSelection(-1), 1);
  EXPECT_EQ(StereoQualityFromSelection(0), 0);
  EXPECT_EQ(StereoQualityFromSelection(3), 3);
}

TEST_F(SettingsTest, TheEncoderIsLameOnPathUnlessASettingNamesIt) {
  QString shown;
  // Nothing is stored yet, so the search falls to PATH. The second argument receives the name that
  // was looked for, here the bare "lame" and not the path found.
  EXPECT_EQ(FindEncoder(CRegistryHandler(QStringLiteral("Programs")), &shown),
            QStandardPaths::findExecutable(QStringLiteral("lame")));
  EXPECT_EQ(shown, "lame");
  // Without this, the comparison above would also hold with both sides empty.
  EXPECT_FALSE(QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty()) << "lame is a dependency";

  TempFolder folder;
  // The blank in the name shows that the setting is taken as one path and not split into a program
  // and arguments.
  const fs::path standIn = WriteStandIn(folder.path(), "my encoder", "exit 0");
  Store("Programs/Encoder", QString::fromStdString(standIn.string()));
  EXPECT_EQ(FindEncoder(CRegistryHandler(QStringLiteral("Programs")), &shown).toStdString(), standIn.string());

  Store("Programs/Encoder", folder.q("missing/lame"));
  // A setting that names a missing encoder gives an empty result and does not fall back to the
  // lame on PATH; the name still comes back for display.
  EXPECT_TRUE(FindEncoder(CRegistryHandler(QStringLiteral("Programs")), &shown).isEmpty());
  EXPECT_EQ(shown, folder.q("missing/lame"));

  // A bare name without a folder, again with no fallback when it is not found.
  Store("Programs/Encoder", QStringLiteral("no-such-encoder-on-path"));
  EXPECT_TRUE(FindEncoder(CRegistryHandler(QStringLiteral("Programs")), &shown).isEmpty());
  EXPECT_EQ(shown, "no-such-encoder-on-path");
}
