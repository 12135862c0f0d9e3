#pragma once
// The four remembered encoder settings of group "History", with their
// defaults, read when the main dialog is made and stored the moment one
// changes.
#include <QString>

#include "tunewrap/CRegistryHandler.h"

namespace tunewrap {

enum class WavwrapSetting { Copyright, Crc, Original, StereoQuality };

struct WavwrapSettings {
  int copyright = 1;
  int crc = 0;
  int original = 1;
  int stereoQuality = 1;  // index into kStereoModeNames
};

QString SettingName(WavwrapSetting setting);  // "Copyright", "CRC", "Original", "StereoQuality"

// Missing, unreadable or out-of-range values give the defaults.
WavwrapSettings LoadWavwrapSettings(const CRegistryHandler& history);

// Sets one value in `settings` (it holds for this run even when the store
// cannot be written) and stores it. True when stored.
bool StoreWavwrapSetting(CRegistryHandler& history, WavwrapSettings& settings,
                         WavwrapSetting setting, int value);

// The stereo combo box's selection as stored: no selection stores 1.
int StereoQualityFromSelection(int selection);

// The encoder to start: the "Encoder" value of group "Programs" when set
// (a bare name is looked up on PATH), else "lame" on PATH. `shownName` gets
// what was looked for, for the message when nothing is found there.
QString FindEncoder(const CRegistryHandler& programs, QString* shownName);

}  // namespace tunewrap
