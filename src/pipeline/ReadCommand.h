// `pagora read FILE... [--text-only]`: the reading pipeline without a window.
#pragma once

#include <string>
#include <vector>

namespace pagora {

// Reads every page of every FILE as an opened file is read (preparation by
// the settings of pagora.ini, orientation search, Tesseract), writes the page
// texts one after another to standard output as UTF-8 and, without
// --text-only, reads each page aloud and waits for the reading to end.
// Progress ("page 2 of 3: FILE") goes to standard error.
// Exit status: 0 when every page was read, 1 when a file could not be opened
// (the others are still read), 2 for bad arguments.
int RunReadCommand(const std::vector<std::string>& args);

}  // namespace pagora
