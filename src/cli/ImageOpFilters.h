// The image commands under `pagora filter`: `pagora filter NAME IN OUT
// [--option VALUE]...` runs the menu command NAME (deskew, brightness, ...)
// on IN (any depth the kit reads) and writes its result to OUT as PNG. The
// names and options come from the command table of ImageOperations, so the
// menu and the command line run the same code.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pagora {

// True when NAME is one of the image commands.
bool IsImageOpFilter(std::string_view name);

// ARGS are the words after `pagora filter` (ARGS[0] is the name). Returns 0
// when OUT was written, 2 for bad arguments or an image the command refuses,
// 3 when the command does nothing for this image (no OUT is written), 1 when
// the command or the writing failed. Options missing on the command line
// take their values from pagora.ini, as the dialogs do.
int RunImageOpFilter(const std::vector<std::string>& args);

// The usage lines of the image commands.
void PrintImageOpFilterUsage(std::FILE* out);

}  // namespace pagora
