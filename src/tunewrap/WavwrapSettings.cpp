/*
 * Moves the four encoder options between the settings store and a WavwrapSettings, and finds the
 * encoder program. Loading and storing both take the key from SettingName, so a value is read back
 * under the name it was written with.
 */
#include "tunewrap/WavwrapSettings.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace tunewrap {

QString SettingName(WavwrapSetting setting) {
  switch (setting) {
    case WavwrapSetting::Copyright: return QStringLiteral("Copyright");
    case WavwrapSetting::Crc: return QStringLiteral("CRC");
    case WavwrapSetting::Original: return QStringLiteral("Original");
    case WavwrapSetting::StereoQuality: return QStringLiteral("StereoQuality");
  }
  return {};
}

WavwrapSettings LoadWavwrapSettings(const CRegistryHandler& history) {
  WavwrapSettings s;
  // The fallback passed along is the value already in the fresh struct, so the defaults are kept
  // in one place, the header.
  s.copyright = history.ReadDword(SettingName(WavwrapSetting::Copyright), s.copyright);
  s.crc = history.ReadDword(SettingName(WavwrapSetting::Crc), s.crc);
  s.original = history.ReadDword(SettingName(WavwrapSetting::Original), s.original);
  const int stereo = history.ReadDword(SettingName(WavwrapSetting::StereoQuality), s.stereoQuality);
  // The index picks one of four mode letters; anything else would read past them.
  if (stereo >= 0 && stereo <= 3) s.stereoQuality = stereo;
  return s;
}

bool StoreWavwrapSetting(CRegistryHandler& history, WavwrapSettings& settings,
                         WavwrapSetting setting, int value) {
  switch (setting) {
    case WavwrapSetting::Copyright: settings.copyright = value; break;
    case WavwrapSetting::Crc: settings.crc = value; break;
    case WavwrapSetting::Original: settings.original = value; break;
    case WavwrapSetting::StereoQuality: settings.stereoQuality = value; break;
  }
  return history.WriteDword(SettingName(setting), value);
}

int StereoQualityFromSelection(int selection) { return selection < 0 ? 1 : selection; }

QString FindEncoder(const CRegistryHandler& programs, QString* shownName) {
  QString wanted = programs.ReadString(QStringLiteral("Encoder"));
  if (wanted.isEmpty()) wanted = QStringLiteral("lame");
  // Set before the search, so the caller has a name for its message even when the result is empty.
  if (shownName) *shownName = wanted;
  // Only a name without a slash is searched on PATH. One such as bin/lame is taken relative to the
  // current directory and comes back absolute, or empty when it is not a file.
  if (!wanted.contains('/')) return QStandardPaths::findExecutable(wanted);
  return QFileInfo(wanted).isFile() ? QFileInfo(wanted).absoluteFilePath() : QString();
}

}  // namespace tunewrap
