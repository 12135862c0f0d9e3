// Makes K-OCR's glyph model "tix9": renders every character the language
// files list from Debian's fonts (DejaVu, Liberation, FreeFont, URW base 35,
// Noto, Latin Modern and other book, sans and typewriter faces) at several
// sizes and ink weights, measures each rendering with the engine's own
// GlyphSampler, and keeps a few prototypes per character (bisecting k-means).
// Then it calibrates the model: it renders the same characters from faces it
// did not learn (the working faces of make_text_pages.py, none of them in the
// frozen set), ranks each rendering's nearest characters, and fits the chance
// that a character at a given distance is the right one (a logistic curve in
// the distance). The engine states its thresholds as such chances, so a new
// model with other distances keeps their meaning.
// Deterministic: the same fonts give the same file; a missing font stops it.
//
// build (from the repository root):
//   g++ -std=c++20 -O2 -I src data/kocr/tools/make_glyph_model.cpp src/kocr/GlyphFeatures.cpp $(pkg-config --cflags --libs freetype2) -o make_glyph_model
// usage: make_glyph_model OUTPUT_FILE [--faces LIST] [--spoilt] [--prototypes N]
//   --faces: more faces to learn, one file a line (list_training_faces.py);
//   --spoilt: each rendering also blurred, and also brought through a third of
//     its resolution, before its ink is cut;
//   --prototypes: prototypes per character (16).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kocr/GlyphFeatures.h"

using pagora::kocr::FeatureDistance;
using pagora::kocr::GlyphFeatures;
using pagora::kocr::GlyphSampler;
using pagora::kocr::kCalibrationUnit;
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
    "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSerif-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf",
    "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-italic.otf",
    "/usr/share/texmf/fonts/opentype/public/lm/lmsans10-regular.otf",
    "/usr/share/fonts/truetype/gentium/Gentium-R.ttf",
    "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf",
    "/usr/share/fonts/truetype/charis/CharisSIL-Bold.ttf",
    "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
    "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
    "/usr/share/fonts/fonts-go/Go-Regular.ttf",
    "/usr/share/fonts/fonts-go/Go-Mono.ttf",
    "/usr/share/fonts/opentype/sortsmill/GoudyBookletter1911.otf",
    "/usr/share/fonts/truetype/cardo/Cardo104s.ttf",
    "/usr/share/fonts/truetype/fonts-oldstandard/OldStandard-Regular.ttf",
    "/usr/share/fonts/opentype/courier-prime/Courier Prime.otf",
    "/usr/share/fonts/truetype/adf/BaskervaldADFStd.otf",
    "/usr/share/fonts/truetype/lato/Lato-Regular.ttf",
    "/usr/share/fonts/truetype/andika/Andika-Regular.ttf",
    "/usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf",
    "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Regular.otf",
};
// Faces the calibration renders; never learnt, never in the frozen set.
const char* kCalibrationFonts[] = {
    "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
    "/usr/share/fonts/truetype/fanwood/FanwoodText.otf",
    "/usr/share/fonts/truetype/karla/Karla-Regular.otf",
    "/usr/share/fonts/opentype/quattrocento/Quattrocento-Regular.otf",
};
// Characters ranked per calibration rendering: the engine looks at the best
// few, so the curve is fitted on all of them.
constexpr int kRanked = 3;
const int kSizes[] = {22, 32, 46};       // pixels per em
const int kThresholds[] = {60, 128, 200};  // grey levels: thick, normal, thin ink
// Forty-odd faces need more than a handful of prototypes a character: with
// eight, the rarer shapes (a single-storey a, a Didone e) were averaged away.
constexpr int kPrototypes = 16;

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

// The grey levels of a rendered glyph, with a margin of one pixel all round;
// blurred, each level is the 3 x 3 binomial mean of its neighbours (print out
// of focus: corners round off, thin strokes fade, close strokes merge).
struct Grey {
  int rows = 0, columns = 0, top = 0;  // top: page row of row 0 above the baseline
  std::vector<int> level;
  int At(int r, int c) const { return level[static_cast<size_t>(r) * columns + c]; }
};

// How a rendering is spoilt before its ink is cut.
enum class Spoil { kNone, kBlurred, kLowResolution };

