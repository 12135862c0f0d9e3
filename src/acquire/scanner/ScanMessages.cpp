/*
 * Maps the final status of a scan to the catalogue message shown to the user, through one switch
 * without state. Ok and Cancelled give no message, so a caller has to test the optional before
 * using it.
 */
#include "acquire/scanner/ScanMessages.h"

namespace pagora::scanner {

std::optional<Message> ScanStatusMessage(ScanStatus status) {
  switch (status) {
    case ScanStatus::Ok:
    case ScanStatus::Cancelled: return std::nullopt;
    case ScanStatus::NoScannerFound: return Message::NoScannerFound;
    case ScanStatus::DeviceBusy: return Message::ScannerDeviceBusy;
    case ScanStatus::Jammed: return Message::ScannerJammed;
    case ScanStatus::NoDocuments: return Message::ScannerNoDocuments;
    case ScanStatus::CoverOpen: return Message::ScannerCoverOpen;
    case ScanStatus::IoError: return Message::ScannerIoError;
    case ScanStatus::Invalid: return Message::ScannerInvalid;
    case ScanStatus::NoMemory: return Message::ScannerNoMemory;
    case ScanStatus::AccessDenied: return Message::ScannerAccessDenied;
    case ScanStatus::Unsupported: return Message::ScannerUnsupported;
    case ScanStatus::PageIncomplete: return Message::ScannerPageIncomplete;
    case ScanStatus::Stalled: return Message::ScannerStoppedSending;
    case ScanStatus::Failed: return Message::ScannerFailed;
  }
  // Reached only by a value outside the cases above, which then reads as a general failure. With
  // no default label, compilers can warn when a new status lacks its case.
  return Message::ScannerFailed;
}

}  // namespace pagora::scanner
