/*
 * Opens a directory and hands it back as an owned descriptor once its type, owner and mode have
 * passed. The checks after the open use the descriptor, not the path, so they judge the very
 * folder the caller gets. Each failure yields a closed PrivateFolder.
 */
#include "base/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pagora {

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

PrivateFolder::~PrivateFolder() {
  if (fd_ >= 0) ::close(fd_);
}

PrivateFolder OpenPrivateFolder(const std::filesystem::path& dir, FolderCreation creation,
                                std::string* why) {
  auto fail = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return PrivateFolder();
  };
  if (why) why->clear();
  if (dir.empty() || !dir.is_absolute()) return fail("no folder: the path '" + dir.string() + "' is not absolute");
  if (creation == FolderCreation::Create) {
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    // EEXIST is no failure: whatever already holds the name is judged by the open and the checks
    // below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return fail("cannot create the folder " + dir.string() + ": " + std::strerror(errno));
  }
  // O_NOFOLLOW: a symbolic link in the folder's place is refused, not followed.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && creation == FolderCreation::OnlyExisting) return fail("");
    if (errno == ELOOP || errno == ENOTDIR)
      return fail(dir.string() + " is not a folder of its own (a symbolic link or a file)");
    return fail("cannot open the folder " + dir.string() + ": " + std::strerror(errno));
  }
  // From here the descriptor has an owner, so each failing return below closes it.
  PrivateFolder folder(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
    return fail(dir.string() + " is not a folder");
  if (st.st_uid != ::geteuid())
    return fail("the folder " + dir.string() + " belongs to another user (uid " +
                std::to_string(st.st_uid) + ")");
  // Mode 0755 & 077 leaves 055, so the folder becomes 0700; 0700 leaves 0 and is not touched. The
  // owner check comes first, or root could change another user's folder.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
    return fail("cannot make the folder " + dir.string() + " private: " + std::strerror(errno));
  return folder;
}

}  // namespace pagora
