/*
 * Shared text helpers for the command-line front ends. Two functions build output text, two
 * inspect the argument list, and the two constants at the end are pasted into help texts. None of
 * them prints or exits; the caller does that.
 */
#include "cli/CommandText.h"

#include "acquire/imagingkit/ImagingKit.h"
#include "base/Language.h"

namespace pagora {

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() + latin1.size() / 8);
  // The unsigned loop variable keeps bytes from 0x80 up positive, so the comparison and the shift
  // below work on 128..255.
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      // Two bytes carry the upper half: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string KitFailure(const std::string& what) {
  const std::string why = kit::ImgLastErrorReason();
  return what + (why.empty() ? std::string() : " (" + why + ")");
}

int TakeLanguageValue(const std::vector<std::string>& args, size_t& i, std::string& why) {
  if (i + 1 >= args.size()) {
    why = "--language needs a language code, name or bit";
    return 0;
  }
  // The index moves before the result is known, so args[i] below names the rejected word.
  const int language = ParseLanguageArgument(args[++i]);
  if (language == 0)
    why = "unknown language '" + args[i] + "' (eng, fra, deu, ita, spa, por, swe, dan, nor, nld, fin or their bits)";
  return language;
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

const char* const kExitStatusHelp =
    "Exit status:\n"
    "  0  done\n"
    "  1  a file or device failed: an input that is missing, unreadable, damaged or not a page\n"
    "     the command can work on, an output that cannot be written, trained data, K-OCR data\n"
    "     or a voice that is missing, no audio server\n"
    "  2  wrong use: an unknown option, a missing or bad argument, outputs that clash with\n"
    "     the inputs\n";

const char* const kLanguageOptionHelp =
    "eng, fra, deu, ita, spa, por, swe, dan, nor, nld, fin (or the language's English name or\n"
    "                 its Language bit: 1, 4, 8, ... 2048)";

}  // namespace pagora
