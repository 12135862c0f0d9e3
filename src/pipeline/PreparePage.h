// Page preparation: the chain of image steps that turns a page image of any
// supported depth into the 1-bit working page that K-OCR and Tesseract read.
//
// Plain functions over kit images and byte buffers; no GUI. Every function
// here reads its switches from a PageSettings snapshot, so a page run keeps
// the settings it started with even when the user changes one meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "acquire/imagingkit/ImagingKit.h"
#include "base/Mode.h"
#include "base/Progress.h"
#include "enhance/Binarize.h"

namespace pagora {

// Who asks for the page: decides the crop and a few steps.
enum class PageCaller {
  OpenedFile,       // a file opened with AutoOCR
  Pasted,           // a pasted page
  OcrCommand,       // the "[OCR]" command of a document
  ScannerPage,      // a scanned page arriving at the page-ready entry
  CameraStill,      // a camera still arriving at the page-ready entry
  ImageCommand,     // noise reduction, thicken, straighten, deskew
  BinarizeCommand,  // "Binarize"
  MagnifyCommand,   // "Magnify 2X"
};

// The settings a page run reads, taken once as the page arrives (ReadPageSettings).
struct SettingsRecord;

struct PageSettings {
  int language = 1;
  int textWindow = 1;       // `TextWindow`: its mode() is what the flows ask
  int readView = 0;         // 1: the text window's reading view shows what is read aloud
  int binarizationType = 1; // working ImageSource: 1 camera type, 0 scanner type
  int gamma = 0;
  int brightnessAmount = 0; // nothing in the program sets it
  int doSharpen = 0;
  int doResEnhance = 0;
  int ocrConEnhance = 0;
  int autoSuper = 0;
  int wcContrast = 0;
  int bwType = 1;
  int nw = 0;
  int nWarp = 0;            // working NWarp (TURBO forces 0)
  int ocrStraight = 0;
  int extractWebcam = 0;    // working EXTRACT_WEBCAM (TURBO forces 0)
  int dbug = 0;
  int dcOcr = 0;
  int singleCol = 0;
  int flowLayout = 1;
  int scannerChecked = 0;   // "Scanner" ticked in the OCR options
  BinarizeSettings binarize;  // the binarization switches
  Mode mode() const { return ModeOf(textWindow); }
  bool accessible() const { return mode() == Mode::Accessible; }
};

// Snapshot of RECORD now (the shell's: the program's record in the GUI, a
// run's own on the command line).
PageSettings ReadPageSettings(const SettingsRecord& record);
BinarizeSettings ReadBinarizeSettings(const SettingsRecord& record);

// Crop rules: the largest multiple of 32 (word) or 8 (byte, row) strictly
// below VALUE; 0 or less when VALUE is too small to keep anything.
int WordCrop(int width);
int ByteCrop(int width);
int RowCrop(int height);

struct CropSize {
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};
// The size CALLER cuts a WIDTH x HEIGHT page to. MAGNIFYFOLLOWS matters only
// for camera stills (byte crop instead of word crop).
CropSize CropFor(PageCaller caller, int width, int height, bool magnifyFollows = false);

// Outcome of a preparation.
enum class PrepareStatus {
  Ok,
  NoImage,           // no kit image, or a vector image
  UnsupportedDepth,  // not 1, 8 or 24 bits
  TooSmall,          // nothing left after the crop
  Failed,            // a filter or the kit failed (memory)
};

// The 1-bit page of a run and its size.
struct WorkingPage {
  kit::ImgHandle page;  // 1-bit kit image
  int width = 0;
  int height = 0;
  int sourceBits = 0;   // bit count of the page before preparation
  // The grey page the 1-bit page was thresholded from (WIDTH x HEIGHT bytes,
  // kit row order, after sharpening and magnifying); empty for 1-bit pages.
  // The orientation search looks at it again when the thresholded page shows
  // no text.
  std::vector<std::uint8_t> grey;
  // Rows in the kit's packed 1-bit layout (null when there is no page).
  const std::uint8_t* pixels() const { return kit::ImgPixels(static_cast<const kit::KitImage*>(page.get())); }
};

// Crops PAGE for CALLER and runs the chain for its depth (sharpen,
// magnify, threshold by the binarization type with the page's rules kept
// through the background removal, reduce to 2 colours). The page
// is not changed. 1-bit pages are only cropped and re-reduced (which also
// fixes inverted palettes). Stage 1, 2 and 11 are set while steps run and
// progress goes to SINK. On failure OUT is left empty.
PrepareStatus PreparePage(const kit::KitImage* page, PageCaller caller, const PageSettings& settings,
                          WorkingPage& out, const ProgressSink& sink = {});

// What an image command works on: the cropped 8-bit copy (none for a 1-bit
// page) and the 1-bit page.
struct CommandPage {
  kit::ImgHandle grey;
  kit::ImgHandle bilevel;
  int width = 0;
  int height = 0;
};
// Word and row crop, grey copy, and the 1-bit page: with the camera
// binarization type BinarizeForCommand (equalize mode from OCR_CONENHANCE)
// packed into the rows of the 2-colour copy; with the scanner type the kit's
// 2-colour reduction.
PrepareStatus PrepareCommandPage(const kit::KitImage* page, const PageSettings& settings,
                                 CommandPage& out, const ProgressSink& sink = {});

// The camera still through the black-and-white chain (magnify by the table of
// the camera dewarp flag, threshold, reduce to 2 colours). DEWARPFLAG picks
// the column of the settings table. When LIGHTLEVEL is given the median grey
// level of the grey page (before thresholding) is stored there.
PrepareStatus PrepareCameraStill(const kit::KitImage* still, const PageSettings& settings,
                                 bool dewarpFlag, WorkingPage& out, int* lightLevel = nullptr,
                                 const ProgressSink& sink = {});

// Colour capture: word crop at full height, grey copy, BinarizeForCamera in
// plain mode, 2-colour reduction: the page whose orientation is searched.
PrepareStatus PrepareColourStill(const kit::KitImage* still, const PageSettings& settings,
                                 WorkingPage& out, const ProgressSink& sink = {});

// ---- Byte-buffer helpers shared with the flows and the tests -------------

// The 8-bit grey form of PAGE (24/32-bit reduced to grey, 8-bit with a colour
// palette mapped to grey, 8-bit grey copied): none for other depths.
kit::ImgHandle GreyCopy(const kit::KitImage* page);
// The rows of an 8-bit kit image as WIDTH x HEIGHT contiguous bytes (kit row
// order kept). Empty for anything else.
std::vector<std::uint8_t> GreyBytes(const kit::KitImage* grey);
// A new 8-bit grey kit image from contiguous bytes.
kit::ImgHandle GreyImage(const std::vector<std::uint8_t>& bytes, int width, int height);
// The rectangle (0, 0, WIDTH, HEIGHT) of PAGE.
kit::ImgHandle CropTo(const kit::KitImage* page, int width, int height);

// PAGE (of INFO) as an 8-bit grey page cut to CROP (a 1-bit page is raised to
// 24 bits first). None on failure.
kit::ImgHandle CroppedGreyPage(const kit::KitImage* page, const kit::ImageInfo& info, const CropSize& crop);

}  // namespace pagora
