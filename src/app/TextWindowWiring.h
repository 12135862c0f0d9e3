// Gives the main frame its text window: the editor component loaded from
// beside the program, created at the first layout, fed with recognised text,
// and its placement callbacks answered.
#pragma once

#include <filesystem>
#include <string>

namespace pagora {

class CMainFrame;
struct StartupState;

class TextWindowWiring {
 public:
  TextWindowWiring(CMainFrame& frame, StartupState& startup);

  // Loads the component from FOLDER. On failure shows the message (caption
  // "Error") and returns false: the program cannot run without it.
  bool LoadComponent(const std::filesystem::path& folder);
};

// The reading view of the text window follows the reading: a reading of
// PAGE began (empty: not of the page), and the word at OFFSET, LENGTH
// characters, of that page is being spoken. Any thread; nothing happens
// without a text window or with a component that has no reading view.
void ShowReadingStart(const std::string& page);
void ShowReadingWord(size_t offset, size_t length);

}  // namespace pagora
