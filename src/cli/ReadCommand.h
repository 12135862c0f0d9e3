// `pagora read` and `pagora orient`: the reading pipeline without a window.
#pragma once

#include <string>
#include <vector>

namespace pagora {

// `pagora read FILE... [--language L] [--text OUT|-] [--wav OUT] [--speak] [--timings]`
//
// Runs every page of every FILE through what the "[OCR]" command runs on a
// page (byte and row crop, preparation by the settings of pagora.ini,
// orientation search, Tesseract) and writes the page texts one after another,
// as UTF-8, to OUT or to standard output ("-" or no --text). A regular OUT
// gets the text only when the run ends (until then, and after a failure or
// an interruption, it keeps what it held); a FIFO or a device gets each page
// as it is read (SafeOutputFile). --speak reads each page aloud as the
// accessible mode does (recognised by pieces, from the first piece on; with
// PAGORA_RECOGNITION=whole once it is recognised) and waits for the reading
// to end; --timings prints per page to standard error the milliseconds from
// the start of the page's run to the end of each stage and to the first
// sample handed to the sound server; --wav writes all pages
// spoken into one WAV file at the end. --camera-still reads each page as F1
// reads a camera still instead (the camera's road and settings, CameraRoad.h). L is a Tesseract language code ("eng",
// "fra", ...) or a `Language` bit; it holds for this run only and is never
// saved. An output that is one of the FILEs, the same file as the other
// output, or an existing image is refused before anything is read.
// The pages are recognised several at a time (one per core the process may
// use, or PAGORA_PAGES_AT_ONCE) while the next ones are prepared, and come
// out in page order with the text each has alone; spoken pages are read one
// after another, each recognised by pieces on every core.
// Progress ("page 2 of 3: FILE") and failures go to standard error.
// Exit status: 0 when every page was read, 1 when a file could not be opened
// or an output could not be written (the other files are still read), when
// K-OCR failed on a page, or when nothing can be read at all (trained data or
// K-OCR data missing or unusable: the run ends there; a language setting
// that is none; --speak without an audio server), 2 for bad arguments
// (outputs that clash included).
int RunReadCommand(const std::vector<std::string>& args);

// `pagora orient FILE [--language L]`
//
// Prints the angle the orientation search finds for the first page of FILE,
// in hundredths of a degree counter-clockwise (0, 27000, 9000 or 18000), or
// "none" when no turn shows text. When K-OCR fails (its data files missing
// or damaged) nothing is printed, the reason goes to standard error and the
// exit status is 1. Exit status otherwise as RunReadCommand.
int RunOrientCommand(const std::vector<std::string>& args);

}  // namespace pagora
