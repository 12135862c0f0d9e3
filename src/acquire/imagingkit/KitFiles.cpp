// Reading and writing image files: Leptonica for bitmaps, poppler for PDF,
// Qt's SVG renderer for the vector kind.
#include <leptonica/allheaders.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <span>
#include <unordered_set>

#include "acquire/imagingkit/ImagingKit.h"
#include "acquire/imagingkit/KitInternal.h"
#include "base/SafeOutputFile.h"

namespace pagora::kit {

namespace {

// Leptonica and poppler complain on stderr about damaged files; those
// complaints belong in our log, not on the user's terminal.
void LeptonicaToLog(const char* msg) { qCDebug(lcKit) << "leptonica:" << msg; }
// The second parameter is the closure pointer poppler hands back to its error function;
// InstallLibraryLogging registers nullptr for it, so it carries nothing.
void PopplerToLog(const std::string& msg, void*) { qCDebug(lcKit) << "poppler:" << msg.c_str(); }

// The two handlers are global to the process, while files may be read and saved on several
// threads, so call_once installs them a single time. DecodeFile and ImgSave call this first,
// before either library has a chance to complain.
void InstallLibraryLogging() {
  static std::once_flag once;
  std::call_once(once, [] {
    leptSetStderrHandler(LeptonicaToLog);
    poppler::set_debug_error_function(PopplerToLog, nullptr);
  });
}


struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holding a non-ASCII byte can be.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Returns the lower-case extension without its dot, or an empty string. A dot counts only after
// the last slash: "in/Scan.TIF" gives "tif", while "in.d/scan" gives nothing.
std::string Extension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(path.substr(dot + 1));
}

// ---- EXIF orientation ---------------------------------------------------------

// Reads the TIFF block inside an EXIF segment. Every offset in it comes from
// the file, so each read checks that the bytes lie inside the block before
// any sum is formed: offsets near 2^32 must fail, not wrap.
class ExifBlock {
 public:
  ExifBlock(const unsigned char* data, std::size_t size, bool littleEndian)
      : data_(data), size_(size), le_(littleEndian) {}
  bool fits(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  bool u16(std::uint64_t o, unsigned* out) const {
    if (!fits(o, 2)) return false;
    const unsigned char* p = data_ + o;
    *out = le_ ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
    return true;
  }
  bool u32(std::uint64_t o, std::uint32_t* out) const {
    if (!fits(o, 4)) return false;
    const unsigned char* p = data_ + o;
    const std::uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
    *out = le_ ? (b0 | (b1 << 8) | (b2 << 16) | (b3 << 24)) : ((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
    return true;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  bool le_;
};

// The Orientation tag (1..8) of the first image directory of an EXIF TIFF
// block, 1 when absent or unreadable.
int ExifOrientation(const unsigned char* tiff, std::size_t size) {
  if (size < 8) return 1;
  const bool le = tiff[0] == 'I' && tiff[1] == 'I';
  if (!le && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  const ExifBlock block(tiff, size, le);
  unsigned entries = 0;
  std::uint32_t ifd = 0;
  if (!block.u32(4, &ifd) || !block.u16(ifd, &entries)) return 1;
  constexpr unsigned kTagOrientation = 0x0112;
  for (unsigned i = 0; i < entries; ++i) {
    const std::uint64_t e = std::uint64_t{ifd} + 2 + 12 * std::uint64_t{i};
    unsigned tag = 0, value = 0;
    if (!block.u16(e, &tag) || !block.u16(e + 8, &value)) return 1;
    if (tag == kTagOrientation) return (value >= 1 && value <= 8) ? static_cast<int>(value) : 1;
  }
  return 1;
}

// The EXIF orientation of a JPEG file (its APP1 "Exif" segment before the
// image data), 1 when absent or unreadable.
int JpegExifOrientation(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> buf(128 * 1024);
  in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
  const std::size_t n = static_cast<std::size_t>(in.gcount());
  if (n < 4 || buf[0] != 0xFF || buf[1] != 0xD8) return 1;
  std::size_t pos = 2;
  while (n - pos >= 4) {
    if (buf[pos] != 0xFF) return 1;
    const unsigned marker = buf[pos + 1];
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xFF) {
      pos += marker == 0xFF ? 1 : 2;  // fill bytes and markers without a length
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // image data: no EXIF before it
    const std::size_t len = (static_cast<std::size_t>(buf[pos + 2]) << 8) | buf[pos + 3];
    if (len < 2 || len > n - pos - 2) return 1;
    const unsigned char* seg = buf.data() + pos + 4;
    const std::size_t segLen = len - 2;
    if (marker == 0xE1 && segLen >= 6 && std::memcmp(seg, "Exif\0\0", 6) == 0)
      return ExifOrientation(seg + 6, segLen - 6);
    pos += 2 + len;
  }
  return 1;
}

// Turns PIX so that it shows upright for EXIF orientation O.
PIX* ApplyOrientation(PIX* pix, int o) {
  // Each turn gives a new PIX and leaves the argument to the caller. Null means that nothing needs
  // turning or that Leptonica failed. pixRotateOrth counts quarter turns clockwise.
  switch (o) {
    case 2: return pixFlipLR(nullptr, pix);
    case 3: return pixRotateOrth(pix, 2);
    case 4: return pixFlipTB(nullptr, pix);
    case 5: {
      // Orientation 5 is a mirror along the main diagonal: the clockwise turn moves row r, column
      // c to row c, column H-1-r, and the left-right flip then makes it row c, column r. Passing r
      // twice flips it in place.
      PIX* r = pixRotateOrth(pix, 1);
      if (r) pixFlipLR(r, r);
      return r;
    }
    case 6: return pixRotateOrth(pix, 1);
    case 7: {
      // Orientation 7 mirrors along the other diagonal, so the same quarter turn is followed by a
      // top-bottom flip.
      PIX* r = pixRotateOrth(pix, 1);
      if (r) pixFlipTB(r, r);
      return r;
    }
    case 8: return pixRotateOrth(pix, 3);
    default: return nullptr;
  }
}

// ---- Bitmap files ---------------------------------------------------------------

// A page as the rest of the program takes it from a file: 1-bit black and
// white, 8-bit grey or 24-bit colour. Palette pages become grey when every
// entry is grey, colour otherwise; 2-, 4- and 16-bit grey become 8-bit;
// transparency is laid over white paper. Null when Leptonica cannot convert.
PIX* ToPageDepth(PIX* pix) {
  const int d = pixGetDepth(pix);
  if (PIXCMAP* cmap = pixGetColormap(pix)) {
    l_int32 blackWhite = 0, colour = 0, opaque = 1;
    pixcmapIsBlackAndWhite(cmap, &blackWhite);
    pixcmapHasColor(cmap, &colour);
    pixcmapIsOpaque(cmap, &opaque);
    if (!opaque) {
      PixOwner rgba(pixRemoveColormap(pix, REMOVE_CMAP_WITH_ALPHA));
      return rgba.p ? ToPageDepth(rgba.p) : nullptr;
    }
    if (d == 1 && blackWhite) return pixClone(pix);  // FromPix reads the map's order
    return pixRemoveColormap(pix, colour ? REMOVE_CMAP_TO_FULL_COLOR : REMOVE_CMAP_TO_GRAYSCALE);
  }
  switch (d) {
    case 1:
    case 8: return pixClone(pix);
    case 2: return pixConvert2To8(pix, 0, 85, 170, 255, 0);
    case 4: return pixConvert4To8(pix, 0);
    case 16: return pixConvert16To8(pix, L_MS_BYTE);
    case 24: return pixConvert24To32(pix);
    case 32: break;
    default: return nullptr;
  }
  if (pixGetSpp(pix) != 4) return pixClone(pix);
  l_int32 opaque = 0;
  pixAlphaIsOpaque(pix, &opaque);
  PixOwner flat(opaque ? pixCopy(nullptr, pix) : pixAlphaBlendUniform(pix, 0xffffff00));
  if (!flat.p) return nullptr;
  pixSetSpp(flat.p, 3);
  if (opaque) return flat.release();
  // Grey with alpha comes out of Leptonica as RGBA; laid on white it is grey again.
  const int w = pixGetWidth(flat.p), h = pixGetHeight(flat.p), wpl = pixGetWpl(flat.p);
  const l_uint32* data = pixGetData(flat.p);
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
    for (int x = 0; x < w; ++x) {
      const l_uint32 v = line[x];
      if (((v >> 24) & 0xff) != ((v >> 16) & 0xff) || ((v >> 16) & 0xff) != ((v >> 8) & 0xff))
        return flat.release();
    }
  }
  return pixGetRGBComponent(flat.p, COLOR_RED);
}

// The sample sizes Leptonica's readers take.
bool SampleSizeReadable(std::uint64_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// The kit image of a page Leptonica decoded from a file (RAW is taken over).
std::unique_ptr<KitImage> FinishPage(PIX* raw, const std::string& what) {
  PixOwner pix(raw);
  if (!pix.p) {
    SetError(kErrCorrupt, what + "; the file is damaged or truncated");
    return nullptr;
  }
  const int d = pixGetDepth(pix.p), spp = pixGetSpp(pix.p);
  PixOwner page(ToPageDepth(pix.p));
  if (!page.p) {
    SetError(kErrUnsupported, what + "; pages of " + std::to_string(d) + " bits per pixel (" + std::to_string(spp) +
                                  " samples) cannot be read");
    return nullptr;
  }
  return FromPix(page.p);
}

// The image directories of a TIFF file, found in one walk along their chain:
// where each starts and the size it claims. Paging then jumps straight to a
// directory instead of walking the chain again for every page, which made
// long files cost time quadratic in their page count.
struct TiffDirectory {
  std::uint64_t offset = 0;
  std::int64_t width = 0, height = 0;
  std::uint64_t bitsPerSample = 1;  // the first sample's, as the tag says
};

std::vector<TiffDirectory> TiffDirectories(const std::string& path) {
  std::vector<TiffDirectory> dirs;
  FileCloser file{std::fopen(path.c_str(), "rb")};
  if (!file.f || fseeko(file.f, 0, SEEK_END) != 0) return dirs;
  const off_t end = ftello(file.f);
  if (end < 8) return dirs;
  const auto fileSize = static_cast<std::uint64_t>(end);
  auto readAt = [&](std::uint64_t offset, void* out, std::size_t n) {
    return offset <= fileSize && n <= fileSize - offset && fseeko(file.f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(out, 1, n, file.f) == n;
  };
  unsigned char head[16] = {};
  if (!readAt(0, head, 8)) return dirs;
  const bool le = head[0] == 'I' && head[1] == 'I';
  if (!le && !(head[0] == 'M' && head[1] == 'M')) return dirs;
  auto get = [le](const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{p[le ? i : bytes - 1 - i]} << (8 * i);
    return v;
  };
  const std::uint64_t version = get(head + 2, 2);
  const bool big = version == 43;  // BigTIFF: 8-byte counts and offsets
  if (version != 42 && !big) return dirs;
  if (big && !readAt(0, head, 16)) return dirs;
  const int offBytes = big ? 8 : 4, countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
  std::uint64_t next = big ? get(head + 8, 8) : get(head + 4, 4);
  std::unordered_set<std::uint64_t> seen;  // a chain that loops back ends there
  std::vector<unsigned char> entries;
  while (next != 0 && seen.insert(next).second) {
    TiffDirectory dir;
    dir.offset = next;
    unsigned char buf[8] = {};
    if (!readAt(next, buf, countBytes)) break;
    const std::uint64_t count = get(buf, countBytes);
    const std::uint64_t room = fileSize - next - countBytes;
    if (count > room / entryBytes) break;
    entries.assign(static_cast<std::size_t>(count * entryBytes) + offBytes, 0);
    if (!readAt(next + countBytes, entries.data(), entries.size() - offBytes)) break;
    // A last directory cut short of its link still counts; the chain ends there.
    const bool linked = readAt(next + countBytes + count * entryBytes, entries.data() + count * entryBytes, offBytes);
    for (std::uint64_t i = 0; i < count; ++i) {
      const unsigned char* e = entries.data() + i * entryBytes;
      const std::uint64_t tag = get(e, 2), type = get(e + 2, 2);
      const unsigned char* value = e + 4 + offBytes;
      const std::uint64_t v = type == 3 ? get(value, 2) : (type == 4 ? get(value, 4) : (type == 16 ? get(value, 8) : 0));
      const auto side = static_cast<std::int64_t>(std::min<std::uint64_t>(v, INT64_MAX));
      if (tag == 256) dir.width = side;
      if (tag == 257) dir.height = side;
      // With several samples the sizes sit elsewhere; all of them are alike in practice.
      if (tag == 258 && type == 3) {
        const std::uint64_t samples = get(e + 4, offBytes);
        if (samples * 2 <= static_cast<std::uint64_t>(offBytes)) {
          dir.bitsPerSample = get(value, 2);
        } else {
          unsigned char first[2] = {};
          if (readAt(get(value, offBytes), first, 2)) dir.bitsPerSample = get(first, 2);
        }
      }
    }
    dirs.push_back(dir);
    next = linked ? get(entries.data() + count * entryBytes, offBytes) : 0;
  }
  return dirs;
}

// The TIFF file seen through a header that names another directory as its
// first: libtiff then reads that page straight away. (Asked for a directory
// by its offset, libtiff walks the whole chain to number it, on every fresh
// open, which is again quadratic over a long file.)
struct RedirectedTiff {
  int fd = -1;
  off64_t pos = 0, size = 0;
  unsigned char head[16] = {};
  std::size_t headLen = 0;
};

ssize_t ReadRedirected(void* cookie, char* buf, size_t n) {
  auto* r = static_cast<RedirectedTiff*>(cookie);
  const ssize_t got = pread(r->fd, buf, n, r->pos);
  if (got <= 0) return got;
  for (off64_t i = r->pos; i < r->pos + got && i < static_cast<off64_t>(r->headLen); ++i)
    buf[i - r->pos] = static_cast<char>(r->head[i]);
  r->pos += got;
  return got;
}

int SeekRedirected(void* cookie, off64_t* offset, int whence) {
  auto* r = static_cast<RedirectedTiff*>(cookie);
  const off64_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? r->pos : r->size);
  if (*offset < -base) return -1;
  r->pos = base + *offset;
  *offset = r->pos;
  return 0;
}

int CloseRedirected(void* cookie) {
  auto* r = static_cast<RedirectedTiff*>(cookie);
  const int rc = close(r->fd);
  delete r;
  return rc;
}

// Decodes the TIFF image whose directory starts at OFFSET.
PIX* ReadTiffDirectoryAt(const std::string& path, std::uint64_t offset) {
  auto r = std::make_unique<RedirectedTiff>();
  r->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (r->fd < 0) return nullptr;
  struct stat st {};
  const bool ok = fstat(r->fd, &st) == 0 && pread(r->fd, r->head, 16, 0) >= 8;
  r->size = st.st_size;
  const bool le = r->head[0] == 'I';
  const bool big = r->head[le ? 2 : 3] == 43;
  r->headLen = big ? 16 : 8;
  const int at = big ? 8 : 4, bytes = big ? 8 : 4;
  for (int i = 0; i < bytes; ++i) r->head[at + (le ? i : bytes - 1 - i)] = static_cast<unsigned char>(offset >> (8 * i));
  if (!ok) {
    close(r->fd);
    return nullptr;
  }
  cookie_io_functions_t io{ReadRedirected, nullptr, SeekRedirected, CloseRedirected};
  FILE* fp = fopencookie(r.get(), "rb", io);
  if (!fp) {
    close(r->fd);
    return nullptr;
  }
  r.release();  // the stream owns it now
  PIX* pix = pixReadStreamTiff(fp, 0);
  std::fclose(fp);
  return pix;
}

// Decodes the TIFF page whose directory is DIR (number N, for messages),
// checking its size first.
std::unique_ptr<KitImage> ReadTiffPage(const std::string& path, const TiffDirectory& dir, int n) {
  if (dir.width <= 0 || dir.height <= 0) {
    SetError(kErrCorrupt, "Image Read error; page " + std::to_string(n + 1) + " of the TIFF file is damaged");
    return nullptr;
  }
  if (!CheckSize(dir.width, dir.height, "Image Read error")) return nullptr;
  PIX* pix = ReadTiffDirectoryAt(path, dir.offset);
  if (!pix && !SampleSizeReadable(dir.bitsPerSample)) {
    SetError(kErrUnsupported, "Image Read error; page " + std::to_string(n + 1) + " of the TIFF file has " +
                                  std::to_string(dir.bitsPerSample) +
                                  " bits per sample, which the program cannot read");
    return nullptr;
  }
  return FinishPage(pix, "Image Read error");
}

class TiffSource : public PageSource {
 public:
  TiffSource(std::string path, std::vector<TiffDirectory> dirs) : path_(std::move(path)), dirs_(std::move(dirs)) {}
  int pageCount() const override { return static_cast<int>(dirs_.size()); }
  bool readPage(int n, KitImage& img) override {
    auto page = ReadTiffPage(path_, dirs_[static_cast<std::size_t>(n)], n);
    if (!page) return false;
    TakePixels(img, std::move(*page));
    return true;
  }

 private:
  std::string path_;
  std::vector<TiffDirectory> dirs_;
};

// ---- PDF -------------------------------------------------------------------------

class PdfSource : public PageSource {
 public:
  // Holds the loaded document itself, unlike TiffSource, so turning pages does not load the PDF
  // again.
  PdfSource(std::unique_ptr<poppler::document> doc, int depth, int dpi)
      : doc_(std::move(doc)), depth_(depth), dpi_(dpi) {}
  int pageCount() const override { return doc_->pages(); }
  bool readPage(int n, KitImage& img) override {
    auto page = Render(n);
    if (!page) return false;
    TakePixels(img, std::move(*page));
    return true;
  }

  // The size page N renders to, from its crop box (no rendering). False with
  // the last error set for a page without a size or too large to hold.
  bool PageSize(const poppler::page& page, int n, int* width, int* height) const {
    // Rounded up as pdftoppm does, so that our pages match the usual tools
    // pixel for pixel.
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    double pw = std::ceil(box.width() * dpi_ / 72.0 - 1e-6), ph = std::ceil(box.height() * dpi_ / 72.0 - 1e-6);
    const auto orient = page.orientation();
    if (orient == poppler::page::landscape || orient == poppler::page::seascape) std::swap(pw, ph);
    if (!(pw >= 1 && ph >= 1)) {
      SetError(kErrCorrupt, "PDF Read error; page " + std::to_string(n + 1) + " has no size");
      return false;
    }
    // A damaged box can be astronomically large: cap it before the cast
    // (the size check then refuses it as too large).
    constexpr double kFar = 1e12;
    if (!CheckSize(static_cast<std::int64_t>(std::min(pw, kFar)), static_cast<std::int64_t>(std::min(ph, kFar)),
                   "PDF Read error"))
      return false;
    *width = static_cast<int>(pw);
    *height = static_cast<int>(ph);
    return true;
  }

  bool pageInfo(int n, ImageInfo& info) override {
    std::unique_ptr<poppler::page> page(doc_->create_page(n));
    if (!page) {
      SetError(kErrCorrupt, "PDF Read error; page " + std::to_string(n + 1) + " cannot be read");
      return false;
    }
    int w = 0, h = 0;
    if (!PageSize(*page, n, &w, &h)) return false;
    info = ImageInfo{};
    info.width = w;
    info.height = h;
    info.bitCount = depth_;
    info.coloursUsed = depth_ == 8 ? 256 : 0;
    info.xPelsPerMeter = info.yPelsPerMeter = PpiToPpm(dpi_);
    return true;
  }

  std::unique_ptr<KitImage> Render(int n) {
    std::unique_ptr<poppler::page> page(doc_->create_page(n));
    if (!page) {
      SetError(kErrCorrupt, "PDF Read error; page " + std::to_string(n + 1) + " cannot be read");
      return nullptr;
    }
    int pw = 0, ph = 0;
    if (!PageSize(*page, n, &pw, &ph)) return nullptr;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_bgr24);
    // render_page adds the page's own /Rotate to the rotation asked (none here).
    const poppler::image im =
        renderer.render_page(page.get(), dpi_, dpi_, 0, 0, pw, ph);
    if (!im.is_valid() || im.width() <= 0 || im.height() <= 0) {
      SetError(kErrCorrupt, "PDF Read error; page " + std::to_string(n + 1) + " cannot be rendered");
      return nullptr;
    }
    auto img = NewImage(im.width(), im.height(), 24);
    if (!img) return nullptr;
    img->info.xPelsPerMeter = img->info.yPelsPerMeter = PpiToPpm(dpi_);
    const int stride = img->info.stride(), h = im.height(), rowBytes = im.width() * 3;
    const char* src = im.const_data();
    for (int y = 0; y < h; ++y) {
      std::uint8_t* dst = img->bits.get() + static_cast<std::size_t>(h - 1 - y) * stride;
      std::memcpy(dst, src + static_cast<std::size_t>(y) * im.bytes_per_row(), rowBytes);
      std::memset(dst + rowBytes, 0, stride - rowBytes);
    }
    if (depth_ == 8) {
      ImgHandle grey = ImgReduceColours(img.get(), 256, kReduceGrey);
      if (!grey) return nullptr;
      img.reset(grey.release());
    }
    return img;
  }

 private:
  std::unique_ptr<poppler::document> doc_;
  // Only 8 changes anything in Render; any other value leaves pages at 24 bits.
  int depth_;
  int dpi_;
};

// poppler cannot be stopped once it renders a page, and the time it takes
// grows with the page descriptions it interprets: a small file whose
// content stream unpacks a thousandfold keeps it busy for half a minute or
// more. So before poppler sees the file, every deflated stream that is not
// an image is unpacked (into nothing) and the file is refused when one holds
// more than this. Images are left out: they cost decoding, not interpreting,
// and the page size check already bounds them.
constexpr std::uint64_t kMaxPdfContentStream = 16u << 20;

// True when some deflated non-image stream of the PDF in DATA unpacks to
// more than kMaxPdfContentStream bytes.
bool PdfHasOversizedStream(const char* data, std::size_t size) {
  const std::string_view pdf(data, size);
  std::vector<unsigned char> sink(64 * 1024);
  std::size_t pos = 0;
  while ((pos = pdf.find("stream", pos)) != std::string_view::npos) {
    const std::size_t keyword = pos;
    pos += 6;
    // The keyword follows its dictionary's ">>" and ends its line.
    std::size_t back = keyword;
    while (back > 0 && std::isspace(static_cast<unsigned char>(pdf[back - 1]))) --back;
    if (back < 2 || pdf.substr(back - 2, 2) != ">>") continue;
    std::size_t start = pos;
    if (start < size && pdf[start] == '\r') ++start;
    if (start >= size || (pdf[start] != '\n' && start == pos)) continue;
    if (pdf[start] == '\n') ++start;
    // The dictionary: from the object's "obj" keyword to here.
    const std::size_t lookBack = std::min<std::size_t>(keyword, 64 * 1024);
    const std::string_view before = pdf.substr(keyword - lookBack, lookBack);
    const std::size_t obj = before.rfind("obj");
    const std::string_view dict = obj == std::string_view::npos ? before : before.substr(obj);
    if (dict.find("/FlateDecode") == std::string_view::npos || dict.find("/Image") != std::string_view::npos) continue;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) continue;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + start));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(size - start, UINT_MAX));
    std::uint64_t out = 0;
    int rc = Z_OK;
    while (rc == Z_OK && out <= kMaxPdfContentStream) {
      z.next_out = sink.data();
      z.avail_out = static_cast<uInt>(sink.size());
      rc = inflate(&z, Z_NO_FLUSH);
      out += sink.size() - z.avail_out;
    }
    const std::size_t used = static_cast<std::size_t>(z.total_in);
    inflateEnd(&z);
    if (out > kMaxPdfContentStream) return true;
    pos = std::max(pos, start + used);
  }
  return false;
}

std::unique_ptr<KitImage> OpenPdf(const std::string& path, bool paged, int depth, int dpi) {
  {
    QFile file(QString::fromStdString(path));
    const qint64 size = file.size();
    uchar* mapped = file.open(QIODevice::ReadOnly) && size > 0 ? file.map(0, size) : nullptr;
    if (!mapped) {
      SetError(kErrFileNotFound, "PDF Read error; the file cannot be read");
      return nullptr;
    }
    const bool oversized = PdfHasOversizedStream(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(size));
    file.unmap(mapped);
    if (oversized) {
      SetError(kErrTooLarge, "PDF Read error; a page description of the PDF unpacks to more than " +
                                 std::to_string(kMaxPdfContentStream >> 20) +
                                 " MB, too much to draw in reasonable time (a damaged or hostile file)");
      return nullptr;
    }
  }
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) {
    // poppler refuses to load some encrypted files at all; tell those apart.
    std::ifstream in(path, std::ios::binary);
    std::string head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (head.find("/Encrypt") != std::string::npos) {
      SetError(kErrPdfPassword, "PDF Read error; the PDF is protected by a password");
    } else {
      SetError(kErrCorrupt, "PDF Read error; the PDF file is damaged");
    }
    return nullptr;
  }
  if (doc->is_locked()) {
    SetError(kErrPdfPassword, "PDF Read error; the PDF is protected by a password");
    return nullptr;
  }
  if (doc->pages() <= 0) {
    SetError(kErrPdfNoPages, "PDF Read error; the PDF has no pages");
    return nullptr;
  }
  dpi = std::clamp(dpi, 1, 1200);
  auto source = std::make_shared<PdfSource>(std::move(doc), depth, dpi);
  auto img = source->Render(0);
  if (!img) return nullptr;
  if (paged && source->pageCount() > 1) {
    img->source = source;
    img->info.flags |= kInfoFlagMultiPage;
  }
  return img;
}

