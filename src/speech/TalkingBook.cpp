/*
 * Turns page texts into a book folder, one MP3 per page, with navigation files added when the kind
 * is DAISY. WriteTalkingBook drives it: it drops blank pages, then speaks, encodes and copies each
 * remaining page in turn, recording its duration. Those durations feed DaisySmil and DaisyNcc,
 * which only build strings, so they can run only after the last page is encoded. The markup files
 * point at each other and at the MP3s by name and id, so the builders and the writer must take
 * names from BookFileStem with the same page count.
 */
#include "speech/TalkingBook.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <system_error>

#include "speech/Mp3Export.h"
#include "speech/Mp3ExportJob.h"

namespace pagora::speech {
namespace fs = std::filesystem;

namespace {

// Works one character at a time, so an ampersand it has just produced is never escaped again.
// Single quotes pass through unchanged, which is fine only while attributes are written in double
// quotes, as they are here.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Seconds3(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", s);
  return b;
}

// Only the content is escaped. The name and scheme go in as they are, so pass literals that need
// no escaping.
std::string Meta(const char* name, const std::string& content, const char* scheme = nullptr) {
  std::string m = "<meta name=\"" + std::string(name) + "\" content=\"" + Escape(content) + "\"";
  if (scheme != nullptr) m += " scheme=\"" + std::string(scheme) + "\"";
  return m + " />\n";
}

// Text after a zero byte doesn't count: a page holding spaces, a zero byte and then words is
// blank. An empty string is blank too.
bool Blank(const std::string& latin1) {
  for (char c : latin1) {
    if (c == '\0') break;
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') return false;
  }
  return true;
}

// Writes BYTES into a new file PATH (an existing file is never replaced) and
// syncs it.
bool WriteNewFile(const fs::path& path, std::string_view bytes, std::string* error) {
  // O_EXCL makes the open fail when the name is already taken, even by a symbolic link. So the
  // unlink calls below can only remove a file created here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *error = path.string() + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so the loop resumes at the count already done; an
    // interrupted call is simply repeated.
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      *error = path.string() + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    done += size_t(w);
  }
  const bool ok = ::fsync(fd) == 0;
  // The close comes first in the condition so that the descriptor is released even when the sync
  // failed.
  if (::close(fd) != 0 || !ok) {
    *error = path.string() + ": " + std::strerror(errno);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

// The first page's heading carries the book's title; later ones read "Page 2", "Page 3" and so on.
std::string PageTitle(const BookInfo& info, int page) {
  return page == 1 ? info.titleUtf8 : "Page " + std::to_string(page);
}

}  // namespace

std::string BookLanguageOfVoice(std::string_view voice) {
  // Without a dash, find gives npos and substr then keeps the whole name.
  const size_t dash = voice.find('-');
  return std::string(voice.substr(0, dash));
}

std::string BookFileStem(int page, int pageCount) {
  // The width follows the page count, not the page: page 7 of 12 gives "page007", page 7 of 1000
  // gives "page0007". Calls for one book must therefore pass the same count.
  const int width = std::max(3, int(std::to_string(std::max(pageCount, 1)).size()));
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*d", width, page);
  return std::string("page") + digits;
}

std::string BookClock(double seconds) {
  // Rounding happens once, before the split into fields, so 59.6 seconds gives 00:01:00 and never
  // a field of 60. Negative input counts as zero.
  const long s = std::lround(std::max(0.0, seconds));
  char b[32];
  std::snprintf(b, sizeof b, "%02ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  return b;
}

std::string DaisyNcc(const BookInfo& info, std::span<const double> pageSeconds, long kbytes) {
  const int n = int(pageSeconds.size());
  double total = 0;
  for (double s : pageSeconds) total += s;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"" + Escape(info.language) +
      "\" lang=\"" + Escape(info.language) + "\">\n<head>\n"
      "<meta http-equiv=\"Content-type\" content=\"text/html; charset=utf-8\" />\n"
      "<title>" + Escape(info.titleUtf8) + "</title>\n";
  out += Meta("dc:creator", "Unknown");
  out += Meta("dc:date", info.date, "yyyy-mm-dd");
  out += Meta("dc:format", "Daisy 2.02");
  out += Meta("dc:identifier", info.identifier);
  out += Meta("dc:language", info.language, "ISO 639");
  out += Meta("dc:publisher", "Unknown");
  out += Meta("dc:title", info.titleUtf8);
  out += Meta("ncc:charset", "utf-8");
  out += Meta("ncc:depth", "1");
  // One NCC plus a SMIL file and an MP3 per page: 10 pages give 21. Must change if the writer adds
  // another kind of file.
  out += Meta("ncc:files", std::to_string(1 + 2 * n));
  out += Meta("ncc:footnotes", "0");
  out += Meta("ncc:generator", "Pagora");
  out += Meta("ncc:kByteSize", std::to_string(kbytes));
  out += Meta("ncc:maxPageNormal", "0");
  out += Meta("ncc:multimediaType", "audioNcc");
  out += Meta("ncc:pageFront", "0");
  out += Meta("ncc:pageNormal", "0");
  out += Meta("ncc:pageSpecial", "0");
  out += Meta("ncc:prodNotes", "0");
  out += Meta("ncc:setInfo", "1 of 1");
  out += Meta("ncc:sidebars", "0");
  out += Meta("ncc:tocItems", std::to_string(n));
  out += Meta("ncc:totalTime", BookClock(total));
  out += "</head>\n<body>\n";
  for (int i = 1; i <= n; ++i) {
    // The ids h1, h2... are the targets of the text elements in the SMIL files, and each link here
    // leads to the id p1, p2... that DaisySmil gives its par element. Change both builders
    // together.
    out += i == 1 ? "<h1 class=\"title\" id=\"h1\">" : "<h1 id=\"h" + std::to_string(i) + "\">";
    out += "<a href=\"" + BookFileStem(i, n) + ".smil#p" + std::to_string(i) + "\">" +
           Escape(PageTitle(info, i)) + "</a></h1>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

// SECONDSBEFORE is the summed length of the earlier pages, without this one: after pages of 10 and
// 20 seconds, page 3 gets 00:00:30.
std::string DaisySmil(const BookInfo& info, int page, int pageCount, double seconds,
                      double secondsBefore) {
  const std::string p = std::to_string(page);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!DOCTYPE smil PUBLIC \"-//W3C//DTD SMIL 1.0//EN\" \"http://www.w3.org/TR/REC-smil/SMIL10.dtd\">\n"
      "<smil>\n<head>\n";
  out += Meta("dc:format", "Daisy 2.02");
  out += Meta("dc:identifier", info.identifier);
  out += Meta("dc:title", info.titleUtf8);
  out += Meta("ncc:generator", "Pagora");
  out += Meta("ncc:timeInThisSmil", BookClock(seconds));
  out += Meta("ncc:totalElapsedTime", BookClock(secondsBefore));
  out += "<layout>\n<region id=\"txtView\" />\n</layout>\n</head>\n<body>\n";
  out += "<seq dur=\"" + Seconds3(seconds) + "s\">\n";
  out += "<par endsync=\"last\" id=\"p" + p + "\">\n";
  out += "<text src=\"ncc.html#h" + p + "\" id=\"t" + p + "\" />\n";
  out += "<audio src=\"" + BookFileStem(page, pageCount) + ".mp3\" clip-begin=\"npt=0.000s\" clip-end=\"npt=" +
         Seconds3(seconds) + "s\" id=\"a" + p + "\" />\n";
  out += "</par>\n</seq>\n</body>\n</smil>\n";
  return out;
}

TalkingBookResult WriteTalkingBook(const TalkingBookRequest& request, const std::atomic<bool>* cancel) {
  TalkingBookResult result;
  std::vector<const std::string*> pages;
  // Keeps pointers into the request, which must stay unchanged during the call. Numbering starts
  // after this filter, so with a blank second page of three, the third becomes page 2 and no
  // number is skipped.
  for (const std::string& p : request.pagesLatin1)
    if (!Blank(p)) pages.push_back(&p);
  if (pages.empty()) {
    result.error = "there is no text to speak";
    return result;
  }
  std::error_code ec;
  fs::create_directories(request.folder, ec);
  // This check decides, not the error code of the creation, so a folder that already exists is
  // accepted.
  if (!fs::is_directory(request.folder, ec)) {
    result.error = request.folder.string() + ": cannot be made as a folder";
    return result;
  }
  if (!fs::is_empty(request.folder, ec)) {
    result.error = request.folder.string() + ": the folder is not empty (a book is written into a new folder)";
    return result;
  }
  const int n = int(pages.size());
  long bytes = 0;
  std::vector<std::string> mp3Names;
  for (int i = 0; i < n; ++i) {
    if (cancel != nullptr && cancel->load()) {
      result.error = "cancelled";
      return result;
    }
    if (request.progress) request.progress(i + 1, n);
    Mp3ExportRequest page;
    page.latin1 = *pages[size_t(i)];
    page.voice = request.voice;
    page.workFolder = request.workFolder;
    page.encoderSetting = request.encoderSetting;
    page.pathList = request.pathList;
    if (request.kind == BookKind::Mp3Folder) {
      page.titleUtf8 = request.info.titleUtf8 + " - " + std::to_string(i + 1);
      page.track = i + 1;
    }
    const fs::path wav = NewWorkingSoundPath(request.workFolder, ".wav");
    const fs::path mp3 = NewWorkingSoundPath(request.workFolder, ".mp3");
    // Removes both working files at the end of each round and on every early return. The
    // error_code overloads don't throw, and a file that was never made is no problem.
    struct Cleanup {
      fs::path a, b;
      ~Cleanup() {
        std::error_code e;
        fs::remove(a, e);
        fs::remove(b, e);
      }
    } cleanup{wav, mp3};
    uint64_t frames = 0;
    std::string error, command;
    if (!SpeakToWav(page, wav, cancel, &frames, &error)) {
      result.error = "page " + std::to_string(i + 1) + ": " + error;
      return result;
    }
    EncoderProcess encoder;
    if (EncodeWav(page, wav, mp3, encoder, &command, &error) != Mp3ExportStatus::Done) {
      result.error = error;
      return result;
    }
    if (WaitForEncoder(encoder, mp3, cancel) != EncoderOutcome::Complete) {
      result.error = "page " + std::to_string(i + 1) + ": the encoder made no MP3 file";
      return result;
    }
    std::vector<unsigned char> data;
    if (!ReadWholeFile(mp3, data)) {
      result.error = "page " + std::to_string(i + 1) + ": the MP3 file cannot be read";
      return result;
    }
    const std::string name = BookFileStem(i + 1, n) + ".mp3";
    if (!WriteNewFile(request.folder / name,
                      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), &error)) {
      result.error = error;
      return result;
    }
    bytes += long(data.size());
    result.files.push_back(name);
    // Frames are counted at 48000 per second, so 96000 frames are 2 seconds. This must match the
    // rate SpeakToWav counts in.
    result.pageSeconds.push_back(double(frames) / 48000.0);
  }

  if (request.kind == BookKind::Daisy202) {
    std::vector<std::pair<std::string, std::string>> texts;
    double before = 0;
    for (int i = 0; i < n; ++i) {
      texts.emplace_back(BookFileStem(i + 1, n) + ".smil",
                         DaisySmil(request.info, i + 1, n, result.pageSeconds[size_t(i)], before));
      before += result.pageSeconds[size_t(i)];
    }
    for (const auto& t : texts) bytes += long(t.second.size());
    // The NCC counts itself in the size; its own length barely moves the figure.
    const std::string draft = DaisyNcc(request.info, result.pageSeconds, (bytes + 1023) / 1024);
    // Adding 1023 before dividing rounds up to whole kilobytes: 2049 bytes give 3. The NCC is
    // queued last, so it is written after the SMIL files it links to.
    texts.emplace_back("ncc.html",
                       DaisyNcc(request.info, result.pageSeconds, (bytes + long(draft.size()) + 1023) / 1024));
    for (const auto& t : texts) {
      std::string error;
      if (!WriteNewFile(request.folder / t.first, t.second, &error)) {
        result.error = error;
        return result;
      }
      result.files.push_back(t.first);
    }
  }
  // Syncing a file doesn't guarantee that its folder entry is on disk, so the folder is synced as
  // well. A failure here doesn't fail the book.
  const int dir = ::open(request.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  // Set only here, so every earlier return reports failure, with the files already written still
  // listed in the result.
  result.ok = true;
  return result;
}

}  // namespace pagora::speech
