// Makes K-OCR's glyph model "tix9": renders every character the language
// files list from Debian's fonts (DejaVu, Liberation, FreeFont, URW base 35)
// at several sizes and ink weights, measures each rendering with the engine's
// own GlyphSampler, and keeps a few prototypes per character (k-means).
// Deterministic: the same fonts give the same file.
//
// build (from the repository root):
//   g++ -std=c++20 -O2 -I src data/kocr/tools/make_glyph_model.cpp src/kocr/GlyphFeatures.cpp $(pkg-config --cflags --libs freetype2) -o make_glyph_model
// usage: make_glyph_model OUTPUT_FILE
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kocr/GlyphFeatures.h"

using pagora::kocr::FeatureDistance;
using pagora::kocr::GlyphFeatures;
using pagora::kocr::GlyphSampler;
using pagora::kocr::kFeatureCount;

namespace {

const char* kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
    "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf",
    "/usr/share/fonts/opentype/urw-base35/C059-Italic.otf",  // book italics
    "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf",
    "/usr/share/fonts/opentype/urw-base35/URWBookman-Light.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf",
};
const int kSizes[] = {22, 32, 46};       // pixels per em
const int kThresholds[] = {60, 128, 200};  // grey levels: thick, normal, thin ink
// Eight, not four: faces the model never saw are read with a third fewer
// errors, at a small cost on the old scans.
constexpr int kPrototypes = 8;

// Latin-1 codes of the characters to learn, with the Unicode each renders
// (143 and 149 are the engine's codes for the ligatures oe and OE, 0x11..0x15
// its codes for the letter ligatures).
std::vector<std::pair<int, unsigned>> Characters() {
  std::vector<std::pair<int, unsigned>> out;
  const std::string ascii =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,;:!?'\"()-/&%$+=*#@[]{}<>";
  for (unsigned char c : ascii) out.push_back({c, c});
  for (int c = 0xA1; c <= 0xFF; ++c) {
    const bool letter = c >= 0xC0 && c != 0xD7 && c != 0xF7;
    if (letter || c == 0xAB || c == 0xBB || c == 0xBF || c == 0xA1 || c == 0xBA || c == 0xAA)
      out.push_back({c, static_cast<unsigned>(c)});
  }
  out.push_back({143, 0x153});
  out.push_back({149, 0x152});
  // Letter ligatures under the engine's codes 0x11..0x15: ff fi fl ffi ffl.
  for (int k = 0; k < 5; ++k) out.push_back({0x11 + k, 0xFB00u + k});
  return out;
}

struct Sample {
  GlyphFeatures f;
};

