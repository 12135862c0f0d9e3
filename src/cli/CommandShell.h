// The page road without a window, for the commands that run pages through
// it: nothing is shown, no ticker runs, prompts and messages go to standard
// error under the command's name, and the page's settings come from a record
// of the command's own (pagora.ini as the program reads it), never from the
// program's settings. What becomes of a reading and of the text window's text
// is the command's own (startReading, showText).
#pragma once

#include <cstdio>
#include <string>

#include "base/Settings.h"
#include "pipeline/PipelineShell.h"

namespace pagora {

class CommandShell : public PipelineShell {
 public:
  // COMMAND ("pagora scan") heads every message; SETTINGS must outlive the shell.
  CommandShell(const char* command, SettingsRecord& settings) : command_(command), settings_(settings) {}

  PageSettings pageSettings() override { return ReadPageSettings(settings_); }
  void setWorkingImageSource(int value) override { settings_.workingImageSource = value; }
  void setWorkingDcOcr(int value) override { settings_.DCOCR = value; }
  void setStatusText(const std::string&) override {}
  void showReady() override {}
  void showProgress(int) override {}
  void startTicker() override {}
  void playTick() override {}
  void messageBox(const std::string& utf8) override { std::fprintf(stderr, "%s: %s\n", command_, utf8.c_str()); }
  void announce(const std::string& utf8) override { messageBox(utf8); }
  bool readingActive() override { return false; }
  bool readsGrowingPages() override { return false; }  // the page is handed over at its end
  void startGrowingReading() override {}
  void pageTextGrew() override {}
  void pageTextComplete() override {}
  void showPage(kit::ImgHandle, const std::string&, bool) override {}
  void cameraPreview(bool) override {}
  void activateMainWindow() override {}
  bool exiting() override { return false; }

 private:
  const char* command_;
  SettingsRecord& settings_;
};

}  // namespace pagora
