// Recognition by pieces: the page's layout first, then its text blocks in
// reading order, each recognised on its own engine, so that the reading can
// begin with the first body text while the rest is still being recognised.
//
// The engines live in a pool started once (one per core the process may
// use, each on a thread of its own with one OpenMP thread) instead of one
// engine created per page: creating an engine and loading its trained data
// costs about as much as recognising the first lines of a page. A second
// recognition on the same engine clears its earlier results, so every piece
// runs on an engine of its own while the next is being recognised.
//
// The layout is Tesseract's own (engine mode 2, page segmentation 3, on the
// same image the whole-page recognition reads), so the order of the blocks
// is the order the whole page's text has. Blocks that hold no text
// (pictures, rules) are left out, as the whole page's text leaves them out.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "enhance/WorkImages.h"

namespace pagora {

// Whole page (one recognition of the page, then the reading) or by pieces
// (the reading starts with the first piece).
enum class RecognitionRoad { WholePage, ByPieces };

// The road of a run. By pieces where the voice waits for the text (ACCESSIBLE:
// the page is read aloud), whole page where the text is shown at the end; the
// environment variable PAGORA_RECOGNITION ("pieces" or "whole") chooses one
// road for every run, and SetRecognitionRoad (tests, the command line)
// overrides both until ResetRecognitionRoad.
RecognitionRoad RecognitionRoadFor(bool accessible);
void SetRecognitionRoad(RecognitionRoad road);
void ResetRecognitionRoad();

// A rectangle of the image Tesseract reads, in its pixels, top-left origin.
struct PieceBox {
  int left = 0, top = 0, width = 0, height = 0;
};

// What the layout gives for one text block: its box, its lines' boxes and
// its ink alone (the block's own shape cut out of the page, so that a
// neighbouring block reaching into its box is not read twice).
struct LayoutBlock {
  PieceBox box;
  std::vector<PieceBox> lines;
  std::shared_ptr<Pix> ink;  // box-sized, set bit = ink; may be empty in tests
};

// One piece to recognise: a rectangle of one block's ink and how Tesseract
// reads it.
struct Piece {
  std::size_t block = 0;
  PieceBox box;             // in the page's pixels, within the block's box
  bool singleLine = false;  // a line (page segmentation 7), else a block (6)
};

// The pieces of a page from its text blocks in reading order. The first
// piece is the first line of the first body block, so that it is ready
// quickly: a block narrower than a quarter of the widest one (a sliver of a
// facing page, a page number in the margin) is not body, and a line shorter
// than a third of its block's width (a heading's stub, a lone mark) is
// joined to the lines after it. Blocks before the first body block keep
// their place in the order. Every line of a block lies in exactly one piece.
std::vector<Piece> PiecesOfLayout(const std::vector<LayoutBlock>& blocks);

// The engines of the pool, once started (0 before the first run): one per
// core the process may use, at most eight.
int RecognitionPoolSize();

// Starts the pool, if it is not running, and has every engine load the
// trained data of CODE in FOLDER, without waiting for it: the first page then
// finds them ready (loading costs about a tenth of a second per engine).
void WarmRecognitionPool(const std::string& code, const std::filesystem::path& folder);

// Called with each piece's text (Tesseract's UTF-8, unchanged) in reading
// order, on the calling thread, as soon as it and every piece before it are
// recognised. INDEX counts from 0.
using PieceHandler = std::function<void(std::size_t index, const std::string& utf8)>;

// Stages of a run by pieces, for --timings and the benchmark: when it began,
// and milliseconds from then to each stage's end.
struct PieceTimings {
  std::chrono::steady_clock::time_point start{};
  double layout = 0;      // the layout is known
  double firstPiece = 0;  // the first piece's text was handed on
  double lastPiece = 0;   // the last piece's text was handed on
  std::size_t pieces = 0;
};

// The timings of the last RecognisePiecesIntoBuffer run of the process
// (start zero before the first).
PieceTimings LastPieceTimings();

// Recognises IMAGE (1-bit, set bit = ink, as RecogniseWithTesseract takes
// it) by pieces with the trained data of CODE in
// FOLDER, handing each piece's text to ON_PIECE. The concatenated texts are
// the page's text. Returns false when no engine could load the data (then
// nothing is handed on); a page without text blocks hands on nothing and
// returns true.
// STOP, once requested, leaves the pieces not yet begun unread (empty) and
// returns false.
bool RecogniseByPieces(Pix* image, const std::string& code, const std::filesystem::path& folder,
                       const PieceHandler& onPiece, PieceTimings* timings = nullptr,
                       std::stop_token stop = {});

// RecogniseByPieces into the recognised text buffer: the buffer is
// emptied, then each piece is cleaned and narrowed as the whole page's text
// is (CleanRecognisedText, NarrowToLatin1) and appended while it fits
// (kRecognisedTextLimit); GREW is called after each piece. The final line
// feed is the caller's.
bool RecognisePiecesIntoBuffer(Pix* image, const std::string& code, const std::filesystem::path& folder,
                               const std::function<void()>& grew, PieceTimings* timings = nullptr,
                               std::stop_token stop = {});

// The layout alone (for tests and the benchmark): the text blocks of IMAGE
// in reading order. False when no engine could load the data.
bool AnalysePageLayout(Pix* image, const std::string& code, const std::filesystem::path& folder,
                       std::vector<LayoutBlock>& blocks);

}  // namespace pagora
