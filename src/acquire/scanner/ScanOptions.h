// How a scan's settings become SANE option values: the nearest value an
// option takes, the scan mode, the area clamped to the device, the feeder.
// Plain functions over option descriptors, so the rules are tested without a
// device.
#pragma once

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <optional>
#include <string>

namespace pagora::scanner {

// The word to set an INT or FIXED option to for WANTED (in the option's own
// unit): WANTED itself without a constraint; in a range, clamped to it and
// put on its quantisation step (min + k * quant, never past max); in a word
// list, the nearest listed value (the larger of two equally near). FIXED
// values are SANE's 16.16 fixed point. Nothing for other option types, an
// empty word list or a range whose min exceeds its max.
std::optional<SANE_Word> NearestOptionValue(const SANE_Option_Descriptor& option, double wanted);

// The option's word as a number in its unit (FIXED unpacked, INT as is).
double OptionWordValue(const SANE_Option_Descriptor& option, SANE_Word word);

// The scan mode to ask for among the values of a string-list "mode" option:
// grey ("Gray", or a mode whose name says grey), else colour ("Color" or a
// colour-named mode). Nothing when the option lists neither (the device's
// own mode then stays).
std::optional<std::string> ChooseScanMode(const SANE_Option_Descriptor& option);

// Whether a "source" value names a document feeder ("Automatic Document
// Feeder", "ADF", "ADF Duplex", "Document Feeder"...): its pages are
// scanned one after another until the device has no documents.
bool IsFeederSource(const std::string& source);

// An area on the page in millimetres, left-top to right-bottom.
struct AreaMm {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The inclusive range a device offers along one axis, in millimetres.
struct AxisRange {
  double min = 0, max = 0;
};

// WANTED clamped to what the device offers: each edge within its axis, and
// the right and bottom edges never before the left and top ones.
AreaMm ClampArea(const AreaMm& wanted, const AxisRange& x, const AxisRange& y);

// The page's area from (0, 0) to (8.5, 11) inches in millimetres.
AreaMm LetterAreaMm();

// MM in a geometry option's unit: millimetres as they are, pixels at DPI.
double MmToOptionUnit(double mm, SANE_Unit unit, double dpi);
double OptionUnitToMm(double value, SANE_Unit unit, double dpi);

}  // namespace pagora::scanner
