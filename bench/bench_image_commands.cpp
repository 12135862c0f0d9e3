// The commands of the "Image  " menu (RunImageOp, as the menu and `pagora
// filter` run them, kit copies and conversions included) beside the nearest
// single Leptonica or OpenCV call on the same page, on two pages:
//   a4    an A4 page at 300 dpi, 2480 x 3508 colour (zanotti-78.jpg scaled)
//   photo an 8-megapixel camera photo, 3264 x 2448 colour (boston_cooking_a.jpg)
// Each pair is named ours/<command>/<page> and peer/<command>/<page>; both run
// with every processor (the filters' OpenMP threads, OpenCV's own pool).
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "acquire/imagingkit/ImagingKit.h"
#include "enhance/Deskew.h"
#include "pipeline/ImageOperations.h"

namespace {

using namespace pagora;

struct Page {
  std::string name;
  kit::ImgHandle image;  // 24-bit kit page
  Pix* colour = nullptr; // the same page for Leptonica (32 bpp)
  Pix* grey = nullptr;   // its 8 bpp grey form
  Pix* bilevel = nullptr;// its 1 bpp form (ink set)
  cv::Mat bgr, gray;
};

Page MakePage(const char* name, const char* file, int width, int height) {
  Page p;
  p.name = name;
  const std::string path = std::string(PAGORA_TESTDATA) + "/" + file;
  Pix* read = pixRead(path.c_str());
  if (read == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  Pix* rgb = pixConvertTo32(read);
  p.colour = (pixGetWidth(rgb) == width && pixGetHeight(rgb) == height) ? pixClone(rgb) : pixScaleToSize(rgb, width, height);
  pixDestroy(&read);
  pixDestroy(&rgb);
  p.grey = pixConvertRGBToLuminance(p.colour);
  p.bilevel = pixThresholdToBinary(p.grey, 128);
  p.image = kit::ImgFromPix(p.colour);
  p.bgr.create(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    const l_uint32* line = pixGetData(p.colour) + std::size_t(y) * pixGetWpl(p.colour);
    for (int x = 0; x < width; ++x) {
      l_int32 r, g, b;
      extractRGBValues(line[x], &r, &g, &b);
      p.bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(b), uchar(g), uchar(r));
    }
  }
  cv::cvtColor(p.bgr, p.gray, cv::COLOR_BGR2GRAY);
  return p;
}

const Page& A4() {
  static const Page page = MakePage("a4", "zanotti-78.jpg", 2480, 3508);
  return page;
}
const Page& Photo() {
  static const Page page = MakePage("photo", "boston_cooking_a.jpg", 3264, 2448);
  return page;
}

ImageOpOptions OptionsFor(const Page& page) {
  ImageOpOptions o;
  o.page.binarizationType = 1;
  o.amount = 20;
  o.percent = 50;
  o.strength = 2.0f;
  o.colours = 256;
  const kit::ImageInfo info = kit::ImgInfo(page.image.get());
  o.width = info.width / 2;
  o.height = info.height / 2;
  return o;
}

void Ours(benchmark::State& state, ImageOp op, const Page& (*page)()) {
  const Page& p = page();
  const ImageOpOptions options = OptionsFor(p);
  for (auto _ : state) {
    ImageOpResult r = RunImageOp(op, p.image.get(), options);
    if (r.status != ImageOpStatus::Done) {
      state.SkipWithError(r.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(r.image.get());
  }
}

// The nearest library call of each command.
void Peer(benchmark::State& state, ImageOp op, const Page& (*page)()) {
  const Page& p = page();
  for (auto _ : state) {
    Pix* out = nullptr;
    cv::Mat mat;
    switch (op) {
      case ImageOp::Colors: cv::cvtColor(p.bgr, mat, cv::COLOR_BGR2GRAY); break;
      case ImageOp::Brightness: p.bgr.convertTo(mat, -1, 1.0, 20.0); break;
      case ImageOp::Contrast: p.bgr.convertTo(mat, -1, 1.5, -64.0); break;
      case ImageOp::Invert: cv::bitwise_not(p.bgr, mat); break;
      case ImageOp::Scale: cv::resize(p.bgr, mat, cv::Size(p.bgr.cols / 2, p.bgr.rows / 2), 0, 0, cv::INTER_AREA); break;
      case ImageOp::Binarize: cv::adaptiveThreshold(p.gray, mat, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 31, 10); break;
      case ImageOp::Equalize: out = pixBackgroundNormSimple(p.grey, nullptr, nullptr); break;
      case ImageOp::ContrastStretch: out = pixContrastTRC(nullptr, p.grey, 0.5f); break;
      case ImageOp::Deskew: out = pixDeskew(p.bilevel, 1); break;
      case ImageOp::NoiseReduction: out = pixBilateralGray(p.grey, 5.0f, 10.0f, 10, 1); break;
      case ImageOp::Sharpen: out = pixUnsharpMasking(p.grey, 1, 2.0f); break;
      case ImageOp::Thicken: out = pixThinConnected(p.bilevel, L_THIN_BG, 8, 1); break;
      case ImageOp::Magnify: cv::resize(p.gray, mat, cv::Size(p.gray.cols * 2, p.gray.rows * 2), 0, 0, cv::INTER_CUBIC); break;
      case ImageOp::RotateLeft: cv::rotate(p.bgr, mat, cv::ROTATE_90_COUNTERCLOCKWISE); break;
      case ImageOp::Flip: cv::rotate(p.bgr, mat, cv::ROTATE_180); break;
      case ImageOp::RotateRight: cv::rotate(p.bgr, mat, cv::ROTATE_90_CLOCKWISE); break;
      case ImageOp::NeuralWarp:
      case ImageOp::StraightenText: break;  // not registered: K-OCR and the dewarp program
    }
    benchmark::DoNotOptimize(mat.data);
    benchmark::DoNotOptimize(out);
    if (out) pixDestroy(&out);
  }
}

// The deskew step alone (the command also prepares the 1-bit page) beside
// pixDeskew on the same 1-bit page: the wide search against Leptonica's
// default range of 7 degrees.
void OursDeskewStep(benchmark::State& state, const Page& (*page)()) {
  const Page& p = page();
  kit::ImgHandle bilevel = kit::ImgFromPix(p.bilevel);
  const kit::ImageInfo info = kit::ImgInfo(bilevel.get());
  for (auto _ : state) {
    DeskewResult r = DeskewBilevel(kit::ImgPixels(bilevel.get()), info.width, info.height);
    benchmark::DoNotOptimize(r.rows.data());
  }
}

const int kRegistered = [] {
  for (auto page : {&A4, &Photo}) {
    const std::string pageName = page == &A4 ? "a4" : "photo";
    benchmark::RegisterBenchmark(("ours/deskew-step/" + pageName).c_str(), OursDeskewStep, page)
        ->Unit(benchmark::kMillisecond)->MinTime(0.3)->UseRealTime();
  }
  for (auto page : {&A4, &Photo}) {
    const char* pageName = page == &A4 ? "a4" : "photo";
    for (const ImageOpInfo& info : ImageOps()) {
      // These two are measured on the reading road (bench_read, bench_dewarp).
      if (info.op == ImageOp::NeuralWarp || info.op == ImageOp::StraightenText) continue;
      const std::string suffix = std::string(info.filterName) + "/" + pageName;
      benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), Ours, info.op, page)
          ->Unit(benchmark::kMillisecond)->MinTime(0.3)->UseRealTime();
      benchmark::RegisterBenchmark(("peer/" + suffix).c_str(), Peer, info.op, page)
          ->Unit(benchmark::kMillisecond)->MinTime(0.3)->UseRealTime();
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
