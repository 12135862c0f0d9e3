#include "cli/RecogniseCommand.h"


#include <cstdio>
#include <mutex>

#include "acquire/imagingkit/ImagingKit.h"
#include "base/Language.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "cli/CommandText.h"
#include "pipeline/RecognisedText.h"
#include "pipeline/Recognition.h"
#include "cli/SpeakCommand.h"

namespace pagora {
namespace {

constexpr const char* kUsage = "usage: pagora recognise IMAGE [--language L]\n";

void Help() {
  std::printf(
      "Usage: pagora recognise IMAGE [--language L]\n"
      "Runs Tesseract on IMAGE as it stands (reduced to 1 bit; no preparation, no orientation\n"
      "search) and writes the text as UTF-8 to standard output.\n\n"
      "Options:\n"
      "  --language L   the recognition language for this run only (not saved):\n"
      "                 %s\n"
      "  --             the argument after this one is IMAGE, even when it starts with \"-\"\n"
      "  -h, --help     show this help\n\n"
      "%s",
      kLanguageOptionHelp, kExitStatusHelp);
}

int BadArguments(const std::string& why) {
  std::fprintf(stderr, "pagora recognise: %s\n%s", why.c_str(), kUsage);
  return 2;
}

int Failed(const std::string& why) {
  std::fprintf(stderr, "pagora recognise: %s\n", why.c_str());
  return 1;
}

// The command's recognition outlet: the text is the recognised text
// buffer's, read when the run has ended; a failure is kept for the command
// to report in its own words.
class RecogniseOutlet : public RecognitionOutlet {
 public:
  void recognitionStarted() override {}  // no ticker on a terminal
  void pageText(const std::string&) override {}
  void filePageText(const std::string&) override {}
  void readPage(const std::string&, bool) override {}
  bool readsGrowingPages() override { return false; }  // read at its end
  void startGrowingReading() override {}
  void pageTextGrew() override {}
  void pageTextComplete() override {}
  void recognitionFailed(const std::string& utf8, Mode) override {
    std::lock_guard lock(mutex_);
    failure_ = utf8;
  }
  std::string Failure() {
    std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  std::mutex mutex_;
  std::string failure_;
};

}  // namespace

int RunRecogniseCommand(const std::vector<std::string>& args) {
  std::string path;
  int language = 0;
  bool optionsEnded = false;
  if (WantsHelp(args)) {
    Help();
    return 0;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--language") {
      std::string why;
      language = TakeLanguageValue(args, i, why);
      if (language == 0) return BadArguments(why);
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      return BadArguments("unknown option '" + a + "'");
    } else if (path.empty() && !a.empty()) {
      path = a;
    } else {
      return BadArguments(a.empty() ? "empty image name" : "one image at a time ('" + a + "' is extra)");
    }
  }
  if (path.empty()) return BadArguments("no image given");

  kit::ImgHandle image = kit::ImgLoadFile(path);
  if (!image) return Failed(kit::ImgFileFailureText(path));
  const kit::ImageInfo info = kit::ImgInfo(image.get());
  if ((info.flags & kit::kInfoFlagVector) != 0) return Failed(path + " is a vector image, not a page image");
  if (info.bitCount != 1) {
    image = kit::ImgReduceColours(image.get(), 2, 0);
    if (!image) return Failed(KitFailure("cannot reduce " + path + " to 1 bit"));
  }
  const kit::ImageInfo page = kit::ImgInfo(image.get());
  const std::uint8_t* bits = kit::ImgPixels(image.get());
  if (bits == nullptr) return Failed(KitFailure("no pixels in " + path));

  // The settings give the default language; the run's own record holds
  // them, so neither the program's settings nor pagora.ini change. The text
  // comes back through the graphical hand-over (no reading aloud).
  SettingsRecord record;
  LoadSettings(record, SettingsFilePath());
  const RecognitionSettings settings{language != 0 ? language : record.Language.load(), 1};

  // The outlet below reports a failure once, in our own words; the log
  // line of the same text would only repeat it.
  SetLogRule("pagora.recognition.warning=false");
  RecogniseOutlet outlet;
  const bool started = StartRecognition(bits, page.width, page.height, settings, outlet);
  if (started) WaitForRecognitionIdle();
  if (!started)
    return Failed(path + " (" + std::to_string(page.width) + " x " + std::to_string(page.height) +
                  ") cannot be recognised");
  if (const std::string failure = outlet.Failure(); !failure.empty()) return Failed(failure);
  const std::string text = Latin1ToUtf8(recognisedTextBuffer().Text());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace pagora
