#include "cli/ReadCommand.h"
#include "cli/ReadExports.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "acquire/imagingkit/ImagingKit.h"
#include "base/Language.h"
#include "base/Log.h"
#include "base/SafeOutputFile.h"
#include "base/Settings.h"
#include "enhance/WorkImages.h"
#include "cli/CameraRoad.h"
#include "cli/CommandText.h"
#include "cli/PageRecognitions.h"
#include "cli/ReadSpeaking.h"
#include "pipeline/PieceRecognition.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/PreparePage.h"
#include "pipeline/Recognition.h"
#include "speech/AudioOut.h"
#include "speech/SpeechEngine.h"
#include "speech/SpeechFile.h"
#include "speech/Voices.h"
#include "speech/TextWidening.h"

namespace pagora {
namespace {

constexpr const char* kUnsupportedDepth = "Unsupported Pixel Depth - Try 32/24/8/1 Bits per Pixel";

// Pages recognised at once: one per core, or PAGORA_PAGES_AT_ONCE when set
// (1 measures the pages one after another).
int PagesAtOnce() {
  if (const char* env = std::getenv("PAGORA_PAGES_AT_ONCE")) {
    const int n = std::atoi(env);
    if (n >= 1) return n;
  }
  return ParallelPageRecognition::UsableCores();
}

// The `Language` bit of a language argument; nothing for anything that is
// not one of the program's languages.
std::optional<int> ParseLanguage(const std::string& value) {
  if (int bit = ParseLanguageArgument(value)) return bit;
  return std::nullopt;
}

void LanguageHelp(const char* command) {
  std::string codes;
  for (const LanguageInfo& l : Languages()) {
    if (!codes.empty()) codes += ", ";
    codes += l.ocrCode;
  }
  std::fprintf(stderr, "pagora %s: --language takes one of %s (or a language bit)\n", command,
               codes.c_str());
}

void ReadUsage() {
  std::fprintf(stderr,
               "pagora read: usage: pagora read FILE... [--language L] [--text OUT|-] [--wav OUT] "
               "[--speak] [--timings] [--mp3 OUT.mp3] [--book DIR] [--mp3-book DIR]\n");
}

void OrientUsage() { std::fprintf(stderr, "pagora orient: usage: pagora orient FILE [--language L]\n"); }

void ReadHelp() {
  std::printf(
      "Usage: pagora read FILE... [--language L] [--text OUT|-] [--wav OUT] [--speak] [--timings]\n"
      "                  [--mp3 OUT.mp3] [--book DIR] [--mp3-book DIR]\n"
      "Recognises every page of every FILE (image files, multi-page TIFF, PDF) as the window's\n"
      "recognition does, with the settings of pagora.ini, and writes the text as UTF-8.\n"
      "Progress and failures go to standard error; a file that fails does not stop the others.\n\n"
      "Options:\n"
      "  --language L   the recognition language for this run only (not saved):\n"
      "                 %s\n"
      "  --text OUT     write the text into the file OUT (\"-\" or no --text: standard output)\n"
      "  --wav OUT      speak all pages into the WAV file OUT\n"
      "  --speak        read each page aloud from its first recognised lines on, as the\n"
      "                 accessible mode does (PAGORA_RECOGNITION=whole: once it is recognised)\n"
      "  --timings      print to standard error, per page, the milliseconds from the start of\n"
      "                 the page's run to the end of each stage and to the first sound\n"
      "  --mp3 OUT      speak all pages into the MP3 file OUT (through lame: PAGORA_LAME or PATH)\n"
      "  --book DIR     write the pages as a DAISY 2.02 talking book into the new folder DIR\n"
      "  --mp3-book DIR write the pages as numbered, tagged MP3 files into the new folder DIR\n"
      "  --camera-still read each page as F1 reads a camera still (camera settings, the camera's road)\n"
      "  --             every argument after this one is a FILE, even when it starts with \"-\"\n"
      "  -h, --help     show this help\n\n"
      "%s",
      kLanguageOptionHelp, kExitStatusHelp);
}

void OrientHelp() {
  std::printf(
      "Usage: pagora orient FILE [--language L]\n"
      "Prints the turn that shows the first page of FILE upright, in hundredths of a degree\n"
      "counter-clockwise (0, 27000, 9000 or 18000), or \"none\" when no turn shows text.\n\n"
      "Options:\n"
      "  --language L   the language of the page for this run only (not saved):\n"
      "                 %s\n"
      "  --             the argument after this one is FILE, even when it starts with \"-\"\n"
      "  -h, --help     show this help\n\n"
      "%s",
      kLanguageOptionHelp, kExitStatusHelp);
}

// The settings of this run: those of pagora.ini, read into RECORD (the run's
// own; neither the program's settings nor the file change), and the page
// snapshot every page of the run is read with: the language of the command
// line, and the text back through the graphical hand-over.
PageSettings LoadRunSettings(std::optional<int> language, SettingsRecord& record) {
  LoadSettings(record, SettingsFilePath());
  PageSettings run = ReadPageSettings(record);
  if (language) run.language = *language;
  run.textWindow = 1;
  ConfigureKocrData();
  return run;
}

// Page P of FILE as the "[OCR]" command takes it: 32-bit pages lowered to
// 24 bits, then byte and row crop and the preparation chain.
PrepareStatus PrepareFilePage(kit::KitImage* file, const PageSettings& s, WorkingPage& wp) {
  kit::ImgHandle page = kit::ImgCopy(file, 0, 0, nullptr, kit::kCopyExact);
  if (page && kit::ImgInfo(page.get()).bitCount == 32) page = kit::ImgRaiseDepth(page.get(), 24);
  return PreparePage(page.get(), PageCaller::OcrCommand, s, wp);
}

// Whether PATH may be an SVG image, as the image kit tells one (by its name
// or its first bytes): the kit lays out an SVG's text only on the program's
// main thread, so such a file is opened there.
bool MayBeSvg(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == ".svg" || ext == ".svgz") return true;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string head(1024, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  return head.find("%PDF") == std::string::npos && head.find("<svg") != std::string::npos;
}

// A page of a `pagora read` run, prepared and turned upright for a whole-page
// recognition (what went wrong with it is told on standard error as it is
// prepared, beside the preparation's own log lines).
struct PreparedFilePage {
  bool failed = false;   // the run's exit status becomes 1
  bool last = false;     // no later page can be read (K-OCR's data unusable)
  PixPtr image;          // none: nothing to recognise on this page
  PageTimings clock;
  std::string path;
  int page = 0;
};

// Opens FILES one after another and prepares, orients and straightens their
// pages in order, handing each to TAKE; stops when TAKE returns false or no
// later page can be read. Everything of the image kit and K-OCR happens on
// the calling thread.
void PrepareFilePages(const std::vector<std::string>& files, const PageSettings& s,
                      const std::function<bool(PreparedFilePage)>& take) {
  for (const std::string& path : files) {
    kit::ImgHandle file = kit::ImgOpenFile(path, 24, 240);
    if (!file) {
      PreparedFilePage out;
      std::fprintf(stderr, "pagora read: %s\n", kit::ImgFileFailureText(path).c_str());
      out.failed = true;
      if (!take(std::move(out))) return;
      continue;
    }
    const int pages = std::max(1, kit::ImgPageCount(file.get()));
    for (int p = 0; p < pages; ++p) {
      PreparedFilePage out;
      out.path = path;
      out.page = p + 1;
      std::fprintf(stderr, "page %d of %d: %s\n", p + 1, pages, path.c_str());
      auto hand = [&] { return take(std::move(out)); };
      if (p > 0 && !kit::ImgSetPage(file.get(), p)) {
        std::fprintf(stderr, "pagora read: %s: page %d cannot be read\n", path.c_str(), p + 1);
        out.failed = true;
        if (!hand()) return;
        continue;
      }
      out.clock.Start();
      WorkingPage wp;
      const PrepareStatus prepared = PrepareFilePage(file.get(), s, wp);
      out.clock.Mark("prepared");
      if (prepared == PrepareStatus::UnsupportedDepth) {
        std::fprintf(stderr, "pagora read: %s: %s\n", path.c_str(), kUnsupportedDepth);
        out.failed = true;
        if (!hand()) return;
        continue;
      }
      if (prepared != PrepareStatus::Ok) {
        std::fprintf(stderr, "pagora read: %s: page %d holds nothing to read\n", path.c_str(), p + 1);
        if (!hand()) return;
        continue;
      }
      OrientationResult o = FindPageOrientation(wp, s);
      if (o.failed) {
        std::fprintf(stderr, "pagora read: %s: page %d: %s\n", path.c_str(), p + 1,
                   KocrFailureMessage(o.code, false).c_str());
        out.failed = true;
        // Without its data no later page can be read either.
        out.last = IsKocrDataFailure(o.code);
        const bool last = out.last;
        if (!hand() || last) return;
        continue;
      }
      if (!o.found) {
        std::fprintf(stderr, "pagora read: %s: no text found on page %d\n", path.c_str(), p + 1);
        if (!hand()) return;
        continue;
      }
      kit::KitImage* upright = o.turned ? o.turned.get() : wp.page.get();
      AfterOrientation(upright, s);
      out.clock.Mark("oriented");
      const kit::ImageInfo info = kit::ImgInfo(upright);
      out.image = ConvertKitBitsToPix(kit::ImgPixels(upright), info.width, info.height);
      if (!out.image)
        std::fprintf(stderr, "pagora read: %s: page %d could not be recognised\n", path.c_str(), p + 1);
      if (!hand()) return;
    }
  }
}

// Where the page texts go: standard output, or a file of the user's through
// SafeOutputFile (a regular file is replaced only at the end, so an
// interrupted or failed run leaves its old content; a FIFO or a device takes
// each page as it is read).
class TextSink {
 public:
  bool Open(const std::string& path) {
    if (path.empty() || path == "-") {
      toStdout_ = true;
      return true;
    }
    path_ = path;
    if (!file_.Open(path)) {
      std::fprintf(stderr, "pagora read: %s\n", file_.Error().c_str());
      return false;
    }
    return true;
  }
  bool Write(const std::string& utf8) {
    if (failed_) return false;
    bool ok;
    if (toStdout_) {
      ok = std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size() && std::fflush(stdout) == 0;
    } else {
      ok = file_.Write(utf8.data(), utf8.size());
    }
    if (!ok) {
      std::fprintf(stderr, "pagora read: %s cannot be written%s%s\n",
                   toStdout_ ? "standard output" : path_.c_str(), toStdout_ ? "" : ": ",
                   toStdout_ ? "" : file_.Error().c_str());
      failed_ = true;
    }
    return ok;
  }
  // The file takes its new content now, unless a page could not be written.
  bool Close() {
    if (failed_ || toStdout_) return !failed_;
    if (!file_.Commit()) {
      std::fprintf(stderr, "pagora read: %s\n", file_.Error().c_str());
      failed_ = true;
    }
    return !failed_;
  }

