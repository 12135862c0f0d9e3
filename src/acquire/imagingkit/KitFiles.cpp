// Reading and writing image files: Leptonica for bitmaps, poppler for PDF,
// Qt's SVG renderer for the vector kind.
#include <leptonica/allheaders.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <span>

#include "acquire/imagingkit/ImagingKit.h"
#include "acquire/imagingkit/KitInternal.h"
#include "app/base/SafeOutputFile.h"

namespace pagora::kit {

namespace {

// Leptonica and poppler complain on stderr about damaged files; those
// complaints belong in our log, not on the user's terminal.
void LeptonicaToLog(const char* msg) { qCDebug(lcKit) << "leptonica:" << msg; }
void PopplerToLog(const std::string& msg, void*) { qCDebug(lcKit) << "poppler:" << msg.c_str(); }

void InstallLibraryLogging() {
  static std::once_flag once;
  std::call_once(once, [] {
    leptSetStderrHandler(LeptonicaToLog);
    poppler::set_debug_error_function(PopplerToLog, nullptr);
  });
}


std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Extension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(path.substr(dot + 1));
}

// ---- EXIF orientation ---------------------------------------------------------

// The Orientation tag (1..8) of a JPEG's EXIF block, 1 when absent or unreadable.
int JpegExifOrientation(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> buf(128 * 1024);
  in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
  const std::size_t n = static_cast<std::size_t>(in.gcount());
  if (n < 4 || buf[0] != 0xFF || buf[1] != 0xD8) return 1;
  std::size_t pos = 2;
  while (pos + 4 <= n) {
    if (buf[pos] != 0xFF) return 1;
    const unsigned marker = buf[pos + 1];
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // image data: no EXIF before it
    const std::size_t len = (static_cast<std::size_t>(buf[pos + 2]) << 8) | buf[pos + 3];
    if (len < 2 || pos + 2 + len > n) return 1;
    const unsigned char* seg = buf.data() + pos + 4;
    const std::size_t segLen = len - 2;
    if (marker == 0xE1 && segLen >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
      const unsigned char* t = seg + 6;
      const std::size_t tlen = segLen - 6;
      const bool le = t[0] == 'I' && t[1] == 'I';
      if (!le && !(t[0] == 'M' && t[1] == 'M')) return 1;
      auto u16 = [&](std::size_t o) -> unsigned {
        return le ? (t[o] | (t[o + 1] << 8)) : ((t[o] << 8) | t[o + 1]);
      };
      auto u32 = [&](std::size_t o) -> std::uint32_t {
        return le ? (t[o] | (t[o + 1] << 8) | (t[o + 2] << 16) | (static_cast<std::uint32_t>(t[o + 3]) << 24))
                  : ((static_cast<std::uint32_t>(t[o]) << 24) | (t[o + 1] << 16) | (t[o + 2] << 8) | t[o + 3]);
      };
      const std::uint32_t ifd = u32(4);
      if (ifd + 2 > tlen) return 1;
      const unsigned entries = u16(ifd);
      for (unsigned i = 0; i < entries; ++i) {
        const std::size_t e = ifd + 2 + 12 * static_cast<std::size_t>(i);
        if (e + 12 > tlen) return 1;
        if (u16(e) == 0x0112) {
          const unsigned v = u16(e + 8);
          return (v >= 1 && v <= 8) ? static_cast<int>(v) : 1;
        }
      }
      return 1;
    }
    pos += 2 + len;
  }
  return 1;
}

// Turns PIX so that it shows upright for EXIF orientation O.
PIX* ApplyOrientation(PIX* pix, int o) {
  switch (o) {
    case 2: return pixFlipLR(nullptr, pix);
    case 3: return pixRotateOrth(pix, 2);
    case 4: return pixFlipTB(nullptr, pix);
    case 5: {
      PIX* r = pixRotateOrth(pix, 1);
      if (r) pixFlipLR(r, r);
      return r;
    }
    case 6: return pixRotateOrth(pix, 1);
    case 7: {
      PIX* r = pixRotateOrth(pix, 1);
      if (r) pixFlipTB(r, r);
      return r;
    }
    case 8: return pixRotateOrth(pix, 3);
    default: return nullptr;
  }
}

// ---- Bitmap files ---------------------------------------------------------------

std::unique_ptr<KitImage> FinishPix(PIX* raw, const std::string& what) {
  PixOwner pix(raw);
  if (!pix.p) {
    SetError(kErrCorrupt, what + "; the file is damaged or truncated");
    return nullptr;
  }
  return FromPix(pix.p);
}

// Decodes page N of a TIFF, checking its size first.
std::unique_ptr<KitImage> ReadTiffPage(const std::string& path, int n) {
  l_int32 w = 0, h = 0, bps = 0, spp = 0, res = 0, cmap = 0, fmt = 0;
  if (readHeaderTiff(path.c_str(), n, &w, &h, &bps, &spp, &res, &cmap, &fmt) != 0) {
    SetError(kErrCorrupt, "Image Read error; page " + std::to_string(n + 1) + " of the TIFF file is damaged");
    return nullptr;
  }
  if (!CheckSize(w, h, "Image Read error")) return nullptr;
  return FinishPix(pixReadTiff(path.c_str(), n), "Image Read error");
}

class TiffSource : public PageSource {
 public:
  TiffSource(std::string path, int count) : path_(std::move(path)), count_(count) {}
  int pageCount() const override { return count_; }
  bool readPage(int n, KitImage& img) override {
    auto page = ReadTiffPage(path_, n);
    if (!page) return false;
    TakePixels(img, std::move(*page));
    return true;
  }

