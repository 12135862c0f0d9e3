// `pagora kocr IMAGE [--language L] [--zones]`: the quick recogniser on one
// image file, for checking what it makes of a page.
#pragma once

#include <string>
#include <vector>

namespace pagora {

// ARGS are the words after `pagora kocr`. IMAGE is read through the imaging
// kit (first page only), reduced to 1 bit by the kit's 2-colour reduction
// when it has more bits, and cropped as an opened file is cropped (width the
// largest multiple of 32 below it, height the largest multiple of 8 below it).
// L is a language name ("English", "finnish"; case is ignored) or its bit
// (1, 4, 8 ... 2048); the Language setting when not given. The engine's text
// goes to standard output as UTF-8 with plain line feeds; with --zones it is
// followed by one line per zone ("zone TOP LEFT WIDTH HEIGHT EDGE LINES") and
// the page's edge mask ("edges N").
// Returns 0 on success (also when the page holds no text: nothing is
// printed), 2 for bad arguments, 1 for an image that cannot be read or is
// too small after the crop and when the engine fails (its code on stderr).
// --help (or -h) anywhere prints the usage, options and exit statuses.
int RunKocrCommand(const std::vector<std::string>& args);

}  // namespace pagora
