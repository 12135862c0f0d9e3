// Where Pagora keeps its working files (page images handed between steps,
// speech for MP3 export): a RAM-backed folder private to the user when there
// is one ($XDG_RUNTIME_DIR/pagora), otherwise ~/.cache/pagora.
#pragma once

#include <filesystem>

namespace pagora {

struct WorkingFolder {
  std::filesystem::path path;
  bool ramBacked = false;  // the "working folder flag"
};

// Finds (and creates, mode 0700) the working folder. Reads the environment
// each time; never fails: the last resort is the system temporary folder.
WorkingFolder FindWorkingFolder();

// Deletes working files an earlier run left behind. Missing files are fine.
void DeleteLeftoverWorkingFiles(const WorkingFolder& folder, bool alsoCameraFiles);

}  // namespace pagora