 private:
  std::string path_;
  int count_;
};

int TiffPageCount(const std::string& path) {
  FILE* fp = fopenReadStream(path.c_str());
  if (!fp) return 0;
  l_int32 n = 0;
  if (tiffGetCount(fp, &n) != 0) n = 0;
  fclose(fp);
  return n;
}

// ---- PDF -------------------------------------------------------------------------

class PdfSource : public PageSource {
 public:
  PdfSource(std::unique_ptr<poppler::document> doc, int depth, int dpi)
      : doc_(std::move(doc)), depth_(depth), dpi_(dpi) {}
  int pageCount() const override { return doc_->pages(); }
  bool readPage(int n, KitImage& img) override {
    auto page = Render(n);
    if (!page) return false;
    TakePixels(img, std::move(*page));
    return true;
  }

  std::unique_ptr<KitImage> Render(int n) {
    std::unique_ptr<poppler::page> page(doc_->create_page(n));
    if (!page) {
      SetError(kErrCorrupt, "PDF Read error; page " + std::to_string(n + 1) + " cannot be read");
      return nullptr;
    }
    // Size before rendering, rounded up as pdftoppm does, for the size
    // check and so that our pages match the usual tools pixel for pixel.
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    double pw = std::ceil(box.width() * dpi_ / 72.0 - 1e-6), ph = std::ceil(box.height() * dpi_ / 72.0 - 1e-6);
    const auto orient = page->orientation();
    if (orient == poppler::page::landscape || orient == poppler::page::seascape) std::swap(pw, ph);
    if (!(pw >= 1 && ph >= 1)) {
      SetError(kErrCorrupt, "PDF Read error; page " + std::to_string(n + 1) + " has no size");
      return nullptr;
    }
    // A damaged box can be astronomically large: cap it before the cast
    // (the size check then refuses it as too large).
    constexpr double kFar = 1e12;
    if (!CheckSize(static_cast<std::int64_t>(std::min(pw, kFar)), static_cast<std::int64_t>(std::min(ph, kFar)),
                   "PDF Read error"))
      return nullptr;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_bgr24);
    // render_page adds the page's own /Rotate to the rotation asked (none here).
    const poppler::image im =
        renderer.render_page(page.get(), dpi_, dpi_, 0, 0, static_cast<int>(pw), static_cast<int>(ph));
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
  int depth_;
  int dpi_;
};

std::unique_ptr<KitImage> OpenPdf(const std::string& path, bool paged, int depth, int dpi) {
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
  return head.find("<svg") != std::string::npos;
}

}  // namespace

std::unique_ptr<KitImage> DecodeFile(const std::string& path, bool paged, int depth, int pdfDpi) {
  InstallLibraryLogging();
  const QFileInfo fi(QString::fromStdString(path));
  if (path.empty() || !fi.exists()) {
    SetError(kErrFileNotFound, "Image Read error; the file does not exist: " + path);
    return nullptr;
  }
  if (!fi.isFile()) {
    SetError(kErrFileNotFound, "Image Read error; not a file: " + path);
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
      SetError(kErrFileNotFound, "Image Read error; the file cannot be read: " + path);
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
    const int count = TiffPageCount(path);
    if (count <= 0) {
      SetError(kErrCorrupt, "Image Read error; the TIFF file is damaged or truncated");
      return nullptr;
    }
    auto img = ReadTiffPage(path, 0);
    if (!img) return nullptr;
    if (paged && count > 1) {
      img->source = std::make_shared<TiffSource>(path, count);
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
  if (!pix.p) {
    SetError(kErrCorrupt, "Image Read error; the file is damaged or truncated");
    return nullptr;
  }
  if (orientation != 1) {
    PIX* turned = ApplyOrientation(pix.p, orientation);
    if (turned) pix.reset(turned);
  }
  return FromPix(pix.p);
}

ImgHandle ImgOpenFile(const std::string& path, int depth, int pdfDpi) {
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
bool SaveOptions::overwritePrompt() const { return Lower(get("OVERWRITE")) == "prompt"; }
bool SaveOptions::append() const { return Lower(get("APPEND")) == "on"; }
bool SaveOptions::compress() const { return Lower(get("COMPRESS")) == "on"; }

namespace {
std::mutex gSaveMutex;
SavePrompter gPrompter;
std::string gLastSavedPath;

struct FormatEntry {
  const char* name;
  const char* label;
  const char* patterns;  // space separated, first is the default extension
  int leptonica;
  bool readable;
  bool writable;
  bool multiPage;
};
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
  const int d = pixGetDepth(pix);
  const bool hasAlpha = d == 32 && pixGetSpp(pix) == 4;
  switch (format) {
    case IFF_JFIF_JPEG:
      if (d == 1 || d == 4 || pixGetColormap(pix)) return pixConvertTo32(pix);
      if (hasAlpha) return pixRemoveAlpha(pix);
      return pixClone(pix);
    case IFF_BMP:
    case IFF_PNM:
    case IFF_LPDF:
    case IFF_GIF:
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
    if (!f.writable || (multiPageOnly && !f.multiPage)) continue;
    out += (out.empty() ? "" : ";;") + std::string(f.label) + " (" + f.patterns + ")";
  }
  return out;
}

}  // namespace pagora::kit
