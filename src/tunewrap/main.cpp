// tunewrap: encodes a WAV file to MP3 through the lame encoder, with presets,
// stereo mode, MPEG flags and ID3v2 tags. "tunewrap /i:in.wav /o:out.mp3"
// hands the files over; otherwise the user picks them in the dialog.
#include <QApplication>

#include "tunewrap/CwavwrapApp.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("wavwrap"));
  QApplication::setOrganizationName(QStringLiteral("Vantorel"));
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  tunewrap::CwavwrapApp app(arguments);
  return app.Run();
}
