#include "pipeline/PageOrientation.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/DataPaths.h"
#include "base/Log.h"
#include "pipeline/NeuralWarp.h"
#include "pipeline/PreparePage.h"

#include "enhance/Binarize.h"
#include "enhance/Magnify.h"
#include "kocr/Kocr.h"
#include "kocr/KocrErrors.h"
#include "pipeline/RecognisedText.h"

const pagora::LogCategory lcOrientation{"pagora.pipeline.orientation"};

namespace pagora {

std::string JoinFlowLayout(std::string text) {
  std::size_t i = 0;
  while ((i = text.find('\r', i)) != std::string::npos) {
    if (i + 1 >= text.size() || text[i + 1] != '\n') {
      ++i;
      continue;
    }
    if (i > 0 && text[i - 1] == '-') {
      // Removes hyphen, CR and LF: "exam-", CR LF, "ple" becomes "example". The search resumes
      // where the hyphen stood, as another line end may now start there.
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
                           int singleCol, int flowLayout, int* code) {
  std::vector<char> buffer(kKocrTextSize, 0);
  if (code != nullptr) *code = 0;
  if (rows == nullptr || width <= 0 || height <= 0) {
    recognisedTextBuffer().Clear();
    return {};
  }
  const int rc = RecognizePage(width, height, language, rows, buffer.data(), singleCol == 1 ? 1 : 0, 0);
  if (code != nullptr) *code = rc;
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
    int code = 0;
    std::string text = QuickRecognize(kit::ImgPixels(attempt), ai.width, ai.height, language, singleCol,
                                      flowLayout, &code);
    if (code != 0) {
      LogDebug(lcOrientation) << "K-OCR failed at turn" << angle / 100 << "with code" << code;
      if (!result.failed) result.code = code;
      result.failed = true;
      if (IsKocrDataFailure(code)) break;  // no turn can read without its data
      continue;
    }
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
      result.failed = false;
      result.code = 0;
      return result;
    }
  }
  // No text in any position: carry on with an unturned copy.
  result.turned = kit::ImgCopy(page, 0, 0, nullptr, kit::kCopyExact);
  return result;
}

int OwnLevelsThreshold(const std::uint8_t* grey, std::size_t count, double leastContrast) {
  if (grey == nullptr || count == 0) return -1;
  std::array<double, 256> histogram{};
  for (std::size_t i = 0; i < count; ++i) histogram[grey[i]] += 1.0;
  double total = 0.0;
  for (int v = 0; v < 256; ++v) total += v * histogram[std::size_t(v)];
  const double n = double(count);
  double below = 0.0, belowSum = 0.0, best = -1.0;
  int threshold = -1;
  double bestContrast = 0.0;
  for (int t = 1; t < 256; ++t) {
    // Class "ink": levels below t; class "paper": t and above.
    below += histogram[std::size_t(t - 1)];
    belowSum += (t - 1) * histogram[std::size_t(t - 1)];
    const double above = n - below;
    if (below == 0.0 || above == 0.0) continue;
    const double inkMean = belowSum / below, paperMean = (total - belowSum) / above;
    const double between = below * above * (paperMean - inkMean) * (paperMean - inkMean);
    if (between > best) {
      best = between;
      threshold = t;
      bestContrast = paperMean - inkMean;
    }
  }
  if (threshold < 0 || bestContrast < leastContrast) return -1;
  return threshold;
}

double WordShare(const std::string& text) {
  // Latin-1 letters; the multiplication and division signs are not.
  auto letter = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
  };
  std::size_t marks = 0, inWords = 0, run = 0;
  auto endRun = [&] {
    if (run >= 2) inWords += run;
    run = 0;
  };
  for (unsigned char c : text) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
      endRun();
      continue;
    }
    ++marks;
    if (letter(c)) {
      ++run;
    } else {
      endRun();
    }
  }
  endRun();
  return marks == 0 ? 0.0 : double(inWords) / double(marks);
}

std::vector<std::uint8_t> MedianOfNine(const std::uint8_t* grey, int width, int height) {
  std::vector<std::uint8_t> out;
  if (grey == nullptr || width <= 0 || height <= 0) return out;
  out.resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* rows[3] = {grey + std::size_t(std::max(y - 1, 0)) * std::size_t(width),
                                   grey + std::size_t(y) * std::size_t(width),
                                   grey + std::size_t(std::min(y + 1, height - 1)) * std::size_t(width)};
    for (int x = 0; x < width; ++x) {
      const int xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, width - 1)};
      std::array<std::uint8_t, 9> v;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) v[std::size_t(r * 3 + c)] = rows[r][xs[c]];
      std::nth_element(v.begin(), v.begin() + 4, v.end());
      out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = v[4];
    }
  }
  return out;
}

