// The kit's meeting points with Qt: QImage in and out, drawing, the
// clipboard and SVG vector images.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>
#include <cstring>
#include <unistd.h>

#include "acquire/imagingkit/ImagingKit.h"
#include "acquire/imagingkit/KitQt.h"
#include "acquire/imagingkit/KitInternal.h"

namespace pagora::kit {

namespace {
// The type under which a vector image goes onto the clipboard as its own text and is looked for
// again when pasting.
constexpr const char* kSvgMime = "image/svg+xml";

// Makes a top-down QImage from the kit's bottom-up rows. A vector image is rendered on white at
// its stored size instead. An invalid SVG, a missing pixel buffer or an unknown bit count gives a
// null QImage, which the callers test for.
QImage BuildQImage(const KitImage& img) {
  if (img.isVector()) {
    QSvgRenderer renderer(QByteArray::fromStdString(img.svg));
    if (!renderer.isValid()) return {};
    QImage out(img.info.width, img.info.height, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    renderer.render(&p);
    return out;
  }
  if (!img.hasPixels()) return {};
  const int w = img.info.width, h = img.info.height, bc = img.info.bitCount, stride = img.info.stride();
  QImage::Format format = QImage::Format_Invalid;
  switch (bc) {
    case 1: format = QImage::Format_Mono; break;
    // Qt has no 4-bit format, so these pages are widened below to one index byte per pixel.
    case 4:
    case 8: format = QImage::Format_Indexed8; break;
    case 24: format = QImage::Format_BGR888; break;
    case 32: format = QImage::Format_ARGB32; break;
    default: return {};
  }
  QImage out(w, h, format);
  if (out.isNull()) return {};
  if (bc <= 8) {
    // Short palettes are filled up with black to 2 or 256 entries, so an index past the kit's own
    // palette still has a colour to point at. Widened 4-bit pages get 256 as well.
    QList<QRgb> table;
    for (const auto& e : img.palette) table.append(qRgb(e.red, e.green, e.blue));
    while (table.size() < (bc == 1 ? 2 : 256)) table.append(qRgb(0, 0, 0));
    out.setColorTable(table);
  }
  // Bytes of a row that hold pixels, without the padding: 10 pixels take 2 bytes at 1 bit and 30
  // at 24 bits. The product is 64-bit so that a wide page cannot overflow it. 4-bit rows are not
  // copied whole and need no count.
  const int rowBytes = bc == 4 ? 0 : static_cast<int>((static_cast<std::int64_t>(w) * bc + 7) / 8);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = img.bits.get() + static_cast<std::size_t>(h - 1 - y) * stride;
    uchar* dst = out.scanLine(y);
    if (bc == 4) {
      // The left pixel of a pair sits in the high half of the byte: x = 0 reads src[0] >> 4, x = 1
      // reads src[0] & 0x0f.
      for (int x = 0; x < w; ++x) dst[x] = (x & 1) ? (src[x / 2] & 0x0f) : (src[x / 2] >> 4);
    } else {
      std::memcpy(dst, src, rowBytes);
    }
  }
  // Zero means no known resolution; the QImage then keeps its own default.
  if (img.info.xPelsPerMeter > 0) out.setDotsPerMeterX(img.info.xPelsPerMeter);
  if (img.info.yPelsPerMeter > 0) out.setDotsPerMeterY(img.info.yPelsPerMeter);
  return out;
}

// Keeps the converted page inside the image, so repeated drawing does not convert it again. It is
// rebuilt when the generation differs, so code that changes the pixels must change the generation
// too or the old picture is drawn. A failed build leaves a null cache and is tried again at the
// next call. The reference is into IMG and must not outlive it.
const QImage& CachedQImage(const KitImage& img) {
  if (img.cacheGeneration != img.generation || img.cache.isNull()) {
    img.cache = BuildQImage(img);
    img.cacheGeneration = img.generation;
  }
  return img.cache;
}

// Qt lays out SVG text through its font database, which exists only inside a
// QGuiApplication and aborts the process otherwise. The window program has
// one; a command-line run has none, so the first SVG it opens starts one on
// the offscreen platform (no display needed), kept for the rest of the run.
// That can only be done on the main thread and when no other kind of Qt
// application is running; otherwise false.
bool EnsureFontDatabase() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
  // On Linux the thread id equals the process id on the main thread alone.
  if (QCoreApplication::instance() || gettid() != getpid()) return false;
  // QGuiApplication keeps references to argc and argv for its whole life, so these must be static
  // and not locals.
  static int argc = 3;
  static char arg0[] = "pagora", arg1[] = "-platform", arg2[] = "offscreen";
  static char* argv[] = {arg0, arg1, arg2, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);  // lives as long as the process
  return app != nullptr;
}

// Whether an SVG document may hold text (any element whose name starts with
// "text", as <text> and <textPath>, or a <tspan>).
bool SvgMayHaveText(const std::string& svg) {
  // The last search below finds prefixed names such as <svg:text>. A false hit costs little: the
  // answer matters just when no font database can be had.
  return svg.find("<text") != std::string::npos || svg.find("<tspan") != std::string::npos ||
         svg.find(":text") != std::string::npos;
}

// True when entry i is exactly the grey (i, i, i) for all 256 entries. Such indices are already
// grey values; a shorter or reversed table is not a ramp and has to be kept as a palette.
bool PaletteIsGreyRamp(const QList<QRgb>& table) {
  if (table.size() != 256) return false;
  for (int i = 0; i < 256; ++i)
    if (qRed(table[i]) != i || qGreen(table[i]) != i || qBlue(table[i]) != i) return false;
  return true;
}
}  // namespace

