// The image record, layout conversions and the pixel operations of the kit.
#include "acquire/imagingkit/ImagingKit.h"
#include "acquire/imagingkit/KitQt.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "acquire/imagingkit/KitInternal.h"

// Keeps the kit's bitmap records and works on them, mostly by way of Leptonica. ToPix turns a
// record (bottom-up rows, a set bit meaning paper) into a PIX and FromPix turns a PIX back;
// copying, colour reduction, depth raising and rotation run between the two, and Wrap hands out
// the result. Brightness, contrast and inversion instead edit the record in place and raise its
// generation count. Failures are left in a per-thread error record next to an empty or false
// result, so a caller reads it on the same thread before its next kit call.
Q_LOGGING_CATEGORY(lcKit, "pagora.kit", QtWarningMsg)

namespace pagora::kit {

// ---- Errors ------------------------------------------------------------------

namespace {
struct LastError {
  int code = 0;
  std::string text;
};
// One record per thread, so a failure on a worker thread cannot overwrite the text another thread
// is about to show. It also means the error is visible nowhere but on the thread that failed.
thread_local LastError tError;
}  // namespace

// Texts follow the pattern "operation; reason", which ImgLastErrorReason relies on. A cancelled
// call is recorded like the rest but kept out of the debug log.
void SetError(int code, const std::string& text) {
  tError.code = code;
  tError.text = text;
  if (code != kErrCancelled) qCDebug(lcKit) << "kit error" << code << text.c_str();
}
void ClearError() {
  tError.code = 0;
  tError.text.clear();
}
int ImgLastError() { return tError.code; }
std::string ImgLastErrorText() { return tError.text; }
// Cuts at the first "; ": "Rotate; no image" gives "no image", and a text without the separator
// comes back whole. An operation name must therefore not contain "; " itself.
std::string ImgLastErrorReason() {
  const std::size_t semi = tError.text.find("; ");
  return semi == std::string::npos ? tError.text : tError.text.substr(semi + 2);
}
// Reads the current error, so it has to be called before another kit call clears or replaces it.
std::string ImgFileFailureText(const std::string& path) { return path + ": " + ImgLastErrorReason(); }
void ImgSetLastError(int code, const std::string& text) { SetError(code, text); }

// ---- Handle --------------------------------------------------------------------

ImgHandle::ImgHandle(KitImage* adopt) : image_(adopt) {}
ImgHandle::~ImgHandle() { reset(); }
ImgHandle::ImgHandle(ImgHandle&& other) noexcept : image_(other.image_) { other.image_ = nullptr; }
ImgHandle& ImgHandle::operator=(ImgHandle&& other) noexcept {
  // Without this test a self-move would delete the image in reset and then lose the pointer.
  if (this != &other) {
    reset();
    image_ = other.image_;
    other.image_ = nullptr;
  }
  return *this;
}
// Ownership passes to the caller, and the handle is left empty so its destructor deletes nothing.
KitImage* ImgHandle::release() {
  KitImage* p = image_;
  image_ = nullptr;
  return p;
}
void ImgHandle::reset() {
  delete image_;
  image_ = nullptr;
}

void PixDeleter::operator()(Pix* pix) const {
  if (pix) pixDestroy(&pix);
}

namespace {

// A null image leaves the error of the failed step untouched, which lets callers write
// Wrap(FromPix(...)) without a check in between. Success clears any older error.
ImgHandle Wrap(std::unique_ptr<KitImage> img) {
  if (img) ClearError();
  return ImgHandle(img.release());
}

// A vector image passes even without pixels, because ImgCopy can draw it. Operations that work on
// the bits follow this with NotVector.
bool NeedImage(const KitImage* img, const char* what, bool needPixels = true) {
  if (!img) {
    SetError(kErrNoImage, std::string(what) + "; no image");
    return false;
  }
  if (needPixels && !img->isVector() && !img->hasPixels()) {
    SetError(kErrNoImage, std::string(what) + "; the image's pixels were released");
    return false;
  }
  return true;
}

// Dereferences the image at once, so NeedImage must have passed first; callers ensure that by
// joining the two with a short-circuit test.
bool NotVector(const KitImage* img, const char* what) {
  if (img->isVector()) {
    SetError(kErrUnsupported, std::string(what) + "; not possible on a vector image");
    return false;
  }
  return true;
}
}  // namespace

// ---- Record helpers ------------------------------------------------------------

int PpiToPpm(int ppi) { return ppi > 0 ? static_cast<int>(std::lround(ppi / 0.0254)) : 0; }
// Rounding on both ways keeps the usual values stable: 300 ppi becomes 11811 per metre, and 11811
// x 0.0254 = 299.9994 rounds back to 300. Zero or less gives 0 in both directions.
int PpmToPpi(int ppm) { return ppm > 0 ? static_cast<int>(std::lround(ppm * 0.0254)) : 0; }

std::vector<PaletteEntry> GreyPalette(int entries) {
  std::vector<PaletteEntry> pal(entries);
  for (int i = 0; i < entries; ++i) {
    // Integer steps from black to white: 16 entries rise by 17, and 3 entries give 0, 127, 255. A
    // single entry is black, which also avoids dividing by zero.
    auto v = static_cast<std::uint8_t>(entries > 1 ? i * 255 / (entries - 1) : 0);
    pal[i] = {v, v, v, 0};
  }
  return pal;
}

// Takes 64-bit sizes so that the product of two large sides does not overflow before it is
// compared. Callers run it before they allocate.
bool CheckSize(std::int64_t width, std::int64_t height, const char* what) {
  if (width <= 0 || height <= 0) {
    SetError(kErrBadArgument, std::string(what) + "; the image has no pixels");
    return false;
  }
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
    SetError(kErrTooLarge, std::string(what) + "; the image is too large (" + std::to_string(width) +
                               " x " + std::to_string(height) + "; the limit is " +
                               std::to_string(kMaxPixels / 1'000'000) + " million pixels)");
    return false;
  }
  return true;
}

