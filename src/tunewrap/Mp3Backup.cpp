#include "tunewrap/Mp3Backup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tunewrap {

namespace fs = std::filesystem;

bool Mp3Backup::Make(const fs::path& mp3, std::error_code& error) {
  error.clear();
  mp3_ = mp3;
  backup_.clear();
  if (!fs::exists(fs::symlink_status(mp3))) return true;
  // A unique name beside the file, made exclusively, then replaced by the
  // file itself in one rename.
  std::string name = (mp3.parent_path() / ("." + mp3.filename().string() + ".wavwrap-XXXXXX")).string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error.assign(errno, std::generic_category());
    return false;
  }
  ::close(fd);
  fs::rename(mp3, name, error);
  if (error) {
    std::error_code ignored;
    fs::remove(name, ignored);
    return false;
  }
  backup_ = name;
  return true;
}

void Mp3Backup::Discard() {
  std::error_code ignored;
  if (!backup_.empty()) fs::remove(backup_, ignored);
  backup_.clear();
  mp3_.clear();
}

void Mp3Backup::Restore() {
  std::error_code ignored;
  if (!backup_.empty())
    fs::rename(backup_, mp3_, ignored);
  else if (!mp3_.empty())
    fs::remove(mp3_, ignored);
  backup_.clear();
  mp3_.clear();  // once only: a second call must not remove the restored file
}

}  // namespace tunewrap
