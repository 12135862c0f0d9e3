// Page filters against their peers on an A4 page at 300 dpi (2480 x 3508
// grey), made from a camera page of the shared test data.
//
//   LocalThreshold      vs Leptonica pixSauvolaBinarizeTiled (same window), 1 thread;
//                       and LocalThreshold on 2 threads vs 1
//   MagnifyX2           vs OpenCV cv::resize INTER_CUBIC to twice the size
//   BinarizeForCamera   with background removal (strength 61) vs LocalThreshold
//   ContrastMaxThreshold vs LocalThreshold
// The argument of each benchmark is the thread count.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <omp.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "enhance/Binarize.h"
#include "enhance/ContrastMax.h"
#include "enhance/Magnify.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508;

struct A4Page {
  std::vector<std::uint8_t> grey;  // kWidth x kHeight, rows contiguous
  Pix* pix = nullptr;              // the same page for Leptonica
};

const A4Page& Page() {
  static const A4Page page = [] {
    A4Page p;
    const std::string path = std::string(PAGORA_TESTDATA) + "/zanotti-78.jpg";
    Pix* colour = pixRead(path.c_str());
    if (colour == nullptr) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      std::exit(1);
    }
    Pix* grey = pixConvertRGBToLuminance(colour);
    p.pix = pixScaleToSize(grey, kWidth, kHeight);
    pixDestroy(&colour);
    pixDestroy(&grey);
    p.grey.resize(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      const l_uint32* line = pixGetData(p.pix) + static_cast<std::size_t>(y) * pixGetWpl(p.pix);
      for (int x = 0; x < kWidth; ++x) p.grey[static_cast<std::size_t>(y) * kWidth + x] = GET_DATA_BYTE(line, x);
    }
    return p;
  }();
  return page;
}

void SetThreads(benchmark::State& state) { omp_set_num_threads(static_cast<int>(state.range(0))); }

void BM_LocalThreshold(benchmark::State& state) {
  SetThreads(state);
  const A4Page& page = Page();
  std::vector<std::uint8_t> out(page.grey.size());
  for (auto _ : state) {
    pagora::LocalThreshold(page.grey.data(), kWidth, kHeight, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LocalThreshold)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Leptonica's Sauvola: half-width 64 gives a 129-pixel window (its windows
// are odd; ours is 128), factor 0.2 like our threshold's, tiled 2 x 2.
void BM_LeptonicaSauvolaTiled(benchmark::State& state) {
  Pix* pix = Page().pix;
  const int tiles = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Pix* binary = nullptr;
    pixSauvolaBinarizeTiled(pix, 64, 0.2f, tiles, tiles, nullptr, &binary);
    benchmark::DoNotOptimize(binary);
    pixDestroy(&binary);
  }
}
BENCHMARK(BM_LeptonicaSauvolaTiled)->ArgName("tiles")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MagnifyX2(benchmark::State& state) {
  SetThreads(state);
  const A4Page& page = Page();
  for (auto _ : state) {
    pagora::MagnifiedPage out;
    pagora::MagnifyX2(page.grey.data(), kWidth, kHeight, out);
    benchmark::DoNotOptimize(out.pixels.data());
  }
}
BENCHMARK(BM_MagnifyX2)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvResizeCubic(benchmark::State& state) {
  cv::setNumThreads(static_cast<int>(state.range(0)));
  const A4Page& page = Page();
  const cv::Mat src(kHeight, kWidth, CV_8UC1, const_cast<std::uint8_t*>(page.grey.data()));
  for (auto _ : state) {
    cv::Mat dst;
    cv::resize(src, dst, cv::Size(2 * kWidth, 2 * kHeight), 0, 0, cv::INTER_CUBIC);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(BM_OpenCvResizeCubic)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BinarizeForCameraRemoval61(benchmark::State& state) {
  SetThreads(state);
  pagora::BinarizeSettings s;
  s.webcamWolf = 0;
  s.turbo = 0;
  s.srBack = 61;
  const A4Page& page = Page();
  for (auto _ : state) {
    auto out = pagora::BinarizeForCamera(page.grey.data(), kWidth, kHeight, 1, 1, s);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BinarizeForCameraRemoval61)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContrastMaxThreshold(benchmark::State& state) {
  SetThreads(state);
  const A4Page& page = Page();
  for (auto _ : state) {
    auto out = pagora::ContrastMaxThreshold(page.grey.data(), kWidth, kHeight);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ContrastMaxThreshold)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
