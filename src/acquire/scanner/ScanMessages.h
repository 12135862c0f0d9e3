// What the user is told when a scan ends without its page.
#pragma once

#include <optional>

#include "acquire/scanner/ScanTypes.h"
#include "base/Catalogue.h"

namespace pagora::scanner {

// The catalogue message of STATUS; nothing for Ok and for the user's own
// cancel, which is never reported.
std::optional<Message> ScanStatusMessage(ScanStatus status);

}  // namespace pagora::scanner
