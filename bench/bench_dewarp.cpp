// pagora-dewarp's work on real camera photos beside Leptonica's single-page
// dewarper on the same page in the same run. "Analyse" is finding the lines,
// fitting and checking the model on the reduced page; "Flatten" adds the
// full-size remap (grey); "File" is the whole program's job on a PNG, colour
// decode and encode included. Photos are decoded once, outside the timing.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "dewarp/Dewarp.h"
#include "dewarp/PageFile.h"

namespace {

using namespace pagora::dewarp;

const char* kPhotos[] = {"linguistics_thesis_a.jpg", "boston_cooking_a.jpg", "cat.007.jpg"};
const bool kSideways[] = {false, true, false};  // stored with the text top left

std::string photoPath(int i) {
    return "/tmp/bench_dewarp_" + std::to_string(getpid()) + "_" + std::to_string(i) + ".png";
}

// The photo upright, as a PNG in the temp folder (the program's input), made once.
std::string photo(int i) {
    const std::string png = photoPath(i);
    if (access(png.c_str(), R_OK) == 0) return png;
    PIX* pix = pixRead((std::string(PAGORA_TESTDATA) + "/" + kPhotos[i]).c_str());
    PIX* up = kSideways[i] ? pixRotate90(pix, 1) : pixClone(pix);
    pixWrite(png.c_str(), up, IFF_PNG);
    pixDestroy(&up);
    pixDestroy(&pix);
    return png;
}

void Analyse(benchmark::State& state) {
    const Grey page = *readGreyPage(photo(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(analysePage(page));
    state.SetLabel(std::string(kPhotos[state.range(0)]) + " " + std::to_string(page.width * page.height / 1000000.0) + " MP");
}

void Flatten(benchmark::State& state) {
    const Grey page = *readGreyPage(photo(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const Result r = analysePage(page);
        if (r.outcome == Outcome::Flattened)
            benchmark::DoNotOptimize(remap(page.pixels.data(), page.width, page.height, page.width, 1, r.model, r.factor));
    }
    state.SetLabel(kPhotos[state.range(0)]);
}

void File(benchmark::State& state) {
    const std::string in = photo(static_cast<int>(state.range(0)));
    const std::string out = in + ".out.png";
    for (auto _ : state) benchmark::DoNotOptimize(flattenFile(in, out));
    std::remove(out.c_str());
    state.SetLabel(kPhotos[state.range(0)]);
}

// The peer: Leptonica's whole single-page dewarp on the same grey page.
void LeptonicaDewarp(benchmark::State& state) {
    PIX* src = pixRead(photo(static_cast<int>(state.range(0))).c_str());
    PIX* grey = pixConvertRGBToLuminance(src);
    setMsgSeverity(L_SEVERITY_NONE);
    for (auto _ : state) {
        PIX* out = nullptr;
        dewarpSinglePage(grey, 130, 1, 1, 0, &out, nullptr, 0);
        pixDestroy(&out);
    }
    pixDestroy(&grey);
    pixDestroy(&src);
    state.SetLabel(kPhotos[state.range(0)]);
}

}  // namespace

BENCHMARK(Analyse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Flatten)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(File)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(LeptonicaDewarp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int i = 0; i < 3; ++i) std::remove(photoPath(i).c_str());
    return 0;
}