// A third of the resolution and back (a 100 dpi scan brought to 300 dpi):
// means over 3 x 3 blocks, then drawn back up by linear interpolation.
void ThroughLowResolution(Grey& g) {
  const int rows = (g.rows + 2) / 3, columns = (g.columns + 2) / 3;
  std::vector<int> small(static_cast<size_t>(rows) * columns, 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      int sum = 0;
      for (int dr = 0; dr < 3; ++dr)
        for (int dc = 0; dc < 3; ++dc)
          if (3 * r + dr < g.rows && 3 * c + dc < g.columns) sum += g.At(3 * r + dr, 3 * c + dc);
      small[static_cast<size_t>(r) * columns + c] = sum / 9;
    }
  auto at = [&](int r, int c) {
    r = std::clamp(r, 0, rows - 1), c = std::clamp(c, 0, columns - 1);
    return small[static_cast<size_t>(r) * columns + c];
  };
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.columns; ++c) {
      // Pixel centres: big pixel k covers small coordinate (k + 0.5) / 3 - 0.5.
      const int ry = 2 * r + 1 - 3, cx = 2 * c + 1 - 3;  // times 6: (2k + 1 - 3) / 6
      const int r0 = ry >= 0 ? ry / 6 : -1, c0 = cx >= 0 ? cx / 6 : -1;
      const int fy = ry - 6 * r0, fx = cx - 6 * c0;  // 0..5
      const int top = at(r0, c0) * (6 - fx) + at(r0, c0 + 1) * fx;
      const int bottom = at(r0 + 1, c0) * (6 - fx) + at(r0 + 1, c0 + 1) * fx;
      g.level[static_cast<size_t>(r) * g.columns + c] = (top * (6 - fy) + bottom * fy) / 36;
    }
}

bool RenderGrey(FT_Face face, unsigned codepoint, Spoil spoil, Grey& g) {
  const FT_UInt index = FT_Get_Char_Index(face, codepoint);
  if (!index || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
    return false;
  const FT_Bitmap& bm = face->glyph->bitmap;
  if (bm.rows == 0 || bm.width == 0) return false;
  g.rows = static_cast<int>(bm.rows) + 2, g.columns = static_cast<int>(bm.width) + 2;
  g.top = face->glyph->bitmap_top + 1;
  g.level.assign(static_cast<size_t>(g.rows) * g.columns, 0);
  for (unsigned r = 0; r < bm.rows; ++r)
    for (unsigned c = 0; c < bm.width; ++c)
      g.level[(r + 1) * g.columns + c + 1] = bm.buffer[r * bm.pitch + c];
  if (spoil == Spoil::kLowResolution) ThroughLowResolution(g);
  if (spoil == Spoil::kBlurred) {
    std::vector<int> out(g.level.size(), 0);
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.columns; ++c) {
        int sum = 0;
        for (int dr = -1; dr <= 1; ++dr)
          for (int dc = -1; dc <= 1; ++dc) {
            const int rr = r + dr, cc = c + dc;
            if (rr >= 0 && rr < g.rows && cc >= 0 && cc < g.columns)
              sum += g.At(rr, cc) * (dr ? 1 : 2) * (dc ? 1 : 2);
          }
        out[static_cast<size_t>(r) * g.columns + c] = sum / 16;
      }
    g.level = std::move(out);
  }
  return true;
}

bool Render(FT_Face face, unsigned codepoint, int threshold, Spoil spoil, int xline, int baseline,
            GlyphFeatures& out) {
  Grey g;
  if (!RenderGrey(face, codepoint, spoil, g)) return false;
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  auto ink = [&](int r, int c) { return g.At(r, c) >= threshold; };
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.columns; ++c)
      if (ink(r, c)) {
        x0 = std::min<int>(x0, c), x1 = std::max<int>(x1, c);
        y0 = std::min<int>(y0, r), y1 = std::max<int>(y1, r);
      }
  if (x1 < 0) return false;
  const int top = baseline - g.top;  // page row of bitmap row 0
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

GlyphFeatures Mean(const std::vector<const GlyphFeatures*>& members) {
  std::vector<int64_t> sum(kFeatureCount);
  for (const GlyphFeatures* s : members)
    for (int k = 0; k < kFeatureCount; ++k) sum[k] += (*s)[k];
  GlyphFeatures mean{};
  const int64_t n = static_cast<int64_t>(members.size());
  for (int k = 0; k < kFeatureCount; ++k) mean[k] = static_cast<uint8_t>((sum[k] + n / 2) / n);
  return mean;
}

// Lloyd rounds over the members: each goes to its nearest centre, each
// centre moves to the mean of its own.
void Lloyd(const std::vector<const GlyphFeatures*>& members, std::vector<GlyphFeatures>& centres, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::vector<const GlyphFeatures*>> groups(centres.size());
    for (const GlyphFeatures* s : members) {
      size_t best = 0;
      int32_t bestD = INT32_MAX;
      for (size_t c = 0; c < centres.size(); ++c)
        if (int32_t d = FeatureDistance(*s, centres[c]); d < bestD) bestD = d, best = c;
      groups[best].push_back(s);
    }
    for (size_t c = 0; c < centres.size(); ++c)
      if (!groups[c].empty()) centres[c] = Mean(groups[c]);
  }
}

