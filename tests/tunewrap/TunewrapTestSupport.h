#pragma once
// What the tunewrap tests share: a WAV made on the spot, a reader of the MP3
// frame headers and ID3v2 frames the encoder wrote, stand-in encoders, and a
// clean settings store.
#include <QString>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tunewrap_test {

// A 16-bit PCM WAV of two tones (`channels` 1 or 2) at 44100 Hz.
void WriteWav(const std::filesystem::path& path, double seconds, int channels = 2);

struct MpegFrame {
  int bitRate;     // kbit/s
  int sampleRate;  // Hz
  int channelMode; // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  bool crc, copyright, original;
};

struct Mp3File {
  int id3Major = 0;                          // 3 for ID3v2.3, 0 when there is no tag
  std::map<std::string, std::string> texts;  // frame id -> UTF-8 text (COMM: its text)
  std::vector<MpegFrame> frames;
  std::string error;                         // empty when the file read cleanly
};

Mp3File ReadMp3(const std::filesystem::path& path);

// An executable shell script standing in for the encoder.
std::filesystem::path WriteStandIn(const std::filesystem::path& folder, const std::string& name,
                                   const std::string& body);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Removes everything tunewrap stored in the private configuration folder.
void ClearSettings();
std::filesystem::path ConfigFolder();

// A fresh folder for one test, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }
  QString q(const std::string& name) const { return QString::fromStdString((path_ / name).string()); }

 private:
  std::filesystem::path path_;
};

}  // namespace tunewrap_test