std::unique_ptr<KitImage> NewImage(int width, int height, int bitCount) {
  if (!CheckSize(width, height, "Create image")) return nullptr;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    SetError(kErrBadArgument, "Create image; unsupported bit count " + std::to_string(bitCount));
    return nullptr;
  }
  auto img = std::make_unique<KitImage>();
  img->info.width = width;
  img->info.height = height;
  img->info.bitCount = bitCount;
  img->bitsSize = static_cast<std::size_t>(img->info.stride()) * height;
  // The buffer is not cleared, so whoever calls this must write the whole of each row, padding
  // included. The nothrow form turns a failed allocation into a kit error instead of an exception.
  img->bits.reset(new (std::nothrow) std::uint8_t[img->bitsSize]);
  if (!img->bits) {
    SetError(kErrTooLarge, "Create image; out of memory");
    return nullptr;
  }
  // Entry 0 is black and entry 1 white, which is what makes a set bit mean paper in the
  // conversions below.
  if (bitCount == 1) img->palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  if (bitCount == 4) img->palette = GreyPalette(16);
  if (bitCount == 8) img->palette = GreyPalette(256);
  img->info.coloursUsed = static_cast<int>(img->palette.size());
  return img;
}

void TakePixels(KitImage& to, KitImage&& from) {
  // The multi-page flag belongs to the receiving document and not to the page being moved in, so
  // the target keeps its own and ignores the one that comes with the pixels.
  const std::uint32_t keepFlags = to.info.flags & kInfoFlagMultiPage;
  to.info = from.info;
  to.info.flags = (from.info.flags & ~kInfoFlagMultiPage) | keepFlags;
  to.palette = std::move(from.palette);
  to.bits = std::move(from.bits);
  to.bitsSize = from.bitsSize;
  to.svg = std::move(from.svg);
  ++to.generation;
}

namespace {
// Leptonica keeps the leftmost pixel in the top bits of a 32-bit word, while the bitmap wants it
// in the first byte. On a little-endian machine 0x11223344 lies in memory as 44 33 22 11; swapping
// puts it there as 11 22 33 44.
inline std::uint32_t Swap32(std::uint32_t v) { return __builtin_bswap32(v); }

// Zeroes the padding bits at the end of each packed row of a 1/4/8-bit PIX so
// that Leptonica's counts and comparisons see clean words.
void ClearPixPadding(PIX* pix) {
  const int w = pixGetWidth(pix), h = pixGetHeight(pix), d = pixGetDepth(pix);
  const int wpl = pixGetWpl(pix);
  const int usedBits = (w * d) % 32;
  // A row that fills its last word has nothing to clear, and going on would shift by 32, which is
  // undefined. For a 1-bit width of 35, usedBits is 3 and the mask becomes 0xE0000000, keeping the
  // top three bits.
  if (usedBits == 0) return;
  const std::uint32_t mask = ~((1u << (32 - usedBits)) - 1u);
  l_uint32* data = pixGetData(pix);
  for (int y = 0; y < h; ++y) data[y * wpl + wpl - 1] &= mask;
}

// Demands an exact match with GreyPalette of the same length. A reversed or uneven grey ramp
// counts as a colour palette and so travels with a colour map.
bool IsGreyPalette(const std::vector<PaletteEntry>& pal) {
  const int n = static_cast<int>(pal.size());
  if (n < 2) return false;
  const auto ramp = GreyPalette(n);
  for (int i = 0; i < n; ++i)
    if (pal[i].red != ramp[i].red || pal[i].green != ramp[i].green || pal[i].blue != ramp[i].blue)
      return false;
  return true;
}

std::vector<PaletteEntry> PaletteFromCmap(PIXCMAP* cmap) {
  std::vector<PaletteEntry> pal;
  const int n = pixcmapGetCount(cmap);
  pal.resize(n);
  for (int i = 0; i < n; ++i) {
    l_int32 r = 0, g = 0, b = 0;
    pixcmapGetColor(cmap, i, &r, &g, &b);
    // The entry is filled in the order blue, green, red, reserved, the reverse of Leptonica's
    // order.
    pal[i] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r), 0};
  }
  return pal;
}

// The weights add up to 256, so the shift by 8 maps white to exactly 255.
int Luma(const PaletteEntry& e) { return (e.red * 77 + e.green * 150 + e.blue * 29) >> 8; }
}  // namespace

