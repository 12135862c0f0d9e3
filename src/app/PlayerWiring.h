// Gives the main frame its MP3 player: the player found at start and after
// every change of the system's drives, the save-to-player command and the
// text window's MP3 request, spoken through the frame's prompts.
#pragma once

#include <memory>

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

}  // namespace pagora
