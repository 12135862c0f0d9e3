// One page run's own inputs: the page, where it came from, and the settings
// snapshot taken when it arrived. The run reads nothing else: a setting the
// user changes while the page waits or runs (the language by F9, the mode by
// Ctrl+Q) applies to the next page, so a page is never recognised, read or
// warned about in a language it was not prepared for.
#pragma once

#include "acquire/imagingkit/ImagingKit.h"
#include "pipeline/PreparePage.h"

namespace pagora {

struct PageJob {
  kit::ImgHandle page;     // owned by the run; none when nothing arrived
  int captureSource = 0;   // page-ready pages: 1 camera still, 0 scanned page
  PageSettings settings;   // taken as the page arrived
};

}  // namespace pagora
