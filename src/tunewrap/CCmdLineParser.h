#pragma once
// Options of the form "/" + letter + ":" + value, as another program hands
// them over ("/i:song.wav /o:song.mp3"). Other arguments are ignored.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tunewrap {

class CCmdLineParser {
 public:
  // `arguments` without the program name.
  explicit CCmdLineParser(const std::vector<std::string>& arguments);

  // The value of the first option with this letter (case-sensitive), if any.
  std::optional<std::string> Value(char letter) const;

 private:
  std::vector<std::pair<char, std::string>> options_;
};

// The output base name of an output argument: the file name loses the part
// from its last "." on. Only the last path component counts, so a dot in a
// folder name ("/music/vol.2/song") is not taken for an extension.
std::string OutputBaseName(const std::string& outputPath);

}  // namespace tunewrap
