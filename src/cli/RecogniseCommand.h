// `pagora recognise IMAGE [--language L]`: Tesseract on one image file exactly
// as a page is recognised in the program, without preparation or orientation
// search, for checking what the recogniser makes of a page.
#pragma once

#include <string>
#include <vector>

namespace pagora {

// ARGS are the words after `pagora recognise`. IMAGE is read through the
// imaging kit (first page only) and reduced to 1 bit by the kit's 2-colour
// reduction when it has more bits; its packed rows go to StartRecognition as
// they are (the kit already pads rows to 32-bit words, so no column is cut),
// and the call waits for the run. L is as ParseLanguageArgument takes it; the
// `Language` setting of pagora.ini when not given (nothing is written to the
// settings file). The recognised text buffer is printed to standard output,
// ISO 8859-1 widened to UTF-8; an empty page prints nothing.
// Trained data come from TessdataFolder() (PAGORA_TESSDATA may name another
// folder).
// Exit status: 0 when the recogniser ran (also on an empty page); 1 when the
// image cannot be read or reduced, or the language cannot be recognised
// (missing trained data, failed Init: the message naming the language data on
// stderr); 2 for bad arguments.
int RunRecogniseCommand(const std::vector<std::string>& args);

}  // namespace pagora
