/*
 * Scans pages and turns each into text before the next is handled. Scanner events arrive in one
 * loop; a page image goes through the reading pipeline, which hands its text to the shell, and
 * from there it goes to the output and, if asked, to the voice. Settings, language data, audio and
 * the output file are checked before the scan begins, and a file output is committed only after
 * the loop has ended.
 */
#include "cli/ScanCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "acquire/scanner/SaneScanner.h"
#include "acquire/scanner/ScanMessages.h"
#include "acquire/scanner/ScannerSettings.h"
#include "base/Catalogue.h"
#include "base/Log.h"
#include "base/SafeOutputFile.h"
#include "base/Settings.h"
#include "cli/CommandShell.h"
#include "cli/CommandText.h"
#include "pipeline/PageOrientation.h"
#include "pipeline/ReadingPipeline.h"
#include "pipeline/Recognition.h"
#include "speech/AudioOut.h"
#include "speech/SpeechEngine.h"
#include "speech/Voices.h"
#include "speech/TextWidening.h"

namespace pagora {
namespace {

using namespace std::chrono_literals;

// Goes to standard error, since standard output may be carrying the page text.
void ScanUsage() {
  std::fprintf(stderr,
               "pagora scan: usage: pagora scan [--device NAME] [--source NAME] [--list] [--text OUT|-] "
               "[--speak]\n");
}

void ScanHelp() {
  // The path behind c_str() may be a temporary; it lives until the whole printf call is done, so
  // the pointer must not be moved into a variable ahead of the call.
  std::printf(
      "Usage: pagora scan [--device NAME] [--source NAME] [--list] [--text OUT|-] [--speak]\n"
      "Scans a page (every page of a document feeder) at 300 dpi in grey, reads it as the window's\n"
      "reading key does with a scanner, and writes its text as UTF-8.\n\n"
      "Options:\n"
      "  --list          list the scanners (name, vendor, model, type) and end\n"
      "  --device NAME   the scanner's SANE name (default: the one \"Set Scanner\" chose, else\n"
      "                  the first one found)\n"
      "  --source NAME   the scanner's source to scan from, e.g. \"Automatic Document Feeder\"\n"
      "  --text OUT      write the text into the file OUT (\"-\" or no --text: standard output)\n"
      "  --speak         read each page aloud as soon as it is recognised\n"
      "  -h, --help      show this help\n"
      "The device's own options come from the [Options] section of %s.\n\n"
      "%s",
      scanner::ScannerSettingsPath().empty() ? "scanner.ini" : scanner::ScannerSettingsPath().c_str(),
      kExitStatusHelp);
}

// The scanned pages' road on a terminal: their text is collected.
class TerminalShell : public CommandShell {
 public:
  explicit TerminalShell(SettingsRecord& settings) : CommandShell("pagora scan", settings) {}
  void startReading(const std::string&) override {}
  // Appends, so text that arrives in several calls for one page is kept whole until it is taken.
  void showText(const std::string& latin1) override {
    std::lock_guard lock(mutex_);
    text_ += latin1;
  }
  // The swap hands over the text and leaves the store empty under one lock, so the next page does
  // not repeat this one.
  std::string TakeText() {
    std::lock_guard lock(mutex_);
    std::string t;
    t.swap(text_);
    return t;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// Prints scanners as their events come in and ends at the Finished event. The 60 seconds limit
// each single wait, not the whole search: every event that arrives starts a new minute.
int ListScanners() {
  scanner::SaneScanner room;
  const int id = room.List();
  std::vector<std::string> printed;
  for (;;) {
    std::optional<scanner::ScanEvent> e = room.WaitEvent(60s);
    if (!e) {
      std::fprintf(stderr, "pagora scan: the scanners did not answer within a minute\n");
      return 1;
    }
    if (e->request != id) continue;
    if (e->kind == scanner::ScanEvent::Kind::Devices) {
      for (const scanner::DeviceInfo& d : e->devices) {
        // A later event may name a device again; each name is printed once.
        if (std::find(printed.begin(), printed.end(), d.name) != printed.end()) continue;
        printed.push_back(d.name);
        std::printf("%s\t%s\t%s\t%s\n", d.name.c_str(), d.vendor.c_str(), d.model.c_str(), d.type.c_str());
        // Flushed line by line, so a program reading through a pipe sees each scanner while the
        // search goes on.
        std::fflush(stdout);
      }
    } else if (e->kind == scanner::ScanEvent::Kind::Finished) {
      if (printed.empty()) {
        std::fprintf(stderr, "pagora scan: %s\n", LocalText(Message::NoScannerFound, 1).c_str());
        return 1;
      }
      return 0;
    }
  }
}

}  // namespace

int RunScanCommand(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    ScanHelp();
    return 0;
  }
  // Optional, so that a name given as "" still counts as given and overrides the saved choice.
  std::optional<std::string> device, source;
  std::string textOut;
  bool list = false, speak = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue = a == "--device" || a == "--text" || a == "--source";
    // Checked before the ++i below, which would otherwise step past the end. The next word is
    // taken as the value whatever it looks like: "--text --list" writes to a file called "--list".
    if (takesValue && i + 1 >= args.size()) {
      std::fprintf(stderr, "pagora scan: %s needs a value\n", a.c_str());
      ScanUsage();
      return 2;
    }
    if (a == "--device") {
      device = args[++i];
    } else if (a == "--source") {
      source = args[++i];
    } else if (a == "--text") {
      textOut = args[++i];
    } else if (a == "--list") {
      list = true;
    } else if (a == "--speak") {
      speak = true;
    } else {
      std::fprintf(stderr, "pagora scan: unknown argument '%s'\n", a.c_str());
      ScanUsage();
      return 2;
    }
  }
  // Comes after the whole parse, so a wrong argument following --list still ends with status 2.
  // The other options have no effect on a listing.
  if (list) return ListScanners();

