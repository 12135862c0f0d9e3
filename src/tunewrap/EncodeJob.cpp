/*
 * Runs the encoder as a child process and ties its end to the fate of the earlier MP3. Start makes
 * the backup before it launches anything and sets running_ once the process is up. After that
 * OnFinished or Cancel, whichever comes first, clears the flag and settles the backup; the other
 * then finds the flag down and returns, so a run is settled once.
 */
#include "tunewrap/EncodeJob.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cerrno>

namespace tunewrap {

EncodeJob::EncodeJob(QObject* parent) : QObject(parent) {
  connect(&process_, &QProcess::finished, this, &EncodeJob::OnFinished);
}

EncodeJob::~EncodeJob() { Cancel(); }

EncodeJob::StartResult EncodeJob::Start(const EncoderCommand& command, const QString& mp3Path,
                                        int* errorCode) {
  *errorCode = 0;
  if (running_) return StartResult::LaunchFailed;  // one encode at a time
  std::error_code backupError;
  if (!backup_.Make(mp3Path.toStdString(), backupError)) {
    *errorCode = backupError.value();
    return StartResult::BackupFailed;
  }
  mp3Path_ = mp3Path;

  QStringList arguments;
  for (std::size_t i = 1; i < command.arguments.size(); ++i)
    arguments << QString::fromStdString(command.arguments[i]);
  const QString program = QString::fromStdString(command.arguments.front());
  process_.setProgram(program);
  process_.setArguments(arguments);
  // The encoder reads the tag texts in the character set of its locale;
  // they are passed as UTF-8.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  process_.setProcessEnvironment(environment);
  // Its progress output is not shown; unread pipes would stall it.
  process_.setStandardInputFile(QProcess::nullDevice());
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.setStandardErrorFile(QProcess::nullDevice());
  process_.start();
  if (!process_.waitForStarted(-1)) {
    // QProcess hands out no errno, so access() is asked afterwards: a missing program gives
    // ENOENT, while one that may be executed but still did not start is reported as ENOEXEC.
    const QByteArray path = QFile::encodeName(program);
    *errorCode = ::access(path.constData(), X_OK) == 0 ? ENOEXEC : errno;
    backup_.Restore();
    return StartResult::LaunchFailed;
  }
  running_ = true;
  return StartResult::Started;
}

void EncodeJob::OnFinished(int exitCode, QProcess::ExitStatus status) {
  if (!running_) return;
  running_ = false;
  const bool encoded =
      status == QProcess::NormalExit && exitCode == 0 && QFileInfo(mp3Path_).isFile();
  if (encoded)
    backup_.Discard();
  else
    backup_.Restore();
  emit Finished(encoded);
}

void EncodeJob::Cancel() {
  if (!running_) return;
  // Cleared before the kill, because waitForFinished can deliver the finished signal to
  // OnFinished, which must then return without emitting Finished.
  running_ = false;
  process_.kill();
  // The encoder must be gone before the old file is put back, or it could still write under that
  // name.
  process_.waitForFinished(-1);
  backup_.Restore();
}

}  // namespace tunewrap