// Bisecting k-means: the cluster with the largest spread is split in two
// until there are kPrototypes. Unlike seeding at the farthest renderings,
// a lone odd rendering never gets a prototype of its own, which would then
// lure glyphs of other characters.
std::vector<GlyphFeatures> Cluster(const std::vector<GlyphFeatures>& samples, int prototypes) {
  if (samples.empty()) return {};
  std::vector<const GlyphFeatures*> all;
  for (const auto& s : samples) all.push_back(&s);
  std::vector<std::vector<const GlyphFeatures*>> groups = {all};
  std::vector<GlyphFeatures> centres = {Mean(all)};
  while (static_cast<int>(centres.size()) < std::min<int>(prototypes, samples.size())) {
    size_t widest = 0;
    int64_t widestSpread = -1;
    for (size_t c = 0; c < groups.size(); ++c) {
      int64_t spread = 0;
      for (const GlyphFeatures* s : groups[c]) spread += FeatureDistance(*s, centres[c]);
      if (groups[c].size() >= 2 && spread > widestSpread) widestSpread = spread, widest = c;
    }
    if (widestSpread <= 0) break;
    // Seeds: the member farthest from the centre, and the one farthest from it.
    auto farthest = [&](const GlyphFeatures& from) {
      const GlyphFeatures* far = groups[widest][0];
      int32_t farD = -1;
      for (const GlyphFeatures* s : groups[widest])
        if (int32_t d = FeatureDistance(*s, from); d > farD) farD = d, far = s;
      return far;
    };
    const GlyphFeatures* a = farthest(centres[widest]);
    const GlyphFeatures* b = farthest(*a);
    std::vector<GlyphFeatures> halves = {*a, *b};
    Lloyd(groups[widest], halves, 10);
    centres[widest] = halves[0];
    centres.push_back(halves[1]);
    // Regroup everything around the new centres.
    groups.assign(centres.size(), {});
    for (const auto& s : samples) {
      size_t best = 0;
      int32_t bestD = INT32_MAX;
      for (size_t c = 0; c < centres.size(); ++c)
        if (int32_t d = FeatureDistance(s, centres[c]); d < bestD) bestD = d, best = c;
      groups[best].push_back(&s);
    }
  }
  Lloyd(all, centres, 10);
  return centres;
}

// Renders every character from the font at every size and ink weight;
// samples[i] gets the renderings of chars[i]. False when the font is missing.
bool RenderFont(FT_Library lib, const char* path, const std::vector<std::pair<int, unsigned>>& chars,
                bool spoiltToo, std::vector<std::vector<GlyphFeatures>>& samples) {
  FT_Face face;
  if (!std::filesystem::exists(path) || FT_New_Face(lib, path, 0, &face)) {
    std::fprintf(stderr, "missing or unreadable font %s (see data/kocr/README.md)\n", path);
    return false;
  }
  for (int size : kSizes) {
    FT_Set_Pixel_Sizes(face, 0, size);
    for (int threshold : kThresholds) {
      const int baseline = 1000, xline = baseline - XHeight(face, threshold);
      if (xline >= baseline) continue;
      for (size_t i = 0; i < chars.size(); ++i)
        for (Spoil spoil : {Spoil::kNone, Spoil::kBlurred, Spoil::kLowResolution}) {
          GlyphFeatures f;
          if ((spoil == Spoil::kNone || spoiltToo) && Render(face, chars[i].second, threshold, spoil, xline, baseline, f))
            samples[i].push_back(f);
        }
    }
  }
  FT_Done_Face(face);
  return true;
}

struct Prototype {
  int code;
  GlyphFeatures features;
};

// Fits p(d) = 1 / (1 + exp(-(a - b d))) to (distance, right) pairs by
// Newton's method on the log-likelihood; d in units of kCalibrationUnit.
std::pair<double, double> FitLogistic(const std::vector<std::pair<double, bool>>& points) {
  double a = 0, b = 0;
  for (int round = 0; round < 50; ++round) {
    double ga = 0, gb = 0, haa = 0, hab = 0, hbb = 0;
    for (const auto& [d, right] : points) {
      const double p = 1 / (1 + std::exp(-(a - b * d)));
      const double r = (right ? 1.0 : 0.0) - p, w = p * (1 - p);
      ga += r, gb -= r * d;
      haa += w, hab -= w * d, hbb += w * d * d;
    }
    // Hessian of the negative log-likelihood is [[haa, hab], [hab, hbb]].
    const double det = haa * hbb - hab * hab;
    if (det <= 0) break;
    const double da = (hbb * ga - hab * gb) / det, db = (haa * gb - hab * ga) / det;
    a += da, b += db;
    if (std::abs(da) < 1e-9 && std::abs(db) < 1e-9) break;
  }
  return {a, b};
}

}  // namespace

