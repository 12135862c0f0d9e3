// K-OCR's RecognizePage per call beside Tesseract's orientation detection
// (`--psm 0`, trained data "osd") on the same 300 dpi pages, same run; the
// last page is the densest of the test pages (PageFiles.h: a newspaper page
// with halftone photos, read in bands), made from the test data.
//   bench_kocr --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <clocale>
#include <cstring>
#include <string>

#include "PageFiles.h"
#include "kocr/Kocr.h"

namespace {

const char* const kPages[] = {"8087_054.3B.tif", "linn.png", "phototest.tif", "newspaper-halftones"};
constexpr int kDensePage = 3;

std::string PagePath(int index) { return std::string(PAGORA_TESTDATA) + "/" + kPages[index]; }

pagora::test::KitPage LoadPageAt(int index, int quarterTurns = 0) {
  if (index == kDensePage)
    return pagora::test::DensePage(pagora::test::DenseKind::kNewspaperHalftones, PAGORA_TESTDATA, quarterTurns);
  return pagora::test::LoadPage(PagePath(index), quarterTurns);
}

Pix* ReadPix(int index) {
  if (index == kDensePage) return pagora::test::MakeDensePix(pagora::test::DenseKind::kNewspaperHalftones, PAGORA_TESTDATA);
  return pixRead(PagePath(index).c_str());
}

void KocrRecognizePage(benchmark::State& state) {
  pagora::SetKocrDataFolder(PAGORA_KOCR_DATA);
  const auto page = LoadPageAt(static_cast<int>(state.range(0)));
  static char text[pagora::kKocrTextSize];
  for (auto _ : state) {
    const int rc = pagora::RecognizePage(page.width, page.height, 1, page.data(), text, 0);
    benchmark::DoNotOptimize(rc);
  }
  state.SetLabel(std::string(kPages[state.range(0)]) + (text[0] ? " text" : " no text"));
}

// The worst case of the orientation search: a page lying upside down is
// tried as it stands and in three more turns (turning itself not counted).
void KocrFourTurns(benchmark::State& state) {
  pagora::SetKocrDataFolder(PAGORA_KOCR_DATA);
  pagora::test::KitPage turns[4];
  for (int t = 0; t < 4; ++t) turns[t] = LoadPageAt(static_cast<int>(state.range(0)), (2 + 3 * t) % 4);
  static char text[pagora::kKocrTextSize];
  for (auto _ : state)
    for (const auto& page : turns)
      benchmark::DoNotOptimize(pagora::RecognizePage(page.width, page.height, 1, page.data(), text, 0));
  state.SetLabel(kPages[state.range(0)]);
}

void TesseractOsd(benchmark::State& state) {
  std::setlocale(LC_ALL, "C");
  Pix* pix = ReadPix(static_cast<int>(state.range(0)));
  tesseract::TessBaseAPI api;
  if (api.Init(PAGORA_TESSDATA, "osd") != 0) {
    state.SkipWithError("no osd trained data");
    pixDestroy(&pix);
    return;
  }
  api.SetPageSegMode(tesseract::PSM_OSD_ONLY);
  int degrees = 0;
  for (auto _ : state) {
    api.SetImage(pix);
    float orientConf = 0, scriptConf = 0;
    const char* script = nullptr;
    api.DetectOrientationScript(&degrees, &orientConf, &script, &scriptConf);
    benchmark::DoNotOptimize(degrees);
  }
  state.SetLabel(std::string(kPages[state.range(0)]) + " " + std::to_string(degrees) + " deg");
  api.End();
  pixDestroy(&pix);
}

}  // namespace

BENCHMARK(KocrRecognizePage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(KocrFourTurns)->Arg(0)->Arg(1)->Arg(kDensePage)->Unit(benchmark::kMillisecond);
BENCHMARK(TesseractOsd)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
