// Plain 8-bit grey and RGB PNG pages decoded straight into the kit's
// bottom-up rows with libpng (B,G,R order set in the decoder): no 32-bit
// intermediate page. Every other PNG kind goes through Leptonica.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acquire/imagingkit/KitInternal.h"

namespace pagora::kit {

namespace {
void OnPngError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void OnPngWarning(png_structp, png_const_charp) {}

struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};
}  // namespace

namespace {
// The decoding itself. PENDING and ROWS belong to the caller's frame: after a
// longjmp back into this one, only objects outside it have defined values.
bool DecodeInto(FILE* fp, std::unique_ptr<KitImage>& pending, std::vector<png_bytep>& rows, bool* unsupported) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) {
    *unsupported = true;
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    SetError(kErrCorrupt, "Image Read error; the PNG file is damaged or truncated");
    return false;
  }
  png_init_io(png, fp);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  const bool plain = depth == 8 && interlace == PNG_INTERLACE_NONE &&
                     (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_RGB) &&
                     !png_get_valid(png, info, PNG_INFO_tRNS);
  if (!plain) {
    png_destroy_read_struct(&png, &info, nullptr);
    *unsupported = true;
    return false;
  }
  if (!CheckSize(w, h, "Image Read error")) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const bool grey = colour == PNG_COLOR_TYPE_GRAY;
  pending = NewImage(static_cast<int>(w), static_cast<int>(h), grey ? 8 : 24);
  if (!pending) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_uint_32 xres = 0, yres = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER) {
    // Through whole dots per inch, as Leptonica's reader and every writer round it.
    pending->info.xPelsPerMeter = PpiToPpm(PpmToPpi(static_cast<int>(xres)));
    pending->info.yPelsPerMeter = PpiToPpm(PpmToPpi(static_cast<int>(yres)));
  }
  if (!grey) png_set_bgr(png);
  png_read_update_info(png, info);
  const int stride = pending->info.stride();
  const int rowBytes = static_cast<int>(w) * (grey ? 1 : 3);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) {
    rows[y] = pending->bits.get() + static_cast<std::size_t>(h - 1 - y) * stride;
    std::memset(rows[y] + rowBytes, 0, stride - rowBytes);
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}
}  // namespace

// Decodes PATH. Returns null with *UNSUPPORTED set for PNG kinds left to the
// general reader; null with the last error set when the file is damaged.
std::unique_ptr<KitImage> DecodePngDirect(const std::string& path, bool* unsupported) {
  *unsupported = false;
  FileCloser file{std::fopen(path.c_str(), "rb")};
  if (!file.f) {
    SetError(kErrFileNotFound, "Image Read error; the file cannot be read");
    return nullptr;
  }
  // The size comes first, from IHDR itself: a damaged file that claims a
  // huge page is refused as too large before libpng reads any further.
  unsigned char head[24] = {};
  if (std::fread(head, 1, sizeof head, file.f) == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
    const auto be32 = [](const unsigned char* p) {
      return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    };
    if (!CheckSize(be32(head + 16), be32(head + 20), "Image Read error")) return nullptr;
  }
  std::rewind(file.f);
  std::unique_ptr<KitImage> pending;
  std::vector<png_bytep> rows;
  if (!DecodeInto(file.f, pending, rows, unsupported)) return nullptr;
  return pending;
}

}  // namespace pagora::kit
