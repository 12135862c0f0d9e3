// K-OCR, the quick recogniser: tells whether a bilevel page holds upright
// text, finds its text zones and lines, and reads it roughly.
//
// Every entry takes the page in the kit's packed 1-bit layout: rows of
// (width + 31) / 32 * 4 bytes, bottom row first, MSB = leftmost pixel, a set
// bit = paper. The engine is one process-wide instance, started on the first
// call and kept for the life of the process; page calls from several threads
// take turns (each entry holds the engine for its whole run). The zone table
// belongs to the last page call of any thread: read it only where no other
// thread calls the engine (the command line).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "enhance/Straighten.h"
#include "enhance/ZoneRecord.h"

namespace pagora {

// Entry results (0 is success).
constexpr int kKocrNoWorkArea = -1;     // the work area could not be allocated
constexpr int kKocrStripRefused = 12;   // the engine refused the strip input
constexpr int kKocrZonesFailed = 14;    // zone finding failed
constexpr int kKocrRecognitionFailed = 15;

constexpr size_t kKocrTextSize = 4096;  // the caller's text buffer

// RecognizePage: recognises the page and writes its text.
//   width, height: the page size in pixels, 1..kKocrMaxSide each.
//   languageBit:   the interface-language bit (1 English ... 2048 Finnish).
//   rows:          the page (layout above); only read.
//   text:          kKocrTextSize bytes, cleared first; receives ISO 8859-1
//                  text with CR LF line ends, at most 4095 characters and a
//                  zero. Empty when the page holds no upright text; exactly
//                  "BAD-DATA" when it holds no text zone at all.
//   columnMode:    0 or 1 (the SingleCol setting); values below -1 are refused.
// Returns 0, kKocrNoWorkArea, kKocrStripRefused, kKocrZonesFailed,
// kKocrRecognitionFailed, or one of the engine's own 16-bit codes of
// KocrErrors.h (page set-up: size beyond the engine's limits, missing or
// damaged data files). On any failure the text stays empty.
int RecognizePage(int width, int height, int languageBit, const uint8_t* rows, char* text,
                  int columnMode, int unused = 0);

// The result of AnalysePage: code as for RecognizePage; on success pix holds
// the straightened page (width x height, raw bytes in the kit's layout), or is
// null ("an image without pixel data") when no zone was found or recognition
// failed.
struct AnalysedPage {
  int code = 0;
  int width = 0;
  int height = 0;
  PixPtr pix;
};

// AnalysePage: finds the zones of the page, fills the zone table and builds
// the straightened page with StraightenZones. When the page has edge text and
// ACCESSIBLE (the page's mode: TextWindow 0) the page-edge warning hook is
// called with the edge mask.
AnalysedPage AnalysePage(int width, int height, int languageBit, const uint8_t* rows,
                         int columnMode, bool accessible);

// PageEdgeFlags: the edge mask of the current zone table (1 top, 2 left,
// 4 right, 8 bottom), measured against the unpadded size of the last page.
int PageEdgeFlags();

// The zone table of the last page call (empty before the first).
std::span<const ZoneRecord> ZoneTable();

// The folder of the data files "tix1".."tix9"; takes effect on the next page
// call. Empty means the current folder.
void SetKocrDataFolder(const std::filesystem::path& folder);

// Where the engine's diagnostics (the start-up line) go; none by default.
void SetKocrDebugLog(std::function<void(const std::string&)> sink);

// Called by AnalysePage with a non-zero edge mask in accessible mode, and the
// language the page is read in (AnalysePage's LANGUAGEBIT).
void SetPageEdgeWarning(std::function<void(int mask, int languageBit)> warn);

// Largest padded width and height the engine takes (its limits come from the
// 16-bit page descriptor and the fixed work area).
constexpr int kKocrMaxSide = 16384;

}  // namespace pagora