 private:
  SafeOutputFile file_;
  std::string path_;
  bool toStdout_ = false;
  bool failed_ = false;
};

// Whether PATH already holds a page image or PDF (by its first bytes): text
// or sound written over it would most likely be a slip of the arguments
// ("read --text scan1.tif scan2.tif").
bool HoldsPageImage(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char head[12] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  auto starts = [&](const char* magic, size_t len, size_t at = 0) {
    return n >= at + len && std::memcmp(head + at, magic, len) == 0;
  };
  return starts("II*\0", 4) || starts("MM\0*", 4) || starts("\x89PNG", 4) || starts("\xFF\xD8\xFF", 3) ||
         starts("%PDF", 4) || starts("GIF8", 4) ||
         (starts("BM", 2) && starts("\0\0\0\0", 4, 6)) ||  // reserved words of a bitmap header
         (starts("RIFF", 4) && starts("WEBP", 4, 8));
}

// Refuses outputs that would destroy an input or each other, before anything
// is written; false (with the message given) when one does.
bool OutputsAreSafe(const std::vector<std::string>& files, const std::string& textOut, const std::string& wavOut) {
  std::vector<std::string> outputs;
  if (!textOut.empty() && textOut != "-") outputs.push_back(textOut);
  if (!wavOut.empty()) outputs.push_back(wavOut);
  if (auto clash = FindOutputClash(files, outputs)) {
    std::fprintf(stderr, "pagora read: %s\n", clash->c_str());
    return false;
  }
  struct stat st {};
  for (const std::string& out : outputs) {
    if (::stat(out.c_str(), &st) == 0 && S_ISREG(st.st_mode) && HoldsPageImage(out)) {
      std::fprintf(stderr,
                   "pagora read: %s holds an image; it is not written over (the output's name comes right "
                   "after --text or --wav)\n",
                   out.c_str());
      return false;
    }
  }
  return true;
}

// The run's recognition outlet: the page text comes back through the
// graphical hand-over (the command recognises in the graphical mode, so
// no file's pages are collected) or, when the pages are read aloud as the
// accessible mode reads them, through the reading view's; a failure is told
// on standard error at once. With a SPEAKER the page is read from its first
// recognised piece on.
class ReadOutlet : public RecognitionOutlet {
 public:
  explicit ReadOutlet(GrowingPageSpeaker* speaker) : speaker_(speaker) {}
  void recognitionStarted() override {}  // no ticker on a terminal
  bool readsGrowingPages() override { return speaker_ != nullptr; }
  void startGrowingReading() override { speaker_->Start(); }
  void pageTextGrew() override { speaker_->Grew(); }
  void pageTextComplete() override { speaker_->Complete(); }
  void pageText(const std::string& latin1) override {
    std::lock_guard lock(mutex_);
    text_ = latin1;
  }
  void filePageText(const std::string& latin1) override { pageText(latin1); }
  void readPage(const std::string& latin1, bool) override { pageText(latin1); }
  void recognitionFailed(const std::string& utf8, Mode) override {
    std::fprintf(stderr, "pagora read: %s\n", utf8.c_str());
    std::lock_guard lock(mutex_);
    failed_ = true;
  }
  void ClearText() {
    std::lock_guard lock(mutex_);
    text_.clear();
  }
  // The page's text and whether a run failed.
  std::pair<std::string, bool> Result() {
    std::lock_guard lock(mutex_);
    return {text_, failed_};
  }