int main(int argc, char** argv) {
  const char* output = nullptr;
  std::vector<std::string> faces;  // learnt beside kFonts
  bool spoilt = false;
  int prototypes = kPrototypes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--faces" && i + 1 < argc) {
      std::ifstream list(argv[++i]);
      if (!list) {
        std::fprintf(stderr, "cannot read the face list %s\n", argv[i]);
        return 1;
      }
      for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#') faces.push_back(line);
    } else if (arg == "--spoilt") {
      spoilt = true;
    } else if (arg == "--prototypes" && i + 1 < argc) {
      prototypes = std::atoi(argv[++i]);
    } else if (!output && arg[0] != '-') {
      output = argv[i];
    } else {
      output = nullptr;
      break;
    }
  }
  if (!output || prototypes < 1 || prototypes > 64) {
    std::fprintf(stderr, "usage: %s OUTPUT_FILE [--faces LIST] [--spoilt] [--prototypes N]\n", argv[0]);
    return 2;
  }
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return 1;
  const auto chars = Characters();
  std::vector<std::vector<GlyphFeatures>> samples(chars.size());
  int fonts = 0;
  for (const char* path : kFonts) {
    if (!RenderFont(lib, path, chars, spoilt, samples)) return 1;
    ++fonts;
  }
  for (const std::string& path : faces) {
    if (!RenderFont(lib, path.c_str(), chars, spoilt, samples)) return 1;
    ++fonts;
  }
  std::vector<std::vector<GlyphFeatures>> unseen(chars.size());
  for (const char* path : kCalibrationFonts)
    if (!RenderFont(lib, path, chars, false, unseen)) return 1;
  FT_Done_FreeType(lib);
  std::vector<uint8_t> out = {'K', 'G', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t count = 0;
  std::vector<Prototype> model;
  for (size_t i = 0; i < chars.size(); ++i)
    for (const auto& c : Cluster(samples[i], prototypes)) {
      out.push_back(static_cast<uint8_t>(chars[i].first));
      out.insert(out.end(), c.begin(), c.end());
      model.push_back({chars[i].first, c});
      ++count;
    }
  for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<uint8_t>(count >> (8 * k));
  for (int k = 0; k < 4; ++k) out[8 + k] = static_cast<uint8_t>(uint32_t{kFeatureCount} >> (8 * k));

  // Calibration: each unseen rendering's best kRanked characters (nearest
  // prototype of each), right when the character is the rendered one.
  std::vector<std::pair<double, bool>> points;
  int topRight = 0, renderings = 0;
  for (size_t i = 0; i < chars.size(); ++i)
    for (const GlyphFeatures& f : unseen[i]) {
      std::vector<int32_t> nearest(256, INT32_MAX);
      for (const Prototype& p : model) nearest[p.code] = std::min(nearest[p.code], FeatureDistance(f, p.features));
      std::vector<int> order(256);
      for (int c = 0; c < 256; ++c) order[c] = c;
      std::partial_sort(order.begin(), order.begin() + kRanked, order.end(),
                        [&](int x, int y) { return nearest[x] != nearest[y] ? nearest[x] < nearest[y] : x < y; });
      for (int k = 0; k < kRanked && nearest[order[k]] != INT32_MAX; ++k)
        points.push_back({nearest[order[k]] / kCalibrationUnit, order[k] == chars[i].first});
      topRight += order[0] == chars[i].first;
      ++renderings;
    }
  const auto [a, b] = FitLogistic(points);
  // Trailer: "KC1", a zero, then a and b times 2^20 as 32-bit signed values.
  const char trailer[] = {'K', 'C', '1', 0};
  out.insert(out.end(), trailer, trailer + 4);
  for (double v : {a, b}) {
    const uint32_t fixed = static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * (1 << 20))));
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(fixed >> (8 * k)));
  }
  std::fprintf(stderr, "calibration on %d unseen renderings (%d right at once): a %.4f, b %.4f per %.0f\n",
               renderings, topRight, a, b, kCalibrationUnit);
  std::ofstream(output, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
  std::fprintf(stderr, "%d fonts, %u prototypes, %zu bytes\n", fonts, count, out.size());
  return 0;
}
