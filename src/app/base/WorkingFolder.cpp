/*
 * Picks the first usable candidate folder, from the runtime folder through the home cache to the
 * temporary folder, and removes leftover files by fixed names. The flag is true just for the
 * runtime folder.
 */
#include "app/base/WorkingFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace pagora {
namespace {

// A folder of our own that nobody else can plant files in.
bool UsableOwnFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  struct stat st {};
  // lstat does not follow links, so a symbolic link at this name is refused even if it leads to a
  // folder of ours.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  // A folder with mode 0755 is tightened to 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

WorkingFolder FindWorkingFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    std::filesystem::path dir = std::filesystem::path(runtime) / "pagora";
    if (UsableOwnFolder(dir)) return {dir, true};
  }
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    std::filesystem::path dir = std::filesystem::path(home) / ".cache" / "pagora";
    if (UsableOwnFolder(dir)) return {dir, false};
  }
  // The user id keeps users apart in the shared temporary folder.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pagora-" + std::to_string(::getuid()));
  if (UsableOwnFolder(dir)) return {dir, false};
  return {std::filesystem::current_path(), false};
}

void DeleteLeftoverWorkingFiles(const WorkingFolder& folder, bool alsoCameraFiles) {
  // With an error code, remove reports failure without throwing.
  std::error_code ec;
  std::filesystem::remove(folder.path / "Zbx3Rtg.png", ec);
  if (alsoCameraFiles) {
    std::filesystem::remove(folder.path / "Zbzcg01.png", ec);
    std::filesystem::remove(folder.path / "img1.png", ec);
  }
}

}  // namespace pagora
