// Quick recognition with K-OCR and the orientation search built on it: the
// first of four turns (none, 270, 90, 180 degrees) in which K-OCR finds text
// is the page's upright position.
//
// K-OCR is one process-wide engine that is not re-entrant: call these from
// one thread at a time (the page worker, or the command line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "acquire/imagingkit/ImagingKit.h"
#include "base/Progress.h"

namespace pagora {

// Joins the quick recogniser's lines (CR LF line ends) into flowing text: a
// hyphen before a line end joins the word parts (hyphen and line end
// removed); an empty line (CR LF CR) keeps both line ends as a paragraph end;
// any other line end becomes one space. Other characters are unchanged.
std::string JoinFlowLayout(std::string text);

// QuickRecognize: K-OCR's RecognizePage on ROWS (the kit's packed 1-bit
// layout, WIDTH x HEIGHT) with LANGUAGE and the single-column flag
// (SINGLECOL 1), the lines joined when FLOWLAYOUT is 1, a line feed appended
// when any text is left. The text also goes into the first 4096 bytes of the
// recognised text buffer. Returns the text (ISO 8859-1, empty on no text or
// a K-OCR failure; "BAD-DATA" when the page holds no text zone at all).
// CODE, when given, receives RecognizePage's result (0 success).
std::string QuickRecognize(const std::uint8_t* rows, int width, int height, int language,
                           int singleCol, int flowLayout, int* code = nullptr);

struct OrientationResult {
  bool found = false;
  int angle = 0;          // hundredths of a degree, counter-clockwise; 0 unturned
  kit::ImgHandle turned;  // the page turned by ANGLE; none when unturned text was found
  int width = 0;          // size of the page that gave text (or of the unturned page)
  int height = 0;
  std::string text;       // the quick text of the winning attempt
  // K-OCR itself failed (its data files missing or damaged, or an error on
  // the page) and no attempt found text: not the same as a page without
  // text. CODE is the first failing attempt's RecognizePage result.
  bool failed = false;
  int code = 0;
  // Which page showed the text: 0 the prepared page, else the second look
  // (kLookOwnLevels ... kLookFlattened) that kept the print.
  int look = 0;
  // The page to carry on with: TURNED when there is one, else PAGE (the page
  // searched; for FindPageOrientation the prepared page).
  const kit::KitImage* upright(const kit::KitImage* page) const { return turned ? turned.get() : page; }
};

// The attempt angles in order.
inline constexpr int kOrientationAngles[4] = {0, 27000, 9000, 18000};

// FindOrientation: up to four QuickRecognize attempts on PAGE (a 1-bit kit
// image), each turn made afresh from the unturned page with white fill.
// A text beginning "BAD-DATA" (no text zone) counts as empty for every
// caller; CAMERAVARIANT is kept for the callers' record. After four empty attempts TURNED is an unturned
// copy and FOUND is false.
// A failure of K-OCR's data (files missing or damaged) ends the search at
// once: no turn can show text then. Other failures count as empty attempts
// and, when no turn shows text, make the result FAILED.
OrientationResult FindOrientation(const kit::KitImage* page, int language, int singleCol,
                                  int flowLayout, bool cameraVariant = false);

struct WorkingPage;
struct PageSettings;

// The second looks, in the order they are tried.
inline constexpr int kLookOwnLevels = 1;  // the grey page at its own paper and ink levels
inline constexpr int kLookMagnified = 2;  // the same, magnified 2x first
inline constexpr int kLookMagnifiedLocal = 3;  // magnified 2x, the recognition's local threshold
inline constexpr int kLookSmoothed = 4;  // own levels of the page's 3x3 median (grain as strong as the print)
inline constexpr int kLookSmoothedMagnified = 5;  // the same, magnified 2x first
inline constexpr int kLookFlattened = 6;  // the smoothed page against its local paper level

// A second look's text with fewer of its marks in words than this is a
// guess (specks and broken letters read as punctuation and stray letters).
inline constexpr double kLeastWordShare = 0.5;
// Below this even a guess is no text: K-OCR reads grainy blank paper and
// speckled dim photos as punctuation with a word share under a fifth, while
// the weakest guesses that were right on real small print or a book spread
// photo read somewhat over a quarter.
inline constexpr double kLeastGuessWordShare = 0.22;

// The orientation search of a prepared page: FindOrientation on its 1-bit
// page; when no turn shows text there and K-OCR did not fail, the grey page
// it was thresholded from is looked at again, thresholded between its own
// paper and ink levels (a faint, dark or low-contrast page whose print the
// local threshold lost), then magnified 2x first (print too small for
// K-OCR), then magnified 2x and thresholded locally as for recognition
// (small print on an unevenly lit page or a dark ground), then the 3x3
// median of the page and of its magnified copy at their own levels (grain
// as strong as the print), then the smoothed page against its local paper
// level (paper yellowed or lit unevenly), each in four turns. Magnifying stops at pages
// K-OCR would reduce again. A page whose grey levels hold no ink apart
// from paper gets no second look. A look whose text holds few words
// (WordShare below kLeastWordShare) is a guess: the looks after it are
// tried, the first that reads words wins, and the first guess stands only
// when none does (the smoothed looks never guess); text with next to no
// words (below kLeastGuessWordShare) is no text. When a second look shows the text,
// TURNED is that look's page (turned by the angle found, unturned for angle
// 0; 1-bit, twice the size after kLookMagnified) and it is the page
// recognised afterwards: the prepared page lost the print, and Tesseract
// reads next to nothing on it.
OrientationResult FindPageOrientation(const WorkingPage& page, const PageSettings& settings,
                                      bool cameraVariant = false);

// The grey level between paper and ink that best splits the histogram of
// GREY (Otsu's criterion), or -1 when the page holds one level only or its
// two classes lie closer than a page's print ever does (blank paper, noise).
// Print lies well apart from its paper even when faded or photographed in
// dim light; two classes closer than this are the grain of blank paper.
inline constexpr double kLeastPrintContrast = 16.0;
// The median of nine quiets grain to a third or less of its spread, while
// strokes two pixels wide or more keep their level: on a smoothed page print
// lies apart from paper by less.
inline constexpr double kLeastSmoothedContrast = 10.0;
int OwnLevelsThreshold(const std::uint8_t* grey, std::size_t count, double leastContrast = kLeastPrintContrast);

// The share of TEXT's marks (all but blanks and line ends) that are letters
// of words of two letters or more: near 1 for print read well, low for the
// punctuation and lone letters K-OCR makes of specks and broken strokes.
double WordShare(const std::string& text);

// GREY with every pixel measured against the paper around it: divided by
// the brightest level of its BLOCK x BLOCK block and the eight around it,
// blended between block centres, and scaled to 255 (paper comes out near
// white however unevenly the page is lit or yellowed). Empty for no page.
std::vector<std::uint8_t> FlattenPaper(const std::uint8_t* grey, int width, int height, int block);

// The 3x3 median of an 8-bit page (edge pixels repeated).
std::vector<std::uint8_t> MedianOfNine(const std::uint8_t* grey, int width, int height);

// K-OCR's failure as the user reads or hears it. ACCESSIBLE: short enough
// to be spoken. A failure of the data files names the folder.
bool IsKocrDataFailure(int code);
std::string KocrFailureMessage(int code, bool accessible);

// Column straightening of the 1-bit PAGE in place with K-OCR's AnalysePage
// (which also gives the page-edge warnings when ACCESSIBLE, the page's mode).
// Nothing changes when no zone was found or the straightened page has another
// size. Returns whether the page was replaced.
bool StraightenColumns(kit::KitImage* page, int language, int singleCol, bool accessible);

// The steps after a successful orientation search on opened, pasted and
// scanned pages and the "[OCR]" command: Neural Warp when NW is 1 (the page
// stays as found when the dewarp program makes nothing), else column
// straightening when OCRSTRAIGHT is not 0. Progress of the dewarp goes to SINK.
// TICK, when given, is called after each waited second of the dewarp program.
void AfterOrientation(kit::KitImage* upright, const PageSettings& settings, const ProgressSink& sink = {},
                      const std::function<void()>& tick = {});

// Points K-OCR at its data files: PAGORA_KOCR_DATA in the environment when
// set, else the "kocr" folder FindDataPath finds (beside the program, the
// installed data folder, or the source tree's). Call once before the first
// page.
void ConfigureKocrData();
// The folder ConfigureKocrData chose (empty before it ran or when none).
std::filesystem::path ConfiguredKocrDataFolder();

}  // namespace pagora
