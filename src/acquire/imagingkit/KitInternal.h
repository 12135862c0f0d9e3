// Inside the imaging kit: the image record and the helpers its files share.
#pragma once

#include <QImage>
#include <QLoggingCategory>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <leptonica/allheaders.h>

#include "acquire/imagingkit/ImagingKit.h"

Q_DECLARE_LOGGING_CATEGORY(lcKit)

namespace pagora::kit {

// Where the pages of a multi-page file come from.
class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual int pageCount() const = 0;
  // Decodes page N into IMG (info, palette, bits). False with the last error
  // set; IMG is then unchanged.
  virtual bool readPage(int n, KitImage& img) = 0;
  // Info of page N without decoding it, where the file tells it; false (and
  // no error set) when it must be decoded to know.
  virtual bool pageInfo(int /*n*/, ImageInfo& /*info*/) { return false; }
};

struct KitImage {
  ImageInfo info;
  std::vector<PaletteEntry> palette;
  std::unique_ptr<std::uint8_t[]> bits;  // bottom-up rows, info.stride() each
  std::size_t bitsSize = 0;
  std::shared_ptr<PageSource> source;    // null for single images
  int page = 0;
  std::string svg;                       // vector images: the SVG document
  // Drawing cache, rebuilt when generation moves on.
  std::uint64_t generation = 0;
  mutable std::uint64_t cacheGeneration = ~0ull;
  mutable QImage cache;

  bool isVector() const { return (info.flags & kInfoFlagVector) != 0; }
  bool hasPixels() const { return bits != nullptr; }
};

// Owner of a Leptonica image inside the kit.
struct PixOwner {
  PIX* p = nullptr;
  explicit PixOwner(PIX* pix = nullptr) : p(pix) {}
  ~PixOwner() {
    if (p) pixDestroy(&p);
  }
  PixOwner(const PixOwner&) = delete;
  PixOwner& operator=(const PixOwner&) = delete;
  void reset(PIX* pix) {
    if (p) pixDestroy(&p);
    p = pix;
  }
  PIX* release() {
    PIX* r = p;
    p = nullptr;
    return r;
  }
};

// Error recording (KitErrors in ImagingKit.cpp).
void SetError(int code, const std::string& text);
void ClearError();

// Fresh image with an uninitialised pixel buffer of WIDTH x HEIGHT x BITCOUNT
// (checked against the limits) and the default palette of the depth.
std::unique_ptr<KitImage> NewImage(int width, int height, int bitCount);
// Checks a size against kMaxPixels/kMaxSide, setting kErrTooLarge / kErrBadArgument.
bool CheckSize(std::int64_t width, std::int64_t height, const char* what);
std::vector<PaletteEntry> GreyPalette(int entries);

// Leptonica <-> kit layout.
std::unique_ptr<KitImage> FromPix(Pix* pix);  // PIX stays the caller's
Pix* ToPix(const KitImage& img);              // new PIX or null

int PpiToPpm(int ppi);
int PpmToPpi(int ppm);

// Moves the pixels, palette and info of FROM into TO (keeping TO's source,
// page and flags of paging).
void TakePixels(KitImage& to, KitImage&& from);

// Loading (KitFiles.cpp, KitJpeg.cpp).
std::unique_ptr<KitImage> DecodeJpegDirect(const std::string& path, bool* unsupported);
std::unique_ptr<KitImage> DecodePngDirect(const std::string& path, bool* unsupported);
std::unique_ptr<KitImage> DecodeFile(const std::string& path, bool paged, int depth, int pdfDpi);

}  // namespace pagora::kit
