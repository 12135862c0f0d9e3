// Writing an output file the user named without harming what is there: the
// one way every output of the program (text, WAV, saved images) reaches disk.
//
// - A regular file (or a name that does not exist yet) is written into a new
//   private file beside it, synced, given the old file's permission bits (or
//   0666 less the umask for a new file) and renamed over the name at Commit.
//   Until then the old content is untouched; a failure or an interruption by
//   SIGINT, SIGTERM, SIGHUP or SIGQUIT removes the temporary file.
// - A FIFO or a character device (/dev/null, a terminal) is written in place:
//   opened for writing as it is, never created, truncated or replaced.
// - A symbolic link is followed to what it names, hop by hop, and that is
//   written by the rules above, so the link itself stays. A link in a shared
//   sticky folder (/tmp) is followed only when it belongs to the caller or to
//   the folder's owner (the kernel's rule for such links), so a link planted
//   there by another user cannot redirect the output. A link to nothing is
//   refused.
// - Anything else (a folder, a block device, a socket) is refused.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pagora {

class SafeOutputFile {
 public:
  SafeOutputFile() = default;
  ~SafeOutputFile();  // without Commit: the temporary file is removed, the target left as it was
  SafeOutputFile(const SafeOutputFile&) = delete;
  SafeOutputFile& operator=(const SafeOutputFile&) = delete;

  // False (and Error() says why, naming PATH) when PATH cannot be written.
  bool Open(const std::string& path);
  // False for a FIFO or a device: such outputs take the bytes in order only.
  bool Seekable() const { return !inPlace_; }
  bool Write(const void* data, std::size_t bytes);
  bool WriteAt(const void* data, std::size_t bytes, off_t offset);  // Seekable() outputs only
  // Puts the written bytes in place; false when that failed (Error() says why).
  bool Commit();
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& why);
  void Discard();

  std::string shown_;   // the name the user gave, for messages
  std::string target_;  // what is replaced (after following links)
  std::string temp_;
  int fd_ = -1;
  int slot_ = -1;  // the temporary file's place in the signal clean-up list
  bool inPlace_ = false;
  bool keepMode_ = false;
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  std::string error_;
};

// Writes BYTES to PATH through SafeOutputFile in one go.
bool WriteFileSafely(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

// What a path names for the same-file test: device and inode when it exists
// (through links), otherwise the absolute path with links and dots resolved
// as far as the path exists.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string resolved;
  bool operator==(const FileIdentity& other) const;
};
FileIdentity IdentifyFile(const std::string& path);

// A message for the first output that is one of the inputs or the same file
// as an earlier output; nothing when every output is a file of its own.
// Checked before anything is written, so nothing is lost to a slip.
std::optional<std::string> FindOutputClash(const std::vector<std::string>& inputs,
                                           const std::vector<std::string>& outputs);

}  // namespace pagora