// ---- SVG -------------------------------------------------------------------------------

bool LooksLikeSvg(const std::string& head) {
  // HEAD is at most the first 1024 bytes and the match is case-sensitive, so an SVG with a longer
  // preamble is recognised by its extension alone.
  return head.find("<svg") != std::string::npos;
}

}  // namespace

std::unique_ptr<KitImage> DecodeFile(const std::string& path, bool paged, int depth, int pdfDpi) {
  InstallLibraryLogging();
  const QFileInfo fi(QString::fromStdString(path));
  if (path.empty() || !fi.exists()) {
    SetError(kErrFileNotFound, "Image Read error; the file does not exist");
    return nullptr;
  }
  if (!fi.isFile()) {
    SetError(kErrFileNotFound, "Image Read error; not a file (a folder or a device)");
    return nullptr;
  }
  if (fi.size() == 0) {
    SetError(kErrFileEmpty, "Image Read error; the file is empty");
    return nullptr;
  }
  std::string head;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      SetError(kErrFileNotFound, "Image Read error; the file cannot be read");
      return nullptr;
    }
    head.resize(1024);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (head.find("%PDF") != std::string::npos) return OpenPdf(path, paged, depth, pdfDpi);
  const std::string ext = Extension(path);
  if (ext == "svg" || ext == "svgz" || LooksLikeSvg(head)) {
    QFile f(QString::fromStdString(path));
    if (fi.size() > 64 * 1024 * 1024 || !f.open(QIODevice::ReadOnly)) {
      SetError(kErrCorrupt, "Image Read error; the SVG file cannot be read");
      return nullptr;
    }
    const QByteArray data = f.readAll();
    ImgHandle h = ImgFromSvg(std::string(data.constData(), static_cast<std::size_t>(data.size())));
    return std::unique_ptr<KitImage>(h.release());
  }

  l_int32 format = IFF_UNKNOWN;
  if (head.size() >= 12)
    findFileFormatBuffer(reinterpret_cast<const l_uint8*>(head.data()), &format);
  if (format == IFF_UNKNOWN || format == IFF_SPIX) {
    SetError(kErrUnknownFormat, "Image Read error; not an image file the program can read");
    return nullptr;
  }
  if (L_FORMAT_IS_TIFF(format)) {
    std::vector<TiffDirectory> dirs = TiffDirectories(path);
    if (dirs.empty()) {
      SetError(kErrCorrupt, "Image Read error; the TIFF file is damaged or truncated");
      return nullptr;
    }
    auto img = ReadTiffPage(path, dirs[0], 0);
    if (!img) return nullptr;
    if (paged && dirs.size() > 1) {
      img->source = std::make_shared<TiffSource>(path, std::move(dirs));
      img->info.flags |= kInfoFlagMultiPage;
    }
    return img;
  }
  int orientation = 1;
  if (format == IFF_JFIF_JPEG) {
    orientation = JpegExifOrientation(path);
    if (orientation == 1) {
      bool unsupported = false;
      auto img = DecodeJpegDirect(path, &unsupported);
      if (img || !unsupported) return img;
    }
  }
  if (format == IFF_PNG) {
    bool unsupported = false;
    auto img = DecodePngDirect(path, &unsupported);
    if (img || !unsupported) return img;
  }
  l_int32 w = 0, h = 0, bps = 0, spp = 0, iscmap = 0, fmt = 0;
  if (pixReadHeader(path.c_str(), &fmt, &w, &h, &bps, &spp, &iscmap) != 0) {
    SetError(kErrCorrupt, "Image Read error; the file is damaged or truncated");
    return nullptr;
  }
  if (!CheckSize(w, h, "Image Read error")) return nullptr;
  PixOwner pix(pixRead(path.c_str()));
  if (!pix.p && bps > 0 && !SampleSizeReadable(static_cast<std::uint64_t>(bps))) {
    SetError(kErrUnsupported, "Image Read error; the file has " + std::to_string(bps) +
                                  " bits per sample, which the program cannot read");
    return nullptr;
  }
  if (!pix.p) {
    SetError(kErrCorrupt, "Image Read error; the file is damaged or truncated");
    return nullptr;
  }
  if (orientation != 1) {
    PIX* turned = ApplyOrientation(pix.p, orientation);
    if (turned) pix.reset(turned);
  }
  return FinishPage(pix.release(), "Image Read error");
}

