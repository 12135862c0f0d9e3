// The MP3 export: the page text spoken into a 48 kHz 16-bit stereo WAV file
// in the working folder (SpeakToWav), encoded by the external encoder
// (EncodeWav), waited for (WaitForEncoder), and the finished MP3 put where it
// belongs: under the next numbered name in the player's folder, or into the
// file the user named. Progress is spoken, for a user who cannot see the
// screen.
//
// RunMp3Export does it all on the calling thread (the command line, tests);
// Mp3ExportJob runs it on a thread of its own so that a window never waits:
// the fixed pauses after each announcement are slept by that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "speech/Mp3Export.h"
#include "speech/Voices.h"

namespace pagora::speech {

struct Mp3ExportRequest {
  std::string latin1;  // the page text, 8-bit ISO 8859-1
  VoiceParams voice;   // voice, volume (from VOL) and rate
  int language = 1;    // interface language bit of the announcements
  // The Saving and Encoding announcements (accessible mode, or the text
  // window's request); the Finished one is made in any mode.
  bool speakProgress = true;
  std::filesystem::path workFolder;  // private to the user (FindWorkingFolder)
  std::string encoderSetting;        // the encoder's path, or empty for "lame" on PATH
  std::string pathList;              // the PATH the encoder is looked up on
  // Where the MP3 goes: into PLAYERFOLDER under the next "ocrtts" number, or
  // (when OUTPUTFILE is set) into that file, replaced only when complete.
  std::filesystem::path playerFolder;
  std::filesystem::path outputFile;
  // ID3v2 tags (empty / 0: none; the description's export has none).
  std::string titleUtf8;
  int track = 0;
  // The pauses after the announcements, so that the next one does not talk
  // over them.
  int savingWaitMs = 3000;
  int encodingWaitMs = 4000;
  int finishedWaitMs = 3000;
};

enum class Mp3ExportStatus {
  Done,
  SpeechFailed,    // the synthesiser could not speak into the WAV file
  EncoderMissing,  // MissingEncoderMessage
  LaunchFailed,    // LaunchFailedMessage
  EncoderNoFile,   // the encoder ended without a file, or with an empty one, or failed
  PlaceFailed,     // the MP3 could not be written where it belongs (player full...)
  Cancelled,
};

struct Mp3ExportResult {
  Mp3ExportStatus status = Mp3ExportStatus::Done;
  std::filesystem::path mp3;  // where the MP3 now is
  std::string commandText;    // the encoder's command line (with the working paths)
  std::string error;          // for the user
  uint64_t frames = 0;        // 48 kHz frames of speech
};

struct Mp3ExportHooks {
  // Says a prompt (UTF-8). Called on the export's thread.
  std::function<void(const std::string&)> announce;
  // Shows a message box (the missing or unstartable encoder). Export's thread.
  std::function<void(const std::string&)> message;
};

// The WAV file of one export: a fresh name in the working folder.
std::filesystem::path NewWorkingSoundPath(const std::filesystem::path& workFolder,
                                          std::string_view extension);

// Deletes the sound files of exports whose program is no longer running (it
// was killed or crashed mid-export) from WORKFOLDER; those of running
// programs are left alone. Returns how many were deleted.
int DeleteLeftoverExportFiles(const std::filesystem::path& workFolder);

// Speaks REQUEST's text into WAV (48 kHz, 16-bit, stereo, the volume of the
// request). False with ERROR on failure.
bool SpeakToWav(const Mp3ExportRequest& request, const std::filesystem::path& wav,
                const std::atomic<bool>* cancel, uint64_t* frames, std::string* error);

// Finds the encoder, builds its command for WAV -> MP3 and starts it. The
// command text is put into *COMMANDTEXT (empty when there is no encoder).
Mp3ExportStatus EncodeWav(const Mp3ExportRequest& request, const std::filesystem::path& wav,
                          const std::filesystem::path& mp3, EncoderProcess& encoder,
                          std::string* commandText, std::string* error);

// The whole export on the calling thread.
Mp3ExportResult RunMp3Export(const Mp3ExportRequest& request, const Mp3ExportHooks& hooks,
                             const std::atomic<bool>* cancel);

// One export at a time on a thread of its own.
class Mp3ExportJob {
 public:
  Mp3ExportJob() = default;
  // Cancels a running export and waits for its thread.
  ~Mp3ExportJob();
  Mp3ExportJob(const Mp3ExportJob&) = delete;
  Mp3ExportJob& operator=(const Mp3ExportJob&) = delete;

  // False when an export is still running (nothing is started then). DONE is
  // called on the export's thread at the end.
  bool Start(Mp3ExportRequest request, Mp3ExportHooks hooks,
             std::function<void(const Mp3ExportResult&)> done);
  bool Running() const { return running_.load(); }
  void Cancel() { cancel_.store(true); }
  // Waits for the running export to end (tests, shut-down).
  void Wait();

 private:
  std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_{false};
};

}  // namespace pagora::speech
