/*
 * Turns a page image into the 1-bit page for recognition, in one variant each for ordinary pages,
 * image commands, camera stills and colour stills. Each variant checks the image, takes its size
 * from CropFor and, where grey levels are needed, works on a cropped 8-bit copy whose rows
 * GreyBytes unpacks for the filters and GreyImage packs again. Three of them end in
 * ReduceToWorking, which also hands on the unthresholded grey; PrepareCommandPage fills its own
 * result. Outputs are reset at entry and receive their images last, so a failed run leaves no
 * image in them. The processing stage is the one piece of shared state written here.
 */
#include "pipeline/PreparePage.h"

#include <cstring>

#include "base/Settings.h"
#include "enhance/Background.h"
#include "enhance/Binarize.h"
#include "enhance/Magnify.h"
#include "enhance/PageFilters.h"
#include "pipeline/PageQuality.h"

namespace pagora {

// Loads each switch once, so the filters later work from plain values and not from the live
// record. A switch added to BinarizeSettings keeps its default until it is loaded here as well.
BinarizeSettings ReadBinarizeSettings(const SettingsRecord& r) {
  BinarizeSettings b;
  b.ocrWolf = r.OCRWOLF.load();
  b.backSize = r.BackSize.load();
  b.wolf = r.WOLF.load();
  b.webcamWolf = r.WEBCAMWOLF.load();
  b.srBack = r.SRBACK.load();
  b.ocrRemovalS = r.OCR_REMOVAL_S.load();
  b.turbo = r.TURBO.load();
  return b;
}

// Leaves brightnessAmount at its default of 0, the only field not taken from the record. With
// gamma at 1 an opened file therefore gets ImgBrightness with 0, and a pasted page skips the call.
PageSettings ReadPageSettings(const SettingsRecord& r) {
  PageSettings s;
  s.language = r.Language.load();
  s.textWindow = r.TextWindow.load();
  s.readView = r.ReadView.load();
  s.binarizationType = r.workingImageSource.load();
  s.gamma = r.Gamma.load();
  s.doSharpen = r.DoSharpen.load();
  s.doResEnhance = r.DoResEnhance.load();
  s.ocrConEnhance = r.OCR_CONENHANCE.load();
  s.autoSuper = r.AutoSuper.load();
  s.wcContrast = r.WCCONTRAST.load();
  s.bwType = r.BWTYPE.load();
  s.nw = r.NW.load();
  s.nWarp = r.workingNWarp.load();
  s.ocrStraight = r.OCRSTRAIGHT.load();
  s.extractWebcam = r.workingExtractWebcam.load();
  s.dbug = r.DBUG.load();
  s.dcOcr = r.DCOCR.load();
  s.singleCol = r.SingleCol.load();
  s.flowLayout = r.FlowLayout.load();
  s.scannerChecked = r.scannerChecked.load();
  s.binarize = ReadBinarizeSettings(r);
  return s;
}

// Rounds up to a multiple of 32 and then drops one whole word, so an exact multiple loses a word
// too: 1700 gives 1728 - 32 = 1696, 64 gives 32, and 1 to 32 give 0.
int WordCrop(int width) { return ((width + 31) / 32) * 32 - 32; }
int ByteCrop(int width) { return ((width + 7) / 8) * 8 - 8; }
int RowCrop(int height) { return ((height + 7) / 8) * 8 - 8; }

// Scanner and camera pages and "Magnify 2X" keep their full height; the other callers lose rows as
// well. A 1700 x 2200 page becomes 1696 x 2192 as an opened file but 1696 x 2200 from the scanner.
CropSize CropFor(PageCaller caller, int width, int height, bool magnifyFollows) {
  if (width <= 0 || height <= 0) return {};
  switch (caller) {
    case PageCaller::OpenedFile:
    case PageCaller::ImageCommand: return {WordCrop(width), RowCrop(height)};
    case PageCaller::Pasted:
    case PageCaller::OcrCommand:
    case PageCaller::BinarizeCommand: return {ByteCrop(width), RowCrop(height)};
    case PageCaller::ScannerPage: return {WordCrop(width), height};
    case PageCaller::CameraStill: return {magnifyFollows ? ByteCrop(width) : WordCrop(width), height};
    case PageCaller::MagnifyCommand: return {ByteCrop(width), height};
  }
  // Reached only by a value outside the enumerators; the empty size makes the preparations answer
  // TooSmall.
  return {};
}

namespace {

// Equalize mode of BinarizeForOcr from OCR_CONENHANCE; 0 means "do not
// threshold" (a value the options never write).
int OcrEqualizeMode(int ocrConEnhance) {
  // Both mode constants must differ from 0, because PreparePage takes 0 as the sign to skip
  // thresholding.
  if (ocrConEnhance == 0) return kEqualizePlain;
  if (ocrConEnhance == 1) return kEqualizeContrast;
  return 0;
}

// True only for the full ramp in which entry i is (i, i, i), since only then is a pixel's index
// also its grey level. A shorter or reversed ramp is refused and GreyCopy converts it through
// colour.
bool IsGreyPalette(const std::vector<kit::PaletteEntry>& palette) {
  if (palette.size() != 256) return false;
  for (int i = 0; i < 256; ++i) {
    const kit::PaletteEntry& e = palette[std::size_t(i)];
    if (e.red != i || e.green != i || e.blue != i) return false;
  }
  return true;
}

// Background removal judges ink by the sharpness of its outline and takes
// the thin rules of tables and forms for shadows (a one-pixel line has no
// gradient along its middle, black or grey); without them Tesseract reads a
// table column by column. The rules of the page thresholded without
// removal go back into BILEVEL (what else the removal took stays away).
void KeepPageRules(const std::vector<std::uint8_t>& grey, std::vector<std::uint8_t>& bilevel, int width,
                   int height) {
  // One byte per pixel, as in BILEVEL, so both buffers can be compared position by position.
  std::vector<std::uint8_t> thresholded(bilevel.size());
  // A failed threshold leaves BILEVEL as it came: the page goes on without its rules rather than
  // being given up.
  if (!LocalThreshold(grey.data(), width, height, thresholded.data())) return;
  KeepRules(thresholded.data(), bilevel.data(), width, height);
}

// Fills OUT only once the reduction has succeeded, so on failure it stays as empty as the caller
// made it. WIDTH and HEIGHT must be the size of PAGE, and GREY, when given, must hold that many
// bytes. GREY is taken by value so that callers can move a large buffer in.
PrepareStatus ReduceToWorking(const kit::KitImage* page, int width, int height, int sourceBits,
                              WorkingPage& out, std::vector<std::uint8_t> grey = {}) {
  kit::ImgHandle bilevel = kit::ImgReduceColours(page, 2, 0);
  if (!bilevel) return PrepareStatus::Failed;
  out.page = std::move(bilevel);
  out.width = width;
  out.height = height;
  out.sourceBits = sourceBits;
  out.grey = std::move(grey);
  return PrepareStatus::Ok;
}

}  // namespace

kit::ImgHandle CropTo(const kit::KitImage* page, int width, int height) {
  kit::Rect rect{0, 0, width, height};
  return kit::ImgCopy(page, 0, 0, &rect, kit::kCopyExact);
}

// The result is a new image in every case, even for a page that is grey already, so callers may
// change it without touching PAGE.
kit::ImgHandle GreyCopy(const kit::KitImage* page) {
  const kit::ImageInfo info = kit::ImgInfo(page);
  if (info.bitCount == 24 || info.bitCount == 32) return kit::ImgReduceColours(page, 256, kit::kReduceGrey);
  if (info.bitCount == 8) {
    if (IsGreyPalette(kit::ImgPalette(page))) return kit::ImgCopy(page, 0, 0, nullptr, kit::kCopyExact);
    // Palette indices are not grey levels: go through colour first.
    kit::ImgHandle colour = kit::ImgRaiseDepth(page, 24);
    if (!colour) return {};
    return kit::ImgReduceColours(colour.get(), 256, kit::kReduceGrey);
  }
  return {};
}

// GreyCopy has no answer for 1-bit images, hence the detour through 24 bits. Cropping comes last
// and works on the grey copy, so STILL is left alone.
kit::ImgHandle CroppedGreyPage(const kit::KitImage* still, const kit::ImageInfo& info, const CropSize& crop) {
  kit::ImgHandle grey;
  if (info.bitCount == 1) {
    kit::ImgHandle colour = kit::ImgRaiseDepth(still, 24);
    if (colour) grey = GreyCopy(colour.get());
  } else {
    grey = GreyCopy(still);
  }
  // The old grey image is still owned by the handle while CropTo reads it; it is let go only when
  // the new one is assigned.
  if (grey) grey = CropTo(grey.get(), crop.width, crop.height);
  return grey;
}

std::vector<std::uint8_t> GreyBytes(const kit::KitImage* grey) {
  const kit::ImageInfo info = kit::ImgInfo(grey);
  const std::uint8_t* rows = kit::ImgPixels(grey);
  if (info.bitCount != 8 || rows == nullptr || info.width <= 0 || info.height <= 0) return {};
  std::vector<std::uint8_t> bytes(std::size_t(info.width) * std::size_t(info.height));
  // Kit rows may be longer than WIDTH, so the source advances by the stride and the target by the
  // width. The filters rely on having no gap between rows.
  const std::size_t stride = std::size_t(info.stride());
  for (int y = 0; y < info.height; ++y)
    std::memcpy(bytes.data() + std::size_t(y) * std::size_t(info.width), rows + std::size_t(y) * stride,
                std::size_t(info.width));
  return bytes;
}

kit::ImgHandle GreyImage(const std::vector<std::uint8_t>& bytes, int width, int height) {
  // A buffer shorter than the page is refused, as the kit would read past its end; a longer one is
  // accepted and its tail ignored.
  if (width <= 0 || height <= 0 || bytes.size() < std::size_t(width) * std::size_t(height)) return {};
  return kit::ImgFromRows(width, height, 8, bytes.data(), width);
}

PrepareStatus PreparePage(const kit::KitImage* page, PageCaller caller, const PageSettings& s,
                          WorkingPage& out, const ProgressSink& sink) {
  // Cleared before the first check, so no early return can leave the previous page in OUT.
  out = WorkingPage{};
  if (page == nullptr) return PrepareStatus::NoImage;
  const kit::ImageInfo info = kit::ImgInfo(page);
  if (info.flags & kit::kInfoFlagVector) return PrepareStatus::NoImage;
  // 32-bit pages are refused here although GreyCopy could take them; a caller holding one lowers
  // it to 24 bits first.
  if (info.bitCount != 1 && info.bitCount != 8 && info.bitCount != 24) return PrepareStatus::UnsupportedDepth;
  const CropSize crop = CropFor(caller, info.width, info.height);
  if (crop.empty()) return PrepareStatus::TooSmall;

  // A 1-bit page has no grey levels to sharpen, magnify or threshold, so it skips the chain and
  // its WorkingPage carries no grey.
  if (info.bitCount == 1) {
    kit::ImgHandle cut = CropTo(page, crop.width, crop.height);
    if (!cut) return PrepareStatus::Failed;
    return ReduceToWorking(cut.get(), crop.width, crop.height, 1, out);
  }

  kit::ImgHandle grey = GreyCopy(page);
  if (!grey) return PrepareStatus::Failed;
  grey = CropTo(grey.get(), crop.width, crop.height);
  if (!grey) return PrepareStatus::Failed;

  StageScope stage(kStagePreprocessing);
  if ((caller == PageCaller::OpenedFile || caller == PageCaller::Pasted) && s.gamma == 1) {
    // Pasted pages take the brightness step only for a positive amount.
    if (caller == PageCaller::OpenedFile || s.brightnessAmount > 0)
      kit::ImgBrightness(grey.get(), s.brightnessAmount);
  }

  int width = crop.width;
  int height = crop.height;
  // Must follow the brightness step, which changes the kit image. From here on the bytes are the
  // current page and the kit image lags behind until it is rebuilt.
  std::vector<std::uint8_t> bytes = GreyBytes(grey.get());
  if (bytes.empty()) return PrepareStatus::Failed;
  // Records whether the bytes have moved away from the kit image; if no step did anything, the
  // image is reduced as it is, without a rebuild.
  bool changed = false;
  if (s.doSharpen == 1) {
    std::vector<std::uint8_t> sharp = SharpenGrey(bytes.data(), width, height, 2.0f);
    // An empty result means the filter failed; the page then goes on unsharpened.
    if (!sharp.empty()) {
      bytes = std::move(sharp);
      changed = true;
    }
  }
  const bool camera = s.binarizationType == 1;
  // 24-bit scanner pages are enlarged by "Small Print" whatever the type.
  const bool magnify = s.doResEnhance == 1 &&
                       (camera || (caller == PageCaller::ScannerPage && info.bitCount == 24));
  if (magnify) {
    CurrentProcessingStage().store(kStageMagnify);
    MagnifiedPage big;
    const bool ok = MagnifyX2(bytes.data(), width, height, big, sink);
    CurrentProcessingStage().store(kStagePreprocessing);
    // A page too large to double stays at its size rather than being lost.
    if (ok) {
      bytes = std::move(big.pixels);
      width = big.width;
      height = big.height;
      changed = true;
    }
  }
  // Taken after sharpening and magnifying but before thresholding, so it has the same size as the
  // final 1-bit page.
  std::vector<std::uint8_t> unthresholded = bytes;
  if (camera) {
    const int mode = OcrEqualizeMode(s.ocrConEnhance);
    // With OCR_CONENHANCE at, say, 2 the mode is 0: the page stays grey and the kit's 2-colour
    // reduction alone decides black and white.
    if (mode != 0) {
      CurrentProcessingStage().store(kStageBinarizing);
      std::vector<std::uint8_t> bilevel = BinarizeForOcr(bytes.data(), width, height, mode, s.binarize, sink);
      if (bilevel.empty()) return PrepareStatus::Failed;
      // Needs the grey bytes, so it has to run before they are replaced by the thresholded ones.
      KeepPageRules(bytes, bilevel, width, height);
      bytes = std::move(bilevel);
      changed = true;
    }
  }
  if (changed) {
    grey = GreyImage(bytes, width, height);
    if (!grey) return PrepareStatus::Failed;
  }
  return ReduceToWorking(grey.get(), width, height, info.bitCount, out, std::move(unthresholded));
}

PrepareStatus PrepareCommandPage(const kit::KitImage* page, const PageSettings& s, CommandPage& out,
                                 const ProgressSink& sink) {
  out = CommandPage{};
  if (page == nullptr) return PrepareStatus::NoImage;
  const kit::ImageInfo info = kit::ImgInfo(page);
  if (info.flags & kit::kInfoFlagVector) return PrepareStatus::NoImage;
  if (info.bitCount != 1 && info.bitCount != 8 && info.bitCount != 24) return PrepareStatus::UnsupportedDepth;
  const CropSize crop = CropFor(PageCaller::ImageCommand, info.width, info.height);
  if (crop.empty()) return PrepareStatus::TooSmall;
  // Set before the steps that can fail, so a nonzero size does not prove that there is a page; the
  // status does.
  out.width = crop.width;
  out.height = crop.height;
  if (info.bitCount == 1) {
    out.bilevel = CropTo(page, crop.width, crop.height);
    return out.bilevel ? PrepareStatus::Ok : PrepareStatus::Failed;
  }
  kit::ImgHandle grey = GreyCopy(page);
  if (grey) grey = CropTo(grey.get(), crop.width, crop.height);
  if (!grey) return PrepareStatus::Failed;
  // Made for the camera type too: it supplies a 1-bit image of the right size whose rows are then
  // overwritten with the thresholded page.
  kit::ImgHandle bilevel = kit::ImgReduceColours(grey.get(), 2, 0);
  if (!bilevel) return PrepareStatus::Failed;
  if (s.binarizationType == 1) {
    const int mode = s.ocrConEnhance == 1 ? kEqualizeContrast : kEqualizePlain;
    const std::vector<std::uint8_t> bytes = GreyBytes(grey.get());
    StageScope stage(kStageBinarizing);
    std::vector<std::uint8_t> thresholded =
        BinarizeForCommand(bytes.data(), crop.width, crop.height, mode, 0, s.binarize, sink);
    if (thresholded.empty()) return PrepareStatus::Failed;
    const std::vector<std::uint8_t> packed = PackBilevelPage(thresholded.data(), crop.width, crop.height);
    // The crop makes the width a multiple of 32, so no bits are left over: 1696 pixels pack into
    // 212 bytes. The kit's stride may be larger, which is why the rows are copied one at a time.
    const std::size_t packedRow = std::size_t(crop.width + 7) / 8;
    const std::size_t stride = std::size_t(kit::ImgInfo(bilevel.get()).stride());
    std::uint8_t* rows = kit::ImgPixels(bilevel.get());
    for (int y = 0; y < crop.height; ++y)
      std::memcpy(rows + std::size_t(y) * stride, packed.data() + std::size_t(y) * packedRow, packedRow);
    kit::ImgPixelsChanged(bilevel.get());
  }
  out.grey = std::move(grey);
  out.bilevel = std::move(bilevel);
  return PrepareStatus::Ok;
}

PrepareStatus PrepareCameraStill(const kit::KitImage* still, const PageSettings& s, bool dewarpFlag,
                                 WorkingPage& out, int* lightLevel, const ProgressSink& sink) {
  out = WorkingPage{};
  if (still == nullptr) return PrepareStatus::NoImage;
  const kit::ImageInfo info = kit::ImgInfo(still);
  if (info.flags & kit::kInfoFlagVector) return PrepareStatus::NoImage;
  if (info.bitCount != 1 && info.bitCount != 8 && info.bitCount != 24 && info.bitCount != 32)
    return PrepareStatus::UnsupportedDepth;
  // The dewarp flag decides which option asks for magnifying: DoResEnhance when it is set,
  // AutoSuper when it is not.
  const bool magnify = dewarpFlag ? s.doResEnhance == 1 : s.autoSuper == 1;
  // A still 1920 wide is cut to 1912 if magnifying follows and to 1888 if not. The crop is settled
  // first, so a still that then cannot be doubled keeps the byte crop.
  const CropSize crop = CropFor(PageCaller::CameraStill, info.width, info.height, magnify);
  if (crop.empty()) return PrepareStatus::TooSmall;

  kit::ImgHandle grey = CroppedGreyPage(still, info, crop);
  if (!grey) return PrepareStatus::Failed;
  int width = crop.width;
  int height = crop.height;
  std::vector<std::uint8_t> bytes = GreyBytes(grey.get());
  if (magnify) {
    StageScope stage(kStageMagnify);
    MagnifiedPage big;
    if (MagnifyX2(bytes.data(), width, height, big, sink)) {
      bytes = std::move(big.pixels);
      width = big.width;
      height = big.height;
    }
  }
  // Stays empty when no thresholding is wanted, which is the case with the dewarp flag set and
  // "Scanner" ticked. A threshold that fails returns at once, so emptiness below has that one
  // meaning.
  std::vector<std::uint8_t> bilevel;
  {
    StageScope stage(kStageBinarizing);
    if (!dewarpFlag) {
      bilevel = BinarizeForCamera(bytes.data(), width, height,
                                  s.wcContrast == 1 ? kEqualizeContrast : kEqualizePlain, 1, s.binarize, sink);
      if (bilevel.empty()) return PrepareStatus::Failed;
    } else if (s.scannerChecked != 1) {
      bilevel = BinarizeForOcr(bytes.data(), width, height,
                               s.ocrConEnhance == 1 ? kEqualizeContrast : kEqualizePlain, s.binarize, sink);
      if (bilevel.empty()) return PrepareStatus::Failed;
    }
  }
  if (!bilevel.empty()) KeepPageRules(bytes, bilevel, width, height);
  // Measured while the bytes are still the grey page; after the swap below they may hold only
  // black and white.
  if (lightLevel != nullptr) *lightLevel = MeasureLightLevel(bytes.data(), width, height);
  std::vector<std::uint8_t> unthresholded;
  if (!bilevel.empty()) {
    // The grey is moved out before the thresholded page takes its place; the other way round it
    // would be lost.
    unthresholded = std::move(bytes);
    bytes = std::move(bilevel);
  } else {
    // A copy and not a move, because the same bytes are still needed to build the image.
    unthresholded = bytes;
  }
  grey = GreyImage(bytes, width, height);
  if (!grey) return PrepareStatus::Failed;
  return ReduceToWorking(grey.get(), width, height, info.bitCount, out, std::move(unthresholded));
}

// Reads nothing of the settings but the binarization switches: no magnifying, no contrast mode,
// and the page's rules are not put back after thresholding.
PrepareStatus PrepareColourStill(const kit::KitImage* still, const PageSettings& s, WorkingPage& out,
                                 const ProgressSink& sink) {
  out = WorkingPage{};
  if (still == nullptr) return PrepareStatus::NoImage;
  const kit::ImageInfo info = kit::ImgInfo(still);
  if (info.bitCount != 1 && info.bitCount != 8 && info.bitCount != 24 && info.bitCount != 32)
    return PrepareStatus::UnsupportedDepth;
  const CropSize crop = CropFor(PageCaller::CameraStill, info.width, info.height, false);
  if (crop.empty()) return PrepareStatus::TooSmall;
  kit::ImgHandle grey = CroppedGreyPage(still, info, crop);
  if (!grey) return PrepareStatus::Failed;
  std::vector<std::uint8_t> bytes = GreyBytes(grey.get());
  StageScope stage(kStageBinarizing);
  std::vector<std::uint8_t> bilevel = BinarizeForCamera(bytes.data(), crop.width, crop.height, kEqualizePlain, 1, s.binarize, sink);
  if (bilevel.empty()) return PrepareStatus::Failed;
  grey = GreyImage(bilevel, crop.width, crop.height);
  if (!grey) return PrepareStatus::Failed;
  // The bytes were never overwritten, so they are still the grey page the bilevel was made from.
  return ReduceToWorking(grey.get(), crop.width, crop.height, info.bitCount, out, std::move(bytes));
}

}  // namespace pagora
