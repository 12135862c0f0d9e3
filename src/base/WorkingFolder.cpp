/*
 * Tries three candidate folders in turn and returns the first that passes one shared test, with
 * the current directory as the final answer. Only the folder under XDG_RUNTIME_DIR is reported as
 * RAM-backed. The clean-up deletes by fixed name inside whichever folder was chosen.
 */
#include "base/WorkingFolder.h"

#include <unistd.h>

#include <cstdlib>

#include "base/PrivateFolder.h"

namespace pagora {
namespace {

// A folder of our own that nobody else can plant files in, and that we can
// write to.
bool UsableOwnFolder(const std::filesystem::path& dir) {
  PrivateFolder folder = OpenPrivateFolder(dir, FolderCreation::Create, nullptr);
  // Creating a file in a folder takes search permission as well as write permission, so both are
  // asked for.
  return folder.isOpen() && ::access(dir.c_str(), W_OK | X_OK) == 0;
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
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pagora-" + std::to_string(::getuid()));
  if (UsableOwnFolder(dir)) return {dir, false};
  return {std::filesystem::current_path(), false};
}

void DeleteLeftoverWorkingFiles(const WorkingFolder& folder, bool alsoCameraFiles) {
  std::error_code ec;
  // The error_code form does not throw, so a missing file does not stop the later deletions.
  std::filesystem::remove(folder.path / "Zbx3Rtg.png", ec);
  if (alsoCameraFiles) {
    std::filesystem::remove(folder.path / "Zbzcg01.png", ec);
    std::filesystem::remove(folder.path / "img1.png", ec);
  }
}

}  // namespace pagora