// Works in three steps: bring the PIX to a depth the record can hold, allocate the record, then
// copy the rows upside down. The source is neither changed nor freed; altered versions live in the
// local owner and go away on return.
std::unique_ptr<KitImage> FromPix(Pix* source) {
  if (!source) {
    SetError(kErrNoImage, "Convert image; no image");
    return nullptr;
  }
  PIX* pix = source;
  PixOwner converted;
  int d = pixGetDepth(pix);
  // Depths a bitmap cannot hold become 8-bit first.
  if (d == 2) {
    converted.reset(pixConvert2To8(pix, 0, 85, 170, 255, 1));
  } else if (d == 16) {
    // Keeps the high byte of each sample, so 0x1234 becomes 0x12.
    converted.reset(pixConvert16To8(pix, L_MS_BYTE));
  } else if (d == 1 && pixGetColormap(pix)) {
    PIXCMAP* cmap = pixGetColormap(pix);
    auto pal = PaletteFromCmap(cmap);
    // A map of exactly two greys can stay 1-bit, and it gives the polarity test further down the
    // two entries it reads. A coloured map, or one of another length, goes to 8-bit so its colours
    // survive.
    bool bw = pal.size() == 2;
    for (auto& e : pal) bw = bw && e.red == e.green && e.green == e.blue;
    if (!bw) converted.reset(pixConvertTo8(pix, 1));
  } else if (d == 32 && pixGetSpp(pix) == 4) {
    // Keep alpha only when some pixel is not opaque; an opaque RGBA page is a 24-bit page.
    l_int32 opaque = 0;
    pixAlphaIsOpaque(pix, &opaque);
    if (opaque) {
      // The sample count is changed on a copy, since the PIX belongs to the caller.
      converted.reset(pixCopy(nullptr, pix));
      if (converted.p) pixSetSpp(converted.p, 3);
    }
  }
  if (converted.p) pix = converted.p;
  if (!pix) {
    SetError(kErrCorrupt, "Convert image; unsupported pixel layout");
    return nullptr;
  }
  d = pixGetDepth(pix);
  const int w = pixGetWidth(pix), h = pixGetHeight(pix);
  int bitCount = d;
  if (d == 32) bitCount = pixGetSpp(pix) == 4 ? 32 : 24;
  // A 2-bit or 16-bit PIX whose conversion failed still has its old depth at this point and is
  // refused here.
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    SetError(kErrUnsupported, "Convert image; unsupported depth " + std::to_string(d));
    return nullptr;
  }
  auto img = NewImage(w, h, bitCount);
  if (!img) return nullptr;
  img->info.xPelsPerMeter = PpiToPpm(pixGetXRes(pix));
  img->info.yPelsPerMeter = PpiToPpm(pixGetYRes(pix));
  const int stride = img->info.stride();
  const int wpl = pixGetWpl(pix);
  const l_uint32* data = pixGetData(pix);

  if (bitCount <= 8) {
    bool invert = false;
    if (PIXCMAP* cmap = pixGetColormap(pix)) {
      auto pal = PaletteFromCmap(cmap);
      if (bitCount == 1) {
        // Set bit = paper: invert when the map's entry 1 is the darker one.
        invert = Luma(pal[1]) < Luma(pal[0]);
      } else {
        // A map may be shorter than the depth allows, so it is filled up with default entries
        // until each possible pixel value has one: 16 entries or 256.
        pal.resize(static_cast<std::size_t>(1) << bitCount);
        img->palette = IsGreyPalette(pal) ? GreyPalette(1 << bitCount) : pal;
      }
    } else if (bitCount == 1) {
      invert = true;  // Leptonica: 1 = ink
    }
    img->info.coloursUsed = static_cast<int>(img->palette.size());
    // The top PIX row lands in the last row of the buffer: with a height of 3, row 0 goes to row
    // 2. Copying whole words relies on both layouts padding rows to 32 bits, so that wpl x 4
    // equals the stride.
    for (int y = 0; y < h; ++y) {
      const l_uint32* src = data + static_cast<std::size_t>(y) * wpl;
      auto* dst = reinterpret_cast<std::uint32_t*>(img->bits.get() +
                                                   static_cast<std::size_t>(h - 1 - y) * stride);
      if (invert) {
        for (int i = 0; i < wpl; ++i) dst[i] = Swap32(~src[i]);
      } else {
        for (int i = 0; i < wpl; ++i) dst[i] = Swap32(src[i]);
      }
    }
    // Inverting turned the clear padding into ones. The mask is swapped like the pixels: for a
    // width of 35, 0xE0000000 becomes 0x000000E0, which covers the top three bits of the word's
    // first byte in memory.
    if (bitCount == 1 && invert && (w % 32) != 0) {
      // Padding bits are clear in the kit layout.
      const std::uint32_t mask = Swap32(~((1u << (32 - w % 32)) - 1u));
      for (int y = 0; y < h; ++y)
        reinterpret_cast<std::uint32_t*>(img->bits.get() + static_cast<std::size_t>(y) * stride)[wpl - 1] &= mask;
    }
  } else if (bitCount == 24) {
    for (int y = 0; y < h; ++y) {
      const l_uint32* src = data + static_cast<std::size_t>(y) * wpl;
      std::uint8_t* dst = img->bits.get() + static_cast<std::size_t>(h - 1 - y) * stride;
      for (int x = 0; x < w; ++x) {
        const l_uint32 v = src[x];
        dst[3 * x] = static_cast<std::uint8_t>(v >> 8);        // B
        dst[3 * x + 1] = static_cast<std::uint8_t>(v >> 16);   // G
        dst[3 * x + 2] = static_cast<std::uint8_t>(v >> 24);   // R
      }
      // NewImage leaves the buffer unset, so the padding is cleared here. A width of 5 uses 15
      // bytes of a 16-byte row and leaves one.
      std::memset(dst + 3 * w, 0, stride - 3 * w);
    }
  } else {  // 32-bit BGRA
    for (int y = 0; y < h; ++y) {
      const l_uint32* src = data + static_cast<std::size_t>(y) * wpl;
      auto* dst = reinterpret_cast<std::uint32_t*>(img->bits.get() + static_cast<std::size_t>(h - 1 - y) * stride);
      for (int x = 0; x < w; ++x) {
        const l_uint32 v = src[x];  // R G B A from the top byte down
        dst[x] = (v >> 8) | (v << 24);  // little-endian B G R A
      }
    }
  }
  return img;
}