bool Render(FT_Face face, unsigned codepoint, int threshold, int xline, int baseline,
            GlyphFeatures& out) {
  const FT_UInt index = FT_Get_Char_Index(face, codepoint);
  if (!index || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
    return false;
  const FT_Bitmap& bm = face->glyph->bitmap;
  if (bm.rows == 0 || bm.width == 0) return false;
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  auto ink = [&](int r, int c) { return bm.buffer[r * bm.pitch + c] >= threshold; };
  for (unsigned r = 0; r < bm.rows; ++r)
    for (unsigned c = 0; c < bm.width; ++c)
      if (ink(r, c)) {
        x0 = std::min<int>(x0, c), x1 = std::max<int>(x1, c);
        y0 = std::min<int>(y0, r), y1 = std::max<int>(y1, r);
      }
  if (x1 < 0) return false;
  const int top = baseline - face->glyph->bitmap_top;  // page row of bitmap row 0
  GlyphSampler sampler(x0, top + y0, x1, top + y1, xline, baseline);
  for (int r = y0; r <= y1; ++r) {
    int c = x0;
    while (c <= x1) {
      while (c <= x1 && !ink(r, c)) ++c;
      const int start = c;
      while (c <= x1 && ink(r, c)) ++c;
      if (c > start) sampler.AddRun(top + r, start, c - 1);
    }
  }
  out = sampler.Finish();
  return true;
}

// Top of the ink of "x": the x-height line, in rows above the baseline.
int XHeight(FT_Face face, int threshold) {
  const FT_UInt index = FT_Get_Char_Index(face, 'x');
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
    return 0;
  const FT_Bitmap& bm = face->glyph->bitmap;
  for (unsigned r = 0; r < bm.rows; ++r)
    for (unsigned c = 0; c < bm.width; ++c)
      if (bm.buffer[r * bm.pitch + c] >= threshold) return face->glyph->bitmap_top - static_cast<int>(r);
  return 0;
}

std::vector<GlyphFeatures> Cluster(const std::vector<GlyphFeatures>& samples) {
  std::vector<GlyphFeatures> centres;
  if (samples.empty()) return centres;
  // Farthest-point start, then a few rounds of k-means.
  centres.push_back(samples[0]);
  while (static_cast<int>(centres.size()) < std::min<int>(kPrototypes, samples.size())) {
    size_t far = 0;
    int32_t farD = -1;
    for (size_t i = 0; i < samples.size(); ++i) {
      int32_t d = INT32_MAX;
      for (const auto& c : centres) d = std::min(d, FeatureDistance(samples[i], c));
      if (d > farD) farD = d, far = i;
    }
    centres.push_back(samples[far]);
  }
  for (int round = 0; round < 10; ++round) {
    std::vector<std::vector<int64_t>> sum(centres.size(), std::vector<int64_t>(kFeatureCount));
    std::vector<int> count(centres.size());
    for (const auto& s : samples) {
      size_t best = 0;
      int32_t bestD = INT32_MAX;
      for (size_t c = 0; c < centres.size(); ++c)
        if (int32_t d = FeatureDistance(s, centres[c]); d < bestD) bestD = d, best = c;
      ++count[best];
      for (int k = 0; k < kFeatureCount; ++k) sum[best][k] += s[k];
    }
    for (size_t c = 0; c < centres.size(); ++c)
      if (count[c])
        for (int k = 0; k < kFeatureCount; ++k)
          centres[c][k] = static_cast<uint8_t>((sum[c][k] + count[c] / 2) / count[c]);
  }
  return centres;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
    return 2;
  }
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return 1;
  const auto chars = Characters();
  std::vector<std::vector<GlyphFeatures>> samples(chars.size());
  int fonts = 0;
  for (const char* path : kFonts) {
    if (!std::filesystem::exists(path)) {
      std::fprintf(stderr, "missing font %s\n", path);
      continue;
    }
    FT_Face face;
    if (FT_New_Face(lib, path, 0, &face)) continue;
    ++fonts;
    for (int size : kSizes) {
      FT_Set_Pixel_Sizes(face, 0, size);
      for (int threshold : kThresholds) {
        const int baseline = 1000, xline = baseline - XHeight(face, threshold);
        if (xline >= baseline) continue;
        for (size_t i = 0; i < chars.size(); ++i) {
          GlyphFeatures f;
          if (Render(face, chars[i].second, threshold, xline, baseline, f)) samples[i].push_back(f);
        }
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  std::vector<uint8_t> out = {'K', 'G', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t count = 0;
  for (size_t i = 0; i < chars.size(); ++i)
    for (const auto& c : Cluster(samples[i])) {
      out.push_back(static_cast<uint8_t>(chars[i].first));
      out.insert(out.end(), c.begin(), c.end());
      ++count;
    }
  for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<uint8_t>(count >> (8 * k));
  for (int k = 0; k < 4; ++k) out[8 + k] = static_cast<uint8_t>(uint32_t{kFeatureCount} >> (8 * k));
  std::ofstream(argv[1], std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
  std::fprintf(stderr, "%d fonts, %u prototypes, %zu bytes\n", fonts, count, out.size());
  return 0;
}
