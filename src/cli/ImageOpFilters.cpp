/*
 * Runs the image commands of `pagora filter` by turning command-line words into an ImageOpOptions
 * record and handing it to RunImageOp. One option table serves both the usage text and the check
 * for unknown options, so the two agree. Values come from the settings first and are then replaced
 * by what the command line gives, partly in a private settings record and partly in the options
 * themselves, which makes the order of those steps matter. The image is loaded only once the
 * arguments have passed, and the status of the operation is mapped to the exit status.
 */
#include "cli/ImageOpFilters.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "acquire/imagingkit/ImagingKit.h"
#include "base/Settings.h"
#include "pipeline/ImageOperations.h"

namespace pagora {
namespace {

// The name is compared with the words of the command line, dashes included; the help text is only
// printed and enforces nothing. The ranges are checked in RunImageOpFilter and have to be kept in
// step by hand.
struct OptionSpec {
  const char* name;
  const char* help;
};

// The options of each command (the values of its dialog).
const std::map<ImageOp, std::vector<OptionSpec>>& OptionTable() {
  static const std::map<ImageOp, std::vector<OptionSpec>> table = {
      {ImageOp::Colors, {{"--colors", "2, 256 or 16777216 (required)"}}},
      {ImageOp::Brightness, {{"--amount", "-100..100 (required)"}}},
      {ImageOp::Contrast, {{"--percent", "-100..100 (required)"}}},
      {ImageOp::Scale, {{"--width", "new width (required)"}, {"--height", "new height (required)"}}},
      {ImageOp::Binarize,
       {{"--equalize", "0|1 (default OCR_CONENHANCE_S)"},
        {"--maximize", "0|1 (default WOLF)"},
        {"--removal", "0..150 (default OCR_REMOVAL_S)"},
        {"--capture-source", "0|1 (1: the SRBACK strength of camera pages)"}}},
      {ImageOp::Sharpen, {{"--strength", "number (default SharpenSizeBin)"}}},
      {ImageOp::Deskew, {{"--image-source", "1 camera | 0 scanner binarization (default ImageSource)"}}},
      {ImageOp::NoiseReduction, {{"--image-source", "1 camera | 0 scanner binarization (default ImageSource)"}}},
      {ImageOp::Thicken, {{"--image-source", "1 camera | 0 scanner binarization (default ImageSource)"}}},
  };
  return table;
}

// A command without an entry in the table takes no options: it gets an empty list, so
// RunImageOpFilter refuses whatever option follows OUT.
std::vector<OptionSpec> OptionsOf(ImageOp op) {
  const auto it = OptionTable().find(op);
  return it == OptionTable().end() ? std::vector<OptionSpec>{} : it->second;
}

int Fail(int code, const std::string& text) {
  std::fprintf(stderr, "pagora filter: %s\n", text.c_str());
  return code;
}

// Reads 64 bits so that large input is still a number when its range is checked: "3000000000" is
// parsed here and then refused by the limits, before anything is narrowed to int. Trailing text,
// as in "10px", gives nothing.
std::optional<long long> Whole(const std::string& text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<float> Real(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

bool IsImageOpFilter(std::string_view name) { return FindImageOpByFilterName(name) != nullptr; }

void PrintImageOpFilterUsage(std::FILE* out) {
  std::fputs("\nImage commands (any depth IN, the result written as PNG; as the \"Image  \" menu):\n", out);
  for (const ImageOpInfo& info : ImageOps()) {
    std::fprintf(out, "  %-22s -> \"%s\"\n", info.filterName, info.caption);
    for (const OptionSpec& o : OptionsOf(info.op)) std::fprintf(out, "      %-18s %s\n", o.name, o.help);
  }
}

int RunImageOpFilter(const std::vector<std::string>& args) {
  if (args.size() < 3) return Fail(2, "usage: pagora filter NAME IN OUT [OPTIONS]");
  const ImageOpInfo* info = FindImageOpByFilterName(args[0]);
  if (info == nullptr) return Fail(2, "unknown image command '" + args[0] + "'");
  std::set<std::string> allowed;
  for (const OptionSpec& o : OptionsOf(info->op)) allowed.insert(o.name);
  std::map<std::string, std::string> given;
  // Words after OUT come in pairs. Each name is looked up before its value is asked for, and a
  // second use is an error, so the order of the options has no effect.
  for (std::size_t i = 3; i < args.size(); i += 2) {
    if (!allowed.count(args[i])) return Fail(2, "unknown option '" + args[i] + "' for " + args[0]);
    if (i + 1 >= args.size()) return Fail(2, "option " + args[i] + " needs a value");
    if (given.count(args[i])) return Fail(2, "option " + args[i] + " is given twice");
    given[args[i]] = args[i + 1];
  }
  // Uses at(), which throws for a missing name, so the callers test count() first. The same holds
  // for the lambda bad below. Text that is no number and a number out of range both give nothing
  // and end in the same message.
  auto whole = [&](const char* name, long long low, long long high) -> std::optional<long long> {
    const auto v = Whole(given.at(name));
    if (!v || *v < low || *v > high) return std::nullopt;
    return v;
  };
  auto bad = [&](const char* name, const std::string& range) {
    return Fail(2, std::string(name) + " must be " + range + ", not '" + given.at(name) + "'");
  };

  SettingsRecord record;  // this run's own: the program's settings stay as they are
  LoadSettings(record, SettingsFilePath());
  ImageOpOptions options;
  // Colours, brightness, contrast and scale refuse to run without their values; binarize and
  // sharpen fall back on the settings.
  switch (info->op) {
    case ImageOp::Colors: {
      if (!given.count("--colors")) return Fail(2, "colors needs --colors 2|256|16777216");
      const auto v = Whole(given.at("--colors"));
      if (!v || (*v != 2 && *v != 256 && *v != 16777216)) return bad("--colors", "2, 256 or 16777216");
      options.colours = *v;
      break;
    }
    case ImageOp::Brightness: {
      if (!given.count("--amount")) return Fail(2, "brightness needs --amount N");
      const auto v = whole("--amount", -100, 100);
      if (!v) return bad("--amount", "a whole number from -100 to 100");
      options.amount = int(*v);
      break;
    }
    case ImageOp::Contrast: {
      if (!given.count("--percent")) return Fail(2, "contrast needs --percent N");
      const auto v = whole("--percent", -100, 100);
      if (!v) return bad("--percent", "a whole number from -100 to 100");
      options.percent = int(*v);
      break;
    }
    case ImageOp::Scale: {
      if (!given.count("--width") || !given.count("--height")) return Fail(2, "scale needs --width W --height H");
      const auto w = Whole(given.at("--width")), h = Whole(given.at("--height"));
      if (!w || !h) return Fail(2, "--width and --height must be whole numbers");
      // Gets the 64-bit values, before the casts to int below could cut them. An empty text means
      // the size is accepted.
      if (std::string problem = ScaleSizeProblem(*w, *h); !problem.empty()) return Fail(2, problem);
      options.width = int(*w);
      options.height = int(*h);
      break;
    }
    case ImageOp::Binarize: {
      // The dialog's values go into this process's record only: the command
      // line never rewrites pagora.ini.
      if (given.count("--equalize")) {
        const auto v = whole("--equalize", 0, 1);
        if (!v) return bad("--equalize", "0 or 1");
        // Goes into the record and not into options, so it takes effect through ReadPageSettings
        // after the switch. The maximize and removal values travel the same way.
        record.OCR_CONENHANCE_S = int(*v);
      }
      if (given.count("--maximize")) {
        const auto v = whole("--maximize", 0, 1);
        if (!v) return bad("--maximize", "0 or 1");
        record.WOLF = int(*v);
      }
      if (given.count("--removal")) {
        const auto v = whole("--removal", 0, 150);
        if (!v) return bad("--removal", "a whole number from 0 to 150");
        record.OCR_REMOVAL_S = int(*v);
      }
      if (given.count("--capture-source")) {
        const auto v = whole("--capture-source", 0, 1);
        if (!v) return bad("--capture-source", "0 or 1");
        options.captureSource = int(*v);
      }
      // Turns the switch into a mode number: 1 becomes mode 2 and any other value mode 1. It is
      // read after the override above, so "--equalize 0" gives mode 1 whatever pagora.ini holds.
      options.equalizeMode = record.OCR_CONENHANCE_S.load() == 1 ? 2 : 1;
      break;
    }
    case ImageOp::Sharpen: {
      options.strength = float(ReadSetting("SharpenSizeBin", 0));
      if (given.count("--strength")) {
        const auto v = Real(given.at("--strength"));
        if (!v) return bad("--strength", "a number");
        options.strength = *v;
      }
      break;
    }
    // The remaining commands have no values of their own to set here; their --image-source, where
    // allowed, is handled after the switch.
    default: break;
  }
  // Must come after the switch, which may have changed the record for binarize. The --image-source
  // value below has to follow in turn, because this assignment would overwrite it.
  options.page = ReadPageSettings(record);
  options.dewarp = DefaultDewarpRun();
  if (given.count("--image-source")) {
    const auto v = whole("--image-source", 0, 1);
    if (!v) return bad("--image-source", "0 or 1");
    options.page.binarizationType = int(*v);
  }

  // Arguments that are wrong have returned 2 by now, so they are reported even when IN does not
  // exist.
  kit::ImgHandle image = kit::ImgLoadFile(args[1]);
  if (!image) return Fail(1, kit::ImgFileFailureText(args[1]));
  ImageOpResult result = RunImageOp(info->op, image.get(), options);
  // Only Done goes on to the save below; the other cases return first and leave OUT unwritten. A
  // cancelled run counts as a failure, with status 1.
  switch (result.status) {
    case ImageOpStatus::Done: break;
    case ImageOpStatus::Nothing:
      return Fail(3, std::string(info->filterName) + " does nothing for this " +
                         std::to_string(kit::ImgInfo(image.get()).bitCount) + "-bit image; " + args[2] +
                         " was not written");
    case ImageOpStatus::Refused: return Fail(2, std::string(info->filterName) + ": " + result.message);
    case ImageOpStatus::Cancelled:
    case ImageOpStatus::Failed: return Fail(1, std::string(info->filterName) + " failed: " + result.message);
  }
  if (!kit::ImgSave(result.image.get(), args[2], "PNG", kit::SaveOptions(), kit::kSaveUseLastPath))
    return Fail(1, "cannot write " + kit::ImgFileFailureText(args[2]));
  return 0;
}

}  // namespace pagora
