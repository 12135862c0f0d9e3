// The imaging kit: every page image of the program lives behind an ImgHandle.
//
// The kit keeps each page in the layout of a device-independent bitmap, and
// that layout is what every caller (filters, K-OCR, the pipeline) works on:
//   - rows stored bottom row first, each row padded to a whole 32-bit word;
//   - 1-bit pages: a set bit is paper (white), a clear bit is ink; the palette
//     is {black, white}; bits are packed most significant first;
//   - 4-bit pages: two pixels a byte, high nibble first, with a palette;
//   - 8-bit pages: one byte a pixel with a palette; grey pages carry the grey
//     palette (entry i = grey level i), so the byte IS the grey level;
//   - 24-bit pages: B, G, R bytes; 32-bit pages: B, G, R, A bytes.
// Resolutions are in pixels per metre; angles in hundredths of a degree,
// counter-clockwise positive; uncovered areas are filled white.
//
// Files are read through Leptonica (PNG, JPEG, TIFF, BMP, PNM, GIF, WebP,
// JPEG 2000 where Leptonica has them) and poppler (PDF); SVG is the vector
// kind (Info flag 8). A multi-page TIFF or PDF decodes one page at a time
// (a TIFF's directories are found once, when it is opened). A JPEG's EXIF orientation is applied on load, a PDF
// page's /Rotate is honoured.
//
// Errors: every operation that fails records a code and a text readable with
// ImgLastError / ImgLastErrorText on the same thread (each thread has its own
// last error, so a worker thread cannot overwrite what the GUI thread is about
// to report). Code 26 means the user cancelled and is never reported.
// Texts have the form "<what failed>; <why>".
//
// Threads: one handle must not be used by two threads at once; different
// handles may be used on different threads. Clipboard, Draw and the save
// prompt must be used on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Pix;  // Leptonica's PIX

namespace pagora::kit {

// ---- Error codes -----------------------------------------------------------

enum KitError : int {
  kErrNone = 0,
  kErrNoImage = 1,          // a null handle, or the pixels were unloaded
  kErrFileNotFound = 2,     // the path does not exist or is not a file
  kErrFileEmpty = 3,        // zero-byte file
  kErrUnknownFormat = 4,    // not an image format the kit reads
  kErrCorrupt = 5,          // the decoder failed (truncated or damaged file)
  kErrTooLarge = 6,         // over kMaxPixels: refused before allocating
  kErrBadArgument = 7,      // a size, page, depth or rectangle out of range
  kErrWriteFailed = 8,      // the file could not be written
  kErrUnsupported = 9,      // the operation does not apply (e.g. vector image)
  kErrPdfPassword = 10,     // PDF protected by a password
  kErrPdfNoPages = 11,      // PDF without pages
  kErrClipboardEmpty = 12,  // no image on the clipboard
  kErrNoPageFormat = 13,    // APPEND asked of a format that holds one page
  kErrCancelled = 26,       // the user cancelled a prompt; never reported
};

// The largest page the kit will hold: 120 million pixels (e.g. 10954 x
// 10954, or an A3 page at 900 dpi). Larger files and PDF renderings are
// refused with kErrTooLarge before any pixel memory is allocated.
inline constexpr std::int64_t kMaxPixels = 120'000'000;
// Largest width or height on its own (DIB sizes are signed 32-bit; this keeps
// row arithmetic far from overflow).
inline constexpr int kMaxSide = 65'000;

// Code of the last failure on this thread (0 after a success that clears it:
// every operation below clears it when it succeeds).
int ImgLastError();
// Text of the last failure on this thread, "" when none. Every text has the
// form "OPERATION; FAULT" ("Image Read error; the file is empty"); read faults
// never name the file, so the caller names it once.
std::string ImgLastErrorText();
// The FAULT part of the last failure's text ("the file is empty"); the whole
// text when it has no operation part.
std::string ImgLastErrorReason();
// How a front end reports a file the kit could not read: "PATH: FAULT".
std::string ImgFileFailureText(const std::string& path);
// Sets the last error (used by rooms that report a failure in the kit's
// terms, e.g. a cancelled dialog -> kErrCancelled).
void ImgSetLastError(int code, const std::string& text);

// ---- The handle ------------------------------------------------------------

struct KitImage;  // opaque

// Owning, move-only handle of one page image (ImgHandle of the description).
// Destroying it frees the image (the kit's "Free"). A default-constructed or
// moved-from handle is "none".
class ImgHandle {
 public:
  ImgHandle() = default;
  explicit ImgHandle(KitImage* adopt);
  ~ImgHandle();
  ImgHandle(ImgHandle&& other) noexcept;
  ImgHandle& operator=(ImgHandle&& other) noexcept;
  ImgHandle(const ImgHandle&) = delete;
  ImgHandle& operator=(const ImgHandle&) = delete;

