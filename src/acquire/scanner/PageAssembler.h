// Builds one page image out of the bytes a SANE device sends: one frame
// (grey or interleaved RGB) or three (red, green, blue of a three-pass
// device), in lines of bytes_per_line bytes, top line first.
//
// Depths: 1-bit grey (SANE: a set bit is black) becomes a 1-bit kit page
// (set bit = paper); 8- and 16-bit grey an 8-bit grey page; 8- and 16-bit
// colour a 24-bit page (B, G, R). 16-bit samples are in the machine's byte
// order, as SANE sends them; their high byte is kept. Bytes past
// pixels_per_line in a line (padding, lost pixels) are skipped.
//
// A frame that declares its lines is complete with lines x bytes_per_line
// bytes; one of unknown height (a hand scanner: lines -1) is as long as the
// whole lines it sent. A frame that ends short is incomplete: the page is
// never handed on as if it were whole.
#pragma once

#include <sane/sane.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "acquire/imagingkit/ImagingKit.h"

namespace pagora::scanner {

class PageAssembler {
 public:
  // Starts the next frame of the page with the device's parameters. False
  // (with Error() set) for what cannot make a page: an unknown format or
  // depth, no pixels, or a frame that does not match the page's earlier
  // frames (size, depth, a repeated colour).
  bool BeginFrame(const SANE_Parameters& p);

  // Bytes of the current frame, in the order they came.
  void Add(const std::uint8_t* data, std::size_t size);

  // The device said end of frame. False when the frame is shorter than it
  // declared (or held no whole line): the page is incomplete.
  bool EndFrame();

  // Whether the page's last frame has ended complete.
  bool PageComplete() const;

  // The finished page; none before PageComplete. DPI sets its resolution
  // (0: none).
  kit::ImgHandle TakePage(int dpi);

  // How much of the page has arrived, 0..100 (0 while its height is unknown).
  int Percent() const;
  // Lines of the current frame so far, and the lines it declared (-1: unknown).
  int LinesReceived() const;
  int LinesExpected() const { return frame_.lines; }

  const std::string& Error() const { return error_; }

 private:
  enum Plane { kGrey, kRgb, kRed, kGreen, kBlue };
  SANE_Parameters frame_{};
  Plane plane_ = kGrey;
  bool inFrame_ = false;
  bool lastEnded_ = false;
  int framesDone_ = 0;
  bool haveRed_ = false, haveGreen_ = false, haveBlue_ = false;
  // The page so far: one plane per colour (three-pass) or the one frame.
  std::vector<std::uint8_t> bytes_[3];
  std::size_t frameBytes_ = 0;
  int width_ = 0, height_ = 0, depth_ = 0, bytesPerLine_ = 0;
  bool multiPass_ = false;
  std::string error_;
};

}  // namespace pagora::scanner