std::vector<std::uint8_t> FlattenPaper(const std::uint8_t* grey, int width, int height, int block) {
  std::vector<std::uint8_t> out;
  if (grey == nullptr || width <= 0 || height <= 0 || block <= 0) return out;
  // The paper's level near each block: the brightest value of the block and
  // its eight neighbours, so that a block full of ink still sees paper.
  const int bw = (width + block - 1) / block, bh = (height + block - 1) / block;
  std::vector<int> brightest(std::size_t(bw) * std::size_t(bh), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int& b = brightest[std::size_t(y / block) * std::size_t(bw) + std::size_t(x / block)];
      b = std::max(b, int(grey[std::size_t(y) * std::size_t(width) + std::size_t(x)]));
    }
  std::vector<float> paper(brightest.size());
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      int m = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int yy = std::clamp(by + dy, 0, bh - 1), xx = std::clamp(bx + dx, 0, bw - 1);
          m = std::max(m, brightest[std::size_t(yy) * std::size_t(bw) + std::size_t(xx)]);
        }
      paper[std::size_t(by) * std::size_t(bw) + std::size_t(bx)] = float(std::max(m, 1));
    }
  // Between block centres the level is blended, so no block edge shows.
  out.resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const float fy = std::clamp((float(y) + 0.5f) / float(block) - 0.5f, 0.0f, float(bh - 1));
    const int y0 = int(fy), y1 = std::min(y0 + 1, bh - 1);
    const float wy = fy - float(y0);
    for (int x = 0; x < width; ++x) {
      const float fx = std::clamp((float(x) + 0.5f) / float(block) - 0.5f, 0.0f, float(bw - 1));
      const int x0 = int(fx), x1 = std::min(x0 + 1, bw - 1);
      const float wx = fx - float(x0);
      auto at = [&](int yy, int xx) { return paper[std::size_t(yy) * std::size_t(bw) + std::size_t(xx)]; };
      const float level = (1 - wy) * ((1 - wx) * at(y0, x0) + wx * at(y0, x1)) + wy * ((1 - wx) * at(y1, x0) + wx * at(y1, x1));
      const float v = 255.0f * float(grey[std::size_t(y) * std::size_t(width) + std::size_t(x)]) / level;
      out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
    }
  }
  return out;
}

namespace {

// GREY thresholded at its own levels as a 1-bit kit page (none when the
// page has no ink apart from paper).
kit::ImgHandle OwnLevelsPage(const std::vector<std::uint8_t>& grey, int width, int height,
                             double leastContrast = kLeastPrintContrast) {
  const int threshold = OwnLevelsThreshold(grey.data(), grey.size(), leastContrast);
  if (threshold < 0) return {};
  std::vector<std::uint8_t> bilevel(grey.size());
  for (std::size_t i = 0; i < grey.size(); ++i) bilevel[i] = grey[i] < threshold ? 0 : 255;
  kit::ImgHandle page = GreyImage(bilevel, width, height);
  return page ? kit::ImgReduceColours(page.get(), 2, 0) : kit::ImgHandle{};
}

// The largest page K-OCR reads without reducing it again: magnifying beyond
// it gains nothing.
constexpr double kLargestMagnifiedArea = 8300000.0 / 6.0 * 8.0;

}  // namespace

