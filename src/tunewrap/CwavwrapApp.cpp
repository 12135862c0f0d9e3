/*
 * Turns the command line into a dialog and the dialog's result into an exit status. An option that
 * is not given becomes an empty string, which the dialog takes as no preset.
 */
#include "tunewrap/CwavwrapApp.h"

#include "tunewrap/CCmdLineParser.h"

namespace tunewrap {

CwavwrapApp::CwavwrapApp(const QStringList& arguments) : arguments_(arguments) {}

CwavwrapApp::~CwavwrapApp() = default;

CwavwrapDlg& CwavwrapApp::InitInstance() {
  std::vector<std::string> arguments;
  for (const QString& a : arguments_) arguments.push_back(a.toStdString());
  const CCmdLineParser parser(arguments);
  const QString input = QString::fromStdString(parser.Value('i').value_or(std::string()));
  const QString output = QString::fromStdString(parser.Value('o').value_or(std::string()));
  dialog_ = std::make_unique<CwavwrapDlg>(input, output);
  return *dialog_;
}

int CwavwrapApp::Run() {
  // Keeps a dialog that the caller already made and perhaps filled in.
  if (!dialog_) InitInstance();
  dialog_->exec();
  return dialog_->ExitStatus();
}

}  // namespace tunewrap
