// Opening a page through the imaging kit beside its peers in the same run:
// Leptonica's pixRead of the same PNG and JPEG (2480 x 3508 colour page),
// and pdftoppm rasterising the same PDF page at 240 dpi.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "acquire/imagingkit/ImagingKit.h"

extern char** environ;

namespace {

struct Pages {
  std::filesystem::path dir;
  std::string png, jpeg, pdf;
  Pages() {
    char tmpl[] = "/tmp/pagora-bench-kit-XXXXXX";
    dir = mkdtemp(tmpl);
    png = (dir / "page.png").string();
    jpeg = (dir / "page.jpg").string();
    pdf = std::string(PAGORA_TESTDATA) + "/cardinal.pdf";
    // A camera page scaled to A4 at 300 dpi.
    PIX* src = pixRead((std::string(PAGORA_TESTDATA) + "/zanotti-78.jpg").c_str());
    PIX* page = pixScaleToSize(src, 2480, 3508);
    pixWrite(png.c_str(), page, IFF_PNG);
    pixWriteJpeg(jpeg.c_str(), page, 85, 0);
    pixDestroy(&page);
    pixDestroy(&src);
  }
  ~Pages() { std::filesystem::remove_all(dir); }
};

const Pages& TestPages() {
  static Pages pages;
  return pages;
}

void BM_KitOpen(benchmark::State& state, bool jpeg) {
  const std::string& path = jpeg ? TestPages().jpeg : TestPages().png;
  for (auto _ : state) {
    pagora::kit::ImgHandle h = pagora::kit::ImgOpenFile(path);
    if (!h) state.SkipWithError("kit failed");
    benchmark::DoNotOptimize(pagora::kit::ImgPixels(h.get()));
  }
}

void BM_LeptonicaPixRead(benchmark::State& state, bool jpeg) {
  const std::string& path = jpeg ? TestPages().jpeg : TestPages().png;
  for (auto _ : state) {
    PIX* pix = pixRead(path.c_str());
    if (!pix) state.SkipWithError("pixRead failed");
    benchmark::DoNotOptimize(pixGetData(pix));
    pixDestroy(&pix);
  }
}

void BM_KitPdfPage240(benchmark::State& state) {
  for (auto _ : state) {
    pagora::kit::ImgHandle h = pagora::kit::ImgLoadFile(TestPages().pdf, 240);
    if (!h) state.SkipWithError("kit failed");
    benchmark::DoNotOptimize(pagora::kit::ImgPixels(h.get()));
  }
}

// The peer: the pdftoppm program on the same page, writing its PPM into the
// benchmark's temporary folder.
void BM_Pdftoppm240(benchmark::State& state) {
  const std::string out = (TestPages().dir / "ppm").string();
  for (auto _ : state) {
    const char* argv[] = {"pdftoppm", "-r", "240", "-f", "1", "-l", "1", "-singlefile",
                          TestPages().pdf.c_str(), out.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pdftoppm", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      state.SkipWithError("pdftoppm not found");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("pdftoppm failed");
  }
}

BENCHMARK_CAPTURE(BM_KitOpen, png, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeptonicaPixRead, png, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KitOpen, jpeg, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeptonicaPixRead, jpeg, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitPdfPage240)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pdftoppm240)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
