/*
 * Writes the sound outputs asked for in turn: first one MP3 of all pages joined together, then up
 * to two talking books made from the separate pages. An empty path means that output was not asked
 * for. Nothing stops at a failure: it is printed, the status becomes 1 and stays so, and the next
 * output is still tried.
 */
#include "cli/ReadExports.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/Settings.h"
#include "base/WorkingFolder.h"
#include "speech/Mp3ExportJob.h"
#include "speech/TalkingBook.h"
#include "speech/Voices.h"

namespace pagora {
using namespace speech;

namespace {

// An unset variable and one set to nothing both come back as "", so callers cannot tell them
// apart.
std::string Environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Local time, read afresh on each call. The result must fit the 64 bytes with its closing zero;
// the longest format used here gives 14 characters.
std::string Now(const char* format) {
  const std::time_t t = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&t, &tm);
  char b[64];
  std::strftime(b, sizeof b, format, &tm);
  return b;
}

}  // namespace

int WriteReadExports(const ReadExports& exports, const std::vector<std::string>& pages,
                     const std::string& title, const SettingsRecord& record, int language) {
  int status = 0;
  const VoiceParams voice = VoiceParamsFrom(record, language);
  const WorkingFolder work = FindWorkingFolder();
  std::string all;
  for (const std::string& p : pages) {
    // The newline goes in only once some text is held, so empty pages at the start leave no trace:
    // "", "A", "B" gives "A\nB".
    if (!all.empty()) all += '\n';
    all += p;
  }

  if (!exports.mp3.empty()) {
    if (all.empty()) {
      std::fprintf(stderr, "pagora read: no text was found; %s is not written\n", exports.mp3.c_str());
    } else {
      Mp3ExportRequest r;
      r.latin1 = all;
      r.voice = voice;
      r.language = language;
      r.speakProgress = false;
      r.workFolder = work.path;
      r.encoderSetting = Environment("PAGORA_LAME");
      r.pathList = Environment("PATH");
      r.outputFile = exports.mp3;
      r.finishedWaitMs = 0;
      Mp3ExportHooks hooks;
      hooks.message = [](const std::string& m) { std::fprintf(stderr, "pagora read: %s\n", m.c_str()); };
      std::fprintf(stderr, "encoding %s\n", exports.mp3.c_str());
      const Mp3ExportResult result = RunMp3Export(r, hooks, nullptr);
      if (result.status != Mp3ExportStatus::Done) {
        // The two encoder messages were printed by the hook already.
        if (result.status != Mp3ExportStatus::EncoderMissing && result.status != Mp3ExportStatus::LaunchFailed)
          std::fprintf(stderr, "pagora read: %s: %s\n", exports.mp3.c_str(), result.error.c_str());
        status = 1;
      }
    }
  }

  for (const auto& [folder, kind] : {std::pair{exports.book, BookKind::Daisy202},
                                     std::pair{exports.mp3Book, BookKind::Mp3Folder}}) {
    if (folder.empty()) continue;
    TalkingBookRequest b;
    b.kind = kind;
    b.info.titleUtf8 = title;
    b.info.language = BookLanguageOfVoice(voice.voice);
    b.info.date = Now("%Y-%m-%d");
    // The process id keeps apart two runs that start within the same second, as in
    // "pagora-20300102030405-4321".
    b.info.identifier = "pagora-" + Now("%Y%m%d%H%M%S") + "-" + std::to_string(::getpid());
    b.pagesLatin1 = pages;
    b.voice = voice;
    b.workFolder = work.path;
    b.encoderSetting = Environment("PAGORA_LAME");
    b.pathList = Environment("PATH");
    b.folder = folder;
    b.progress = [&folder](int page, int count) {
      std::fprintf(stderr, "book page %d of %d: %s\n", page, count, folder.c_str());
    };
    const TalkingBookResult result = WriteTalkingBook(b, nullptr);
    if (!result.ok) {
      std::fprintf(stderr, "pagora read: %s: %s\n", folder.c_str(), result.error.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace pagora
