/*
 * Builds and reads 1-bit pages in which a clear bit is ink, and scores recognised text against a
 * reference. An image becomes a page by starting all white and clearing one bit for each dark
 * pixel; setting and testing a pixel share one address calculation, so both agree on the row
 * order. The scoring works on plain strings and needs no page.
 */
#include "KitPage.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <fstream>
#include <sstream>

// Rounds up to whole 32-bit words: 33 pixels give 64 / 32 = 2 words, 8 bytes.
int KitStride(int width) { return ((width + 31) / 32) * 4; }

KitPage BlankKitPage(int width, int height) {
  KitPage page;
  page.width = width;
  page.height = height;
  page.bits.assign(static_cast<std::size_t>(KitStride(width)) * height, 0xFF);
  return page;
}

// X and Y must lie inside the page, as the range is not checked here.
static std::size_t KitOffset(const KitPage& page, int x, int y) {
  const int row = page.height - 1 - y;  // bottom row first
  return static_cast<std::size_t>(row) * KitStride(page.width) + x / 8;
}

void SetKitInk(KitPage& page, int x, int y) {
  // The high bit is the leftmost pixel, so X = 10 clears 0x20 in byte 1.
  page.bits[KitOffset(page, x, y)] &= static_cast<std::uint8_t>(~(0x80u >> (x % 8)));
}

bool KitInk(const KitPage& page, int x, int y) {
  return (page.bits[KitOffset(page, x, y)] & (0x80u >> (x % 8))) == 0;
}

KitPage LoadKitPage(const std::string& path) {
  PIX* pix = pixRead(path.c_str());
  if (pix == nullptr) return {};
  PIX* grey = pixConvertTo8(pix, 0);
  pixDestroy(&pix);
  if (grey == nullptr) return {};
  KitPage page = BlankKitPage(pixGetWidth(grey), pixGetHeight(grey));
  const l_uint32* data = pixGetData(grey);
  const int wpl = pixGetWpl(grey);
  for (int y = 0; y < page.height; ++y) {
    const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
    for (int x = 0; x < page.width; ++x) {
      if (GET_DATA_BYTE(line, x) < 128) SetKitInk(page, x, y);
    }
  }
  pixDestroy(&grey);
  return page;
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

static std::string Normalise(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
      // A run is only noted here and written before the next visible character, so trailing
      // whitespace never reaches the result.
      space = !out.empty();
    } else {
      if (space) out.push_back(' ');
      space = false;
      out.push_back(c);
    }
  }
  return out;
}

double CharacterErrorRate(const std::string& recognised, const std::string& reference) {
  const std::string a = Normalise(recognised);
  const std::string b = Normalise(reference);
  if (b.empty()) return a.empty() ? 0.0 : 1.0;
  std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitute});
    }
    // The swap leaves the finished row in previous, where the result is read; much surplus text
    // can push the rate above 1.
    std::swap(previous, current);
  }
  return static_cast<double>(previous[b.size()]) / static_cast<double>(b.size());
}