// Converts afresh at each call and leaves the image's cache alone.
QImage ImgToQImage(const KitImage* img) {
  if (!img) return {};
  return BuildQImage(*img);
}

// First brings the source into a Qt format whose row bytes match the kit's layout for that bit
// count, then copies row by row, turning the page bottom-up.
ImgHandle ImgFromBitmap(const QImage& source) {
  if (source.isNull()) {
    SetError(kErrNoImage, "From bitmap; no image");
    return {};
  }
  QImage in = source;
  int bitCount = 24;
  switch (in.format()) {
    // Both bit orders become Mono, whose leftmost pixel is the high bit; the mask at the end of
    // each row counts on that.
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      in = in.convertToFormat(QImage::Format_Mono);
      bitCount = 1;
      break;
    case QImage::Format_Indexed8:
      bitCount = 8;
      break;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
      in = in.convertToFormat(QImage::Format_Grayscale8);
      bitCount = 8;
      break;
    default:
      if (in.hasAlphaChannel()) {
        in = in.convertToFormat(QImage::Format_ARGB32);
        bitCount = 32;
      } else {
        in = in.convertToFormat(QImage::Format_BGR888);
        bitCount = 24;
      }
  }
  if (!CheckSize(in.width(), in.height(), "From bitmap")) return {};
  auto img = NewImage(in.width(), in.height(), bitCount);
  if (!img) return {};
  const int w = in.width(), h = in.height(), stride = img->info.stride();
  // Pixel bytes per row: a width of 10 gives 2 bytes at 1 bit and 40 at 32 bits. The rest of the
  // stride is padding.
  const int rowBytes = static_cast<int>((static_cast<std::int64_t>(w) * bitCount + 7) / 8);
  bool invert = false;
  if (bitCount == 1) {
    // Just the order of the two greys counts. With white as colour 0 and black as colour 1, 0 <
    // 255 and the bits are turned over; a table with fewer than two entries leaves them as they
    // are.
    const auto table = in.colorTable();
    // Set bit = paper: invert when colour 1 is the darker one.
    invert = table.size() >= 2 && qGray(table[1]) < qGray(table[0]);
  } else if (bitCount == 8 && in.format() == QImage::Format_Indexed8) {
    const auto table = in.colorTable();
    // An exact ramp leaves the palette as NewImage set it. Another table replaces it, in blue,
    // green, red order and without its alpha.
    if (!PaletteIsGreyRamp(table)) {
      img->palette.clear();
      for (QRgb c : table)
        img->palette.push_back({static_cast<std::uint8_t>(qBlue(c)), static_cast<std::uint8_t>(qGreen(c)),
                                static_cast<std::uint8_t>(qRed(c)), 0});
      // An indexed page must not end up with an empty palette, so a source without a table gets
      // one black entry.
      if (img->palette.empty()) img->palette.push_back({0, 0, 0, 0});
      img->info.coloursUsed = static_cast<int>(img->palette.size());
    }
  }
  for (int y = 0; y < h; ++y) {
    const uchar* src = in.constScanLine(y);
    std::uint8_t* dst = img->bits.get() + static_cast<std::size_t>(h - 1 - y) * stride;
    std::memcpy(dst, src, rowBytes);
    std::memset(dst + rowBytes, 0, stride - rowBytes);
    if (invert)
      for (int i = 0; i < rowBytes; ++i) dst[i] = static_cast<std::uint8_t>(~dst[i]);
    // Clears the spare bits of the last byte, after the inversion, which would set them. For w =
    // 10 the mask is 0xff << 6, cut to 0xc0, and the top two bits stay.
    if (bitCount == 1 && w % 8) dst[rowBytes - 1] &= static_cast<std::uint8_t>(0xff << (8 - w % 8));
  }
  img->info.xPelsPerMeter = source.dotsPerMeterX() > 0 ? source.dotsPerMeterX() : 0;
  img->info.yPelsPerMeter = source.dotsPerMeterY() > 0 ? source.dotsPerMeterY() : 0;
  ClearError();
  return ImgHandle(img.release());
}