// The reverse of FromPix, with the same row flip. The caller owns the returned PIX and must
// destroy it, which is why callers put it straight into a PixOwner or PixPtr.
Pix* ToPix(const KitImage& img) {
  if (!img.hasPixels() || img.isVector()) {
    SetError(kErrNoImage, "Convert image; no pixels");
    return nullptr;
  }
  const int w = img.info.width, h = img.info.height, bc = img.info.bitCount;
  const int stride = img.info.stride();
  PIX* pix = pixCreateNoInit(w, h, bc >= 24 ? 32 : bc);
  if (!pix) {
    SetError(kErrTooLarge, "Convert image; out of memory");
    return nullptr;
  }
  pixSetResolution(pix, PpmToPpi(img.info.xPelsPerMeter), PpmToPpi(img.info.yPelsPerMeter));
  const int wpl = pixGetWpl(pix);
  l_uint32* data = pixGetData(pix);
  if (bc <= 8) {
    const bool invert1 = bc == 1;  // kit: set = paper; Leptonica: set = ink
    for (int y = 0; y < h; ++y) {
      const auto* src = reinterpret_cast<const std::uint32_t*>(img.bits.get() + static_cast<std::size_t>(h - 1 - y) * stride);
      l_uint32* dst = data + static_cast<std::size_t>(y) * wpl;
      if (invert1) {
        for (int i = 0; i < wpl; ++i) dst[i] = ~Swap32(src[i]);
      } else {
        for (int i = 0; i < wpl; ++i) dst[i] = Swap32(src[i]);
      }
    }
    // Has to follow the copy: inverting a 1-bit row turns its zero padding into ones, which
    // Leptonica would otherwise meet in the last word.
    ClearPixPadding(pix);
    // With the full 256-step grey ramp, index and grey value are the same, so the PIX can go
    // without a map and count as plain grey. A 4-bit image gets a map in each case.
    if (bc == 4 || (bc == 8 && !IsGreyPalette(img.palette))) {
      PIXCMAP* cmap = pixcmapCreate(bc);
      const int n = std::min<int>(static_cast<int>(img.palette.size()), 1 << bc);
      for (int i = 0; i < n; ++i) pixcmapAddColor(cmap, img.palette[i].red, img.palette[i].green, img.palette[i].blue);
      // A short 4-bit palette is topped up with black to 16 entries, so no pixel value falls
      // outside the map. An 8-bit one is clamped below instead: with 200 entries, index 230
      // becomes 199.
      for (int i = n; i < (1 << bc) && bc == 4; ++i) pixcmapAddColor(cmap, 0, 0, 0);
      if (bc == 8 && n < 256) {
        // Indices past the palette would be out of the map: clamp them.
        for (int y = 0; y < h; ++y) {
          l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
          for (int x = 0; x < w; ++x)
            if (GET_DATA_BYTE(line, x) >= n) SET_DATA_BYTE(line, x, n - 1);
        }
      }
      // The PIX takes ownership of the map here, so it is not destroyed separately.
      pixSetColormap(pix, cmap);
    }
  } else if (bc == 24) {
    pixSetSpp(pix, 3);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* src = img.bits.get() + static_cast<std::size_t>(h - 1 - y) * stride;
      l_uint32* dst = data + static_cast<std::size_t>(y) * wpl;
      for (int x = 0; x < w; ++x)
        dst[x] = (static_cast<l_uint32>(src[3 * x + 2]) << 24) | (static_cast<l_uint32>(src[3 * x + 1]) << 16) |
                 (static_cast<l_uint32>(src[3 * x]) << 8) | 0xffu;
    }
  } else {
    pixSetSpp(pix, 4);
    for (int y = 0; y < h; ++y) {
      const auto* src = reinterpret_cast<const std::uint32_t*>(img.bits.get() + static_cast<std::size_t>(h - 1 - y) * stride);
      l_uint32* dst = data + static_cast<std::size_t>(y) * wpl;
      for (int x = 0; x < w; ++x) dst[x] = (src[x] << 8) | (src[x] >> 24);
    }
  }
  return pix;
}

PixPtr ImgToPix(const KitImage* img) {
  if (!NeedImage(img, "Convert image") || !NotVector(img, "Convert image")) return nullptr;
  PixPtr p(ToPix(*img));
  if (p) ClearError();
  return p;
}

// The cast is acceptable because FromPix makes its own copy before it changes anything.
ImgHandle ImgFromPix(const Pix* pix) { return Wrap(FromPix(const_cast<Pix*>(pix))); }

// ---- Information --------------------------------------------------------------

ImageInfo ImgInfo(const KitImage* img) { return img ? img->info : ImageInfo{}; }

// A record without a source is a single image and counts as one page; no image counts as none.
int ImgPageCount(const KitImage* img) {
  if (!img) return 0;
  return img->source ? img->source->pageCount() : 1;
}

int ImgCurrentPage(const KitImage* img) { return img ? img->page : 0; }

bool ImgSetPage(KitImage* img, int page) {
  if (!img) {
    SetError(kErrNoImage, "Set page; no image");
    return false;
  }
  const int count = ImgPageCount(img);
  if (page < 0 || page >= count) {
    SetError(kErrBadArgument, "Set page; page " + std::to_string(page + 1) + " is outside 1.." + std::to_string(count));
    return false;
  }
  if (!img->source) {  // single image: page 0 only, nothing to decode
    ClearError();
    return true;
  }
  // The pixel test matters after ImgUnload: the page number still matches then, but the page must
  // be decoded again.
  if (page == img->page && img->hasPixels()) {
    ClearError();
    return true;
  }
  // The page number moves on after a successful read, so a failed one leaves the old number in
  // place.
  if (!img->source->readPage(page, *img)) return false;
  img->page = page;
  ClearError();
  return true;
}