ImgHandle ImgOpenFile(const std::string& path, int depth, int pdfDpi) {
  // Any depth other than 8 becomes 24 here, so Render sees only those two.
  auto img = DecodeFile(path, true, depth == 8 ? 8 : 24, pdfDpi);
  if (img) ClearError();
  return ImgHandle(img.release());
}

ImgHandle ImgLoadFile(const std::string& path, int pdfDpi) {
  auto img = DecodeFile(path, false, 24, pdfDpi);
  if (img) ClearError();
  return ImgHandle(img.release());
}

// ---- Saving ---------------------------------------------------------------------------

void SaveOptions::set(const std::string& name, const std::string& value) {
  // Names are matched exactly, in upper or lower case as given. Setting a name again replaces its
  // value, so get finds a single entry for it.
  for (auto& [k, v] : items_) {
    if (k == name) {
      v = value;
      return;
    }
  }
  items_.emplace_back(name, value);
}
std::string SaveOptions::get(const std::string& name) const {
  for (const auto& [k, v] : items_)
    if (k == name) return v;
  return {};
}
// The value, unlike the name, may be in any case; an unset option reads as "" and counts as off.
bool SaveOptions::overwritePrompt() const { return Lower(get("OVERWRITE")) == "prompt"; }
bool SaveOptions::append() const { return Lower(get("APPEND")) == "on"; }
bool SaveOptions::compress() const { return Lower(get("COMPRESS")) == "on"; }