  // The reading road with the settings of pagora.ini, its text handed back
  // as in graphical mode; nothing of it is written back.
  SettingsRecord record;
  LoadSettings(record, SettingsFilePath());
  record.TextWindow = 1;
  record.ReadView = 0;
  ConfigureKocrData();
  const int language = record.Language.load();
  // Missing language data ends the run here, before a sheet is drawn in for nothing.
  if (auto problem = TrainedDataProblem(language, TessdataFolder(), false)) {
    std::fprintf(stderr, "pagora scan: %s\n", problem->c_str());
    return 1;
  }
  std::unique_ptr<speech::AudioOut> audio;
  if (speak) {
    audio = speech::OpenDefaultAudioOut();
    if (audio->Discards()) {
      std::fprintf(stderr, "pagora scan: no audio server answers, so nothing can be spoken\n");
      return 1;
    }
  }
  SafeOutputFile file;
  const bool toStdout = textOut.empty() || textOut == "-";
  // Opened before the scan, so a path that cannot be written is reported before any page is fed.
  if (!toStdout && !file.Open(textOut)) {
    std::fprintf(stderr, "pagora scan: %s\n", file.Error().c_str());
    return 1;
  }
  bool writeFailed = false;
  // Takes one page's text at a time. The first failure is reported and sets writeFailed, which
  // turns later calls into no-ops, so the message appears once while scanning goes on. For
  // standard output the flush must succeed too, because fwrite alone may only have filled the
  // buffer.
  auto write = [&](const std::string& utf8) {
    if (writeFailed || utf8.empty()) return;
    const bool ok = toStdout ? std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size() &&
                                   std::fflush(stdout) == 0
                             : file.Write(utf8.data(), utf8.size());
    if (!ok) {
      std::fprintf(stderr, "pagora scan: %s cannot be written%s%s\n", toStdout ? "standard output" : textOut.c_str(),
                   toStdout ? "" : ": ", toStdout ? "" : file.Error().c_str());
      writeFailed = true;
    }
  };

  const scanner::ScannerChoice choice = scanner::ReadScannerSettings(scanner::ScannerSettingsPath());
  scanner::ScanRequest request;
  // The command line wins over the saved scanner settings, separately for device and source; the
  // device options come from the settings alone.
  request.device = device ? *device : choice.device;
  request.source = source ? *source : choice.source;
  request.deviceOptions = choice.options;

  // The recognition's own warning would repeat what the shell says.
  SetLogRule("pagora.recognition.warning=false");
  TerminalShell shell(record);
  int status = 0;
  {
    // The block ends the scanner first and then the pipeline, in reverse order of declaration. The
    // shell stands outside it because the pipeline works on it and must not outlive it.
    ReadingPipeline pipeline(shell);
    scanner::SaneScanner room;
    const int id = room.Scan(request);
    int shownPercent = -1;
    for (bool done = false; !done;) {
      std::optional<scanner::ScanEvent> e = room.WaitEvent(1s);
      // A wait that ends without an event just begins again, so a slow scanner is never given up
      // on; only Finished for this request leaves the loop.
      if (!e || e->request != id) continue;
      switch (e->kind) {
        case scanner::ScanEvent::Kind::Progress:
          // Prints only when the tens digit changes: after 34 was shown, 35 to 39 stay silent and
          // 40 prints.
          if (e->percent / 10 != shownPercent / 10) {
            shownPercent = e->percent;
            std::fprintf(stderr, "scanning page %d: %d%%\n", e->page, e->percent);
          }
          break;
        case scanner::ScanEvent::Kind::Page: {
          shownPercent = -1;
          std::fprintf(stderr, "page %d scanned\n", e->page);
          // The scanned page's road: the page-ready entry as a scanner page.
          CaptureSource().store(0);
          pipeline.OnPageReady(std::move(e->image));
          // The text is complete only once the pipeline is idle. Taking it earlier could lose part
          // of the page or mix it into the next one.
          pipeline.WaitIdle();
          const std::string latin1 = shell.TakeText();
          write(Latin1ToUtf8(latin1));
          // Blocks until the page has been spoken, so the next event is handled after that. A page
          // without text is skipped, and a speech failure is printed but leaves the exit status
          // alone.
          if (audio && !latin1.empty() &&
              !speech::SpeakAndWait(*audio, speech::WidenLatin1(latin1), speech::VoiceParamsFrom(record, language)))
            std::fprintf(stderr, "pagora scan: the page could not be spoken\n");
          break;
        }
        case scanner::ScanEvent::Kind::Finished:
          done = true;
          // No message means the scan ended well. Otherwise the status becomes 1, yet the pages
          // read before the failure stay in the output and are still committed below.
          if (auto message = scanner::ScanStatusMessage(e->status)) {
            std::fprintf(stderr, "pagora scan: %s%s%s%s\n", LocalText(*message, 1).c_str(),
                         e->detail.empty() ? "" : " (", e->detail.c_str(), e->detail.empty() ? "" : ")");
            status = 1;
          }
          break;
        default:
          break;
      }
    }
    pipeline.WaitIdle();
  }
  // The commit is skipped after a failed write, so an incomplete text is not put in place as the
  // result.
  if (!toStdout && !writeFailed && !file.Commit()) {
    std::fprintf(stderr, "pagora scan: %s\n", file.Error().c_str());
    writeFailed = true;
  }
  return writeFailed ? 1 : status;
}

}  // namespace pagora
