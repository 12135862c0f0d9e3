/*
 * Collects the raw bytes of one scanned page, checks that its frames fit together and turns them
 * into a bottom-up kit image. For each frame the caller runs BeginFrame, then Add for each block
 * read, then EndFrame, until PageComplete; TakePage then converts the bytes and resets the object
 * for another page. The first frame fixes width, depth, line length and height, and later colour
 * frames are measured against them. The current plane decides which of the three byte buffers a
 * frame fills. A frame that is refused leaves its reason in error_.
 */
#include "acquire/scanner/PageAssembler.h"

#include <algorithm>
#include <cstring>

namespace pagora::scanner {
namespace {

// The high byte of a machine-order 16-bit sample.
std::uint8_t High(const std::uint8_t* sample) {
  // Copied out because the sample may lie at an odd address. The shift works on the value, so it
  // gives the high byte in either machine byte order: 0x12F0 becomes 0x12.
  std::uint16_t v;
  std::memcpy(&v, sample, 2);
  return std::uint8_t(v >> 8);
}

}  // namespace

// Changes nothing but the error text until every check has passed, so a refused frame leaves the
// earlier ones as they were.
bool PageAssembler::BeginFrame(const SANE_Parameters& p) {
  error_.clear();
  Plane plane;
  switch (p.format) {
    case SANE_FRAME_GRAY: plane = kGrey; break;
    case SANE_FRAME_RGB: plane = kRgb; break;
    case SANE_FRAME_RED: plane = kRed; break;
    case SANE_FRAME_GREEN: plane = kGreen; break;
    case SANE_FRAME_BLUE: plane = kBlue; break;
    default:
      error_ = "the scanner sends a picture format the program does not know";
      return false;
  }
  const bool colourPass = plane == kRed || plane == kGreen || plane == kBlue;
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) {
    error_ = "the scanner sends " + std::to_string(p.depth) + "-bit samples, which the program cannot use";
    return false;
  }
  if ((plane == kRgb || colourPass) && p.depth == 1) {
    error_ = "the scanner sends 1-bit colour, which the program cannot use";
    return false;
  }
  const int channels = plane == kRgb ? 3 : 1;
  // The least bytes a line must have: 1000 RGB pixels at 16 bits need 6000, 10 pixels at 1 bit
  // need 2. Longer lines are accepted as padded. TakePage reads rows without further checks and
  // depends on this one.
  const long long needed = (static_cast<long long>(p.pixels_per_line) * channels * p.depth + 7) / 8;
  if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0 || p.bytes_per_line < needed || p.lines == 0 ||
      p.lines < -1) {
    error_ = "the scanner announced a page without pixels";
    return false;
  }
  if (framesDone_ > 0) {
    // Only the colours of a three-pass page follow each other.
    const bool again = (plane == kRed && haveRed_) || (plane == kGreen && haveGreen_) ||
                       (plane == kBlue && haveBlue_);
    // The line length must match too, because TakePage steps through all three planes with one
    // value. An unknown height (-1) passes here and is compared in EndFrame.
    if (!multiPass_ || !colourPass || again || p.pixels_per_line != width_ || p.depth != depth_ ||
        p.bytes_per_line != bytesPerLine_ || (p.lines != -1 && p.lines != height_)) {
      error_ = "the scanner's frames of one page do not fit together";
      return false;
    }
  } else {
    multiPass_ = colourPass;
    width_ = p.pixels_per_line;
    depth_ = p.depth;
    bytesPerLine_ = p.bytes_per_line;
    // May be -1 here; EndFrame then puts in the number of lines that came.
    height_ = p.lines;
  }
  frame_ = p;
  plane_ = plane;
  inFrame_ = true;
  frameBytes_ = 0;
  // Green uses buffer 1 and blue 2; red, grey and interleaved RGB share 0. Add, LinesReceived and
  // EndFrame repeat this choice and must agree with it.
  const int slot = plane == kGreen ? 1 : plane == kBlue ? 2 : 0;
  bytes_[slot].clear();
  if (p.lines > 0) bytes_[slot].reserve(std::size_t(p.lines) * std::size_t(p.bytes_per_line));
  return true;
}

void PageAssembler::Add(const std::uint8_t* data, std::size_t size) {
  if (!inFrame_ || size == 0) return;
  const int slot = plane_ == kGreen ? 1 : plane_ == kBlue ? 2 : 0;
  std::vector<std::uint8_t>& b = bytes_[slot];
  std::size_t take = size;
  // With 100 lines of 50 bytes declared and 4990 bytes held, a block of 32 adds just 10. A frame
  // of unknown height has no such limit.
  if (frame_.lines > 0) {
    // Bytes past the declared frame are not part of the page.
    const std::size_t room = std::size_t(frame_.lines) * std::size_t(frame_.bytes_per_line) - b.size();
    take = std::min(take, room);
  }
  b.insert(b.end(), data, data + take);
  frameBytes_ += size;
}

// Counts whole lines, and after EndFrame still answers for the frame just ended.
int PageAssembler::LinesReceived() const {
  if (!inFrame_ && framesDone_ == 0) return 0;
  const int slot = plane_ == kGreen ? 1 : plane_ == kBlue ? 2 : 0;
  return int(bytes_[slot].size() / std::size_t(std::max(1, frame_.bytes_per_line)));
}

