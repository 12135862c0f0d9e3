#pragma once
// The application object: reads the command line ("/i:" input WAV, "/o:"
// output file), makes the main dialog and runs it. The program ends when the
// dialog closes.
#include <QStringList>
#include <memory>

#include "tunewrap/CwavwrapDlg.h"

namespace tunewrap {

class CwavwrapApp {
 public:
  // `arguments` without the program name.
  explicit CwavwrapApp(const QStringList& arguments);
  ~CwavwrapApp();

  // Parses the command line and makes the main dialog.
  CwavwrapDlg& InitInstance();
  // Runs the dialog; the program's exit status: 0 when an MP3 was made,
  // 1 otherwise (cancelled, failed, or no encoder).
  int Run();

 private:
  QStringList arguments_;
  std::unique_ptr<CwavwrapDlg> dialog_;
};

}  // namespace tunewrap