 private:
  GrowingPageSpeaker* speaker_;
  std::mutex mutex_;
  std::string text_;
  bool failed_ = false;
};

}  // namespace

int RunReadCommand(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    ReadHelp();
    return 0;
  }
  std::vector<std::string> files;
  std::optional<int> language;
  std::string textOut, wavOut;
  ReadExports exports;
  bool speak = false;
  bool cameraStill = false;
  bool timings = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue = a == "--language" || a == "--text" || a == "--wav" || a == "--mp3" ||
                            a == "--book" || a == "--mp3-book";
    if (!optionsEnded && takesValue && i + 1 >= args.size()) {
      std::fprintf(stderr, "pagora read: %s needs a value\n", a.c_str());
      ReadUsage();
      return 2;
    }
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--language") {
      language = ParseLanguage(args[++i]);
      if (!language) {
        LanguageHelp("read");
        return 2;
      }
    } else if (!optionsEnded && a == "--text") {
      textOut = args[++i];
    } else if (!optionsEnded && a == "--wav") {
      wavOut = args[++i];
      if (wavOut.empty() || wavOut == "-") {
        std::fprintf(stderr, "pagora read: --wav needs a file name\n");
        return 2;
      }
    } else if (!optionsEnded && (a == "--mp3" || a == "--book" || a == "--mp3-book")) {
      std::string& target = a == "--mp3" ? exports.mp3 : a == "--book" ? exports.book : exports.mp3Book;
      target = args[++i];
      if (target.empty() || target == "-") {
        std::fprintf(stderr, "pagora read: %s needs a file or folder name\n", a.c_str());
        return 2;
      }
    } else if (!optionsEnded && a == "--speak") {
      speak = true;
    } else if (!optionsEnded && a == "--camera-still") {
      cameraStill = true;
    } else if (!optionsEnded && a == "--timings") {
      timings = true;
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "pagora read: unknown option '%s'\n", a.c_str());
      ReadUsage();
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    ReadUsage();
    return 2;
  }

  if (!OutputsAreSafe(files, textOut, wavOut)) return 2;
  if (!exports.mp3.empty() && !OutputsAreSafe(files, exports.mp3, wavOut)) return 2;

  SettingsRecord record;
  const PageSettings run = LoadRunSettings(language, record);
  // What cannot be read at all is told before any page is worked on.
  if (auto problem = TrainedDataProblem(run.language, TessdataFolder(), false)) {
    std::fprintf(stderr, "pagora read: %s\n", problem->c_str());
    return 1;
  }
  std::unique_ptr<speech::AudioOut> server;
  std::unique_ptr<FirstSampleAudioOut> audio;
  if (speak) {
    server = speech::OpenDefaultAudioOut();
    if (server->Discards()) {
      std::fprintf(stderr,
                   "pagora read: no audio server answers, so nothing can be spoken (--wav FILE speaks "
                   "the pages into a file)\n");
      return 1;
    }
    audio = std::make_unique<FirstSampleAudioOut>(*server);
  }
  // Spoken pages take the accessible mode's road: read from the first
  // recognised piece on.
  std::unique_ptr<GrowingPageSpeaker> speaker;
  if (audio && RecognitionRoadFor(true) == RecognitionRoad::ByPieces) {
    speaker = std::make_unique<GrowingPageSpeaker>(*audio, record, run.language);
    if (const LanguageInfo* l = FindLanguage(run.language)) WarmRecognitionPool(std::string(l->ocrCode), TessdataFolder());
  }
  PageTimings clock;

  // The output is opened before the pages so that a wrong path costs no recognition.
  TextSink text;
  if (!text.Open(textOut)) return 1;

  // The hand-over tells a failure once, in our words; the log line would repeat it.
  SetLogRule("pagora.recognition.warning=false");
  ReadOutlet outlet(speaker.get());

  int status = 0;
  std::string allText;  // the spoken pages for --wav, ISO 8859-1
  std::vector<std::string> spokenPages;  // the same page by page, for --mp3 and the books
  // Set when nothing more can be read: trained data or K-OCR data unusable.
  bool stop = false;
  // A recognised page's text goes out, in page order.
  auto deliver = [&](const std::string& latin1, PageTimings& clock, const std::string& path, int page) {
    text.Write(Latin1ToUtf8(latin1));
    if (!wavOut.empty()) allText += latin1;
    if (exports.any()) spokenPages.push_back(latin1);
    if (speaker && speaker->Started()) {
      speaker->WaitForEnd();
    } else if (audio && !audio->Discards() && !latin1.empty()) {
      if (!speaker) audio->Reset();
      if (!speech::SpeakAndWait(*audio, speech::WidenLatin1(latin1), speech::VoiceParamsFrom(record, run.language)))
        std::fprintf(stderr, "pagora read: the page could not be spoken\n");
    }
    if (audio)
      if (auto first = audio->FirstSample()) clock.MarkAt("first audio", *first);
    if (timings) std::fprintf(stderr, "%s\n", clock.Line(path, page).c_str());
  };
  // Pages recognised whole (the text road, unless PAGORA_RECOGNITION says
  // otherwise) are recognised one per core while the next ones are
  // prepared; by pieces each page uses every core by itself.
  const LanguageInfo* runLanguage = FindLanguage(run.language);
  const std::string code = runLanguage ? std::string(runLanguage->ocrCode) : std::string();
  const std::string folder = TessdataFolder().string();
  const bool wholeInParallel = !speaker && RecognitionRoadFor(false) == RecognitionRoad::WholePage;
  ParallelPageRecognition parallel(wholeInParallel ? PagesAtOnce() : 1);
  // The recognised page's text goes out in page order; a page whose engine
  // could not load its data ends the run.
  auto submit = [&](PreparedFilePage page) {
    if (page.failed) status = 1;
    if (page.last) stop = true;
    if (page.image) {
      parallel.Submit(std::move(page.image), code, folder,
                      [&, clock = page.clock, path = page.path, number = page.page](const PageText& t) mutable {
        if (stop) return;
        if (!t.ran) {
          // The same data fails every page alike.
          std::fprintf(stderr, "pagora read: %s\n",
                       RecognitionFailureMessage(run.language, code, folder, t.installed, false).c_str());
          status = 1;
          stop = true;
          return;
        }
        clock.Mark("recognised");
        deliver(t.latin1, clock, path, number);
      });
    }
    return !stop;
  };
  if (wholeInParallel && !cameraStill && PagesAtOnce() > 1 && std::none_of(files.begin(), files.end(), MayBeSvg)) {
    // On more than one core the pages are also prepared and turned upright
    // ahead, on a thread of their own, while the ones before are recognised.
    AheadQueue<PreparedFilePage> ahead{std::size_t(PagesAtOnce())};
    std::thread preparer([&] {
      PrepareFilePages(files, run, [&](PreparedFilePage page) { return ahead.Push(std::move(page)); });
      ahead.Close();
    });
    PreparedFilePage page;
    while (!stop && ahead.Pop(page)) submit(std::move(page));
    ahead.Abandon();
    preparer.join();
  } else if (wholeInParallel && !cameraStill) {
    PrepareFilePages(files, run, submit);
  }
  for (const std::string& path : files) {
    if (stop || (wholeInParallel && !cameraStill)) break;
    kit::ImgHandle file = kit::ImgOpenFile(path, 24, 240);
    if (!file) {
      std::fprintf(stderr, "pagora read: %s\n", kit::ImgFileFailureText(path).c_str());
      status = 1;
      continue;
    }
    const int pages = std::max(1, kit::ImgPageCount(file.get()));
    for (int p = 0; p < pages; ++p) {
      std::fprintf(stderr, "page %d of %d: %s\n", p + 1, pages, path.c_str());
      if (p > 0 && !kit::ImgSetPage(file.get(), p)) {
        std::fprintf(stderr, "pagora read: %s: page %d cannot be read\n", path.c_str(), p + 1);
        status = 1;
        continue;
      }
      if (cameraStill) {
        kit::ImgHandle page = kit::ImgCopy(file.get(), 0, 0, nullptr, kit::kCopyExact);
        if (page && kit::ImgInfo(page.get()).bitCount == 32) page = kit::ImgRaiseDepth(page.get(), 24);
        const std::string latin1 = ReadCameraStill(std::move(page), run.language, "pagora read");
        if (latin1.empty()) std::fprintf(stderr, "pagora read: %s: no text found on page %d\n", path.c_str(), p + 1);
        text.Write(Latin1ToUtf8(latin1));
        if (!wavOut.empty()) allText += latin1;
        if (exports.any()) spokenPages.push_back(latin1);
        if (audio && !latin1.empty() &&
            !speech::SpeakAndWait(*audio, speech::WidenLatin1(latin1), speech::VoiceParamsFrom(record, run.language)))
          std::fprintf(stderr, "pagora read: the page could not be spoken\n");
        continue;
      }
      const PageSettings& s = run;
      clock.Start();
      if (audio) audio->Reset();
      if (speaker) speaker->NewPage();
      WorkingPage wp;
      const PrepareStatus prepared = PrepareFilePage(file.get(), s, wp);
      clock.Mark("prepared");
      if (prepared == PrepareStatus::UnsupportedDepth) {
        std::fprintf(stderr, "pagora read: %s: %s\n", path.c_str(), kUnsupportedDepth);
        status = 1;
        continue;
      }
      if (prepared != PrepareStatus::Ok) {
        std::fprintf(stderr, "pagora read: %s: page %d holds nothing to read\n", path.c_str(), p + 1);
        continue;
      }
      OrientationResult o = FindPageOrientation(wp, s);
      if (o.failed) {
        std::fprintf(stderr, "pagora read: %s: page %d: %s\n", path.c_str(), p + 1,
                     KocrFailureMessage(o.code, false).c_str());
        status = 1;
        // Without its data no later page can be read either.
        if (IsKocrDataFailure(o.code)) {
          stop = true;
          break;
        }
        continue;
      }
      if (!o.found) {
        std::fprintf(stderr, "pagora read: %s: no text found on page %d\n", path.c_str(), p + 1);
        continue;
      }
      kit::KitImage* upright = o.turned ? o.turned.get() : wp.page.get();
      AfterOrientation(upright, s);
      clock.Mark("oriented");
      outlet.ClearText();
      const kit::ImageInfo info = kit::ImgInfo(upright);
      // Read aloud, the page is recognised as in accessible mode (its text
      // comes back through the reading view's hand-over).
      const RecognitionSettings how = speaker ? RecognitionSettings{s.language, 0, 1}
                                              : RecognitionSettings{s.language, s.textWindow};
      if (!StartRecognition(kit::ImgPixels(upright), info.width, info.height, how, outlet)) {
        std::fprintf(stderr, "pagora read: %s: page %d could not be recognised\n", path.c_str(), p + 1);
        continue;
      }
      WaitForRecognitionIdle();
      const PieceTimings pieces = LastPieceTimings();
      if (pieces.start >= clock.Begun()) {
        auto at = [&](double ms) {
          return pieces.start + std::chrono::duration_cast<PageTimings::Clock::duration>(
                                    std::chrono::duration<double, std::milli>(ms));
        };
        clock.MarkAt("layout", at(pieces.layout));
        if (pieces.pieces > 0) clock.MarkAt("first piece", at(pieces.firstPiece));
      }
      clock.Mark("recognised");
      const auto [latin1, failed] = outlet.Result();
      if (failed) {
        // The same data fails every page alike.
        status = 1;
        stop = true;
        break;
      }
      deliver(latin1, clock, path, p + 1);
    }
  }
  parallel.Finish();
  if (!text.Close()) status = 1;

  if (!wavOut.empty()) {
    if (allText.empty()) {
      std::fprintf(stderr, "pagora read: no text was found; %s is not written\n", wavOut.c_str());
    } else {
      speech::SpeechFileOptions options;
      options.voice = speech::VoiceParamsFrom(record, run.language);
      const speech::SpeechFileResult r = speech::SpeakLatin1ToWavFile(allText, wavOut, options);
      if (r.status != speech::SpeechFileStatus::Ok) {
        std::fprintf(stderr, "pagora read: %s: %s\n", wavOut.c_str(),
                     r.error.empty() ? "the speech file cannot be written" : r.error.c_str());
        status = 1;
      }
    }
  }
  if (exports.any() &&
      WriteReadExports(exports, spokenPages, std::filesystem::path(files.front()).stem().string(), record,
                       run.language) != 0)
    status = 1;
  return status;
}

