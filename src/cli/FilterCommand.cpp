/*
 * Runs one page filter from the command line: arguments are checked first, then IN is loaded into
 * a packed grey page, the filter fills an output buffer, and that buffer is written as PNG or raw
 * bytes. The steps hand errors back as an optional Failure, and RunFilterCommand prints it and
 * returns its code as the exit status. The table in Filters() decides which options a name accepts
 * and whether IN must be bilevel, while RunFilter checks the option values and calls the image
 * code. Names that belong to the image commands are passed on to RunImageOpFilter before any of
 * this.
 */
#include "cli/FilterCommand.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "acquire/imagingkit/ImagingKit.h"
#include "base/SafeOutputFile.h"
#include "base/Settings.h"
#include "enhance/Background.h"
#include "enhance/Binarize.h"
#include "enhance/ContrastMax.h"
#include "enhance/Magnify.h"
#include "enhance/PageFilters.h"
#include "pipeline/PreparePage.h"
#include "cli/CommandText.h"
#include "cli/ImageOpFilters.h"

namespace pagora {
namespace {

constexpr const char* kUsage =
    "Usage: pagora filter NAME IN OUT [OPTIONS]\n"
    "Runs one page filter on IN, an 8-bit grey image whose width is a multiple\n"
    "of 8, and writes OUT as PNG.\n\n"
    "Filters:\n"
    "  local-threshold                      grey -> bilevel (local mean and deviation)\n"
    "  contrast-max                         grey -> bilevel (contrast maximize)\n"
    "  equalize                             grey -> grey (background to 200)\n"
    "  remove-background --reference REF --strength T\n"
    "                                       bilevel IN, grey REF, T 0..150 -> bilevel\n"
    "  binarize-ocr --mode 1|2\n"
    "  binarize-command --mode 1|2 [--capture-source 0|1]\n"
    "  binarize-camera --mode 1|2 [--capture-source 0|1]\n"
    "                                       grey -> bilevel, with the settings of pagora.ini\n"
    "                                       (mode 2 equalizes the contrast first)\n"
    "  magnify2x                            grey -> grey of twice the width and height\n"
    "  pack                                 grey -> raw 1-bit rows (128 and up: paper),\n"
    "                                       bottom row first, no header\n"
    "  sharpen --strength S                 grey -> grey\n"
    "  denoise                              grey -> grey\n"
    "  denoise-bilevel                      bilevel -> bilevel\n"
    "  thicken                              bilevel -> bilevel\n"
    "Bilevel images are 8-bit images holding only 0 (ink) and 255 (paper).\n";

// An error on its way to Report: code becomes the exit status (1 for a file or filter, 2 for wrong
// use) and text is the message without the program prefix. An empty optional<Failure> means
// success throughout this code.
struct Failure {
  int code;
  std::string text;
};

int Report(const Failure& f) {
  std::fprintf(stderr, "pagora filter: %s\n", f.text.c_str());
  return f.code;
}

// Options as NAME -> VALUE; every option takes one value.
using Options = std::map<std::string, std::string>;

// Reads the words in pairs, name then value. The name is checked first, so a stray last word is
// reported as unknown and not as lacking a value. The value is taken as it stands, even when it
// begins with a dash, and is judged later in RunFilter. Whether a required option is present is
// also left to RunFilter.
std::optional<Failure> ParseOptions(const std::vector<std::string>& words, const std::set<std::string>& allowed,
                                    Options& options) {
  for (std::size_t i = 0; i < words.size(); i += 2) {
    const std::string& name = words[i];
    if (allowed.count(name) == 0) return Failure{2, "unknown option '" + name + "' for this filter"};
    if (i + 1 >= words.size()) return Failure{2, "option " + name + " needs a value"};
    if (options.count(name) != 0) return Failure{2, "option " + name + " is given twice"};
    options[name] = words[i + 1];
  }
  return std::nullopt;
}

// The number must use up the whole text: "12" gives 12, but "12x" stops at the x and gives
// nothing. Empty text, a leading space or plus sign, and values that do not fit an int give
// nothing as well.
std::optional<int> WholeNumber(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<float> RealNumber(const std::string& text) {
  // strtof accepts what from_chars<float> does and more (locale-free here:
  // the command line never sets a locale).
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  // Both tests are needed: the end pointer rejects trailing text such as "1.5x", and isfinite
  // rejects "inf", "nan" and overflow such as "1e999", which strtof reads to the end without
  // complaint.
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The page of an image file in the kit's bottom-up row order.
struct Page {
  int width = 0;
  int height = 0;
  // One byte per pixel, rows packed without padding, so pixel (x, y) is at y * width + x and the
  // size is width * height.
  std::vector<std::uint8_t> pixels;
};

// Reads PATH through the kit; it must be 8-bit grey (BILEVEL: only 0 and 255)
// with a width that is a multiple of 8. A file that is not such a page has
// failed like a damaged one (status 1): the command line itself was right.
std::optional<Failure> ReadPage(const std::string& path, bool bilevel, Page& page) {
  kit::ImgHandle image = kit::ImgLoadFile(path);
  if (!image) return Failure{1, kit::ImgFileFailureText(path)};
  const kit::ImageInfo info = kit::ImgInfo(image.get());
  if (info.flags & kit::kInfoFlagVector) return Failure{1, path + " is a vector image; an 8-bit grey image is needed"};
  if (info.bitCount != 8) {
    return Failure{1, path + " is a " + std::to_string(info.bitCount) + "-bit image; an 8-bit grey image is needed"};
  }
  // The pixel bytes are used directly as grey levels further on, so entry i of the palette must be
  // the grey i. A grey image with its palette in another order, for example reversed, is therefore
  // turned away too. The loop accepts an empty palette.
  const auto palette = kit::ImgPalette(image.get());
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const auto& e = palette[i];
    if (e.red != i || e.green != i || e.blue != i) {
      return Failure{1, path + " is an 8-bit colour image; an 8-bit grey image is needed"};
    }
  }
  // The width is checked here once for IN and for the reference page, so the filters below can
  // count on whole groups of eight pixels in a row.
  if (info.width % 8 != 0) {
    return Failure{1, path + " is " + std::to_string(info.width) + " pixels wide; the width must be a multiple of 8"};
  }
  const std::uint8_t* rows = kit::ImgPixels(image.get());
  if (rows == nullptr) return Failure{1, "cannot read the pixels of " + path};
  page.width = info.width;
  page.height = info.height;
  page.pixels.resize(static_cast<std::size_t>(page.width) * page.height);
  // The kit's distance between rows is taken from the image information and may differ from the
  // width. Copying row by row drops any padding, which the packed layout of Page relies on.
  const std::size_t stride = info.stride();
  for (int y = 0; y < page.height; ++y) {
    std::memcpy(page.pixels.data() + static_cast<std::size_t>(y) * page.width, rows + y * stride, page.width);
  }
  // The pixels are checked one by one, because an 8-bit file says nothing about how many of its
  // levels are in use. A single value such as 254 is enough to refuse the page.
  if (bilevel) {
    for (std::uint8_t v : page.pixels) {
      if (v != 0 && v != 255) {
        return Failure{1, path + " holds grey levels other than 0 and 255; this filter needs a bilevel image"};
      }
    }
  }
  return std::nullopt;
}

// Writes a grey page (bottom-up rows) as a PNG the right way up.
std::optional<Failure> WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels) {
  // The last argument is the distance between rows in bytes; it equals the width because the
  // pixels are packed. The vector must hold width * height bytes, so the caller has to pass the
  // size of the output and not that of IN, which differ after magnify2x.
  kit::ImgHandle image = kit::ImgFromRows(width, height, 8, pixels.data(), width);
  if (!image || !kit::ImgSave(image.get(), path, "PNG", kit::SaveOptions(), kit::kSaveUseLastPath)) {
    return Failure{1, "cannot write " + kit::ImgFileFailureText(path)};
  }
  return std::nullopt;
}

std::optional<Failure> WriteRaw(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string why;
  if (!WriteFileSafely(path, bytes, why)) return Failure{1, "cannot write " + why};
  return std::nullopt;
}

// Bilevel page <-> 1-bit kit rows (rows padded to 32-bit words, set bit = paper).
std::vector<std::uint8_t> ToKitRows(const Page& page) {
  // Rounds a row up to whole 32-bit words: 40 pixels give (40 + 31) / 32 = 2 words, so 8 bytes, of
  // which the last 3 stay zero as padding.
  const std::size_t stride = (static_cast<std::size_t>(page.width) + 31) / 32 * 4;
  std::vector<std::uint8_t> rows(stride * page.height, 0);
  // The leftmost pixel goes to the highest bit. For x = 10 the byte is 10 / 8 = 1 and the mask
  // 0x80 >> 2 = 0x20. The rows start out as zero, so only paper pixels need to be set.
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.pixels[static_cast<std::size_t>(y) * page.width + x] >= 128)
        rows[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return rows;
}

// The reverse of ToKitRows, with the same stride and bit order; the two must change together. The
// padding bits are never looked at, and the result holds only 0 and 255.
std::vector<std::uint8_t> FromKitRows(const std::vector<std::uint8_t>& rows, int width, int height) {
  const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  std::vector<std::uint8_t> page(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      page[static_cast<std::size_t>(y) * width + x] = (rows[y * stride + x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
  return page;
}

// What RunFilterCommand must know about a filter before it runs: the option names ParseOptions
// lets through, and whether ReadPage has to insist on pure 0 and 255.
struct FilterSpec {
  std::set<std::string> options;
  bool bilevelInput;
};

// Every name here has its branch in RunFilter. A name added only here would pass all the checks,
// match no branch and reach the writer with an empty output. The table is built on the first call
// and shared afterwards, so iterators into it stay valid.
const std::map<std::string, FilterSpec>& Filters() {
  static const std::map<std::string, FilterSpec> filters = {
      {"local-threshold", {{}, false}},
      {"contrast-max", {{}, false}},
      {"equalize", {{}, false}},
      {"remove-background", {{"--reference", "--strength"}, true}},
      {"binarize-ocr", {{"--mode"}, false}},
      {"binarize-command", {{"--mode", "--capture-source"}, false}},
      {"binarize-camera", {{"--mode", "--capture-source"}, false}},
      {"magnify2x", {{}, false}},
      {"pack", {{}, false}},
      {"sharpen", {{"--strength"}, false}},
      {"denoise", {{}, false}},
      {"denoise-bilevel", {{}, true}},
      {"thicken", {{}, true}},
  };
  return filters;
}

// Runs filter NAME; fills OUTPUT (a grey page, or raw bytes for pack).
std::optional<Failure> RunFilter(const std::string& name, const Options& options, const Page& in,
                                 std::vector<std::uint8_t>& output, int& outWidth, int& outHeight) {
  const int w = in.width, h = in.height;
  // The output has the size of IN unless a branch says otherwise; only magnify2x does.
  outWidth = w;
  outHeight = h;
  std::string error;
  // Captures error by reference, so the text is read when the lambda is called, after the filter
  // has had the chance to fill it.
  auto failed = [&](const std::string& what) { return Failure{1, what + " failed: " + (error.empty() ? "unknown error" : error)}; };

  if (name == "local-threshold") {
    output.resize(in.pixels.size());
    if (!LocalThreshold(in.pixels.data(), w, h, output.data(), {}, &error)) return failed(name);
  } else if (name == "contrast-max") {
    // For the filters that return their page, an empty vector is the sign of failure; those that
    // write into a given buffer return false instead, and need output sized beforehand.
    output = ContrastMaxThreshold(in.pixels.data(), w, h, {}, &error);
    if (output.empty()) return failed(name);
  } else if (name == "equalize") {
    output = EqualizeContrast(in.pixels.data(), w, h, &error);
    if (output.empty()) return failed(name);
  } else if (name == "remove-background") {
    // ParseOptions has only checked that the given names are allowed, so the required ones are
    // checked here, before at() is used, which would throw for a missing name.
    if (!options.count("--reference") || !options.count("--strength")) {
      return Failure{2, "remove-background needs --reference REF and --strength T"};
    }
    const auto strength = WholeNumber(options.at("--strength"));
    if (!strength || *strength < 0 || *strength > 150) {
      return Failure{2, "--strength must be a whole number from 0 to 150, not '" + options.at("--strength") + "'"};
    }
    Page reference;
    // The reference is read with the bilevel test off, since it is a grey page. It still has to
    // meet the other demands on IN, including the width.
    if (auto f = ReadPage(options.at("--reference"), false, reference)) return f;
    // RemoveBackground gets a single width and height for both pages, so a smaller reference would
    // be read past its end.
    if (reference.width != w || reference.height != h) {
      return Failure{1, "the reference page is " + std::to_string(reference.width) + " x " +
                            std::to_string(reference.height) + " but IN is " + std::to_string(w) + " x " +
                            std::to_string(h)};
    }
    output.resize(in.pixels.size());
    if (!RemoveBackground(in.pixels.data(), reference.pixels.data(), output.data(), w, h, *strength, {}, &error)) {
      // A page larger than kMaxWalkExtent in either direction counts as wrong use (2); for other
      // sizes the filter itself has failed (1). The binarize filters below draw the same line.
      return Failure{w > kMaxWalkExtent || h > kMaxWalkExtent ? 2 : 1, error};
    }
  } else if (name.rfind("binarize-", 0) == 0) {
    // This branch is chosen by the prefix and serves the three binarize filters, which share the
    // checks on the mode and the settings.
    if (!options.count("--mode")) return Failure{2, name + " needs --mode 1 or --mode 2"};
    const auto mode = WholeNumber(options.at("--mode"));
    if (!mode || (*mode != 1 && *mode != 2)) return Failure{2, "--mode must be 1 or 2, not '" + options.at("--mode") + "'"};
    // Stays 0 when the option is not given. For binarize-ocr it cannot be given at all, because
    // the table does not list it and ParseOptions refuses it.
    int captureSource = 0;
    if (options.count("--capture-source")) {
      const auto source = WholeNumber(options.at("--capture-source"));
      if (!source || (*source != 0 && *source != 1)) {
        return Failure{2, "--capture-source must be 0 or 1, not '" + options.at("--capture-source") + "'"};
      }
      captureSource = *source;
    }
    // The switches of pagora.ini, read into a record of this run's own.
    SettingsRecord record;
    LoadSettings(record, SettingsFilePath());
    const BinarizeSettings switches = ReadBinarizeSettings(record);
    if (name == "binarize-ocr") {
      output = BinarizeForOcr(in.pixels.data(), w, h, *mode, switches, {}, &error);
    } else if (name == "binarize-command") {
      output = BinarizeForCommand(in.pixels.data(), w, h, *mode, captureSource, switches, {}, &error);
    } else {
      output = BinarizeForCamera(in.pixels.data(), w, h, *mode, captureSource, switches, {}, &error);
    }
    if (output.empty()) {
      return Failure{w > kMaxWalkExtent || h > kMaxWalkExtent ? 2 : 1, name + " failed: " + error};
    }
  } else if (name == "magnify2x") {
    MagnifiedPage magnified;
    // The scope object lives until the end of this branch, so it covers the call to MagnifyX2.
    // Sharpen does the same with its own stage.
    StageScope stage(kStageMagnify);
    if (!MagnifyX2(in.pixels.data(), w, h, magnified, {}, &error)) return failed(name);
    // Only the pixel vector is moved out; the width and height are plain values that can still be
    // read afterwards.
    output = std::move(magnified.pixels);
    outWidth = magnified.width;
    outHeight = magnified.height;
  } else if (name == "pack") {
    // These are packed bytes and not a grey page, so RunFilterCommand has to send them to
    // WriteRaw. The width and height set above play no part there.
    output = PackBilevelPage(in.pixels.data(), w, h);
  } else if (name == "sharpen") {
    if (!options.count("--strength")) return Failure{2, "sharpen needs --strength S"};
    const auto strength = RealNumber(options.at("--strength"));
    if (!strength) return Failure{2, "--strength must be a number, not '" + options.at("--strength") + "'"};
    StageScope stage(kStageSharpening);
    output = SharpenGrey(in.pixels.data(), w, h, *strength, &error);
    if (output.empty()) return failed(name);
  } else if (name == "denoise") {
    output = DenoiseGrey(in.pixels.data(), w, h, {}, &error);
    if (output.empty()) return failed(name);
  } else if (name == "denoise-bilevel") {
    // DenoiseBilevel changes the 1-bit rows in place, so it needs a copy it may write to;
    // ThickenBilevel below leaves its input alone and returns new rows.
    std::vector<std::uint8_t> rows = ToKitRows(in);
    if (!DenoiseBilevel(rows.data(), w, h, &error)) return failed(name);
    output = FromKitRows(rows, w, h);
  } else if (name == "thicken") {
    const std::vector<std::uint8_t> rows = ToKitRows(in);
    const std::vector<std::uint8_t> thick = ThickenBilevel(rows.data(), w, h, &error);
    if (thick.empty()) return failed(name);
    output = FromKitRows(thick, w, h);
  }
  return std::nullopt;
}

}  // namespace

int RunFilterCommand(const std::vector<std::string>& args) {
  // Help is looked for before anything else, so it works without a filter name and next to
  // arguments that would otherwise be refused.
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    PrintImageOpFilterUsage(stdout);
    std::fputs("\nOptions:\n  -h, --help   show this help\n\n", stdout);
    std::fputs(kExitStatusHelp, stdout);
    std::fputs("  3  an image command does nothing for this image (for example scale to the\n"
               "     size it has already); OUT is not written\n",
               stdout);
    return 0;
  }
  // Image commands leave here, before the count of arguments is checked, because RunImageOpFilter
  // does that itself and has its own options and exit status 3.
  if (!args.empty() && IsImageOpFilter(args[0])) return RunImageOpFilter(args);
  if (args.size() < 3) {
    std::fputs(args.empty() ? "pagora filter: no filter given\n" : "pagora filter: IN and OUT are needed\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& name = args[0];
  const auto filter = Filters().find(name);
  if (filter == Filters().end()) {
    return Report({2, "unknown filter '" + name + "' (pagora filter --help lists them)"});
  }
  Options options;
  // The check for three words above makes begin() + 3 valid; with exactly three the list of
  // options is empty.
  if (auto f = ParseOptions(std::vector<std::string>(args.begin() + 3, args.end()), filter->second.options, options)) {
    return Report(*f);
  }
  // The options must be parsed by now, since the reference page is an input that OUT could clash
  // with as well. The check comes before any image is read or written, so a clash leaves the files
  // as they were.
  std::vector<std::string> inputs{args[1]};
  if (options.count("--reference")) inputs.push_back(options.at("--reference"));
  if (auto clash = FindOutputClash(inputs, {args[2]})) return Report({2, *clash});
  Page in;
  if (auto f = ReadPage(args[1], filter->second.bilevelInput, in)) return Report(*f);
  std::vector<std::uint8_t> output;
  int outWidth = 0, outHeight = 0;
  if (auto f = RunFilter(name, options, in, output, outWidth, outHeight)) return Report(*f);
  // OUT is touched only here, after the filter has succeeded, so a failure in reading or filtering
  // writes nothing.
  const auto written = name == "pack" ? WriteRaw(args[2], output) : WritePng(args[2], outWidth, outHeight, output);
  if (written) return Report(*written);
  return 0;
}

}  // namespace pagora
