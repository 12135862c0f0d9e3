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
// Returns 0 on success, 2 for bad arguments or an unsuitable image (with a
// message on stderr), 1 when the filter or the writing of OUT fails.
// `pagora filter --help` prints the list of filters on stdout.
int RunFilterCommand(const std::vector<std::string>& args);

}  // namespace pagora
