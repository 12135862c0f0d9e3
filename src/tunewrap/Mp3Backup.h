#pragma once
// Keeps an MP3 that an encode is about to replace, under a unique name in the
// same folder, until the encode has either made a new file (the backup goes)
// or not (the old file comes back). The file is moved, not copied, so it is
// never half there.
#include <filesystem>
#include <system_error>

namespace tunewrap {

class Mp3Backup {
 public:
  Mp3Backup() = default;
  Mp3Backup(const Mp3Backup&) = delete;
  Mp3Backup& operator=(const Mp3Backup&) = delete;

  // Moves `mp3` aside when it exists. False (with `error`) when it exists but
  // could not be moved; then nothing was changed.
  bool Make(const std::filesystem::path& mp3, std::error_code& error);
  bool HasBackup() const { return !backup_.empty(); }
  const std::filesystem::path& BackupPath() const { return backup_; }

  // The encode made its file: the old one is no longer needed.
  void Discard();
  // The encode failed: whatever it left under the MP3 name is replaced by the
  // old file; with no old file, a partial output of the failed encode goes.
  void Restore();

 private:
  std::filesystem::path mp3_;
  std::filesystem::path backup_;
};

}  // namespace tunewrap
