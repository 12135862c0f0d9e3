// The scanner the user chose, kept by its SANE name in a settings file of
// the scanner's own beside pagora.ini ("scanner.ini"): pagora.ini holds
// numbers only, and a device name outlives any list of devices.
//
//   [Scanner]
//   Device=pnm:0          the device "Set Scanner" chose (empty: the first found)
//   Source=ADF            a source to ask for (empty: the device's own)
//   [Options]
//   filename=/home/me/page.pnm   the device's own options, set by name before each scan
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagora::scanner {

struct ScannerChoice {
  std::string device;
  std::string source;
  std::vector<std::pair<std::string, std::string>> options;
};

// Where the file is: beside pagora.ini; empty when there is no home folder.
std::filesystem::path ScannerSettingsPath();

// The choice in TEXT (the file's bytes). Lines that are not "key=value" are
// passed over; within [Options] every key is one option, in file order.
ScannerChoice ParseScannerSettings(std::string_view text);

// The choice in FILE; an empty choice when it is missing, unreadable, not a
// regular file or over 64 KiB.
ScannerChoice ReadScannerSettings(const std::filesystem::path& file);

// Stores NAME as the chosen device in FILE, keeping every other byte of it;
// the file is replaced atomically. False (with *WHY) when it cannot be
// written or NAME holds a line break.
bool WriteScannerDevice(const std::filesystem::path& file, const std::string& name, std::string* why = nullptr);

}  // namespace pagora::scanner
