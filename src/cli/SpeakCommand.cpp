/*
 * Turns the command's words into one text and has it spoken, either through the audio server or
 * into a WAV file. All arguments are judged before any speech work starts, so a bad one returns 2
 * without touching the synthesiser. The voice parameters then come from a settings record local to
 * the run, with the language of the command line taking precedence over the stored one.
 * Synthesiser and voice are checked ahead of both outputs, which share the same decoded text and
 * parameters; failures from there on return 1.
 */
#include "cli/SpeakCommand.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/Language.h"
#include "base/Settings.h"
#include "cli/CommandText.h"
#include "speech/AudioOut.h"
#include "speech/SpeechEngine.h"
#include "speech/SpeechFile.h"
#include "speech/Synthesizer.h"
#include "speech/TextWidening.h"
#include "speech/Voices.h"

namespace pagora {
namespace {

constexpr const char* kUsage = "usage: pagora speak TEXT [--language L] [--wav OUT]\n";

void Help() {
  std::printf(
      "Usage: pagora speak TEXT... [--language L] [--wav OUT]\n"
      "Speaks TEXT (the words joined by spaces) with the voice of the language, through the\n"
      "audio server, or into a WAV file.\n\n"
      "Options:\n"
      "  --language L   the voice's language for this run only (not saved):\n"
      "                 %s\n"
      "  --wav OUT      write the speech into the WAV file OUT instead of playing it\n"
      "  --             every argument after this one is TEXT, even when it starts with \"-\"\n"
      "  -h, --help     show this help\n\n"
      "%s",
      kLanguageOptionHelp, kExitStatusHelp);
}

int BadArguments(const std::string& why) {
  std::fprintf(stderr, "pagora speak: %s\n%s", why.c_str(), kUsage);
  return 2;
}

int Failed(const std::string& why) {
  std::fprintf(stderr, "pagora speak: %s\n", why.c_str());
  return 1;
}

// The unsigned char matters: UTF-8 bytes above 127 would be negative in a signed char, which
// std::isspace does not accept. An empty text counts as only space.
bool OnlySpace(const std::string& text) {
  for (unsigned char c : text)
    if (!std::isspace(c)) return false;
  return true;
}

}  // namespace


int RunSpeakCommand(const std::vector<std::string>& args) {
  std::string text;
  bool haveText = false;
  int language = 0;
  std::string wavPath;
  bool haveWav = false;
  bool optionsEnded = false;
  if (WantsHelp(args)) {
    Help();
    return 0;
  }
  // Words that are not options may stand before, between or after the options. After "--" even
  // "--wav" is text, and a lone "-" is text at any place.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--language") {
      std::string why;
      language = TakeLanguageValue(args, i, why);
      // 0 is no language here: it marks a refused value, with the reason in `why`, and further
      // down it means that no `--language` was given.
      if (language == 0) return BadArguments(why);
    } else if (!optionsEnded && a == "--wav") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return BadArguments("--wav needs a file name");
      wavPath = args[++i];
      haveWav = true;
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      return BadArguments("unknown option '" + a + "'");
    } else {
      // The flag rather than text.empty() decides on the space, so an empty first word still
      // counts as a word: "" and "a" give " a".
      if (haveText) text.push_back(' ');
      text += a;
      haveText = true;
    }
  }
  if (!haveText || OnlySpace(text)) return BadArguments("no text to speak");
  if (haveWav && std::filesystem::is_directory(wavPath))
    return BadArguments("'" + wavPath + "' is a folder, not a file name");

  SettingsRecord record;  // this run's own: the program's settings stay as they are
  LoadSettings(record, SettingsFilePath());
  if (language == 0) language = record.Language.load();  // any stored value: English voice
  const speech::VoiceParams params = speech::VoiceParamsFrom(record, language);

  if (!speech::SynthesizerAvailable())
    return Failed("the speech synthesiser cannot start (is the espeak-ng data installed?)");
  if (!speech::VoiceExists(params.voice))
    return Failed("the voice '" + params.voice + "' is not installed");

  const std::wstring wide = speech::DecodeUtf8(text);
  if (haveWav) {
    speech::SpeechFileOptions options;
    options.voice = params;
    const speech::SpeechFileResult result = speech::SpeakToWavFile(wide, wavPath, options);
    // The writer's own reason is preferred; the general message is for a failure that came without
    // one.
    if (result.status == speech::SpeechFileStatus::Ok) return 0;
    if (!result.error.empty()) return Failed(result.error);
    return Failed("the speech could not be written to " + wavPath);
  }

  std::unique_ptr<speech::AudioOut> audio = speech::OpenDefaultAudioOut();
  // An output that discards its sound would let the command seem to succeed in silence, so it is
  // refused before speaking. The WAV branch has returned by now and needs no audio server.
  if (audio->Discards())
    return Failed("no audio server is running, so nothing can be played (--wav FILE writes the speech to a file)");
  if (!speech::SpeakAndWait(*audio, wide, params))
    return Failed("the text could not be played (the audio server refused or lost the stream)");
  return 0;
}

}  // namespace pagora