// Tries the cheapest answer first: the record itself for the loaded page, then the source's own
// page information, and last a full decode. Pages count from 0, while the error texts count from
// 1.
ImageInfo ImgPageInfo(const KitImage* img, int page) {
  if (!img) {
    SetError(kErrNoImage, "Page info; no image");
    return {};
  }
  const int count = ImgPageCount(img);
  if (page < 0 || page >= count) {
    SetError(kErrBadArgument, "Page info; page " + std::to_string(page + 1) + " is outside 1.." + std::to_string(count));
    return {};
  }
  if (!img->source || (page == img->page && img->hasPixels())) {
    ClearError();
    return img->info;
  }
  ImageInfo info;
  // Clearing first lets the two kinds of false be told apart: with an error set the page is bad,
  // without one the source just has no quick answer and the page gets decoded.
  ClearError();
  if (!img->source->pageInfo(page, info)) {
    if (ImgLastError() != kErrNone) return {};
    // Decoding into a scratch record leaves the caller's current page and pixels alone.
    KitImage scratch;
    if (!img->source->readPage(page, scratch)) return {};
    info = scratch.info;
  }
  info.flags |= kInfoFlagMultiPage;
  ClearError();
  return info;
}

std::vector<PaletteEntry> ImgPalette(const KitImage* img) {
  if (!img || img->isVector()) return {};
  return img->palette;
}

std::uint8_t* ImgPixels(KitImage* img) {
  if (!img || !img->hasPixels()) return nullptr;
  // The count goes up once, at the time of the call. Writes made later through a kept pointer are
  // counted by calling ImgPixelsChanged.
  ++img->generation;  // the caller may write
  return img->bits.get();
}
const std::uint8_t* ImgPixels(const KitImage* img) { return img && img->hasPixels() ? img->bits.get() : nullptr; }
void ImgPixelsChanged(KitImage* img) {
  if (img) ++img->generation;
}

// Frees the pixels and the cached picture but keeps the size, palette and source, so ImgInfo still
// answers and ImgSetPage can decode a page again from the source.
void ImgUnload(KitImage* img) {
  if (!img) return;
  img->bits.reset();
  img->bitsSize = 0;
  img->cache = QImage();
  ++img->generation;
}

ImgHandle ImgFromRows(int width, int height, int bitCount, const std::uint8_t* rows, int rowStride,
                      int pelsPerMeter, const std::vector<PaletteEntry>* palette) {
  if (!rows) {
    SetError(kErrBadArgument, "Create image; no rows given");
    return {};
  }
  auto img = NewImage(width, height, bitCount);
  if (!img) return {};
  const int stride = img->info.stride();
  // Bytes a row really uses, rounded up: 10 pixels of 1 bit need 2 bytes. The product is taken in
  // 64 bits so that a wide image does not overflow it.
  const int packed = static_cast<int>((static_cast<std::int64_t>(width) * bitCount + 7) / 8);
  if (rowStride == 0) rowStride = stride;
  if (rowStride < packed) {
    SetError(kErrBadArgument, "Create image; row stride shorter than a row");
    return {};
  }
  // Rows are copied in the order given, without a flip, so the first one supplied becomes the
  // bottom row of the image.
  for (int y = 0; y < height; ++y) {
    std::uint8_t* dst = img->bits.get() + static_cast<std::size_t>(y) * stride;
    std::memcpy(dst, rows + static_cast<std::size_t>(y) * rowStride, packed);
    std::memset(dst + packed, 0, stride - packed);
    // Clears leftover bits inside the last used byte, which the memset above does not reach. With
    // a width of 10, 0xff shifted by 6 keeps 0xC0, the two real pixels; an odd 4-bit width keeps
    // the high nibble.
    if (bitCount == 1 && width % 8) dst[packed - 1] &= static_cast<std::uint8_t>(0xff << (8 - width % 8));
    if (bitCount == 4 && width % 2) dst[packed - 1] &= 0xf0;
  }
  img->info.xPelsPerMeter = img->info.yPelsPerMeter = std::max(0, pelsPerMeter);
  if (palette && bitCount <= 8 && !palette->empty()) {
    img->palette = *palette;
    // Cuts a palette that is too long and leaves a short one as it is: 300 entries for an 8-bit
    // image become 256. An empty palette leaves the default one standing.
    img->palette.resize(std::min<std::size_t>(palette->size(), static_cast<std::size_t>(1) << bitCount));
    img->info.coloursUsed = static_cast<int>(img->palette.size());
  }
  return Wrap(std::move(img));
}

// ---- New images from old ---------------------------------------------------------

