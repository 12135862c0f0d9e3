// `pagora capture`: the document camera without a window.
#pragma once

#include <string>
#include <vector>

namespace pagora {

// `pagora capture [--list] [--camera N|NAME] [--delay S] [--still OUT.png]
//                 [--text OUT|-] [--speak]`
//
// --list prints the cameras, one a line: index, name, identity and largest
// size (tab-separated; "-" where the camera does not tell). Otherwise one
// still is taken from the camera (N counted from 0 as in the list, or the
// first camera named NAME; by default the camera the program uses), after S
// seconds of countdown (0 to 20, default 0; a tick a second and the shutter
// sound with --speak), from a frame that came after the camera settled,
// exactly as the preview takes it. --still saves it as PNG. --text writes
// what the reading road of F1 (accessible mode, camera settings of
// pagora.ini) recognises on it, UTF-8, to OUT or standard output; --speak
// reads it aloud. With none of --still, --text and --speak the text goes to
// standard output. Exit status: 0 done, 1 no camera, a camera that gave no
// frame, an output that could not be written or no audio server for
// --speak, 2 bad arguments.
int RunCaptureCommand(const std::vector<std::string>& args);

}  // namespace pagora
