// A whole reading as a talking book, for players made for blind readers:
//
// - DAISY 2.02: one "ncc.html" (XHTML, UTF-8) with the metadata the DAISY
//   2.02 format requires and one heading per page, one SMIL file and one
//   constant-bit-rate MP3 per page (the format advises against variable bit
//   rates), file names zero-padded to the same width;
// - an MP3 folder book: one numbered MP3 per page with ID3v2.3 title and
//   track tags, written in play order (cheap players play in the order the
//   files were written to the folder).
//
// Pages are spoken and encoded one after another with the export's own
// pieces (SpeakToWav, EncodeWav, WaitForEncoder) in the working folder; the
// book's folder is new or empty and nothing in it is ever replaced.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "speech/Voices.h"

namespace pagora::speech {

enum class BookKind { Daisy202, Mp3Folder };

// What the book says about itself.
struct BookInfo {
  std::string titleUtf8;   // dc:title, and the MP3 tags' title
  std::string language;    // dc:language, an ISO 639 code ("en", "fr", ...)
  std::string identifier;  // dc:identifier, unique per book
  std::string date;        // dc:date, "YYYY-MM-DD"
};

// The ISO 639-1 code of the espeak-ng voice name ("en-us" -> "en", "nb" -> "nb").
std::string BookLanguageOfVoice(std::string_view voice);

// "page001", "page002", ...: at least three digits, more when the book has
// more pages, so that the names sort in play order.
std::string BookFileStem(int page, int pageCount);

// "hh:mm:ss" of SECONDS rounded to the second (ncc:totalTime).
std::string BookClock(double seconds);

// The NCC of a DAISY 2.02 book whose page I (from 0) lasts PAGESECONDS[i]
// and has the file stem BookFileStem(i + 1, n); KBYTES is the book's size.
std::string DaisyNcc(const BookInfo& info, std::span<const double> pageSeconds, long kbytes);
// The SMIL file of PAGE (from 1) of PAGECOUNT.
std::string DaisySmil(const BookInfo& info, int page, int pageCount, double seconds,
                      double secondsBefore);

struct TalkingBookRequest {
  BookKind kind = BookKind::Daisy202;
  BookInfo info;
  std::vector<std::string> pagesLatin1;  // the pages' texts; blank pages are left out
  VoiceParams voice;
  std::filesystem::path workFolder;
  std::string encoderSetting;
  std::string pathList;
  std::filesystem::path folder;  // made when missing; must be empty
  // Called before each page is spoken (page from 1, of the pages kept).
  std::function<void(int page, int pageCount)> progress;
};

struct TalkingBookResult {
  bool ok = false;
  std::string error;                // for the user
  std::vector<double> pageSeconds;  // of the pages kept
  std::vector<std::string> files;   // written, in order
};

// Writes the book on the calling thread (it takes seconds a page: call it
// off the GUI thread). On failure the files written so far stay, the error
// says what failed.
TalkingBookResult WriteTalkingBook(const TalkingBookRequest& request,
                                   const std::atomic<bool>* cancel);

}  // namespace pagora::speech
