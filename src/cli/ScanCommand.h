// `pagora scan`: a scanner page through the reading road without a window.
#pragma once

#include <string>
#include <vector>

namespace pagora {

// `pagora scan [--device NAME] [--source NAME] [--list] [--text OUT|-] [--speak]`
//
// --list prints the scanners SANE knows, one a line: name, then vendor,
// model and type separated by tabs (the local ones at once, the others as
// the network backends answer); exit 1 when there is none.
//
// Otherwise scans one page (every page of a document feeder, one by one
// until it is empty) from NAME, or from the scanner "Set Scanner" chose, or
// from the first one found, with the program's area, resolution and mode and
// the device options of scanner.ini, and runs each page through the reading
// road of a scanned page (the page-ready entry with capture source 0, the
// settings of pagora.ini). The text of each page is written as UTF-8 to OUT
// or standard output, as `pagora read` writes it; --speak reads each page
// aloud once it is recognised. Progress and failures go to standard error,
// each scanner failure in its own words. Exit status: 0 when every page was
// scanned and read, 1 when the scanner failed (no scanner, jammed, no
// documents, cover open, busy, I/O error, refused settings, a page that
// came incomplete, a device that stopped sending) or an output failed, 2 for
// bad arguments.
int RunScanCommand(const std::vector<std::string>& args);

}  // namespace pagora