int RunOrientCommand(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    OrientHelp();
    return 0;
  }
  std::string path;
  std::optional<int> language;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--language") {
      if (i + 1 >= args.size() || !(language = ParseLanguage(args[++i]))) {
        LanguageHelp("orient");
        return 2;
      }
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "pagora orient: unknown option '%s'\n", a.c_str());
      OrientUsage();
      return 2;
    } else if (path.empty()) {
      path = a;
    } else {
      std::fprintf(stderr, "pagora orient: one file at a time ('%s' is one too many)\n", a.c_str());
      OrientUsage();
      return 2;
    }
  }
  if (path.empty()) {
    OrientUsage();
    return 2;
  }

  kit::ImgHandle file = kit::ImgOpenFile(path, 24, 240);
  if (!file) {
    std::fprintf(stderr, "pagora orient: %s\n", kit::ImgFileFailureText(path).c_str());
    return 1;
  }
  SettingsRecord record;
  const PageSettings s = LoadRunSettings(language, record);
  WorkingPage wp;
  const PrepareStatus prepared = PrepareFilePage(file.get(), s, wp);
  if (prepared == PrepareStatus::UnsupportedDepth) {
    std::fprintf(stderr, "pagora orient: %s: %s\n", path.c_str(), kUnsupportedDepth);
    return 1;
  }
  bool found = false;
  int angle = 0;
  if (prepared == PrepareStatus::Ok) {
    const OrientationResult o = FindPageOrientation(wp, s);
    if (o.failed) {
      std::fprintf(stderr, "pagora orient: %s: %s\n", path.c_str(), KocrFailureMessage(o.code, false).c_str());
      return 1;
    }
    found = o.found;
    angle = o.angle;
  }
  if (found)
    std::printf("%d\n", angle);
  else
    std::printf("none\n");
  return 0;
}

}  // namespace pagora