  KitImage* get() const { return image_; }
  explicit operator bool() const { return image_ != nullptr; }
  // Gives up ownership (the caller must wrap it in another ImgHandle).
  KitImage* release();
  void reset();

 private:
  KitImage* image_ = nullptr;
};

// Info flags.
inline constexpr std::uint32_t kInfoFlagVector = 8;   // vector image (SVG)
inline constexpr std::uint32_t kInfoFlagMultiPage = 1;  // from a file of several pages

// What Info returns: the bitmap header of the current page plus flags.
struct ImageInfo {
  int width = 0;
  int height = 0;
  int planes = 1;
  int bitCount = 0;          // 1, 4, 8, 24 or 32
  int compression = 0;       // always 0 (uncompressed rows)
  int xPelsPerMeter = 0;     // 0 when the file has no resolution
  int yPelsPerMeter = 0;
  int coloursUsed = 0;       // palette entries (0 for 24/32-bit)
  std::uint32_t flags = 0;   // kInfoFlag...
  int stride() const { return ((width * bitCount + 31) / 32) * 4; }
};

// Palette entry in the bitmap's B, G, R order.
struct PaletteEntry {
  std::uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

// ---- Opening and loading ---------------------------------------------------

// Opens PATH on its first page, keeping the file open for paging when it
// holds several pages (TIFF, PDF). DEPTH is the bit count PDF pages are
// rasterised to (24, or 8 for grey; other values mean 24), at PDFDPI dots per
// inch (240 or 72; any value 1..1200 works). Every page of an image file
// opens as 1-bit black and white, 8-bit grey or 24-bit colour: palette
// images (1, 2, 4 or 8 bits) become 8-bit grey when every entry is grey and
// 24-bit otherwise (a black-and-white 1-bit palette stays 1-bit); 2-, 4- and
// 16-bit grey become 8-bit, 16-bit and CMYK colour 24-bit; alpha is laid
// over white paper (grey with alpha gives grey). A PDF whose page
// description unpacks to more than 16 MB is refused as too large, and a file
// of samples no reader takes (e.g. 32 bits) as unsupported.
// Returns none on failure (last error: file not found, empty, unknown format,
// corrupt, too large, PDF password or no pages).
ImgHandle ImgOpenFile(const std::string& path, int depth = 24, int pdfDpi = 240);

// Loads the first page of PATH as a single image (no paging). Same formats,
// limits and failures as ImgOpenFile; PDF pages at PDFDPI.
ImgHandle ImgLoadFile(const std::string& path, int pdfDpi = 240);

// ---- Information and paging ------------------------------------------------

// Info of the current page; a default ImageInfo (width 0) for none.
ImageInfo ImgInfo(const KitImage* img);

// Pages of the file the image came from (1 for single images; 0 for none).
int ImgPageCount(const KitImage* img);
// The current page, 0-based.
int ImgCurrentPage(const KitImage* img);
// Decodes PAGE (0-based) of the image's file and makes it current, replacing
// the pixels. Only that page is decoded. Returns false (image unchanged) for
// a page out of range, an image not from a multi-page file, or a decode
// failure. Info must be asked again afterwards.
bool ImgSetPage(KitImage* img, int page);

// Info of PAGE (0-based) of the image's file without making it current: a
// PDF page's from its page box, without rendering it; pages of other files
// are decoded to know (and dropped again). A default ImageInfo (width 0)
// with the last error set for none, a page out of range or a damaged page.
ImageInfo ImgPageInfo(const KitImage* img, int page);

// Palette of images of 8 bits or less (empty for 24/32-bit and vector images).
std::vector<PaletteEntry> ImgPalette(const KitImage* img);

// ---- Pixels ------------------------------------------------------------------

// The bottom-up rows of the current page: height x ImgInfo().stride() bytes.
// Null for none, a vector image or unloaded pixels. The pointer stays valid
// until the next operation that changes the image (SetPage, Unload,
// Brightness...). A caller that writes through it must call ImgPixelsChanged
// afterwards so that drawing picks the change up.
std::uint8_t* ImgPixels(KitImage* img);
const std::uint8_t* ImgPixels(const KitImage* img);
void ImgPixelsChanged(KitImage* img);

// A new image from bottom-up rows in the kit layout. BITCOUNT 1, 4, 8, 24 or
// 32; ROWSTRIDE the distance between rows in ROWS (at least the packed row
// length; 0 means the kit's own padded stride). 8-bit images get the grey
// palette unless PALETTE is given; 1-bit get {black, white}; 4-bit get
// PALETTE or a 16-level grey ramp. PELSPERMETER sets both resolutions.
// Fails with kErrBadArgument for a bad size or depth, kErrTooLarge over the
// limits.
ImgHandle ImgFromRows(int width, int height, int bitCount, const std::uint8_t* rows,
                      int rowStride = 0, int pelsPerMeter = 0,
                      const std::vector<PaletteEntry>* palette = nullptr);

// Leptonica forms, for rooms that call Leptonica themselves. ImgToPix gives a
// new PIX (caller destroys it with pixDestroy, or holds it in a PixPtr): 1-bit
// with 1 = ink, 8-bit grey/colormapped, 32-bit RGB(A); null for none or a
// vector image. ImgFromPix copies a PIX of depth 1, 2, 4, 8, 16 or 32 into a
// new image (the PIX stays the caller's).
struct PixDeleter {
  void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;
PixPtr ImgToPix(const KitImage* img);
ImgHandle ImgFromPix(const Pix* pix);

// ---- Operations that give a new image --------------------------------------

// Copy modes (bits). Any other bits are ignored.
inline constexpr int kCopyDefault = 0;  // sampled scaling
inline constexpr int kCopyExact = 1;    // the rectangle itself; width/height ignored
inline constexpr int kCopySmooth = 4;   // area-averaged reduction / interpolated enlargement
inline constexpr int kCopyKeepRes = 32; // keep the source resolution (else scaled with the image)

// Copies RECT (x, y, width, height in top-down image pixels; the whole page
// when null) scaled to WIDTH x HEIGHT (0 = the rectangle's own size). The
// bit count is kept, except that smooth scaling (kCopySmooth) gives palette
// pages back as 8-bit grey or 24-bit (1-bit pages are sampled and stay 1-bit). A rectangle partly outside is
// clipped; one wholly outside or empty fails with kErrBadArgument. A vector
// image is rasterised to WIDTH x HEIGHT (its natural size when 0).
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};
ImgHandle ImgCopy(const KitImage* img, int width, int height, const Rect* rect = nullptr,
                  int mode = kCopyDefault);

// Reduce-colour options (bits).
inline constexpr int kReduceGrey = 8;     // grey result
inline constexpr int kReduceDither = 1;   // dither colour results (Floyd-Steinberg)
// Reduces the colours of the page:
//   COLOURS == 2: 1-bit page. The page is turned to grey (luminance) and split
//     at Otsu's global threshold over the whole page's histogram (pixels at or
//     below it become ink); a page of one grey level becomes all paper.
//   OPTIONS has kReduceGrey: 8-bit grey (COLOURS 17..256) or 4-bit grey
//     (COLOURS 3..16) with a grey palette.
//   otherwise: colour palette of at most COLOURS (3..256) entries by median
//     cut; 8-bit result (4-bit when COLOURS <= 16).
// Fails with kErrBadArgument for COLOURS outside 2..256 and kErrUnsupported
// for a vector image.
ImgHandle ImgReduceColours(const KitImage* img, int colours, int options);

// A 24-bit copy (DEPTH must be 24; 32 gives a 32-bit copy with opaque alpha).
ImgHandle ImgRaiseDepth(const KitImage* img, int depth);

// A rotated copy, ANGLE in hundredths of a degree counter-clockwise (9000 =
// quarter turn to the left, 27000 = to the right; any value, negative ones
// clockwise). Quarter turns are exact; other angles enlarge the canvas so
// that no pixel is cut off and fill the uncovered corners white.
ImgHandle ImgRotate(const KitImage* img, int angle);

// ---- Operations in place -----------------------------------------------------

// Adds AMOUNT (-255..255) to every colour channel, clamped. Grey and colour
// pages change their pixel values; other palette images change the palette;
// 1-bit pages are unchanged. False for none or a vector image.
bool ImgBrightness(KitImage* img, int amount);
// Stretches (PERCENT > 0) or flattens (PERCENT < 0, down to -100) the
// channels around mid-grey 128. Same rules as ImgBrightness.
bool ImgContrast(KitImage* img, int percent);
// Inverts the page (ink <-> paper on 1-bit pages).
bool ImgInvert(KitImage* img);

// Releases the pixel memory; the handle and its Info stay. Pixels are null
// afterwards; ImgSetPage on a paged file decodes again.
void ImgUnload(KitImage* img);

// ---- Clipboard (Qt images and drawing: KitQt.h) ---------------------------

// Puts the page on the system clipboard (bitmap; SVG data too for a vector
// image). Needs a QGuiApplication. False for none.
bool ImgClipboardPut(const KitImage* img);
// True when the clipboard holds a bitmap or SVG.
bool ImgClipboardHasImage();
// The clipboard image as a new handle (SVG data gives a vector image).
// kErrClipboardEmpty when it holds none.
ImgHandle ImgClipboardGet();

// Vector image from SVG bytes (what Open does with a .svg file).
ImgHandle ImgFromSvg(const std::string& svgData);

// ---- Saving ------------------------------------------------------------------

// The option list of Save ("OVERWRITE"="PROMPT", "APPEND"="ON",
// "COMPRESS"="ON"). Unknown names are kept and ignored.
class SaveOptions {
 public:
  void set(const std::string& name, const std::string& value);
  std::string get(const std::string& name) const;  // "" when not set
  bool overwritePrompt() const;
  bool append() const;
  bool compress() const;

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// Save modes.
inline constexpr int kSaveUseLastPath = 0;  // no PATH: write to the path of the last save
inline constexpr int kSaveAskPath = 32;     // no PATH: ask the user through the prompter

// The user prompts of Save, installed by the GUI (the kit has no widgets).
// askPath gets the file filter and whether only multi-page formats fit
// (APPEND); it returns the chosen path, or nothing when the user cancelled.
// confirmOverwrite returns false to keep an existing file.
struct SavePrompter {
  std::function<std::optional<std::string>(const std::string& filter, bool multiPageOnly)> askPath;
  std::function<bool(const std::string& path)> confirmOverwrite;
};
void ImgSetSavePrompter(SavePrompter prompter);

// Writes the current page to PATH (or, when PATH is empty, to the path the
// user picks (mode kSaveAskPath) or to the last saved path (mode
// kSaveUseLastPath)). FORMAT names the format ("PNG", "JPEG", "TIFF", "BMP",
// "PNM", "GIF", "WEBP", "PDF"); empty means: from the file's extension (PNG
// when it has none known). With APPEND the page is added to an existing TIFF
// (or starts a new one); other formats fail with kErrNoPageFormat. With
// OVERWRITE=PROMPT an existing file is replaced only after confirmOverwrite
// (not asked when appending). COMPRESS picks lossless compression in TIFF
// (G4 for 1-bit pages, deflate otherwise; uncompressed without it). A
// new file is written beside the target and renamed over it, so a failed
// write never destroys the old file. A vector image is written as a page at
// its natural size. Returns true when written; false with
// kErrCancelled when the user cancelled, other codes otherwise.
bool ImgSave(KitImage* img, const std::string& path, const std::string& format,
             const SaveOptions& options, int mode = kSaveAskPath);

// Path of the last successful save on any thread ("" at first).
std::string ImgLastSavedPath();

// ---- File filter --------------------------------------------------------------

// A Qt file-dialog filter of the readable formats: "Image files (*.png ...)"
// first, then one entry per format and "All files (*)", separated by ";;".
std::string ImgFileFilter();
// Filter of the formats Save writes (multi-page ones only when asked).
std::string ImgSaveFilter(bool multiPageOnly);

}  // namespace pagora::kit
