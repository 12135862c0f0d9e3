// The program's whole job on files: read a page image, flatten it, and write
// the result beside the target under a temporary name that is renamed into
// place only when complete, so a reader never sees a partial file.
#pragma once

#include <optional>
#include <string>

#include "dewarp/Dewarp.h"

namespace pagora::dewarp {

enum ExitCode { kWritten = 0, kNotFlattened = 1, kWrongUse = 2 };

struct FileResult {
    int code = kWrongUse;
    std::string message;  // one line for stderr when code is not kWritten
    double seconds = 0;   // time spent, reading and writing included
};

// Reads IN (PNG, or any format Leptonica reads; 1, 2, 4, 8, 16 or 32 bits,
// with or without a colour map), flattens it and writes OUT as a PNG of the
// input's kind: bilevel stays bilevel, grey stays grey, colour stays colour.
FileResult flattenFile(const std::string& in, const std::string& out);

// Any image file as a grey page (colour by luminance, bilevel as 0 and 255).
std::optional<Grey> readGreyPage(const std::string& path);

}  // namespace pagora::dewarp
