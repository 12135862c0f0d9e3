// Opening a page through the imaging kit beside its peers in the same run:
// Leptonica's pixRead of the same PNG and JPEG (2480 x 3508 colour page),
// pdftoppm rasterising the same PDF page at 240 dpi, and paging through TIFF
// files of 500 to 8000 pages beside Leptonica's own one-pass multi-page reader
// (the kit's time per page must stay flat as the file grows, as the peer's does).
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

// An uncompressed 8-bit grey TIFF of PAGES pages of 64 x 64, made once per size.
const std::string& ManyPageTiff(int pages) {
  static std::map<int, std::string> made;
  auto it = made.find(pages);
  if (it != made.end()) return it->second;
  auto le = [](std::string& out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  std::string out = "II";
  le(out, 42, 2);
  le(out, 8, 4);
  constexpr int kSide = 64, kEntries = 8;
  for (int p = 0; p < pages; ++p) {
    const std::uint32_t data = static_cast<std::uint32_t>(out.size()) + 2 + 12 * kEntries + 4;
    le(out, kEntries, 2);
    const std::uint32_t tags[kEntries][3] = {{256, 4, kSide}, {257, 4, kSide}, {258, 3, 8}, {259, 3, 1},
                                             {262, 3, 1}, {273, 4, data}, {278, 4, kSide}, {279, 4, kSide * kSide}};
    for (const auto& t : tags) {
      le(out, t[0], 2);
      le(out, t[1], 2);
      le(out, 1, 4);
      le(out, t[2], 4);
    }
    le(out, p + 1 < pages ? data + kSide * kSide : 0, 4);
    out += std::string(kSide * kSide, static_cast<char>(p));
  }
  const std::string path = (TestPages().dir / ("pages" + std::to_string(pages) + ".tif")).string();
  std::ofstream(path, std::ios::binary) << out;
  return made[pages] = path;
}

// Time per page of paging through the whole file.
void BM_KitTiffPaging(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string& path = ManyPageTiff(pages);
  for (auto _ : state) {
    pagora::kit::ImgHandle h = pagora::kit::ImgOpenFile(path);
    for (int p = 1; h && p < pagora::kit::ImgPageCount(h.get()); ++p)
      if (!pagora::kit::ImgSetPage(h.get(), p)) state.SkipWithError("kit failed");
    if (!h) state.SkipWithError("kit failed");
  }
  state.SetItemsProcessed(state.iterations() * pages);
}

void BM_LeptonicaTiffPaging(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string& path = ManyPageTiff(pages);
  for (auto _ : state) {
    size_t offset = 0;
    int read = 0;
    do {
      PIX* pix = pixReadFromMultipageTiff(path.c_str(), &offset);
      if (!pix) break;
      ++read;
      pixDestroy(&pix);
    } while (offset != 0);
    if (read != pages) state.SkipWithError("Leptonica failed");
  }
  state.SetItemsProcessed(state.iterations() * pages);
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
BENCHMARK(BM_KitTiffPaging)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeptonicaTiffPaging)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