bool PageAssembler::EndFrame() {
  if (!inFrame_) return false;
  // Cleared before the checks, so a frame that fails them takes no more bytes either.
  inFrame_ = false;
  const int slot = plane_ == kGreen ? 1 : plane_ == kBlue ? 2 : 0;
  std::vector<std::uint8_t>& b = bytes_[slot];
  const std::size_t line = std::size_t(frame_.bytes_per_line);
  int lines;
  if (frame_.lines > 0) {
    if (b.size() < std::size_t(frame_.lines) * line) {
      error_ = "the page ended after " + std::to_string(b.size() / line) + " of its " +
               std::to_string(frame_.lines) + " lines";
      return false;
    }
    lines = frame_.lines;
  } else {
    lines = int(b.size() / line);
    if (lines == 0) {
      error_ = "the page ended before its first line";
      return false;
    }
    b.resize(std::size_t(lines) * line);  // a part line at the end is no line
  }
  // The first frame settles the height, replacing an unknown one. Later frames must equal it: 3299
  // green lines after 3300 red ones are refused.
  if (height_ == -1 || framesDone_ == 0) height_ = lines;
  if (height_ != lines) {
    error_ = "the scanner's colour frames have different heights";
    return false;
  }
  if (plane_ == kRed) haveRed_ = true;
  if (plane_ == kGreen) haveGreen_ = true;
  if (plane_ == kBlue) haveBlue_ = true;
  ++framesDone_;
  // A three-pass page is whole with its three colours, whatever
  // last_frame said; any other frame is the page.
  lastEnded_ = multiPass_ ? (haveRed_ && haveGreen_ && haveBlue_) : true;
  if (multiPass_ && frame_.last_frame && !lastEnded_) {
    error_ = "the scanner ended the page before all three colours were sent";
    return false;
  }
  return true;
}

bool PageAssembler::PageComplete() const { return lastEnded_; }

int PageAssembler::Percent() const {
  if (height_ <= 0 || frame_.bytes_per_line <= 0) return 0;
  const int frames = multiPass_ ? 3 : 1;
  // Each pass of three counts for a third: one frame done and 500 of 1000 lines of the next give
  // 1.5 * 100 / 3 = 50. An ended frame is already in framesDone_, so its lines are not added
  // again.
  const double done = double(framesDone_) + (inFrame_ ? double(LinesReceived()) / height_ : 0.0);
  return std::clamp(int(done * 100.0 / frames), 0, 100);
}

kit::ImgHandle PageAssembler::TakePage(int dpi) {
  if (!lastEnded_) return {};
  const int w = width_, h = height_;
  const std::size_t line = std::size_t(bytesPerLine_);
  // Dots per inch to dots per metre, rounded: 300 gives 11811.
  const int pelsPerMeter = dpi > 0 ? int(dpi / 0.0254 + 0.5) : 0;
  const bool grey = !multiPass_ && plane_ == kGrey;
  const int bitCount = grey ? (depth_ == 1 ? 1 : 8) : 24;
  // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, so 32 bytes.
  const std::size_t stride = ((std::size_t(w) * bitCount + 31) / 32) * 4;
  std::vector<std::uint8_t> rows(stride * std::size_t(h), 0);
  const int sampleBytes = depth_ == 16 ? 2 : 1;
  for (int y = 0; y < h; ++y) {
    // Kit rows are bottom-up.
    std::uint8_t* out = rows.data() + std::size_t(h - 1 - y) * stride;
    if (bitCount == 1) {
      const std::uint8_t* in = bytes_[0].data() + std::size_t(y) * line;
      // 10 pixels pack into 2 bytes. The inversion also sets the spare bits of the last one, so
      // the mask has to follow it; here it keeps the top two.
      const std::size_t packed = (std::size_t(w) + 7) / 8;
      for (std::size_t i = 0; i < packed; ++i) out[i] = std::uint8_t(~in[i]);
      // Bits past the width are left 0: they are no pixels.
      if (w % 8) out[packed - 1] &= std::uint8_t(0xFF << (8 - w % 8));
    } else if (bitCount == 8) {
      const std::uint8_t* in = bytes_[0].data() + std::size_t(y) * line;
      for (int x = 0; x < w; ++x) out[x] = depth_ == 16 ? High(in + 2 * x) : in[x];
    } else if (!multiPass_) {
      const std::uint8_t* in = bytes_[0].data() + std::size_t(y) * line;
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* px = in + std::size_t(x) * 3 * sampleBytes;
        auto sample = [&](int c) { return depth_ == 16 ? High(px + 2 * c) : px[c]; };
        // The device sends red first and the kit wants blue first, so the samples are written in
        // reverse.
        out[3 * x + 0] = sample(2);
        out[3 * x + 1] = sample(1);
        out[3 * x + 2] = sample(0);
      }
    } else {
      // One offset serves all three planes, since BeginFrame and EndFrame let through just equal
      // line lengths and heights.
      const std::uint8_t* r = bytes_[0].data() + std::size_t(y) * line;
      const std::uint8_t* g = bytes_[1].data() + std::size_t(y) * line;
      const std::uint8_t* b = bytes_[2].data() + std::size_t(y) * line;
      for (int x = 0; x < w; ++x) {
        auto sample = [&](const std::uint8_t* p) { return depth_ == 16 ? High(p + 2 * x) : p[x * sampleBytes]; };
        out[3 * x + 0] = sample(b);
        out[3 * x + 1] = sample(g);
        out[3 * x + 2] = sample(r);
      }
    }
  }
  // The image is made before the reset below wipes the page. The reset happens even when no image
  // came back, so the page cannot be taken a second time.
  kit::ImgHandle page = kit::ImgFromRows(w, h, bitCount, rows.data(), int(stride), pelsPerMeter);
  *this = PageAssembler();
  return page;
}

}  // namespace pagora::scanner
