/*
 * Turns a page image and a set of option values into a new page image, or into a status with a
 * message telling why there is none. RunImageOp checks the page, then hands it to the runner for
 * the command. A runner decides by bit depth whether it applies, works on a copy or converted page
 * it owns, passes pixel buffers through a filter and writes the result back into that image.
 * Results leave as an ImageOpResult, built by Done from an image handle or by Outcome from a
 * status. The cancel flag is polled between steps and once more after the runner returns. A
 * constant command table serves the lookups by id, filter name and operation.
 */
#include "pipeline/ImageOperations.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "acquire/imagingkit/KitAdjust.h"
#include "enhance/Background.h"
#include "enhance/Binarize.h"
#include "enhance/ContrastStretch.h"
#include "enhance/Deskew.h"
#include "enhance/Magnify.h"
#include "enhance/PageFilters.h"
#include "pipeline/PageOrientation.h"

namespace pagora {
namespace {

// Columns follow the fields of ImageOpInfo, so the last two are hasDialog and longRunning: Invert
// has neither, Scale has both. The lookups return the first match, so ids and filter names must
// stay unique; the three rotations share a caption but differ in both. Colors must stay first as
// long as InfoOf falls back to row 0.
constexpr ImageOpInfo kOps[] = {
    {ImageOp::Colors, 32839, "Image Color Change", "colors", true, false},
    {ImageOp::Brightness, 32772, "Image Brightness", "brightness", true, false},
    {ImageOp::Contrast, 32999, "Image Contrast", "contrast", true, false},
    {ImageOp::Invert, 32804, "Image Invert", "invert", false, false},
    {ImageOp::Scale, 32780, "Image Scale", "scale", true, true},
    {ImageOp::Binarize, 32916, "Binarize", "binarize", true, true},
    {ImageOp::Equalize, 4008, "Image Equalize", "image-equalize", false, true},
    {ImageOp::ContrastStretch, 4009, "Image Contrast Stretch", "contrast-stretch", false, true},
    {ImageOp::Deskew, 32906, "Image Deskew", "deskew", false, true},
    {ImageOp::NoiseReduction, 32911, "Noise Reduction", "noise-reduction", false, true},
    {ImageOp::Sharpen, 32907, "Image Sharpen", "image-sharpen", true, true},
    {ImageOp::Thicken, 32873, "Thicken Text", "thicken-text", false, true},
    {ImageOp::Magnify, 32924, "Zoomed Image", "magnify-2x", false, true},
    {ImageOp::RotateLeft, 32787, "Rotate Image", "rotate-left", false, false},
    {ImageOp::Flip, 32788, "Rotate Image", "flip", false, false},
    {ImageOp::RotateRight, 32789, "Rotate Image", "rotate-right", false, false},
    {ImageOp::NeuralWarp, 32823, "Dewarped Image", "neural-warp", false, true},
    {ImageOp::StraightenText, 32872, "Straighten Multiple Columns", "straighten-text", false, true},
};

// Takes ownership of a finished image. An empty handle becomes Failed with the kit's last error
// text, so callers can pass the return value of a kit call straight in without testing it. Call it
// directly after that kit call, while the error text still belongs to it.
ImageOpResult Done(kit::ImgHandle image) {
  ImageOpResult r;
  if (!image) {
    r.status = ImageOpStatus::Failed;
    r.message = kit::ImgLastErrorText();
    // A Failed result must carry some text for the user even when the kit left none.
    if (r.message.empty()) r.message = "the image could not be made";
    return r;
  }
  r.status = ImageOpStatus::Done;
  r.image = std::move(image);
  return r;
}

// Builds the results that carry no image; the handle stays empty, and Nothing and Cancelled are
// normally given no message.
ImageOpResult Outcome(ImageOpStatus status, std::string message = {}) {
  ImageOpResult r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

// Joins the failed step and the kit's reason, as in "copying the page failed: <reason>", and
// leaves out the colon when the kit has no text.
ImageOpResult KitFailure(const char* what) {
  std::string text = kit::ImgLastErrorText();
  return Outcome(ImageOpStatus::Failed, std::string(what) + (text.empty() ? "" : ": " + text));
}

// A null flag means that the run cannot be cancelled, so callers need no test of their own.
bool Stopped(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// Up to 8 bits the count follows from the depth: 1 bit gives 2, 4 bits give 16, 8 bits give 256.
// Deeper pages count as 16777216, the largest value RunColors accepts, so such a page is never
// raised.
std::int64_t ColourCount(const kit::ImageInfo& info) {
  return info.bitCount <= 8 ? (std::int64_t(1) << info.bitCount) : 16777216;
}

bool IsColourDepth(int bits) { return bits == 24 || bits == 32; }

// True only when entry i is the grey level i for exactly 256 entries, which makes a pixel's index
// equal to its brightness. An empty palette passes the loop untested and is turned down by the
// size check.
bool IsGreyPalette(const std::vector<kit::PaletteEntry>& palette) {
  for (std::size_t i = 0; i < palette.size(); ++i)
    if (palette[i].red != i || palette[i].green != i || palette[i].blue != i) return false;
  return palette.size() == 256;
}

// Writes WIDTH x HEIGHT contiguous bytes into the rows of an 8-bit kit image.
void PutGreyRows(kit::KitImage* image, const std::vector<std::uint8_t>& bytes, int width, int height) {
  std::uint8_t* rows = kit::ImgPixels(image);
  // The buffer has no padding but the image rows may have, so each row is copied on its own. With
  // a width of 100 and a stride of 104, row 2 is read from byte 200 and written at byte 208.
  const std::size_t stride = std::size_t(kit::ImgInfo(image).stride());
  for (int y = 0; y < height; ++y)
    std::memcpy(rows + std::size_t(y) * stride, bytes.data() + std::size_t(y) * width, std::size_t(width));
  // The kit is told after the last direct write to the pixels; the other functions here that write
  // through ImgPixels do the same.
  kit::ImgPixelsChanged(image);
}

// Writes 1-bit kit rows ((WIDTH + 31) / 32 x 4 bytes each) into a 1-bit image.
void PutBilevelRows(kit::KitImage* image, const std::vector<std::uint8_t>& rows, int height) {
  const std::size_t stride = std::size_t(kit::ImgInfo(image).stride());
  // One copy is enough because both sides use the same padded row length. The smaller of the two
  // sizes is taken, so a short buffer is not read past its end and a long one does not overrun the
  // image.
  std::memcpy(kit::ImgPixels(image), rows.data(), std::min(rows.size(), stride * std::size_t(height)));
  kit::ImgPixelsChanged(image);
}

// The grey form of an 8-bit or colour page; none for other depths.
kit::ImgHandle GreyOf(const kit::KitImage* source, const kit::ImageInfo& info) {
  // An empty handle can mean an unsupported depth or a failed conversion. Callers must test the
  // depth themselves to tell Nothing from Failed.
  if (info.bitCount != 8 && !IsColourDepth(info.bitCount)) return {};
  return GreyCopy(source);
}

std::string PrepareProblem(PrepareStatus status) {
  switch (status) {
    case PrepareStatus::TooSmall: return "the page is too small for this command";
    case PrepareStatus::UnsupportedDepth: return "this command does not work on pages of this colour depth";
    case PrepareStatus::NoImage: return "there is no page image";
    // Reads the kit's last error, so ask for this text before making another kit call.
    default: return "the page could not be prepared: " + kit::ImgLastErrorText();
  }
}

ImageOpResult RunColors(const kit::KitImage* source, const kit::ImageInfo& info, const ImageOpOptions& o) {
  // Only these three counts are taken; the branches below rely on it when they treat everything
  // above 256 as full colour.
  if (o.colours != 2 && o.colours != 256 && o.colours != 16777216)
    return Outcome(ImageOpStatus::Refused, "the colour count must be 2, 256 or 16777216");
  const std::int64_t current = ColourCount(info);
  // For a 1-bit page and 256 colours, 2 is below 256: the page goes to 24 bits and is then reduced
  // to a 256-entry palette.
  if (o.colours > current) {
    // Raising: 24 bits, and for 256 colours the palette of those colours.
    kit::ImgHandle colour = kit::ImgRaiseDepth(source, 24);
    if (!colour) return KitFailure("raising the colour depth failed");
    if (o.colours > 256) return Done(std::move(colour));
    // The grey bit is masked out even if the options set it, so raising gives a colour palette,
    // whereas the reduction at the end of this function sets that bit.
    return Done(kit::ImgReduceColours(colour.get(), 256, o.colourReduction & ~kit::kReduceGrey));
  }
  if (o.colours > 256) return Outcome(ImageOpStatus::Nothing);  // already more than 256 colours
  // Reached with 2 or 256 colours, at or below the page's own count. An 8-bit page asked for 256
  // also comes here and is reduced to grey rather than reported as Nothing.
  return Done(kit::ImgReduceColours(source, int(o.colours), kit::kReduceGrey | o.colourReduction));
}

ImageOpResult RunToneInPlace(ImageOp op, const kit::KitImage* source, const ImageOpOptions& o) {
  // The kit's tone calls change the image they are given, so they get a copy and the source stays
  // as it was.
  kit::ImgHandle copy = CopyPage(source);
  if (!copy) return KitFailure("copying the page failed");
  bool ok = false;
  // Brightness reads the amount option and contrast the percent option. Both are clamped, so a
  // command line value of 150 acts as 100.
  if (op == ImageOp::Brightness)
    ok = kit::ImgBrightness(copy.get(), std::clamp(o.amount, -100, 100));
  else if (op == ImageOp::Contrast)
    ok = kit::ImgContrastChannels(copy.get(), std::clamp(o.percent, -100, 100), kit::kPivotMidGrey, kit::kChannelsAll);
  else
    ok = kit::ImgInvert(copy.get());
  if (!ok) return KitFailure("changing the page failed");
  return Done(std::move(copy));
}

ImageOpResult RunScale(const kit::KitImage* source, const kit::ImageInfo& info, const ImageOpOptions& o) {
  if (std::string problem = ScaleSizeProblem(o.width, o.height); !problem.empty())
    return Outcome(ImageOpStatus::Refused, problem);
  // Compared after the size check, so a bad size is Refused and only a valid, unchanged one is
  // Nothing.
  if (o.width == info.width && o.height == info.height) return Outcome(ImageOpStatus::Nothing);
  // The copy mode depends on the depth: 1-bit pages use kCopyKeepRes, 8-bit and 24-bit pages
  // kCopySmooth. Any other depth, 32 bits included, ends as Nothing.
  int mode = 0;
  if (info.bitCount == 1)
    mode = kit::kCopyKeepRes;
  else if (info.bitCount == 8 || info.bitCount == 24)
    mode = kit::kCopySmooth;
  else
    return Outcome(ImageOpStatus::Nothing);
  StageScope stage(kStagePreprocessing);
  return Done(kit::ImgCopy(source, o.width, o.height, nullptr, mode));
}

// "Binarize": the program's own thresholding whatever the binarization type.
ImageOpResult RunBinarize(const kit::KitImage* source, const kit::ImageInfo& info, const ImageOpOptions& o,
                          const ProgressSink& sink, const std::atomic<bool>* cancel) {
  if (info.bitCount != 8 && !IsColourDepth(info.bitCount)) return Outcome(ImageOpStatus::Nothing);
  const CropSize crop = CropFor(PageCaller::BinarizeCommand, info.width, info.height);
  // The depth was tested first, so a small page of an unsupported depth gives Nothing and not this
  // refusal.
  if (crop.empty()) return Outcome(ImageOpStatus::Refused, PrepareProblem(PrepareStatus::TooSmall));
  kit::ImgHandle grey = GreyOf(source, info);
  // From here the image has exactly the crop size, which the byte buffer, the filter and
  // PutGreyRows must all share.
  if (grey) grey = CropTo(grey.get(), crop.width, crop.height);
  if (!grey) return KitFailure("making the grey page failed");
  if (Stopped(cancel)) return Outcome(ImageOpStatus::Cancelled);
  std::string error;
  std::vector<std::uint8_t> bilevel;
  {
    StageScope stage(kStageBinarizing);
    const std::vector<std::uint8_t> bytes = GreyBytes(grey.get());
    // Any equalize mode other than kEqualizeContrast is treated as plain. The filter returns one
    // byte per pixel, or an empty buffer on failure with the reason in the error string.
    bilevel = BinarizeForCommand(bytes.data(), crop.width, crop.height,
                                 o.equalizeMode == kEqualizeContrast ? kEqualizeContrast : kEqualizePlain,
                                 o.captureSource, o.page.binarize, sink, &error);
  }
  if (bilevel.empty()) return Outcome(ImageOpStatus::Failed, "binarization failed: " + error);
  if (Stopped(cancel)) return Outcome(ImageOpStatus::Cancelled);
  // The thresholded bytes go back into the 8-bit image first, and the kit then reduces that image
  // to two colours, so no bit packing is needed here.
  PutGreyRows(grey.get(), bilevel, crop.width, crop.height);
  return Done(kit::ImgReduceColours(grey.get(), 2, 0));
}

// "Image Equalize" and "Contrast Stretch ": a grey filter on the whole page.
ImageOpResult RunGreyFilter(ImageOp op, const kit::KitImage* source, const kit::ImageInfo& info) {
  kit::ImgHandle grey = GreyOf(source, info);
  if (!grey) {
    // GreyOf came back empty; testing the depth again separates a page the command does not apply
    // to from a conversion that failed.
    if (info.bitCount != 8 && !IsColourDepth(info.bitCount)) return Outcome(ImageOpStatus::Nothing);
    return KitFailure("making the grey page failed");
  }
  // Sizes are read from the grey image itself. Nothing is cropped here, unlike in RunBinarize, and
  // the result stays 8-bit grey.
  const kit::ImageInfo g = kit::ImgInfo(grey.get());
  const std::vector<std::uint8_t> bytes = GreyBytes(grey.get());
  std::string error;
  std::vector<std::uint8_t> out;
  {
    StageScope stage(kStageBinarizing);
    out = op == ImageOp::Equalize ? EqualizeContrast(bytes.data(), g.width, g.height, &error)
                                  : ContrastStretchGrey(bytes.data(), g.width, g.height, kContrastStretchFactor, &error);
  }
  if (out.empty()) return Outcome(ImageOpStatus::Failed, error);
  PutGreyRows(grey.get(), out, g.width, g.height);
  return Done(std::move(grey));
}

// A page with transparency is worked as the colour page it shows: SOURCE
// itself, or its 24-bit copy kept in HOLDER; none when that copy fails.
const kit::KitImage* OpaquePage(const kit::KitImage* source, kit::ImgHandle& holder) {
  // For a 32-bit page the returned pointer belongs to the holder, so the holder must outlive every
  // use of it. Other depths return the source and leave the holder empty.
  if (kit::ImgInfo(source).bitCount != 32) return source;
  holder = kit::ImgRaiseDepth(source, 24);
  return holder.get();
}

// The bilevel page a command works on, prepared as the image commands
// prepare a page; when it cannot be had (or the user cancelled), the
// command's outcome instead.
std::optional<ImageOpResult> PrepareBilevel(const kit::KitImage* source, const ImageOpOptions& o,
                                            const ProgressSink& sink, const std::atomic<bool>* cancel,
                                            CommandPage& page) {
  // This copy is freed when the function returns; only what was put into the command page may be
  // used afterwards.
  kit::ImgHandle opaque;
  source = OpaquePage(source, opaque);
  if (!source) return KitFailure("making the colour page failed");
  const PrepareStatus status = PrepareCommandPage(source, o.page, page, sink);
  // An unsupported depth is not an error but a command that does nothing; the remaining failures
  // are refusals with a message.
  if (status == PrepareStatus::UnsupportedDepth) return Outcome(ImageOpStatus::Nothing);
  if (status != PrepareStatus::Ok) return Outcome(ImageOpStatus::Refused, PrepareProblem(status));
  if (Stopped(cancel)) return Outcome(ImageOpStatus::Cancelled);
  // An empty optional means success: the command page is filled and the caller goes on. A value is
  // the final result, to be returned as it is.
  return std::nullopt;
}

ImageOpResult RunBilevelCommand(ImageOp op, const kit::KitImage* source, const ImageOpOptions& o,
                                const ProgressSink& sink, const std::atomic<bool>* cancel) {
  CommandPage page;
  if (auto outcome = PrepareBilevel(source, o, sink, cancel, page)) return std::move(*outcome);
  // Points into the prepared image, which must stay alive while the filter reads it. The filter
  // returns its rows in a separate buffer, so the input is not overwritten midway.
  const std::uint8_t* rows = kit::ImgPixels(page.bilevel.get());
  std::string error;
  std::vector<std::uint8_t> out;
  if (op == ImageOp::Deskew) {
    out = DeskewBilevel(rows, page.width, page.height, sink, &error).rows;
  } else {
    out = ThickenBilevel(rows, page.width, page.height, &error);
  }
  if (out.empty()) return Outcome(ImageOpStatus::Failed, error);
  // The prepared image is reused for the result and then moved out, which makes the command page
  // unusable afterwards.
  PutBilevelRows(page.bilevel.get(), out, page.height);
  return Done(std::move(page.bilevel));
}

// "Straighten Text": K-OCR's zones straightened; a page where it finds none
// comes out as prepared.
ImageOpResult RunStraightenText(const kit::KitImage* source, const ImageOpOptions& o, const ProgressSink& sink,
                                const std::atomic<bool>* cancel) {
  CommandPage page;
  if (auto outcome = PrepareBilevel(source, o, sink, cancel, page)) return std::move(*outcome);
  // Works in place on the prepared page, and nothing is checked afterwards, so this command ends
  // as Done once preparation succeeded.
  StraightenColumns(page.bilevel.get(), o.page.language, 0, o.page.accessible());
  return Done(std::move(page.bilevel));
}

// "Neural Warp": the dewarp program's page, or none (no program, no
// improvement, out of time) without a message, the page staying as it was.
ImageOpResult RunNeuralWarp(const kit::KitImage* source, const ImageOpOptions& o, const ProgressSink& sink,
                            const std::atomic<bool>* cancel) {
  kit::ImgHandle opaque;
  source = OpaquePage(source, opaque);
  if (!source) return KitFailure("making the colour page failed");
  const kit::ImageInfo info = kit::ImgInfo(source);
  // Tested after OpaquePage, so a 32-bit page arrives here as 24-bit and passes.
  if (info.bitCount != 1 && info.bitCount != 8 && info.bitCount != 24) return Outcome(ImageOpStatus::Nothing);
  if (CropFor(PageCaller::ImageCommand, info.width, info.height).empty())
    return Outcome(ImageOpStatus::Refused, PrepareProblem(PrepareStatus::TooSmall));
  // The options are constant, so the run settings are copied to attach this call's cancel flag,
  // which RunExternal polls to kill the child process.
  DewarpRun run = o.dewarp;
  run.cancel = cancel;
  kit::ImgHandle flat = NeuralWarpCommand(source, o.page, run, sink);
  // NeuralWarpCommand returns an empty handle for each of its failures, cancelling included. The
  // last check in RunImageOp turns the cancelled case into Cancelled.
  if (!flat) return Outcome(ImageOpStatus::Nothing);
  return Done(std::move(flat));
}

ImageOpResult RunNoiseReduction(const kit::KitImage* source, const kit::ImageInfo& info, const ImageOpOptions& o,
                                const ProgressSink& sink, const std::atomic<bool>* cancel) {
  const CropSize crop = CropFor(PageCaller::ImageCommand, info.width, info.height);
  if (info.bitCount != 1 && info.bitCount != 8 && !IsColourDepth(info.bitCount)) return Outcome(ImageOpStatus::Nothing);
  if (crop.empty()) return Outcome(ImageOpStatus::Refused, PrepareProblem(PrepareStatus::TooSmall));
  std::string error;
  // A 1-bit page is cleaned in place on its cropped copy and returned directly; the grey filter
  // and the thresholding below serve the deeper pages.
  if (info.bitCount == 1) {
    kit::ImgHandle page = CropTo(source, crop.width, crop.height);
    if (!page) return KitFailure("cropping the page failed");
    if (!DenoiseBilevel(kit::ImgPixels(page.get()), crop.width, crop.height, &error))
      return Outcome(ImageOpStatus::Failed, error);
    kit::ImgPixelsChanged(page.get());
    return Done(std::move(page));
  }
  kit::ImgHandle grey = GreyOf(source, info);
  if (grey) grey = CropTo(grey.get(), crop.width, crop.height);
  if (!grey) return KitFailure("making the grey page failed");
  std::vector<std::uint8_t> filtered;
  {
    StageScope stage(kStageDenoise);
    const std::vector<std::uint8_t> bytes = GreyBytes(grey.get());
    filtered = DenoiseGrey(bytes.data(), crop.width, crop.height, sink, &error);
  }
  if (filtered.empty()) return Outcome(ImageOpStatus::Failed, error);
  if (Stopped(cancel)) return Outcome(ImageOpStatus::Cancelled);
  PutGreyRows(grey.get(), filtered, crop.width, crop.height);
  // The kit's own reduction gives the default result and also the 1-bit image that the thresholded
  // rows below are written into.
  kit::ImgHandle bilevel = kit::ImgReduceColours(grey.get(), 2, 0);
  if (!bilevel) return KitFailure("reducing the page to black and white failed");
  // With this setting the program's thresholding of the same filtered bytes replaces the pixels of
  // the kit's reduction; the image and its header are kept.
  if (o.page.binarizationType == 1) {
    std::vector<std::uint8_t> thresholded;
    {
      StageScope stage(kStageBinarizing);
      thresholded = BinarizeForCommand(filtered.data(), crop.width, crop.height,
                                       o.page.ocrConEnhance == 1 ? kEqualizeContrast : kEqualizePlain, 0, o.page.binarize,
                                       sink, &error);
    }
    if (thresholded.empty()) return Outcome(ImageOpStatus::Failed, "binarization failed: " + error);
    const std::vector<std::uint8_t> packed = PackBilevelPage(thresholded.data(), crop.width, crop.height);
    // Packed rows end at a whole byte, kit rows at a multiple of 4 bytes. A width of 100 would
    // give 13 packed bytes against a stride of 16, so rows are copied one by one.
    const std::size_t packedRow = std::size_t(crop.width + 7) / 8;
    const std::size_t stride = std::size_t(kit::ImgInfo(bilevel.get()).stride());
    std::uint8_t* rows = kit::ImgPixels(bilevel.get());
    for (int y = 0; y < crop.height; ++y)
      std::memcpy(rows + std::size_t(y) * stride, packed.data() + std::size_t(y) * packedRow, packedRow);
    kit::ImgPixelsChanged(bilevel.get());
  }
  return Done(std::move(bilevel));
}

ImageOpResult RunSharpen(const kit::KitImage* source, const kit::ImageInfo& info, const ImageOpOptions& o) {
  kit::ImgHandle copy = CopyPage(source);
  if (!copy) return KitFailure("copying the page failed");
  // Unlike most commands, an unsupported depth such as 1 bit gives Done with a plain copy instead
  // of Nothing.
  if (info.bitCount != 8 && !IsColourDepth(info.bitCount)) return Done(std::move(copy));  // unchanged
  // An 8-bit page with a colour palette holds palette indices, not levels:
  // it is sharpened through its grey form like a colour page, but stays 8-bit.
  const bool greyPage = info.bitCount == 8 && IsGreyPalette(kit::ImgPalette(source));
  // For a true grey page the copy becomes the working image and is empty afterwards; otherwise the
  // grey form is made from the source and the copy is not used.
  kit::ImgHandle grey = greyPage ? std::move(copy) : GreyCopy(source);
  if (!grey) return KitFailure("making the grey page failed");
  const std::vector<std::uint8_t> bytes = GreyBytes(grey.get());
  std::string error;
  std::vector<std::uint8_t> sharp;
  {
    StageScope stage(kStageSharpening);
    sharp = SharpenGrey(bytes.data(), info.width, info.height, o.strength, &error);
  }
  if (sharp.empty()) return Outcome(ImageOpStatus::Failed, error);
  PutGreyRows(grey.get(), sharp, info.width, info.height);
  // Restores the depth but not the colours. A 32-bit page also comes back as 24-bit.
  if (IsColourDepth(info.bitCount)) return Done(kit::ImgRaiseDepth(grey.get(), 24));  // a grey 24-bit page
  return Done(std::move(grey));
}

ImageOpResult RunMagnify(const kit::KitImage* source, const kit::ImageInfo& info, const ProgressSink& sink,
                         const std::atomic<bool>* cancel) {
  if (info.bitCount != 1 && info.bitCount != 8 && !IsColourDepth(info.bitCount)) return Outcome(ImageOpStatus::Nothing);
  const CropSize crop = CropFor(PageCaller::MagnifyCommand, info.width, info.height);
  if (crop.empty()) return Outcome(ImageOpStatus::Refused, PrepareProblem(PrepareStatus::TooSmall));
  // The doubled size is checked before the slow work starts. 2LL makes the products long long, so
  // doubling cannot overflow an int; a crop of 1000 x 700 is tested as 2000 x 1400.
  if (std::string problem = ScaleSizeProblem(2LL * crop.width, 2LL * crop.height); !problem.empty())
    return Outcome(ImageOpStatus::Refused, "the doubled page would be too large: " + problem);
  // Covers 1-bit pages as well, which GreyOf would turn down.
  kit::ImgHandle grey = CroppedGreyPage(source, info, crop);
  if (!grey) return KitFailure("making the grey page failed");
  const std::vector<std::uint8_t> bytes = GreyBytes(grey.get());
  MagnifiedPage big;
  std::string error;
  {
    StageScope stage(kStageMagnify);
    if (!MagnifyX2(bytes.data(), crop.width, crop.height, big, sink, &error))
      return Outcome(ImageOpStatus::Failed, "magnifying failed: " + error);
  }
  if (Stopped(cancel)) return Outcome(ImageOpStatus::Cancelled);
  std::vector<std::uint8_t> sharp;
  {
    StageScope stage(kStageSharpening);
    // The strength is fixed at 3.0 here; the strength option is read by RunSharpen only. The size
    // is that reported by the magnifier, not the crop doubled again.
    sharp = SharpenGrey(big.pixels.data(), big.width, big.height, 3.0f, &error);
  }
  if (sharp.empty()) return Outcome(ImageOpStatus::Failed, error);
  return Done(GreyImage(sharp, big.width, big.height));
}

}  // namespace

kit::ImgHandle CopyPage(const kit::KitImage* source) {
  const kit::ImageInfo info = kit::ImgInfo(source);
  const std::uint8_t* rows = kit::ImgPixels(source);
  // Returns an empty handle before any copying, since the rows are the only thing this copy is
  // made from.
  if (rows == nullptr || (info.flags & kit::kInfoFlagVector)) return {};
  const std::vector<kit::PaletteEntry> palette = kit::ImgPalette(source);
  // A null palette pointer stands for a page without one. The rows are passed with their own
  // stride, so padded rows need no repacking first.
  return kit::ImgFromRows(info.width, info.height, info.bitCount, rows, info.stride(), info.xPelsPerMeter,
                          palette.empty() ? nullptr : &palette);
}

// The span refers to the constant table, so it and the pointers from the lookups stay valid for
// the whole run.
std::span<const ImageOpInfo> ImageOps() { return kOps; }

// Returns null for an id that is not in the table, so callers must test it.
const ImageOpInfo* FindImageOpByCommand(int commandId) {
  for (const ImageOpInfo& info : kOps)
    if (info.commandId == commandId) return &info;
  return nullptr;
}

// The match is exact and case-sensitive: "deskew" is found, "Deskew" gives null.
const ImageOpInfo* FindImageOpByFilterName(std::string_view name) {
  for (const ImageOpInfo& info : kOps)
    if (name == info.filterName) return &info;
  return nullptr;
}

// Returns a reference and so cannot report a miss; an operation without a row would get the Colors
// row. A new ImageOp therefore needs its row in the table.
const ImageOpInfo& InfoOf(ImageOp op) {
  for (const ImageOpInfo& info : kOps)
    if (info.op == op) return info;
  return kOps[0];
}

// The operation is not looked at: every command is enabled for a non-vector page with a width
// above 0, and depth limits show up only when the command runs.
bool ImageOpEnabled(ImageOp, const kit::ImageInfo& info) {
  return info.width > 0 && (info.flags & kit::kInfoFlagVector) == 0;
}

std::string ScaleSizeProblem(long long width, long long height) {
  if (width < 1 || height < 1) return "the width and the height must be at least 1 pixel";
  if (width > kit::kMaxSide || height > kit::kMaxSide)
    return "no side may be longer than " + std::to_string(kit::kMaxSide) + " pixels";
  // Both sides were bounded above first, so the product stays small enough for long long. The
  // limit is shown in whole millions, rounded down.
  if (width * height > kit::kMaxPixels)
    return std::to_string(width) + " x " + std::to_string(height) + " is more than the " +
           std::to_string(kit::kMaxPixels / 1000000) + " million pixels a page may have";
  return {};
}

ImageOpResult RunImageOp(ImageOp op, const kit::KitImage* source, const ImageOpOptions& options,
                         const ProgressSink& sink, const std::atomic<bool>* cancel) {
  const kit::ImageInfo info = kit::ImgInfo(source);
  // Runs before the runners, which use the pixels and size without testing them again.
  if (source == nullptr || info.width <= 0 || kit::ImgPixels(source) == nullptr)
    return Outcome(ImageOpStatus::Refused, "there is no page image");
  if (info.flags & kit::kInfoFlagVector) return Outcome(ImageOpStatus::Nothing);
  if (Stopped(cancel)) return Outcome(ImageOpStatus::Cancelled);
  ImageOpResult result;
  // There is no default case, so the result would stay at its initial Nothing for a value not
  // listed. A new operation needs a case here as well as a table row.
  switch (op) {
    case ImageOp::Colors: result = RunColors(source, info, options); break;
    case ImageOp::Brightness:
    case ImageOp::Contrast:
    case ImageOp::Invert: result = RunToneInPlace(op, source, options); break;
    case ImageOp::Scale: result = RunScale(source, info, options); break;
    case ImageOp::Binarize: result = RunBinarize(source, info, options, sink, cancel); break;
    case ImageOp::Equalize:
    case ImageOp::ContrastStretch: result = RunGreyFilter(op, source, info); break;
    case ImageOp::Deskew:
    case ImageOp::Thicken: result = RunBilevelCommand(op, source, options, sink, cancel); break;
    case ImageOp::NoiseReduction: result = RunNoiseReduction(source, info, options, sink, cancel); break;
    case ImageOp::Sharpen: result = RunSharpen(source, info, options); break;
    case ImageOp::Magnify: result = RunMagnify(source, info, sink, cancel); break;
    // Rotations go straight to the kit at any depth, and Done turns an empty handle into Failed.
    case ImageOp::RotateLeft: result = Done(kit::ImgRotate(source, 9000)); break;
    case ImageOp::Flip: result = Done(kit::ImgRotate(source, 18000)); break;
    case ImageOp::RotateRight: result = Done(kit::ImgRotate(source, 27000)); break;
    case ImageOp::NeuralWarp: result = RunNeuralWarp(source, options, sink, cancel); break;
    case ImageOp::StraightenText: result = RunStraightenText(source, options, sink, cancel); break;
  }
  // Cancelling wins over whatever the runner returned: a page finished too late is dropped, and a
  // filter that failed because it was stopped is reported as Cancelled, not Failed.
  if (Stopped(cancel)) return Outcome(ImageOpStatus::Cancelled);
  return result;
}

}  // namespace pagora
