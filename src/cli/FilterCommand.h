// `pagora filter NAME IN OUT [OPTIONS]`: one page filter on one image file.
#pragma once

#include <string>
#include <vector>

namespace pagora {

// ARGS are the words after `pagora filter`. IN is read through the imaging
// kit and must be an 8-bit grey image (the bilevel filters: 8-bit with only
// 0 and 255) whose width is a multiple of 8; the filter sees its rows in the
// kit's bottom-up order, and OUT is written back the right way up as PNG
// (for `pack`: the raw packed rows, bottom row first, no header).
// Returns 0 on success, 2 for bad arguments, 1 for an input that cannot be
// read or is not the image the filter takes and when the filter or the
// writing of OUT fails (always with a message on stderr); the image commands
// return 3 when they do nothing for the image. `pagora filter --help` (or -h
// anywhere) prints the filters and the exit statuses on stdout.
int RunFilterCommand(const std::vector<std::string>& args);

}  // namespace pagora