OrientationResult FindPageOrientation(const WorkingPage& wp, const PageSettings& s, bool cameraVariant) {
  OrientationResult first = FindOrientation(wp.page.get(), s.language, s.singleCol, s.flowLayout, cameraVariant);
  if (first.found || first.failed || wp.grey.empty() || wp.width <= 0 || wp.height <= 0 ||
      wp.grey.size() < std::size_t(wp.width) * std::size_t(wp.height))
    return first;
  const bool mayMagnify = 4.0 * wp.width * wp.height <= kLargestMagnifiedArea;
  MagnifiedPage big;
  bool magnified = false;
  auto magnify = [&] {
    if (!magnified && mayMagnify) magnified = MagnifyX2(wp.grey.data(), wp.width, wp.height, big);
    return magnified;
  };
  // A look whose text holds few words is read as a guess: the upright call
  // then rests on specks or on letters too broken to read, and as often
  // names a wrong turn as the right one. A later look that reads words is
  // believed before it; only when none does is the first guess kept.
  OrientationResult guess;
  kit::ImgHandle guessPage;
  for (int look : {kLookOwnLevels, kLookMagnified, kLookMagnifiedLocal, kLookSmoothed, kLookSmoothedMagnified,
                   kLookFlattened}) {
    kit::ImgHandle page;
    if (look == kLookOwnLevels) {
      page = OwnLevelsPage(wp.grey, wp.width, wp.height);
    } else if (look == kLookFlattened) {
      // Paper yellowed or lit unevenly has no one level: each part of the
      // page is measured against its own paper first.
      const std::vector<std::uint8_t> smooth = MedianOfNine(wp.grey.data(), wp.width, wp.height);
      const int block = std::max(16, std::max(wp.width, wp.height) / 40);
      page = OwnLevelsPage(FlattenPaper(smooth.data(), wp.width, wp.height, block), wp.width, wp.height,
                           kLeastSmoothedContrast);
    } else if (look == kLookSmoothed) {
      // Grain as strong as the faded print hides its two levels; the median
      // of each pixel's neighbourhood quiets the grain and keeps strokes.
      page = OwnLevelsPage(MedianOfNine(wp.grey.data(), wp.width, wp.height), wp.width, wp.height,
                           kLeastSmoothedContrast);
    } else {
      if (!magnify()) continue;
      if (look == kLookMagnified) {
        page = OwnLevelsPage(big.pixels, big.width, big.height);
      } else if (look == kLookSmoothedMagnified) {
        page = OwnLevelsPage(MedianOfNine(big.pixels.data(), big.width, big.height), big.width, big.height,
                             kLeastSmoothedContrast);
      } else {
        // Lit unevenly or lying on a dark ground, the page has no two levels
        // of its own: the local threshold of the recognition, at twice the
        // size, keeps small print there.
        const std::vector<std::uint8_t> bilevel = BinarizeForOcr(big.pixels.data(), big.width, big.height, kEqualizePlain, s.binarize);
        kit::ImgHandle grey = bilevel.empty() ? kit::ImgHandle{} : GreyImage(bilevel, big.width, big.height);
        if (grey) page = kit::ImgReduceColours(grey.get(), 2, 0);
      }
    }
    if (!page) continue;
    OrientationResult again = FindOrientation(page.get(), s.language, s.singleCol, s.flowLayout, cameraVariant);
    if (again.failed) {
      first.failed = true;
      first.code = again.code;
      return first;
    }
    if (!again.found) continue;
    const double words = WordShare(again.text);
    LogDebug(lcOrientation) << "text found on the second look" << look << "at turn" << again.angle / 100
                           << "words" << words;
    again.look = look;
    // The smoothed looks split levels closer together than the others do:
    // only words make their answer.
    const bool smoothed = look == kLookSmoothed || look == kLookSmoothedMagnified || look == kLookFlattened;
    if (smoothed && words < kLeastWordShare) continue;
    // Next to no words at all is what K-OCR makes of grain and specks.
    if (words < kLeastGuessWordShare) continue;
    if (words >= kLeastWordShare) {
      guess = std::move(again);
      guessPage = std::move(page);
      break;
    }
    if (!guess.found) {
      guess = std::move(again);
      guessPage = std::move(page);
    }
  }
  if (!guess.found) return first;
  // The page that kept the print is the one read on: the prepared page
  // lost it (Tesseract finds little or nothing there).
  OrientationResult result;
  result.found = true;
  result.angle = guess.angle;
  result.look = guess.look;
  result.text = std::move(guess.text);
  result.turned = guess.angle != 0 ? std::move(guess.turned) : std::move(guessPage);
  const kit::ImageInfo info = kit::ImgInfo(result.turned.get());
  result.width = info.width;
  result.height = info.height;
  recognisedTextBuffer().Set(result.text, kKocrTextSize - 1);
  return result;
}

bool IsKocrDataFailure(int code) {
  return code == kocr::kErrNoLanguageData || code == kocr::kErrTableMissing ||
         code == kocr::kErrTableDamaged || code == kocr::kErrResourceLayer;
}

std::string KocrFailureMessage(int code, bool accessible) {
  if (IsKocrDataFailure(code)) {
    if (accessible) return "The page cannot be read: the data of the quick recogniser is missing.";
    const std::filesystem::path folder = ConfiguredKocrDataFolder();
    return "The page cannot be read: the data files of the quick recogniser K-OCR (tix1 to tix9) are "
           "missing or damaged in the folder " +
           (folder.empty() ? std::string("of the program") : folder.string()) +
           " (error " + std::to_string(code) + "). Install the program's kocr folder again, or set "
           "PAGORA_KOCR_DATA to the folder that holds them.";
  }
  if (accessible) return "The page cannot be read: the quick recogniser failed.";
  return "The page cannot be read: the quick recogniser K-OCR failed on it (error " + std::to_string(code) + ").";
}

bool StraightenColumns(kit::KitImage* page, int language, int singleCol, bool accessible) {
  const kit::ImageInfo info = kit::ImgInfo(page);
  std::uint8_t* rows = kit::ImgPixels(page);
  if (rows == nullptr || info.bitCount != 1) return false;
  AnalysedPage analysed = AnalysePage(info.width, info.height, language, rows, singleCol == 1 ? 1 : 0, accessible);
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

void AfterOrientation(kit::KitImage* upright, const PageSettings& s, const ProgressSink& sink,
                      const std::function<void()>& tick) {
  if (s.nw == 1) {
    DewarpRun run = DefaultDewarpRun();
    run.tick = tick;
    NeuralWarpInPlace(upright, run, sink);
    return;
  }
  if (s.ocrStraight != 0) StraightenColumns(upright, s.language, s.singleCol, s.accessible());
}

namespace {
std::filesystem::path& ChosenKocrFolder() {
  static std::filesystem::path folder;
  return folder;
}
}  // namespace

std::filesystem::path ConfiguredKocrDataFolder() { return ChosenKocrFolder(); }

void ConfigureKocrData() {
  namespace fs = std::filesystem;
  auto choose = [](const fs::path& folder) {
    ChosenKocrFolder() = folder;
    SetKocrDataFolder(folder);
  };
  if (const char* env = std::getenv("PAGORA_KOCR_DATA"); env != nullptr && *env != 0) {
    choose(env);
    return;
  }
  choose(FindDataPath(DataItem::KocrData));
}

}  // namespace pagora
