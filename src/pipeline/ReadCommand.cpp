/*
 * Reads page files from the command line: each page is prepared, turned upright, recognised,
 * written to standard output as UTF-8 and, unless only text is wanted, spoken. Pages run strictly
 * one after another, since the recognised text comes back through a callback into one shared
 * string that is cleared before each recognition and read after the wait. Messages go to standard
 * error, so the output holds page text alone.
 */
#include "pipeline/ReadCommand.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "acquire/imagingkit/ImagingKit.h"
#include "app/base/Settings.h"
#include "enhance/WorkImages.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/PreparePage.h"
#include "pipeline/Recognition.h"
#include "speech/AudioOut.h"
#include "speech/SpeechEngine.h"
#include "speech/Voices.h"

namespace pagora {
namespace {

// ISO 8859-1 bytes as UTF-8.
std::string Latin1ToUtf8(const std::string& latin1) {
  // Codes from 0x80 up become two bytes: 0xE9 gives 0xC3 0xA9. The loop variable is unsigned so
  // that such bytes do not turn negative and pass as ASCII.
  std::string out;
  out.reserve(latin1.size());
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Each Latin-1 code equals its Unicode code point, so widening the byte is the whole conversion;
// going through plain char could extend the sign.
std::wstring Latin1ToWide(const std::string& latin1) {
  std::wstring out;
  out.reserve(latin1.size());
  for (unsigned char c : latin1) out.push_back(wchar_t(c));
  return out;
}

void Usage() {
  std::fprintf(stderr, "pagora read: usage: pagora read FILE... [--text-only]\n");
}

}  // namespace

// Returns 2 for bad arguments, 1 when at least one file could not be opened, otherwise 0. Trouble
// with a single page is reported and the run goes on.
int RunReadCommand(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  bool textOnly = false;
  bool optionsEnded = false;
  for (const std::string& a : args) {
    if (!optionsEnded && a == "--") {
      // Everything after "--" is a file name, even if it starts with a dash.
      optionsEnded = true;
    } else if (!optionsEnded && a == "--text-only") {
      textOnly = true;
    } else if (!optionsEnded && !a.empty() && a[0] == '-') {
      std::fprintf(stderr, "pagora read: unknown option '%s'\n", a.c_str());
      Usage();
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    Usage();
    return 2;
  }

  // Has to come before the TextWindow store, which would otherwise be overwritten by the loaded
  // value.
  LoadSettings(Settings(), SettingsFilePath());
  // The text comes back through the graphical hand-over; nothing here is
  // written to the settings file.
  Settings().TextWindow.store(1);
  ConfigureKocrData();

  std::mutex mutex;
  std::string pageText;
  RecognitionHandOff handOff;
  handOff.showText = [&](const std::string& latin1) {
    std::lock_guard lock(mutex);
    // Replaces the text and does not append: the last hand-over of a page counts.
    pageText = latin1;
  };
  handOff.showMessage = [](const std::string& utf8) { std::fprintf(stderr, "pagora read: %s\n", utf8.c_str()); };
  SetRecognitionHandOff(handOff);

  std::unique_ptr<speech::AudioOut> audio;
  if (!textOnly) audio = speech::OpenDefaultAudioOut();

  int status = 0;
  for (const std::string& path : files) {
    kit::ImgHandle file = kit::ImgOpenFile(path, 24, 240);
    if (!file) {
      std::fprintf(stderr, "pagora read: %s: %s\n", path.c_str(), kit::ImgLastErrorText().c_str());
      status = 1;
      continue;
    }
    // A file that reports no pages is still tried once.
    const int pages = std::max(1, kit::ImgPageCount(file.get()));
    for (int p = 0; p < pages; ++p) {
      std::fprintf(stderr, "page %d of %d: %s\n", p + 1, pages, path.c_str());
      if (p > 0 && !kit::ImgSetPage(file.get(), p)) {
        std::fprintf(stderr, "pagora read: %s: page %d cannot be read\n", path.c_str(), p + 1);
        continue;
      }
      const PageSettings s = ReadPageSettings();
      kit::ImgHandle page = kit::ImgCopy(file.get(), 0, 0, nullptr, kit::kCopyExact);
      // PreparePage refuses 32 bits. A failed copy passes through as null and ends as "holds
      // nothing to read".
      if (page && kit::ImgInfo(page.get()).bitCount == 32) page = kit::ImgRaiseDepth(page.get(), 24);
      WorkingPage wp;
      const PrepareStatus prepared = PreparePage(page.get(), PageCaller::OpenedFile, s, wp);
      if (prepared == PrepareStatus::UnsupportedDepth) {
        std::fprintf(stderr, "pagora read: %s: Unsupported Pixel Depth - Try 32/24/8/1 Bits per Pixel\n",
                     path.c_str());
        continue;
      }
      if (prepared != PrepareStatus::Ok) {
        std::fprintf(stderr, "pagora read: %s: page %d holds nothing to read\n", path.c_str(), p + 1);
        continue;
      }
      OrientationResult o = FindOrientation(wp.page.get(), s.language, s.singleCol, s.flowLayout);
      ReleaseWorkImages();
      if (!o.found) {
        std::fprintf(stderr, "pagora read: %s: no text found on page %d\n", path.c_str(), p + 1);
        continue;
      }
      // Only borrowed from the orientation result or the working page; both outlive the
      // recognition because the loop waits for it before they go out of scope.
      kit::KitImage* upright = o.turned ? o.turned.get() : wp.page.get();
      AfterOrientation(upright, s);
      {
        std::lock_guard lock(mutex);
        // Cleared before recognition starts, so a page that hands over no text cannot repeat the
        // one before it.
        pageText.clear();
      }
      const kit::ImageInfo info = kit::ImgInfo(upright);
      if (!StartRecognition(kit::ImgPixels(upright), info.width, info.height)) {
        std::fprintf(stderr, "pagora read: %s: page %d could not be recognised\n", path.c_str(), p + 1);
        continue;
      }
      WaitForRecognitionIdle();
      ReleaseWorkImages();
      std::string text;
      {
        std::lock_guard lock(mutex);
        text = pageText;
      }
      const std::string utf8 = Latin1ToUtf8(text);
      std::fwrite(utf8.data(), 1, utf8.size(), stdout);
      // Speaking blocks until the page is finished; flushing first lets the text appear before the
      // voice starts.
      std::fflush(stdout);
      if (audio && !text.empty() &&
          !speech::SpeakAndWait(*audio, Latin1ToWide(text), speech::CurrentVoiceParams()))
        std::fprintf(stderr, "pagora read: the page could not be spoken\n");
    }
  }
  // The callbacks refer to the local mutex and string, so they must be withdrawn before this
  // function returns.
  SetRecognitionHandOff({});
  return status;
}

}  // namespace pagora