namespace {
// Guards the prompter and the last saved path, which all threads share.
std::mutex gSaveMutex;
SavePrompter gPrompter;
std::string gLastSavedPath;

struct FormatEntry {
  // Must be upper case, because FormatByName compares it with an upper-cased name.
  const char* name;
  const char* label;
  const char* patterns;  // space separated, first is the default extension
  int leptonica;
  // Only decides what ImgFileFilter lists; DecodeFile recognises files without this table.
  bool readable;
  bool writable;
  bool multiPage;
};
// FormatByName reaches JPEG and TIFF by their positions 1 and 2, so new entries belong after them.
// The order is also that of the dialog filters.
constexpr FormatEntry kFormats[] = {
    {"PNG", "PNG", "*.png", IFF_PNG, true, true, false},
    {"JPEG", "JPEG", "*.jpg *.jpeg *.jpe *.jfif", IFF_JFIF_JPEG, true, true, false},
    {"TIFF", "TIFF", "*.tif *.tiff", IFF_TIFF, true, true, true},
    {"BMP", "Windows bitmap", "*.bmp *.dib", IFF_BMP, true, true, false},
    {"PNM", "Portable anymap", "*.pnm *.pbm *.pgm *.ppm", IFF_PNM, true, true, false},
    {"GIF", "GIF", "*.gif", IFF_GIF, true, true, false},
    {"WEBP", "WebP", "*.webp", IFF_WEBP, true, true, false},
    {"JP2", "JPEG 2000", "*.jp2 *.j2k", IFF_JP2, true, false, false},
    {"PDF", "PDF", "*.pdf", IFF_LPDF, true, true, false},
    {"SVG", "SVG vector image", "*.svg", IFF_UNKNOWN, true, false, false},
};

const FormatEntry* FormatByName(const std::string& name) {
  const std::string up = [&] {
    std::string s = name;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
  }();
  for (const auto& f : kFormats) {
    if (up == f.name) return &f;
  }
  if (up == "JPG") return &kFormats[1];
  if (up == "TIF") return &kFormats[2];
  return nullptr;
}

const FormatEntry* FormatByExtension(const std::string& ext) {
  if (ext.empty()) return nullptr;
  const std::string pat = "*." + ext;
  for (const auto& f : kFormats) {
    std::string ps = f.patterns;
    std::size_t pos = 0;
    // Compares whole patterns, not prefixes. For "tiff" the first pass tests "*.tif" and moves pos
    // past the space, and the second tests "*.tiff" and matches.
    while (pos < ps.size()) {
      const auto sp = ps.find(' ', pos);
      const std::string one = ps.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
      if (one == pat) return &f;
      if (sp == std::string::npos) break;
      pos = sp + 1;
    }
  }
  return nullptr;
}

// A PIX ready for FORMAT: the writers of some formats take only some depths.
PIX* PixForFormat(PIX* pix, int format) {
  // Every branch returns a reference of its own, a clone where nothing changes, so the caller
  // destroys the result and the original separately.
  const int d = pixGetDepth(pix);
  const bool hasAlpha = d == 32 && pixGetSpp(pix) == 4;
  switch (format) {
    case IFF_JFIF_JPEG:
      // JPEG has neither palettes nor 1-bit or 4-bit pixels, so such pages are expanded to RGB;
      // plain 8-bit grey passes through.
      if (d == 1 || d == 4 || pixGetColormap(pix)) return pixConvertTo32(pix);
      if (hasAlpha) return pixRemoveAlpha(pix);
      return pixClone(pix);
    case IFF_BMP:
    case IFF_PNM:
    case IFF_LPDF:
    case IFF_GIF:
      // pixRemoveAlpha blends the page over white, so transparent areas come out as paper.
      if (hasAlpha) return pixRemoveAlpha(pix);
      return pixClone(pix);
    default:
      return pixClone(pix);
  }
}
}  // namespace