ImgHandle ImgCopy(const KitImage* img, int width, int height, const Rect* rect, int mode) {
  // Clips first and scales afterwards, so a width or height of 0 means the size of the clipped
  // part. kCopyExact overrides requested sizes but still honours the rectangle.
  if (!NeedImage(img, "Copy")) return {};
  if (width < 0 || height < 0) {
    SetError(kErrBadArgument, "Copy; negative size");
    return {};
  }
  if (img->isVector()) {
    if (width == 0) width = img->info.width;
    if (height == 0) height = img->info.height;
    // Checked before anything is drawn, so an oversized request costs no memory.
    if (!CheckSize(width, height, "Copy")) return {};
    QImage raster = ImgToQImage(img);
    if (raster.isNull()) {
      SetError(kErrCorrupt, "Copy; the vector image cannot be drawn");
      return {};
    }
    if (raster.width() != width || raster.height() != height)
      raster = raster.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return ImgFromBitmap(raster);
  }
  PixOwner pix(ToPix(*img));
  if (!pix.p) return {};
  if (rect) {
    // The part outside the image is cut off: on an image 100 wide, x = -10 with width 50 becomes
    // columns 0 to 39. Because ToPix has flipped the rows, y counts from the top.
    const int x0 = std::max(0, rect->x), y0 = std::max(0, rect->y);
    const int x1 = std::min(img->info.width, rect->x + rect->width);
    const int y1 = std::min(img->info.height, rect->y + rect->height);
    if (rect->width <= 0 || rect->height <= 0 || x1 <= x0 || y1 <= y0) {
      SetError(kErrBadArgument, "Copy; the rectangle lies outside the image");
      return {};
    }
    BOX* box = boxCreate(x0, y0, x1 - x0, y1 - y0);
    pix.reset(pixClipRectangle(pix.p, box, nullptr));
    boxDestroy(&box);
    if (!pix.p) {
      SetError(kErrBadArgument, "Copy; the rectangle lies outside the image");
      return {};
    }
  }
  const int sw = pixGetWidth(pix.p), sh = pixGetHeight(pix.p);
  if (mode & kCopyExact) width = height = 0;
  if (width == 0) width = sw;
  if (height == 0) height = sh;
  if (!CheckSize(width, height, "Copy")) return {};
  if (width != sw || height != sh) {
    // Leptonica adjusts the resolution along with the size, so halving a 300 ppi page makes it 150
    // ppi. The old values are read now so that kCopyKeepRes can restore them.
    const int xres = pixGetXRes(pix.p), yres = pixGetYRes(pix.p);
    PIX* scaled = nullptr;
    if (mode & kCopySmooth)
      scaled = pixScaleToSize(pix.p, width, height);
    else
      scaled = pixScaleBySampling(pix.p, static_cast<float>(width) / sw, static_cast<float>(height) / sh);
    if (!scaled) {
      SetError(kErrTooLarge, "Copy; scaling failed");
      return {};
    }
    // Sampling may round a pixel off; the caller asked for this exact size.
    if (pixGetWidth(scaled) != width || pixGetHeight(scaled) != height) {
      PIX* fixed = pixScaleBySampling(scaled, static_cast<float>(width) / pixGetWidth(scaled),
                                      static_cast<float>(height) / pixGetHeight(scaled));
      pixDestroy(&scaled);
      scaled = fixed;
    }
    pix.reset(scaled);
    if (mode & kCopyKeepRes) pixSetResolution(pix.p, xres, yres);
  }
  return Wrap(FromPix(pix.p));
}

namespace {
// Otsu's threshold over a 256-bin histogram: the level t that maximises the
// between-class variance of {<= t} and {> t}. -1 when only one level occurs.
int OtsuThreshold(const std::array<std::uint64_t, 256>& hist) {
  std::uint64_t total = 0;
  double sumAll = 0;
  int levels = 0;
  for (int i = 0; i < 256; ++i) {
    total += hist[i];
    sumAll += static_cast<double>(i) * hist[i];
    levels += hist[i] ? 1 : 0;
  }
  // With one level there is nothing to separate. The -1 becomes a threshold of 0 in
  // ImgReduceColours, no value lies below it, and the whole page turns to paper.
  if (levels < 2) return -1;
  double sumB = 0, best = -1;
  std::uint64_t wB = 0;
  int bestT = 0;
  for (int t = 0; t < 256; ++t) {
    wB += hist[t];
    // Both classes need at least one pixel, as each mean divides by its class count. The loop
    // skips ahead until the lower class has some and stops once the upper one is empty.
    if (wB == 0) continue;
    const std::uint64_t wF = total - wB;
    if (wF == 0) break;
    sumB += static_cast<double>(t) * hist[t];
    const double mB = sumB / wB, mF = (sumAll - sumB) / wF;
    const double between = static_cast<double>(wB) * static_cast<double>(wF) * (mB - mF) * (mB - mF);
    // The strict comparison keeps the lowest of equally good levels. With equal counts at 50 and
    // 200, each t from 50 to 199 scores the same and 50 wins; the caller adds 1, so 50 becomes ink
    // and 200 paper.
    if (between > best) {
      best = between;
      bestT = t;
    }
  }
  return bestT;
}

// 8-bit grey PIX (no colormap) of any kit image.
PIX* GreyPix(const KitImage& img) {
  PixOwner pix(ToPix(img));
  if (!pix.p) return nullptr;
  PIX* grey = nullptr;
  if (pixGetDepth(pix.p) == 32)
    grey = pixConvertRGBToLuminance(pix.p);
  else
    grey = pixConvertTo8(pix.p, 0);
  if (!grey) SetError(kErrTooLarge, "Reduce colours; conversion failed");
  return grey;
}
}  // namespace

