// Finding the MP3 player: the removable drives the system has mounted, in a
// fixed order, and the first of them on which a test file can be created.
//
// The drives come from UDisks2 over D-Bus (what desktops use) when its
// service answers, else from the mount table and the kernel's block-device
// attributes in sysfs. Both give the same candidates; the choice is one rule.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::player {

// A mounted file system on a drive that may be a player.
struct DriveCandidate {
  std::string device;                // "/dev/sdb1": the fixed order is by this name
  std::filesystem::path mountPoint;  // where its files are
  bool removable = false;            // the drive or its media can be taken out, or it is on USB
  std::string drivePath;             // UDisks2 drive object (power off); empty without UDisks2
  std::string blockPath;             // UDisks2 block object (unmount); empty without UDisks2
};

// Whether a file can be created in ROOT: a fresh file is created there
// (never one that exists: a "test.out" of the user's is left alone), then
// closed and deleted.
bool CanCreateTestFile(const std::filesystem::path& root);

// The first removable candidate, in device-name order, on which a test file
// can be created; others (fixed drives, write-protected cards) are skipped.
std::optional<DriveCandidate> ChoosePlayer(std::vector<DriveCandidate> candidates);

// The mount table fallback: the file systems of MOUNTINFO (the text of
// /proc/self/mountinfo) whose block device SYSFSBLOCK (/sys/class/block)
// calls removable, or whose device sits on a USB bus. Mount points with
// escapes ("\040" for a space) are decoded.
std::vector<DriveCandidate> CandidatesFromMountTable(std::string_view mountinfo,
                                                     const std::filesystem::path& sysfsBlock);

// The candidates UDisks2 gives on the system bus (or on the bus at
// BUSADDRESS when not empty: tests). Nothing when the service does not answer
// (*SERVICEANSWERED false then).
std::vector<DriveCandidate> CandidatesFromUDisks2(const std::string& busAddress,
                                                  bool* serviceAnswered);

// FindPlayerDrive: UDisks2 when it answers, else the mount table; then the
// rule. BUSADDRESS as above; MOUNTINFO and SYSFSBLOCK name the fallback's
// files (empty: the system's).
std::optional<DriveCandidate> FindPlayerDrive(const std::string& busAddress = {},
                                              const std::filesystem::path& mountinfo = {},
                                              const std::filesystem::path& sysfsBlock = {});

// After a save: unmounts the drive's file system and powers the drive off
// through UDisks2, so that it can be pulled out safely. False when UDisks2
// cannot (no service, not allowed, busy); the data is synced in any case.
bool PowerOffPlayer(const DriveCandidate& drive, const std::string& busAddress = {});

}  // namespace pagora::player
