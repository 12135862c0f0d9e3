/*
 * Holds the program-wide atomics that steps and display share across threads, and turns a stage
 * code into status-bar text. Each atomic is a function-local static, built on the first call, so
 * it is ready even for a caller that runs during static initialization.
 */
#include "base/Progress.h"

namespace pagora {

std::atomic<int>& CurrentProcessingStage() {
  static std::atomic<int> stage{kStageNone};
  return stage;
}

std::atomic<int>& WorkDoneFlag() {
  static std::atomic<int> flag{1};  // no step has begun
  return flag;
}

std::atomic<int>& DewarpFlag() {
  static std::atomic<int> flag{0};
  return flag;
}

std::string ProgressStageText(int stage, int page, int pageCount, bool dewarping) {
  switch (stage) {
    case kStagePreprocessing: return "Preprocessing...";
    case kStageBinarizing: return "Binarizing...";
    case kStageSharpening: return "Sharpening...";
    case kStageDenoise: return "DeNoise...";
    case kStageDeskew: return "DeSkew...";
    case kStageDewarp: return "DeWarp...";
    // page counts from 0: page 0 with pageCount 3 reads "Page 1 of 3".
    case kStagePageOfPages:
      return "Page " + std::to_string(page + 1) + " of " + std::to_string(pageCount);
    case kStageSuperResolution: return "Super Resolution...";
    case kStageEnhanceEdges: return "Enhance Edges...";
    case kStageBackground: return "Background...";
    case kStageMagnify: return "Magnify...";
    case kStageOcr: return dewarping || DewarpFlag().load() == 1 ? "Dewarping..." : "OCR Processing...";
    case kStageSpeaking: return "Speaking...";
    // An unknown code gives the same empty text as kStageNone.
    default: return "";
  }
}

}  // namespace pagora
