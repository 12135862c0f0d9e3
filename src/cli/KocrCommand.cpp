/*
 * Runs the quick recogniser on one image and prints its text. The image is brought into the form
 * the engine takes: reduced to 1 bit if needed, then cropped to the size WordCrop and RowCrop
 * allow. The recogniser's text is converted for the terminal, and the zones and page edges are
 * fetched separately after the run. Wrong arguments return 2, trouble with the image or the engine
 * 1.
 */
#include "cli/KocrCommand.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "acquire/imagingkit/ImagingKit.h"
#include "base/Language.h"
#include "base/Settings.h"
#include "kocr/Kocr.h"
#include "cli/CommandText.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/PreparePage.h"

namespace pagora {
namespace {

constexpr const char* kUsage = "usage: pagora kocr IMAGE [--language L] [--zones]\n";

void Help() {
  std::printf(
      "Usage: pagora kocr IMAGE [--language L] [--zones]\n"
      "Runs the quick recogniser (K-OCR) on IMAGE, reduced to 1 bit, and prints its text.\n\n"
      "Options:\n"
      "  --language L   the language for this run only (not saved; default: the setting):\n"
      "                 %s\n"
      "  --zones        also print the text zones (\"zone TOP LEFT WIDTH HEIGHT EDGE LINES\")\n"
      "                 and the page-edge mask (\"edges N\")\n"
      "  -h, --help     show this help\n\n"
      "%s",
      kLanguageOptionHelp, kExitStatusHelp);
}

// The command line is wrong.
int BadArguments(const std::string& text) {
  std::fprintf(stderr, "pagora kocr: %s\n", text.c_str());
  return 2;
}

// The image could not be read or worked on.
int Failed(const std::string& text) {
  std::fprintf(stderr, "pagora kocr: %s\n", text.c_str());
  return 1;
}

// The engine gives ISO 8859-1 with CR LF; the terminal wants UTF-8 and LF.
std::string ToTerminal(std::string_view latin1) {
  std::string lines;
  // Drops every CR, so "ab\r\n" becomes "ab\n". Doing this before the conversion is harmless, as
  // CR is the same single byte in both encodings.
  for (char c : latin1)
    if (c != '\r') lines.push_back(c);
  return Latin1ToUtf8(lines);
}

}  // namespace

int RunKocrCommand(const std::vector<std::string>& args) {
  std::string path;
  int language = 0;
  bool zones = false;
  if (WantsHelp(args)) {
    Help();
    return 0;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--zones") {
      zones = true;
    } else if (a == "--language") {
      if (i + 1 >= args.size()) return BadArguments("--language needs a language name or bit");
      language = ParseLanguageArgument(args[++i]);
      // The index already stands on the value, so the message quotes it and the loop goes on
      // behind it.
      if (language == 0) return BadArguments("unknown language '" + args[i] + "'");
    } else if (path.empty() && !a.empty() && a[0] != '-') {
      // Only the first plain word is taken as the image. A second one, an empty word or an unknown
      // option falls through to the error below.
      path = a;
    } else {
      return BadArguments("unexpected argument '" + a + "'\n" + kUsage);
    }
  }
  if (path.empty()) return BadArguments(std::string("no image given\n") + kUsage);
  // The quick recogniser runs with the built-in settings (pagora.ini is not
  // read), in a snapshot of its own.
  const PageSettings defaults = ReadPageSettings(SettingsRecord{});
  // 0 means no --language was given. The default is used only if FindLanguage knows it; otherwise
  // English steps in.
  if (language == 0) {
    language = defaults.language;
    if (FindLanguage(language) == nullptr) language = kLanguageEnglish;
  }

  kit::ImgHandle image = kit::ImgLoadFile(path);
  if (!image) return Failed(kit::ImgFileFailureText(path));
  kit::ImageInfo info = kit::ImgInfo(image.get());
  if ((info.flags & kit::kInfoFlagVector) != 0) return Failed(path + " is a vector image");
  // The reduced image replaces the loaded one in the handle. The info record still describes the
  // original, and only its width and height are used from here on.
  if (info.bitCount != 1) {
    image = kit::ImgReduceColours(image.get(), 2, 0);
    if (!image) return Failed(KitFailure("cannot reduce " + path + " to 1 bit"));
  }
  const int width = WordCrop(info.width);
  const int height = RowCrop(info.height);
  // Cropping can leave nothing of a small image, so this is tested before the copy. The message
  // gives the original size, which the user can recognise.
  if (width <= 0 || height <= 0)
    return Failed(path + " is too small (" + std::to_string(info.width) + " x " + std::to_string(info.height) +
                "; at least 33 x 9 pixels are needed)");
  const kit::Rect rect{0, 0, width, height};
  kit::ImgHandle page = kit::ImgCopy(image.get(), 0, 0, &rect, kit::kCopyExact);
  if (!page) return Failed(KitFailure("cannot crop " + path));
  // The handle named page stays in scope until the function returns, so it outlasts the use of
  // this pointer in RecognizePage.
  const uint8_t* rows = kit::ImgPixels(page.get());
  if (rows == nullptr) return Failed(KitFailure("no pixels in " + path));

  ConfigureKocrData();
  char text[kKocrTextSize];
  const int code = RecognizePage(width, height, language, rows, text, defaults.singleCol);
  if (code != 0) {
    std::fprintf(stderr, "pagora kocr: the quick recogniser failed on %s (code %d)\n", path.c_str(), code);
    return 1;
  }
  std::string out = ToTerminal(text);
  // Ends the text with a line break so that the zone lines start on a line of their own; empty
  // text stays empty.
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  std::fputs(out.c_str(), stdout);
  // ZoneTable and PageEdgeFlags take no page, so they are read only after RecognizePage has
  // succeeded.
  if (zones) {
    for (const ZoneRecord& z : ZoneTable())
      std::printf("zone %d %d %d %d %d %d\n", int(z.top), int(z.left), int(z.width), int(z.height),
                  int(z.edge), int(z.lines));
    std::printf("edges %d\n", PageEdgeFlags());
  }
  return 0;
}

}  // namespace pagora
