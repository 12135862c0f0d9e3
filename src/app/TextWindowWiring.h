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

}  // namespace pagora
