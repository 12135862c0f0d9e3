// The road of F1 for the command line: a still read as the camera's page.
#pragma once

#include <string>

#include "acquire/imagingkit/ImagingKit.h"

namespace pagora {

// Reads STILL as F1 reads a camera still: handed to the page-ready entry as
// the camera's page (capture source 1) in accessible mode, with the camera
// settings of pagora.ini (read into the program's record, this process
// only; LANGUAGE, when not 0, replaces its language), and waited for.
// Returns the text that would be read aloud (ISO 8859-1; empty when none was
// found). Prompts and messages of the road go to standard error, prefixed by
// COMMAND.
std::string ReadCameraStill(kit::ImgHandle still, int language, const char* command);

}  // namespace pagora