// Takes one of three routes: two colours go through an Otsu threshold, grey goes to evenly spaced
// levels, and the rest goes to median-cut quantisation. The two-colour test comes first, so the
// options have no effect on it.
ImgHandle ImgReduceColours(const KitImage* img, int colours, int options) {
  if (!NeedImage(img, "Reduce colours") || !NotVector(img, "Reduce colours")) return {};
  if (colours < 2 || colours > 256) {
    SetError(kErrBadArgument, "Reduce colours; colour count must be 2..256");
    return {};
  }
  if (colours == 2) {
    if (img->info.bitCount == 1) return ImgCopy(img, 0, 0, nullptr, kCopyExact);
    PixOwner grey(GreyPix(*img));
    if (!grey.p) return {};
    std::array<std::uint64_t, 256> hist{};
    const int w = pixGetWidth(grey.p), h = pixGetHeight(grey.p), wpl = pixGetWpl(grey.p);
    const l_uint32* data = pixGetData(grey.p);
    for (int y = 0; y < h; ++y) {
      const l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
      for (int x = 0; x < w; ++x) ++hist[GET_DATA_BYTE(line, x)];
    }
    const int t = OtsuThreshold(hist);
    // pixThresholdToBinary: values below the threshold become ink (1).
    PixOwner bin(pixThresholdToBinary(grey.p, t + 1));
    if (!bin.p) {
      SetError(kErrTooLarge, "Reduce colours; thresholding failed");
      return {};
    }
    return Wrap(FromPix(bin.p));
  }
  if (options & kReduceGrey) {
    PixOwner grey(GreyPix(*img));
    if (!grey.p) return {};
    auto out = FromPix(grey.p);
    if (!out) return {};
    if (colours < 256) {
      // Even grey levels; values map to the nearest level.
      const int levels = colours;
      std::array<std::uint8_t, 256> toIndex{};
      // Adding 127 before the division rounds to the nearest level. With 4 levels, 100 gives 427 /
      // 255 = 1 and 128 gives 511 / 255 = 2.
      for (int v = 0; v < 256; ++v) toIndex[v] = static_cast<std::uint8_t>((v * (levels - 1) + 127) / 255);
      if (levels > 16) {
        std::uint8_t* p = out->bits.get();
        for (std::size_t i = 0; i < out->bitsSize; ++i) {
          const int idx = toIndex[p[i]];
          // More than 16 levels do not fit a nibble, so the image stays 8-bit and stores the grey
          // of its level rather than the index. The 256-step palette remains valid.
          p[i] = static_cast<std::uint8_t>(idx * 255 / (levels - 1));
        }
      } else {
        auto four = NewImage(out->info.width, out->info.height, 4);
        if (!four) return {};
        four->info.xPelsPerMeter = out->info.xPelsPerMeter;
        four->info.yPelsPerMeter = out->info.yPelsPerMeter;
        four->palette = GreyPalette(levels);
        four->info.coloursUsed = levels;
        const int w = out->info.width;
        for (int y = 0; y < out->info.height; ++y) {
          const std::uint8_t* src = out->bits.get() + static_cast<std::size_t>(y) * out->info.stride();
          std::uint8_t* dst = four->bits.get() + static_cast<std::size_t>(y) * four->info.stride();
          // Needed because the pixels are OR-ed in two to a byte and NewImage leaves the buffer
          // unset. Even columns take the high nibble, the left one of the pair.
          std::memset(dst, 0, four->info.stride());
          for (int x = 0; x < w; ++x) dst[x / 2] |= static_cast<std::uint8_t>(toIndex[src[x]] << ((x & 1) ? 0 : 4));
        }
        out = std::move(four);
      }
    }
    return Wrap(std::move(out));
  }
  PixOwner pix(ToPix(*img));
  if (!pix.p) return {};
  PixOwner rgb(pixConvertTo32(pix.p));
  if (!rgb.p) {
    SetError(kErrTooLarge, "Reduce colours; conversion failed");
    return {};
  }
  pixSetSpp(rgb.p, 3);
  // Up to 16 colours fit into 4-bit indices; more need a whole byte.
  const int outDepth = colours <= 16 ? 4 : 8;
  PixOwner quant(pixMedianCutQuantGeneral(rgb.p, (options & kReduceDither) ? 1 : 0, outDepth, colours, 0, 1, 0));
  if (!quant.p) {
    SetError(kErrCorrupt, "Reduce colours; quantisation failed");
    return {};
  }
  return Wrap(FromPix(quant.p));
}

ImgHandle ImgRaiseDepth(const KitImage* img, int depth) {
  if (!NeedImage(img, "Raise depth") || !NotVector(img, "Raise depth")) return {};
  if (depth != 24 && depth != 32) {
    SetError(kErrBadArgument, "Raise depth; depth must be 24 or 32");
    return {};
  }
  PixOwner pix(ToPix(*img));
  if (!pix.p) return {};
  PixOwner rgb(pixGetDepth(pix.p) == 32 ? pixCopy(nullptr, pix.p) : pixConvertTo32(pix.p));
  if (!rgb.p) {
    SetError(kErrTooLarge, "Raise depth; conversion failed");
    return {};
  }
  // This has to come before the sample count is set to 3, which would drop the source's alpha.
  if (depth == 32 && img->info.bitCount == 32) return ImgCopy(img, 0, 0, nullptr, kCopyExact);
  pixSetSpp(rgb.p, 3);
  auto out = FromPix(rgb.p);
  // An opaque 32-bit request must stay 32-bit (FromPix folds opaque RGBA to 24).
  if (out && depth == 32 && out->info.bitCount == 24) {
    // Both records are bottom-up, so rows are copied straight across; the added alpha byte is 255,
    // fully opaque.
    auto wide = NewImage(out->info.width, out->info.height, 32);
    if (!wide) return {};
    wide->info.xPelsPerMeter = out->info.xPelsPerMeter;
    wide->info.yPelsPerMeter = out->info.yPelsPerMeter;
    for (int y = 0; y < out->info.height; ++y) {
      const std::uint8_t* s = out->bits.get() + static_cast<std::size_t>(y) * out->info.stride();
      std::uint8_t* d = wide->bits.get() + static_cast<std::size_t>(y) * wide->info.stride();
      for (int x = 0; x < out->info.width; ++x) {
        d[4 * x] = s[3 * x];
        d[4 * x + 1] = s[3 * x + 1];
        d[4 * x + 2] = s[3 * x + 2];
        d[4 * x + 3] = 255;
      }
    }
    out = std::move(wide);
  }
  return Wrap(std::move(out));
}

