#pragma once
// One run of the encoder: the existing MP3 moved aside, the encoder started
// with its argument vector (never through a shell), and at its end the new
// MP3 kept or the old one brought back. Cancel stops the encoder and brings
// the old file back too.
#include <QObject>
#include <QProcess>
#include <QString>

#include "tunewrap/EncoderCommand.h"
#include "tunewrap/Mp3Backup.h"

namespace tunewrap {

class EncodeJob : public QObject {
  Q_OBJECT
 public:
  explicit EncodeJob(QObject* parent = nullptr);
  ~EncodeJob() override;

  enum class StartResult { Started, BackupFailed, LaunchFailed };
  // `errorCode` gets the system error of a failed start.
  StartResult Start(const EncoderCommand& command, const QString& mp3Path, int* errorCode);
  bool IsRunning() const { return running_; }
  qint64 ProcessId() const { return process_.processId(); }
  // Ends a running encoder at once and restores the earlier MP3.
  void Cancel();

 signals:
  // Encoded: the encoder ended normally with status 0 and the MP3 exists.
  void Finished(bool encoded);

 private:
  void OnFinished(int exitCode, QProcess::ExitStatus status);

  QProcess process_;
  Mp3Backup backup_;
  QString mp3Path_;
  bool running_ = false;
};

}  // namespace tunewrap
