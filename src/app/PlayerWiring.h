// Gives the main frame its MP3 player: the player found at start and after
// every change of the system's drives, the save-to-player command and the
// text window's MP3 request, spoken through the frame's prompts.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pagora {

class CMainFrame;
struct StartupState;

class PlayerWiring {
 public:
  // FRAME and STARTUP must outlive this object.
  PlayerWiring(CMainFrame& frame, StartupState& startup);
  ~PlayerWiring();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The pages read aloud so far (8-bit texts, in reading order; a page read
// again right after itself counts once), which the talking-book key saves.
// Any thread.
void RecordPageRead(const std::string& latin1);
std::vector<std::string> PagesRead();
void ForgetPagesRead();

}  // namespace pagora