ImgHandle ImgRotate(const KitImage* img, int angle) {
  if (!NeedImage(img, "Rotate") || !NotVector(img, "Rotate")) return {};
  // Angles are hundredths of a degree, counter-clockwise. The remainder can be negative in C++, so
  // a full turn is added: -9000 becomes 27000.
  int a = angle % 36000;
  if (a < 0) a += 36000;
  PixOwner pix(ToPix(*img));
  if (!pix.p) return {};
  PixOwner out;
  if (a % 9000 == 0) {
    // Leptonica counts quarter turns clockwise: 9000, a quarter turn to the left, becomes (4 - 1)
    // % 4 = 3 turns to the right. Quarter turns move pixels without resampling them.
    const int quadsClockwise = (4 - a / 9000) % 4;
    out.reset(quadsClockwise == 0 ? pixCopy(nullptr, pix.p) : pixRotateOrth(pix.p, quadsClockwise));
  } else {
    const double rad = a / 100.0 * M_PI / 180.0;
    const int w = pixGetWidth(pix.p), h = pixGetHeight(pix.p);
    const double c = std::fabs(std::cos(rad)), s = std::fabs(std::sin(rad));
    // The box that just holds the turned page: 100 x 100 at 45 degrees needs 141.42, rounded up to
    // 142, on each side.
    const int nw = static_cast<int>(std::ceil(w * c + h * s));
    const int nh = static_cast<int>(std::ceil(w * s + h * c));
    // The canvas must hold the page both before and after turning. A 100 x 1000 page at 80 degrees
    // ends up 273 high, yet the canvas keeps the 1000.
    if (!CheckSize(std::max(nw, w), std::max(nh, h), "Rotate")) return {};
    // Area mapping blends neighbouring values, which makes no sense for palette indices or single
    // bits, so these are sampled instead.
    const bool sampled = pixGetDepth(pix.p) == 1 || pixGetColormap(pix.p) != nullptr;
    // Leptonica turns clockwise for positive angles; ours are counter-clockwise.
    out.reset(pixRotate(pix.p, static_cast<float>(-rad), sampled ? L_ROTATE_SAMPLING : L_ROTATE_AREA_MAP,
                        L_BRING_IN_WHITE, std::max(nw, w), std::max(nh, h)));
    if (out.p && (pixGetWidth(out.p) != nw || pixGetHeight(out.p) != nh)) {
      // The embedding canvas is square-ish; trim it to the rotated bounding box.
      BOX* box = boxCreate((pixGetWidth(out.p) - nw) / 2, (pixGetHeight(out.p) - nh) / 2, nw, nh);
      // The clip is computed before reset drops the old PIX, so the input is still alive while it
      // is read.
      out.reset(pixClipRectangle(out.p, box, nullptr));
      boxDestroy(&box);
    }
  }
  if (!out.p) {
    SetError(kErrTooLarge, "Rotate; rotation failed");
    return {};
  }
  return Wrap(FromPix(out.p));
}

// ---- In place ------------------------------------------------------------------------

namespace {
// Evaluates the function once for each of the 256 byte values, clamps the results to 0..255 and
// then works from that table. The function may therefore return values out of range but must
// depend on nothing except its argument.
template <typename Fn>
bool MapChannels(KitImage* img, const char* what, Fn&& fn) {
  if (!NeedImage(img, what) || !NotVector(img, what)) return false;
  std::array<std::uint8_t, 256> lut{};
  for (int v = 0; v < 256; ++v) lut[v] = static_cast<std::uint8_t>(std::clamp(fn(v), 0, 255));
  const int bc = img->info.bitCount;
  // A 1-bit image is reported as done but left as it is, without a new generation. ImgInvert
  // handles that depth itself before it comes here.
  if (bc == 1) {
    ClearError();
    return true;
  }
  if (bc == 24 || bc == 32 || (bc == 8 && IsGreyPalette(img->palette))) {
    const int w = img->info.width, stride = img->info.stride();
    const int bytes = bc == 8 ? w : w * (bc / 8);
    for (int y = 0; y < img->info.height; ++y) {
      std::uint8_t* row = img->bits.get() + static_cast<std::size_t>(y) * stride;
      // The fourth byte is alpha and stays as it is. In a 24-bit row the channel order does not
      // matter, since the three share one table, and the byte count stops short of the padding.
      if (bc == 32) {
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) row[4 * x + c] = lut[row[4 * x + c]];
      } else {
        for (int i = 0; i < bytes; ++i) row[i] = lut[row[i]];
      }
    }
  } else {
    // With a colour palette the pixels are indices, so the entries are changed and the pixels left
    // alone.
    for (auto& e : img->palette) {
      e.red = lut[e.red];
      e.green = lut[e.green];
      e.blue = lut[e.blue];
    }
  }
  ++img->generation;
  ClearError();
  return true;
}
}  // namespace

bool ImgBrightness(KitImage* img, int amount) {
  // A shift of 255 already reaches full black or white, and the limit keeps the addition far from
  // integer overflow.
  amount = std::clamp(amount, -255, 255);
  return MapChannels(img, "Brightness", [amount](int v) { return v + amount; });
}

bool ImgContrast(KitImage* img, int percent) {
  percent = std::clamp(percent, -100, 1000);
  // Scales the distance from mid grey 128: 50 percent gives a factor of 1.5, so 100 becomes 86. At
  // -100 the factor is 0 and each value turns into 128.
  const double f = 1.0 + percent / 100.0;
  return MapChannels(img, "Contrast", [f](int v) { return static_cast<int>(std::lround(128 + (v - 128) * f)); });
}

bool ImgInvert(KitImage* img) {
  if (!NeedImage(img, "Invert") || !NotVector(img, "Invert")) return false;
  if (img->info.bitCount == 1) {
    const int w = img->info.width, stride = img->info.stride();
    const int fullBytes = w / 8;
    for (int y = 0; y < img->info.height; ++y) {
      std::uint8_t* row = img->bits.get() + static_cast<std::size_t>(y) * stride;
      for (int i = 0; i < fullBytes; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
      // Flips the pixels of a partly used last byte and keeps its padding clear: with a width of
      // 10, the mask 0xC0 leaves two flipped bits and six zeros.
      if (w % 8) row[fullBytes] = static_cast<std::uint8_t>(~row[fullBytes] & (0xff << (8 - w % 8)));
    }
    ++img->generation;
    ClearError();
    return true;
  }
  return MapChannels(img, "Invert", [](int v) { return 255 - v; });
}

}  // namespace pagora::kit
