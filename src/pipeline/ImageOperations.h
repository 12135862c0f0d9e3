// The image commands of the "Image  " menu as plain functions over kit
// images: each takes the document's page (which it never changes) and its
// settings as arguments and returns a new page, or tells why it made none.
// The menu, its dialogs and `pagora filter` are thin shells over RunImageOp.
//
// Threads: RunImageOp may run on a worker thread. It reads only SOURCE and
// OPTIONS (and, for "Binarize", the removal settings of the record that its
// dialog wrote before); the caller must not touch SOURCE meanwhile (hand it
// a copy).
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>

#include "acquire/imagingkit/ImagingKit.h"
#include "base/Progress.h"
#include "pipeline/NeuralWarp.h"
#include "pipeline/PreparePage.h"

namespace pagora {

enum class ImageOp {
  Colors,
  Brightness,
  Contrast,
  Invert,
  Scale,
  Binarize,
  Equalize,
  ContrastStretch,
  Deskew,
  NoiseReduction,
  Sharpen,
  Thicken,
  Magnify,
  RotateLeft,
  Flip,
  RotateRight,
  NeuralWarp,
  StraightenText,
};

// One row of the command table.
struct ImageOpInfo {
  ImageOp op;
  int commandId;         // the menu's id
  const char* caption;   // caption of the result's window
  const char* filterName;  // name under `pagora filter`
  bool hasDialog;        // asks the user for values first
  bool longRunning;      // runs off the GUI thread with a progress display
};
std::span<const ImageOpInfo> ImageOps();
const ImageOpInfo* FindImageOpByCommand(int commandId);
const ImageOpInfo* FindImageOpByFilterName(std::string_view name);
const ImageOpInfo& InfoOf(ImageOp op);

// The values a command takes (from its dialog, or the command line).
struct ImageOpOptions {
  long long colours = 256;   // Colors: 2, 256 or 16777216
  int amount = 0;            // Brightness: -100..100
  int percent = 0;           // Contrast: -100..100
  int width = 0, height = 0; // Scale: the new size
  int equalizeMode = 1;      // Binarize: 1 plain, 2 equalize contrast first
  int captureSource = 0;     // Binarize: 1 when the page came from the camera
  float strength = 0.0f;     // Sharpen
  int colourReduction = 0;   // Colors: the document's colour-reduction option bits
  PageSettings page;         // Deskew, Noise Reduction, Thicken, Straighten Text, Neural Warp
  DewarpRun dewarp;          // Neural Warp: the program, the working folder and the wait
};

enum class ImageOpStatus {
  Done,       // IMAGE holds the result
  Nothing,    // the command does nothing for this page (its depth, an unchanged size)
  Refused,    // bad values or a page the command cannot take: MESSAGE says why
  Failed,     // the kit or a filter failed: MESSAGE says why
  Cancelled,  // the user stopped it
};

struct ImageOpResult {
  ImageOpStatus status = ImageOpStatus::Nothing;
  kit::ImgHandle image;
  std::string message;
};

// The commands that apply to a page of INFO at all (menu enable state):
// none for a vector image.
bool ImageOpEnabled(ImageOp op, const kit::ImageInfo& info);

// Runs OP on SOURCE. Progress goes to SINK under the command's stage; CANCEL
// (when given) is polled between the steps, and a run that sees it set
// returns Cancelled without a page.
ImageOpResult RunImageOp(ImageOp op, const kit::KitImage* source, const ImageOpOptions& options,
                         const ProgressSink& sink = {}, const std::atomic<bool>* cancel = nullptr);

// A whole copy of the current page (pixels, palette, resolution) by rows,
// without the kit's conversions; none for a vector image or no pixels.
kit::ImgHandle CopyPage(const kit::KitImage* source);

// "Scale Image": why WIDTH x HEIGHT is no size to scale to ("" when it is).
std::string ScaleSizeProblem(long long width, long long height);

}  // namespace pagora
