// JPEG pages decoded straight into the kit's bottom-up B,G,R rows with
// libjpeg-turbo: no 32-bit intermediate page and no second pass, which keeps
// opening a photo as fast as Leptonica's own reader.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>  // after <cstdio>: it needs size_t and FILE

#include "acquire/imagingkit/KitInternal.h"

namespace pagora::kit {

namespace {
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}
// Warnings (e.g. a truncated file whose rest libjpeg fills in) are not errors.
void OnMessage(j_common_ptr, int) {}

struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};
}  // namespace

namespace {
// The decoding itself. IMG belongs to the caller's frame: after a longjmp
// back into this one, only objects outside it have defined values.
bool DecodeInto(FILE* fp, std::unique_ptr<KitImage>& img, bool* unsupported) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    SetError(kErrCorrupt, "Image Read error; the JPEG file is damaged or truncated");
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, fp);
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&cinfo);
    *unsupported = true;
    return false;
  }
  const bool grey = cinfo.num_components == 1;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  if (!CheckSize(cinfo.image_width, cinfo.image_height, "Image Read error")) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  img = NewImage(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), grey ? 8 : 24);
  if (!img) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (cinfo.density_unit == 1) {
    img->info.xPelsPerMeter = PpiToPpm(cinfo.X_density);
    img->info.yPelsPerMeter = PpiToPpm(cinfo.Y_density);
  } else if (cinfo.density_unit == 2) {
    img->info.xPelsPerMeter = cinfo.X_density * 100;
    img->info.yPelsPerMeter = cinfo.Y_density * 100;
  }
  jpeg_start_decompress(&cinfo);
  const int h = img->info.height, stride = img->info.stride();
  const int rowBytes = img->info.width * (grey ? 1 : 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    std::uint8_t* rowPtr = img->bits.get() + static_cast<std::size_t>(h - 1 - y) * stride;
    JSAMPROW row = rowPtr;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    std::memset(rowPtr + rowBytes, 0, stride - rowBytes);
  }
  // Rows a truncated file never delivered are left white, not random memory.
  for (int y = static_cast<int>(cinfo.output_scanline); y < h; ++y)
    std::memset(img->bits.get() + static_cast<std::size_t>(h - 1 - y) * stride, 255, stride);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}
}  // namespace

// Decodes PATH. Returns null with *UNSUPPORTED set when the file needs the
// general reader (CMYK); null with the last error set when it is damaged.
std::unique_ptr<KitImage> DecodeJpegDirect(const std::string& path, bool* unsupported) {
  *unsupported = false;
  FileCloser file{std::fopen(path.c_str(), "rb")};
  if (!file.f) {
    SetError(kErrFileNotFound, "Image Read error; the file cannot be read");
    return nullptr;
  }
  std::unique_ptr<KitImage> img;
  if (!DecodeInto(file.f, img, unsupported)) return nullptr;
  return img;
}

}  // namespace pagora::kit
