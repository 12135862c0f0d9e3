/*
 * Runs one MP3 export from Latin-1 text to a finished file. RunMp3Export speaks the text into a
 * working WAV, has the encoder turn it into a working MP3, waits for that, and writes the bytes to
 * the requested file or under the player's next numbered name. Failures go through one lambda that
 * fills the result and tells the user. Mp3ExportJob runs this on a thread, one export at a time,
 * and shares a cancel flag and a running flag with it.
 */
#include "speech/Mp3ExportJob.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <system_error>

#include "base/Catalogue.h"
#include "base/SafeOutputFile.h"
#include "speech/SpeechFile.h"

namespace pagora::speech {
namespace fs = std::filesystem;

namespace {

// Sleeps MS in short slices so that a cancel ends the pause at once.
void Pause(int ms, const std::atomic<bool>* cancel) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (cancel != nullptr && cancel->load()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

void Say(const Mp3ExportHooks& hooks, Message message, int language) {
  const std::string text = LocalText(message, language);
  if (hooks.announce && !text.empty()) hooks.announce(text);
}

// Removes the working files of one export however it ends.
struct WorkingFiles {
  fs::path wav, mp3;
  // An empty path means that step was not reached. This form of remove reports through EC instead
  // of throwing, and a file already gone is no error.
  ~WorkingFiles() {
    std::error_code ec;
    if (!wav.empty()) fs::remove(wav, ec);
    if (!mp3.empty()) fs::remove(mp3, ec);
  }
};

}  // namespace

fs::path NewWorkingSoundPath(const fs::path& workFolder, std::string_view extension) {
  // The process number keeps programs apart and the counter keeps calls apart, so a WAV and its
  // MP3 differ in number: export-4711-0.wav, export-4711-1.mp3. Only the name is made here, not
  // the file.
  static std::atomic<unsigned> counter{0};
  return workFolder / ("export-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1)) + std::string(extension));
}

int DeleteLeftoverExportFiles(const fs::path& workFolder) {
  int deleted = 0;
  for (const std::string& name : ListFolder(workFolder)) {
    // "export-PID-N.wav" / ".mp3", as NewWorkingSoundPath names them.
    unsigned long pid = 0, n = 0;
    char extension[8] = {};
    if (std::sscanf(name.c_str(), "export-%lu-%lu.%3s", &pid, &n, extension) != 3) continue;
    if (std::string_view(extension) != "wav" && std::string_view(extension) != "mp3") continue;
    // sscanf also accepts leading zeros and text after the third letter; building the name again
    // turns away export-012-3.wav and export-12-3.wave.
    if (name != "export-" + std::to_string(pid) + "-" + std::to_string(n) + "." + extension) continue;
    // Signal 0 sends nothing and just tests whether the process exists; EPERM means it does, under
    // another user. 0 is left out because kill would take it as the caller's own process group.
    if (pid == 0 || (::kill(pid_t(pid), 0) == 0 || errno == EPERM)) continue;  // still running
    std::error_code ec;
    if (fs::remove(workFolder / name, ec)) ++deleted;
  }
  return deleted;
}

bool SpeakToWav(const Mp3ExportRequest& request, const fs::path& wav,
                const std::atomic<bool>* cancel, uint64_t* frames, std::string* error) {
  SpeechFileOptions options;
  options.voice = request.voice;
  options.cancel = cancel;
  const SpeechFileResult r = SpeakLatin1ToWavFile(request.latin1, wav, options);
  if (frames != nullptr) *frames = r.frames;
  if (r.status == SpeechFileStatus::Ok) return true;
  if (error != nullptr)
    *error = r.error.empty() ? std::string("the text could not be spoken into a sound file")
                             : r.error;
  return false;
}

Mp3ExportStatus EncodeWav(const Mp3ExportRequest& request, const fs::path& wav,
                          const fs::path& mp3, EncoderProcess& encoder, std::string* commandText,
                          std::string* error) {
  const std::optional<fs::path> found = FindEncoder(request.encoderSetting, request.pathList);
  if (!found) {
    *error = MissingEncoderMessage(EncoderNameForMessage(request.encoderSetting));
    return Mp3ExportStatus::EncoderMissing;
  }
  const EncoderCommand command =
      request.titleUtf8.empty() && request.track == 0
          ? BuildExportCommand(found->string(), wav.string(), mp3.string())
          : BuildTaggedExportCommand(found->string(), wav.string(), mp3.string(),
                                     request.titleUtf8, request.track);
  *commandText = command.text;
  int code = 0;
  if (!encoder.Start(command.arguments, &code)) {
    *error = LaunchFailedMessage(command.text, code);
    return Mp3ExportStatus::LaunchFailed;
  }
  // Done here means that the encoder was started; the caller still has to wait for it.
  return Mp3ExportStatus::Done;
}

Mp3ExportResult RunMp3Export(const Mp3ExportRequest& request, const Mp3ExportHooks& hooks,
                             const std::atomic<bool>* cancel) {
  Mp3ExportResult result;
  auto fail = [&](Mp3ExportStatus status, std::string why) {
    result.status = status;
    result.error = std::move(why);
    // A cancel is silent. A missing or unstartable encoder gets both the message and the spoken
    // failure.
    if (status == Mp3ExportStatus::Cancelled) return result;
    if ((status == Mp3ExportStatus::EncoderMissing || status == Mp3ExportStatus::LaunchFailed) &&
        hooks.message)
      hooks.message(result.error);
    Say(hooks, status == Mp3ExportStatus::PlaceFailed ? Message::PlayerSaveFailed
                                                      : Message::Mp3EncodingFailed,
        request.language);
    return result;
  };

  if (request.speakProgress) {
    Say(hooks, Message::SavingTextToPlayer, request.language);
    Pause(request.savingWaitMs, cancel);
  }
  if (Cancelled(cancel)) return fail(Mp3ExportStatus::Cancelled, "cancelled");

  // From here on each return removes the working files. The WAV path is set before speaking, so a
  // partly written one goes as well.
  WorkingFiles files;
  files.wav = NewWorkingSoundPath(request.workFolder, ".wav");
  std::string error;
  // The flag tells a cancel from a real failure, as both come back as false.
  if (!SpeakToWav(request, files.wav, cancel, &result.frames, &error))
    return fail(Cancelled(cancel) ? Mp3ExportStatus::Cancelled : Mp3ExportStatus::SpeechFailed,
                error);

  if (request.speakProgress) {
    Say(hooks, Message::EncodingMp3PleaseWait, request.language);
    Pause(request.encodingWaitMs, cancel);
  }
  if (Cancelled(cancel)) return fail(Mp3ExportStatus::Cancelled, "cancelled");

  files.mp3 = NewWorkingSoundPath(request.workFolder, ".mp3");
  EncoderProcess encoder;
  const Mp3ExportStatus started =
      EncodeWav(request, files.wav, files.mp3, encoder, &result.commandText, &error);
  if (started != Mp3ExportStatus::Done) return fail(started, error);

  switch (WaitForEncoder(encoder, files.mp3, cancel)) {
    case EncoderOutcome::Complete: break;
    case EncoderOutcome::Cancelled: return fail(Mp3ExportStatus::Cancelled, "cancelled");
    case EncoderOutcome::NoFile:
      return fail(Mp3ExportStatus::EncoderNoFile, "the encoder ended without making the MP3 file");
    case EncoderOutcome::EmptyFile:
      return fail(Mp3ExportStatus::EncoderNoFile, "the encoder made an empty MP3 file");
    case EncoderOutcome::Failed:
      return fail(Mp3ExportStatus::EncoderNoFile, "the encoder failed");
  }

  // The target is touched only once the whole MP3 is in memory. From here a cancel merely shortens
  // the last pause: a file already placed is not reported as cancelled.
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(files.mp3, bytes) || bytes.empty())
    return fail(Mp3ExportStatus::EncoderNoFile, "the MP3 file made by the encoder cannot be read");
  if (!request.outputFile.empty()) {
    if (!WriteFileSafely(request.outputFile.string(), bytes, error))
      return fail(Mp3ExportStatus::PlaceFailed, error);
    result.mp3 = request.outputFile;
  } else {
    const PlacedFile placed = PlaceNumberedFile(request.playerFolder, NumberedKind::Mp3, bytes);
    if (!placed.ok) return fail(Mp3ExportStatus::PlaceFailed, placed.error);
    result.mp3 = request.playerFolder / placed.name;
  }

  Say(hooks, Message::Mp3EncodingFinished, request.language);
  Pause(request.finishedWaitMs, cancel);
  return result;
}

Mp3ExportJob::~Mp3ExportJob() {
  // The thread uses this object's members, so it must have ended before they go; destroying a
  // joinable std::thread would also end the program.
  Cancel();
  Wait();
}

bool Mp3ExportJob::Start(Mp3ExportRequest request, Mp3ExportHooks hooks,
                         std::function<void(const Mp3ExportResult&)> done) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_.load()) return false;
  // A finished thread stays joinable until joined, and assigning over it would call
  // std::terminate.
  if (thread_.joinable()) thread_.join();
  // Both flags are set before the thread exists: done later, the store to running_ could overwrite
  // the thread's own false and leave the job busy for good.
  cancel_.store(false);
  running_.store(true);
  thread_ = std::thread([this, request = std::move(request), hooks = std::move(hooks),
                         done = std::move(done)] {
    const Mp3ExportResult result = RunMp3Export(request, hooks, &cancel_);
    // DONE runs while running_ is still true: a Start from it is refused, and a Wait from it would
    // make the thread join itself.
    if (done) done(result);
    running_.store(false);
  });
  return true;
}

void Mp3ExportJob::Wait() {
  // The lock is held through the join, so a Start on another thread blocks until the export has
  // ended.
  std::lock_guard<std::mutex> lock(mutex_);
  if (thread_.joinable()) thread_.join();
}

}  // namespace pagora::speech