// Parses the SVG to prove it valid and to learn its size, but makes no pixels: the text itself is
// kept and rendered when needed. The font database is tried first, so a text-free SVG still loads
// where none can be started.
ImgHandle ImgFromSvg(const std::string& svgData) {
  if (!EnsureFontDatabase() && SvgMayHaveText(svgData)) {
    SetError(kErrUnsupported, "Image Read error; the SVG image holds text, which can be laid out only on the program's main thread");
    return {};
  }
  QSvgRenderer renderer(QByteArray::fromStdString(svgData));
  if (!renderer.isValid()) {
    SetError(kErrCorrupt, "Image Read error; the SVG image is damaged");
    return {};
  }
  QSize size = renderer.defaultSize();
  if (size.isEmpty()) size = QSize(800, 600);  // an SVG with no size of its own
  if (!CheckSize(size.width(), size.height(), "Image Read error")) return {};
  auto img = std::make_unique<KitImage>();
  img->info.width = size.width();
  img->info.height = size.height();
  img->info.bitCount = 24;
  img->info.flags = kInfoFlagVector;
  img->svg = svgData;
  ClearError();
  return ImgHandle(img.release());
}

// An SVG is parsed and rendered straight at the target size, so it stays sharp when enlarged;
// pixel pages go through the cached QImage.
void ImgDraw(QPainter& painter, const KitImage* img, const QRectF& target) {
  if (!img || target.isEmpty()) return;
  if (img->isVector()) {
    QSvgRenderer renderer(QByteArray::fromStdString(img->svg));
    if (renderer.isValid()) renderer.render(&painter, target);
    return;
  }
  const QImage& q = CachedQImage(*img);
  if (q.isNull()) return;
  // Smoothing is on for enlarging as well as reducing. At the page's own size it is off and the
  // pixels are drawn unfiltered.
  const bool scaled = !qFuzzyCompare(target.width(), static_cast<qreal>(q.width())) ||
                      !qFuzzyCompare(target.height(), static_cast<qreal>(q.height()));
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
  painter.drawImage(target, q);
  painter.restore();
}

bool ImgClipboardPut(const KitImage* img) {
  if (!img) {
    SetError(kErrNoImage, "Clipboard; no image");
    return false;
  }
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) {
    SetError(kErrUnsupported, "Clipboard; no application");
    return false;
  }
  const QImage q = BuildQImage(*img);
  if (q.isNull()) {
    SetError(kErrNoImage, "Clipboard; the image has no pixels");
    return false;
  }
  // The clipboard takes ownership of this object in setMimeData, so it is not deleted here.
  auto* mime = new QMimeData;
  mime->setImageData(q);
  // A vector image is offered in both forms: programs that know no SVG paste the pixels, while
  // ImgClipboardGet gets the vector back.
  if (img->isVector()) mime->setData(kSvgMime, QByteArray::fromStdString(img->svg));
  QGuiApplication::clipboard()->setMimeData(mime);
  ClearError();
  return true;
}

// Looks at the offered formats without fetching the data, so ImgClipboardGet may still come back
// empty.
bool ImgClipboardHasImage() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  return mime && (mime->hasImage() || mime->hasFormat(kSvgMime));
}

ImgHandle ImgClipboardGet() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    SetError(kErrUnsupported, "Clipboard; no application");
    return {};
  }
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  // SVG goes before pixels, or a vector image put there by ImgClipboardPut would come back as a
  // bitmap.
  if (mime && mime->hasFormat(kSvgMime)) {
    const QByteArray svg = mime->data(kSvgMime);
    return ImgFromSvg(std::string(svg.constData(), static_cast<std::size_t>(svg.size())));
  }
  if (mime && mime->hasImage()) {
    const QImage q = qvariant_cast<QImage>(mime->imageData());
    // A null image falls through to the empty-clipboard error.
    if (!q.isNull()) return ImgFromBitmap(q);
  }
  SetError(kErrClipboardEmpty, "Clipboard; the clipboard holds no image");
  return {};
}

}  // namespace pagora::kit
