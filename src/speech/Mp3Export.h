// The pieces of the MP3 export that need no thread and no window: the
// encoder's command line, finding the encoder, the numbered names of the
// player's files, starting the encoder and waiting for it, and putting a
// finished file into a folder without replacing anything there.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::speech {

// Kilobits per second; the export always uses index 8.
inline constexpr std::array<int, 14> kExportBitRates = {32,  40,  48,  56,  64,  80,  96,
                                                        112, 128, 160, 192, 224, 256, 320};
inline constexpr int kExportBitRateIndex = 8;

// The encoder's command: TEXT is the command line as it is shown (and as the
// description of the export spells it); ARGUMENTS is what the encoder is
// started with, one argument per word of TEXT and one per quoted path,
// whatever the path holds. arguments[0] is the encoder.
struct EncoderCommand {
  std::string text;
  std::vector<std::string> arguments;
};

// "\"ENCODER\"  --flush --alt-preset cbr 128 -m s  \"WAV\" \"MP3\" ".
EncoderCommand BuildExportCommand(const std::string& encoder, const std::string& wav,
                                  const std::string& mp3);

// The same with ID3v2 title and track number tags (the MP3 folder book);
// an empty TITLE or a TRACK of 0 leaves that tag out.
EncoderCommand BuildTaggedExportCommand(const std::string& encoder, const std::string& wav,
                                        const std::string& mp3, const std::string& titleUtf8,
                                        int track);

// The encoder program: SETTING when it is not empty (a path; a bare name is
// looked up on PATHLIST), else "lame" on PATHLIST (the PATH variable's value,
// folders separated by ':'). Only an executable regular file counts.
// Nothing when there is none; the caller then says so with
// MissingEncoderMessage(NAMEFORMESSAGE).
std::optional<std::filesystem::path> FindEncoder(const std::string& setting,
                                                 std::string_view pathList);
// What the message names as the encoder's path when none was found.
std::string EncoderNameForMessage(const std::string& setting);

// "Could not find mp3 encoder %s! Please check your installation."
std::string MissingEncoderMessage(const std::string& encoderPath);
// "Launching command %s failed with error code %d. Please contact the developer."
std::string LaunchFailedMessage(const std::string& commandText, int errorCode);

// The numbered files on the player.
enum class NumberedKind {
  Mp3,   // "ocrtts*.mp3": none -> "ocrtts000.mp3", else count + 1
  Text,  // "ocrpage*.txt": none -> "ocrpage000.txt", else the count
};

// Whether NAME matches the kind's pattern (case-insensitively, as the
// player's FAT file system compares names).
bool MatchesNumberedPattern(std::string_view name, NumberedKind kind);

// The name the rule gives for a folder holding NAMES (every entry of the
// folder; those that do not match are ignored): with no matching name the
// first name; otherwise the count of matching names n (Mp3: n + 1) written
// with three digits over the number of the last matching name in name order.
// A name that already exists in the folder is never given: the number goes
// up until the name is free (a file deleted from the middle makes the count
// land on a name still there). Nothing when every number up to 999 is taken.
std::optional<std::string> NextNumberedName(std::span<const std::string> names,
                                            NumberedKind kind);

// The names in FOLDER (files and others, not "." and ".."); empty when it
// cannot be read.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

// A file put into a folder under a numbered name.
struct PlacedFile {
  bool ok = false;
  std::string name;   // the name it got
  std::string error;  // why not, for the user
};

// Writes BYTES into FOLDER under the next numbered name of KIND, created
// exclusively (an existing file is never opened, let alone replaced: a name
// taken in the meantime moves on to the next number), then syncs the file
// and the folder so that the data is on the drive when this returns.
PlacedFile PlaceNumberedFile(const std::filesystem::path& folder, NumberedKind kind,
                             std::span<const unsigned char> bytes);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& file, std::vector<unsigned char>& bytes);

// The encoder process: started with an argument vector (never through a
// shell), standard input, output and error on /dev/null.
class EncoderProcess {
 public:
  EncoderProcess() = default;
  // A process still running is left to finish on its own (the program never
  // ends the encoder); it is reaped by a thread of its own.
  ~EncoderProcess();
  EncoderProcess(const EncoderProcess&) = delete;
  EncoderProcess& operator=(const EncoderProcess&) = delete;

  // False, with the system's error code in *ERRORCODE, when it cannot start.
  bool Start(const std::vector<std::string>& arguments, int* errorCode);
  // Waits at most MILLISECONDS for the process to end; true when it has.
  bool WaitFor(int milliseconds);
  bool Exited() const { return exited_; }
  // 0 for a normal end with status 0.
  bool Succeeded() const { return exited_ && status_ == 0; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;  // the exit status, or 128 + the signal that ended it
};

// How the wait for the encoder ended.
enum class EncoderOutcome {
  Complete,   // the encoder ended well and the file has a size
  NoFile,     // the encoder ended and the file is missing
  EmptyFile,  // the encoder ended and the file is empty
  Failed,     // the encoder ended with an error status (any file it left is not used)
  Cancelled,  // CANCEL was raised
};

// Waits for the encoder to end, then looks at the file. The file is taken
// as complete only when the encoder has ended with status 0 and left a
// non-empty file: a pause in its writing is not its end (a file that stops
// growing for a while may still be half written). Never returns while the
// encoder runs unless CANCEL is raised. Blocks: call it off the GUI thread.
EncoderOutcome WaitForEncoder(EncoderProcess& encoder, const std::filesystem::path& mp3,
                              const std::atomic<bool>* cancel);

}  // namespace pagora::speech
