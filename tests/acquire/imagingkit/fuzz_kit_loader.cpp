// libFuzzer target for the kit's file loader: whatever bytes arrive are
// written to a file and opened as a page image, then paged through. Runs
// under AddressSanitizer; any crash, hang or leak is a finding. No Qt
// application is made here: the kit must cope as it does on the command line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "acquire/imagingkit/ImagingKit.h"

namespace {
std::string gPath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/pagora-fuzz-kit-XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  gPath = tmpl;
  // libFuzzer ends a timed run with exit(): the page file goes with it.
  std::atexit([] { unlink(gPath.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(gPath.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  // 72 dpi keeps rasterised PDF pages small.
  pagora::kit::ImgHandle h = pagora::kit::ImgOpenFile(gPath, 24, 72);
  if (!h) return 0;
  volatile std::uint8_t sink = 0;
  const int pages = pagora::kit::ImgPageCount(h.get());
  (void)pagora::kit::ImgPageInfo(h.get(), pages - 1);
  for (int p = 0; p < pages && p < 4; ++p) {
    if (p > 0 && !pagora::kit::ImgSetPage(h.get(), p)) continue;
    const pagora::kit::ImageInfo info = pagora::kit::ImgInfo(h.get());
    // Touch the last byte: the buffer must hold every row Info promises.
    if (const std::uint8_t* px = pagora::kit::ImgPixels(h.get()))
      sink = px[static_cast<std::size_t>(info.stride()) * info.height - 1];
    pagora::kit::ImgHandle copy = pagora::kit::ImgCopy(h.get(), 16, 16);
  }
  (void)sink;
  return 0;
}
