#include "pipeline/PageOrientation.h"

#include <leptonica/allheaders.h>

#include <QLoggingCategory>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/base/DataPaths.h"
#include "pipeline/PreparePage.h"
#include "pipeline/TextWindowBinding.h"

#include "kocr/Kocr.h"
#include "pipeline/RecognisedText.h"

Q_LOGGING_CATEGORY(lcOrientation, "pagora.pipeline.orientation")

namespace pagora {

std::string JoinFlowLayout(std::string text) {
  std::size_t i = 0;
  while ((i = text.find('\r', i)) != std::string::npos) {
    if (i + 1 >= text.size() || text[i + 1] != '\n') {
      ++i;
      continue;
    }
    if (i > 0 && text[i - 1] == '-') {
      text.erase(i - 1, 3);
      i = i - 1;
    } else if (i + 2 < text.size() && text[i + 2] == '\r') {
      i += 3;  // paragraph end: go on after the second carriage return
    } else {
      text[i] = ' ';
      text.erase(i + 1, 1);
      i += 1;
    }
  }
  return text;
}

std::string QuickRecognize(const std::uint8_t* rows, int width, int height, int language,
                           int singleCol, int flowLayout) {
  std::vector<char> buffer(kKocrTextSize, 0);
  if (rows == nullptr || width <= 0 || height <= 0) {
    recognisedTextBuffer().Clear();
    return {};
  }
  RecognizePage(width, height, language, rows, buffer.data(), singleCol == 1 ? 1 : 0, 0);
  buffer.back() = 0;
  std::string text(buffer.data());
  if (flowLayout == 1) text = JoinFlowLayout(std::move(text));
  if (!text.empty()) text.push_back('\n');
  recognisedTextBuffer().Set(text, kKocrTextSize - 1);
  return text;
}

OrientationResult FindOrientation(const kit::KitImage* page, int language, int singleCol,
                                  int flowLayout, bool cameraVariant) {
  OrientationResult result;
  const kit::ImageInfo info = kit::ImgInfo(page);
  result.width = info.width;
  result.height = info.height;
  for (int angle : kOrientationAngles) {
    const kit::KitImage* attempt = page;
    kit::ImgHandle turned;
    if (angle != 0) {
      turned = kit::ImgRotate(page, angle);
      if (!turned) continue;
      attempt = turned.get();
    }
    const kit::ImageInfo ai = kit::ImgInfo(attempt);
    std::string text = QuickRecognize(kit::ImgPixels(attempt), ai.width, ai.height, language, singleCol,
                                      flowLayout);
    // "BAD-DATA" (no text zone at all) is no text for every caller: a blank
    // page must not be taken as upright text.
    (void)cameraVariant;
    if (text.rfind("BAD-DATA", 0) == 0) {
      text.clear();
      recognisedTextBuffer().Clear();
    }
    if (!text.empty()) {
      result.found = true;
      result.angle = angle;
      result.turned = std::move(turned);
      result.width = ai.width;
      result.height = ai.height;
      result.text = std::move(text);
      return result;
    }
  }
  // No text in any position: carry on with an unturned copy.
  result.turned = kit::ImgCopy(page, 0, 0, nullptr, kit::kCopyExact);
  return result;
}

bool StraightenColumns(kit::KitImage* page, int language, int singleCol) {
  const kit::ImageInfo info = kit::ImgInfo(page);
  std::uint8_t* rows = kit::ImgPixels(page);
  if (rows == nullptr || info.bitCount != 1) return false;
  AnalysedPage analysed = AnalysePage(info.width, info.height, language, rows, singleCol == 1 ? 1 : 0);
  if (!analysed.pix || analysed.width != info.width || analysed.height != info.height) return false;
  // The straightened page's raw words are kit rows of the same stride: copy
  // whole rows (copying only (width + 7) / 8 bytes a row as one block would
  // shear pages whose width is not a multiple of 32).
  const std::size_t bytes = std::size_t(info.stride()) * std::size_t(info.height);
  const std::size_t have =
      std::size_t(pixGetWpl(analysed.pix.get())) * 4 * std::size_t(pixGetHeight(analysed.pix.get()));
  std::memcpy(rows, pixGetData(analysed.pix.get()), std::min(bytes, have));
  kit::ImgPixelsChanged(page);
  return true;
}

void AfterOrientation(kit::KitImage* upright, const PageSettings& s) {
  if (s.nw == 1) {
    qCInfo(lcOrientation) << "Neural Warp is not available; page recognised as found";
    return;
  }
  if (s.ocrStraight != 0) StraightenColumns(upright, s.language, s.singleCol);
}

void ConfigureKocrData() {
  namespace fs = std::filesystem;
  if (const char* env = std::getenv("PAGORA_KOCR_DATA"); env != nullptr && *env != 0) {
    SetKocrDataFolder(env);
    return;
  }
  SetKocrDataFolder(FindDataPath(DataItem::KocrData));
}

}  // namespace pagora
