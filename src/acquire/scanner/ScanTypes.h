// What goes into the scanner room and what comes out of it.
#pragma once

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "acquire/imagingkit/ImagingKit.h"

namespace pagora::scanner {

// Where the scanner thread is. Each request walks these in order; Idle
// between requests.
enum class ScanState {
  Idle,
  Listing,
  Opening,
  Open,
  SettingOptions,
  Starting,
  GettingParameters,
  Reading,
  PageComplete,
  Cancelled,
};
const char* StateName(ScanState state);

// How a scan (or a listing) ended.
enum class ScanStatus {
  Ok,
  Cancelled,       // the user's cancel: never reported as a failure
  NoScannerFound,  // nothing listed, or the named scanner is not there
  DeviceBusy,
  Jammed,
  NoDocuments,     // the feeder is empty before the first page
  CoverOpen,
  IoError,
  Invalid,         // the device refused the request or its settings
  NoMemory,
  AccessDenied,
  Unsupported,     // the device sends what the program cannot use
  PageIncomplete,  // the page ended before all its lines came
  Stalled,         // the device stopped sending and was given up
  Failed,          // any other failure of the SANE library
};
const char* StatusName(ScanStatus status);

// The status for a SANE status code (SANE_STATUS_GOOD gives Ok, EOF too).
ScanStatus FromSaneStatus(SANE_Status status);

struct DeviceInfo {
  std::string name;    // what sane_open takes, remembered by the program
  std::string vendor;
  std::string model;
  std::string type;
};

// One scan: the page area, resolution and mode of the program, on DEVICE.
struct ScanRequest {
  std::string device;  // SANE name; empty: the first scanner listed
  std::string source;  // "source" option value to ask for; empty: the device's own
  // The device's own options by name and value text ("filename" of the
  // file reader, say), set before the program's mode, resolution and area.
  std::vector<std::pair<std::string, std::string>> deviceOptions;
  double dpi = 300;
  bool preferGrey = true;  // grey where the device has it, else colour; false: colour
  // How long the device may send nothing before it is given up.
  std::chrono::milliseconds stallTimeout{10000};
};

// One result, in the order they happen. Events of a request carry its id.
struct ScanEvent {
  enum class Kind {
    State,      // the thread moved to STATE
    Devices,    // DEVICES known so far; LISTCOMPLETE when the listing is done
    Progress,   // PAGE (from 1) is PERCENT read
    Page,       // IMAGE is page PAGE, complete
    Finished,   // the request ended with STATUS (DETAIL: the device's words), PAGE pages
  };
  Kind kind = Kind::State;
  int request = 0;
  ScanState state = ScanState::Idle;
  std::vector<DeviceInfo> devices;
  bool listComplete = false;
  int page = 0;
  int percent = 0;
  kit::ImgHandle image;
  ScanStatus status = ScanStatus::Ok;
  std::string detail;
};

}  // namespace pagora::scanner
