// A folder of the user's own that nobody else can plant files in or swap:
// the rule shared by the settings folder and the working folder.
#pragma once

#include <filesystem>
#include <string>

namespace pagora {

// An open folder that passed the check; files inside are reached through
// fd() (openat and friends), so a name swapped after the check cannot
// redirect them. Closes the folder when it goes.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  explicit PrivateFolder(int fd) : fd_(fd) {}
  PrivateFolder(PrivateFolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

enum class FolderCreation { Create, OnlyExisting };

// Opens DIR when it is a real folder (not a symbolic link) owned by this
// user; a folder of ours that group or others may enter is tightened to
// 0700 first. With Create, a missing folder is made (its parents as usual,
// the folder itself 0700). On failure returns a closed folder and puts the
// reason into *WHY ("" when DIR simply does not exist and OnlyExisting).
PrivateFolder OpenPrivateFolder(const std::filesystem::path& dir, FolderCreation creation,
                                std::string* why);

}  // namespace pagora