void ImgSetSavePrompter(SavePrompter prompter) {
  std::lock_guard lock(gSaveMutex);
  gPrompter = std::move(prompter);
}

std::string ImgLastSavedPath() {
  std::lock_guard lock(gSaveMutex);
  return gLastSavedPath;
}

bool ImgSave(KitImage* img, const std::string& pathIn, const std::string& formatName,
             const SaveOptions& options, int mode) {
  InstallLibraryLogging();
  if (!img) {
    SetError(kErrNoImage, "Save; no image");
    return false;
  }
  if (img->isVector()) {
    // A vector picture is written as a page at its natural size.
    ImgHandle raster = ImgCopy(img, 0, 0);
    if (!raster) return false;
    return ImgSave(raster.get(), pathIn, formatName, options, mode);
  }
  if (!img->hasPixels()) {
    SetError(kErrNoImage, "Save; the image's pixels were released");
    return false;
  }
  SavePrompter prompter;
  std::string lastPath;
  {
    std::lock_guard lock(gSaveMutex);
    prompter = gPrompter;
    lastPath = gLastSavedPath;
  }
  std::string path = pathIn;
  bool chosenNow = false;
  if (path.empty()) {
    if (mode & kSaveAskPath) {
      if (!prompter.askPath) {
        SetError(kErrBadArgument, "Save; no file name given");
        return false;
      }
      auto chosen = prompter.askPath(ImgSaveFilter(options.append()), options.append());
      if (!chosen || chosen->empty()) {
        SetError(kErrCancelled, "Save; cancelled");
        return false;
      }
      path = *chosen;
      chosenNow = true;
    } else {
      if (lastPath.empty()) {
        SetError(kErrBadArgument, "Save; no file was saved before");
        return false;
      }
      path = lastPath;
    }
  }
  const FormatEntry* fmt = formatName.empty() ? FormatByExtension(Extension(path)) : FormatByName(formatName);
  if (!fmt) fmt = options.append() ? FormatByName("TIFF") : FormatByName("PNG");
  if (!fmt || !fmt->writable) {
    SetError(kErrUnsupported, "Save; the program cannot write this file type");
    return false;
  }
  const bool exists = QFileInfo::exists(QString::fromStdString(path));
  const bool appendHere = options.append() && exists && !chosenNow;
  if (options.append() && !fmt->multiPage && appendHere) {
    SetError(kErrNoPageFormat, "Save; only TIFF files can hold more than one page");
    return false;
  }
  if (exists && !appendHere && options.overwritePrompt() && !chosenNow) {
    // A path picked in the save dialog was confirmed there; others are asked here.
    if (!prompter.confirmOverwrite || !prompter.confirmOverwrite(path)) {
      SetError(kErrCancelled, "Save; cancelled");
      return false;
    }
  }

  PixOwner pix(ToPix(*img));
  if (!pix.p) return false;
  int lept = fmt->leptonica;
  if (lept == IFF_TIFF) {
    if (options.compress())
      lept = pixGetDepth(pix.p) == 1 ? IFF_TIFF_G4 : IFF_TIFF_ZIP;
    else
      lept = IFF_TIFF;
  }
  PixOwner ready(PixForFormat(pix.p, lept));
  if (!ready.p) {
    SetError(kErrWriteFailed, "Save; the image cannot be converted for this file type");
    return false;
  }
  if (appendHere) {
    if (pixWriteTiff(path.c_str(), ready.p, lept, "a") != 0) {
      SetError(kErrWriteFailed, "Save; the page could not be added to " + path);
      return false;
    }
  } else {
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMem(&data, &size, ready.p, lept) != 0 || !data) {
      if (data) lept_free(data);
      SetError(kErrWriteFailed, "Save; the image could not be encoded");
      return false;
    }
    // Through the program's safe output: a device or FIFO is written in
    // place, never replaced by a regular file, and a file only when complete.
    std::string why;
    const bool ok = WriteFileSafely(path, std::span<const std::uint8_t>(data, size), why);
    lept_free(data);
    if (!ok) {
      SetError(kErrWriteFailed, "Save; " + why);
      return false;
    }
  }
  {
    std::lock_guard lock(gSaveMutex);
    gLastSavedPath = path;
  }
  ClearError();
  return true;
}

// ---- Filters ---------------------------------------------------------------------

std::string ImgFileFilter() {
  // One pass builds both the combined pattern list and the separate entries, giving "Image files
  // (*.png *.jpg ...);;PNG (*.png);;JPEG (...)" and so on.
  std::string all, each;
  for (const auto& f : kFormats) {
    if (!f.readable) continue;
    all += (all.empty() ? "" : " ") + std::string(f.patterns);
    each += ";;" + std::string(f.label) + " (" + f.patterns + ")";
  }
  return "Image files (" + all + ")" + each + ";;All files (*)";
}

std::string ImgSaveFilter(bool multiPageOnly) {
  std::string out;
  for (const auto& f : kFormats) {
    // With multiPageOnly just "TIFF (*.tif *.tiff)" remains; ImgSave asks for that when appending.
    if (!f.writable || (multiPageOnly && !f.multiPage)) continue;
    out += (out.empty() ? "" : ";;") + std::string(f.label) + " (" + f.patterns + ")";
  }
  return out;
}

}  // namespace pagora::kit
