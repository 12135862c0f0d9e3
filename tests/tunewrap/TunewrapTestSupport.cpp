/*
 * Gives tests their input and reads back what was produced: it writes a WAV of known tones, takes
 * an MP3 apart into its tag texts and frame headers, and writes small shell scripts to run in
 * place of programs. It also empties the settings store and makes temporary folders that remove
 * themselves. ReadMp3 reports trouble in the result's error field and keeps what it had read up to
 * then. The settings helpers depend on XDG_CONFIG_HOME being set beforehand.
 */
#include "TunewrapTestSupport.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <QDir>
#include <QSettings>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace tunewrap_test {

namespace {

// Appends the lowest bytes first: 44100 (0xAC44) in four bytes becomes 44 AC 00 00. At most four
// bytes make sense for a 32-bit value.
void PutLE(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint32_t BigEndian(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// ID3v2 sizes carry seven bits a byte, so no size can look like an MPEG sync: 00 00 02 01 is 2 *
// 128 + 1 = 257.
std::uint32_t SyncSafe(const unsigned char* p) {
  return (p[0] & 0x7f) << 21 | (p[1] & 0x7f) << 14 | (p[2] & 0x7f) << 7 | (p[3] & 0x7f);
}

// A text in one of the four ID3v2 encodings, as UTF-8; `length` bytes at `p`.
std::string DecodeText(int encoding, const unsigned char* p, std::size_t length) {
  QString text;
  if (encoding == 0) {
    text = QString::fromLatin1(reinterpret_cast<const char*>(p), static_cast<qsizetype>(length));
  } else if (encoding == 3) {
    text = QString::fromUtf8(reinterpret_cast<const char*>(p), static_cast<qsizetype>(length));
  } else {
    // Encoding 2 is big-endian UTF-16 without a mark. Encoding 1 starts with a byte order mark,
    // which sets the order and is then skipped.
    bool bigEndian = encoding == 2;
    std::size_t i = 0;
    if (encoding == 1 && length >= 2) {
      bigEndian = p[0] == 0xfe && p[1] == 0xff;
      i = 2;
    }
    for (; i + 1 < length; i += 2)
      text += QChar(bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]));
  }
  while (text.endsWith(QChar(0))) text.chop(1);
  return text.toStdString();
}

// Where a zero-terminated string of this encoding ends (the terminator's
// first byte), or `length`.
std::size_t TextEnd(int encoding, const unsigned char* p, std::size_t length) {
  // UTF-16 is searched in whole units. For "A" stored as 41 00 00 00 the terminator is at 2; a
  // search byte by byte would stop at 1, inside the letter.
  const std::size_t width = (encoding == 1 || encoding == 2) ? 2 : 1;
  for (std::size_t i = 0; i + width <= length; i += width)
    if (p[i] == 0 && (width == 1 || p[i + 1] == 0)) return i;
  return length;
}

// Rates in kbit/s by header index. ReadMp3 refuses the indexes whose entry is 0 here and in the
// sample rates, so it never divides by zero.
const int kBitRatesMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
const int kBitRatesMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
const int kSampleRatesMpeg1[4] = {44100, 48000, 32000, 0};

}  // namespace

void WriteWav(const fs::path& path, double seconds, int channels) {
  const int rate = 44100;
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  const std::uint32_t dataBytes = frames * channels * 2;
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes. One second in
  // stereo has 176400 data bytes and a RIFF size of 176436.
  PutLE(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  PutLE(out, 16, 4);
  PutLE(out, 1, 2);
  PutLE(out, channels, 2);
  PutLE(out, rate, 4);
  PutLE(out, rate * channels * 2, 4);
  PutLE(out, channels * 2, 2);
  PutLE(out, 16, 2);
  out += "data";
  PutLE(out, dataBytes, 4);
  for (std::uint32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      // The first channel has a tone of its own, so swapped or mixed channels can be told apart.
      const double hz = c == 0 ? 440.0 : 660.0;
      const auto sample = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * hz * i / rate));
      PutLE(out, static_cast<std::uint16_t>(sample), 2);
    }
  WriteFile(path, out);
}

Mp3File ReadMp3(const fs::path& path) {
  Mp3File file;
  const std::string bytes = ReadFile(path);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  std::size_t pos = 0;
  if (size >= 10 && bytes.compare(0, 3, "ID3") == 0) {
    file.id3Major = data[3];
    // The stored size counts neither the 10-byte header nor the optional 10-byte footer, which
    // flag 0x10 announces.
    const std::size_t tagEnd = 10 + SyncSafe(data + 6) + ((data[5] & 0x10) ? 10 : 0);
    if (tagEnd > size) {
      file.error = "ID3v2 tag longer than the file";
      return file;
    }
    std::size_t f = 10;
    // A zero byte where a frame id should start means the padding has begun.
    while (f + 10 <= tagEnd && data[f] != 0) {
      const std::string id(bytes, f, 4);
      // Version 2.4 made frame sizes sync-safe. A size of 200 is 00 00 00 C8 in 2.3 but 00 00 01
      // 48 in 2.4; below 128 both agree.
      const std::size_t frameSize = file.id3Major >= 4 ? SyncSafe(data + f + 4) : BigEndian(data + f + 4, 4);
      const unsigned char* body = data + f + 10;
      if (f + 10 + frameSize > tagEnd) {
        file.error = "ID3v2 frame " + id + " runs past the tag";
        return file;
      }
      // TXXX is left out because a description comes before its value. A repeated id keeps only
      // its last text.
      if (frameSize >= 1 && id[0] == 'T' && id != "TXXX") {
        file.texts[id] = DecodeText(body[0], body + 1, frameSize - 1);
      } else if (id == "COMM" && frameSize >= 4) {
        const int encoding = body[0];
        // One encoding byte and three language bytes come first, then the description, its
        // terminator and the comment itself.
        const unsigned char* description = body + 4;
        const std::size_t rest = frameSize - 4;
        std::size_t end = TextEnd(encoding, description, rest);
        end += (encoding == 1 || encoding == 2) ? 2 : 1;
        // With no terminator, end has already passed rest, and the frame is skipped.
        if (end <= rest) file.texts[id] = DecodeText(encoding, description + end, rest - end);
      }
      f += 10 + frameSize;
    }
    pos = tagEnd;
  }
  if (size >= 128 && bytes.compare(size - 128, 3, "TAG") == 0) size -= 128;  // ID3v1
  while (pos + 4 <= size) {
    const std::uint32_t h = BigEndian(data + pos, 4);
    if ((h >> 21) != 0x7ff) {
      file.error = "no frame header at byte " + std::to_string(pos);
      return file;
    }
    const int version = (h >> 19) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (h >> 17) & 3;    // 1 layer III
    const int bitRateIndex = (h >> 12) & 15;
    const int sampleRateIndex = (h >> 10) & 3;
    // These are the reserved, free-format and invalid values, for which no frame length could be
    // worked out.
    if (version == 1 || layer != 1 || bitRateIndex == 0 || bitRateIndex == 15 || sampleRateIndex == 3) {
      file.error = "not an MPEG layer III frame at byte " + std::to_string(pos);
      return file;
    }
    MpegFrame frame;
    const bool mpeg1 = version == 3;
    frame.bitRate = (mpeg1 ? kBitRatesMpeg1 : kBitRatesMpeg2)[bitRateIndex];
    // The table holds MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them: 44100, 22050,
    // 11025.
    frame.sampleRate = kSampleRatesMpeg1[sampleRateIndex] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
    // The header bit is inverted: 0 means a checksum is present.
    frame.crc = ((h >> 16) & 1) == 0;
    frame.channelMode = (h >> 6) & 3;
    frame.copyright = (h >> 3) & 1;
    frame.original = (h >> 2) & 1;
    const int padding = (h >> 9) & 1;
    // The division must round down: 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with padding.
    // One byte off and the next header check fails.
    const std::size_t length = (mpeg1 ? 144 : 72) * frame.bitRate * 1000 / frame.sampleRate + padding;
    file.frames.push_back(frame);
    pos += length;
  }
  return file;
}

fs::path WriteStandIn(const fs::path& folder, const std::string& name, const std::string& body) {
  const fs::path path = folder / name;
  // WriteFile has closed the script by the time it returns, so it can be run at once; Linux
  // refuses to execute a file still open for writing.
  WriteFile(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

fs::path ConfigFolder() { return qEnvironmentVariable("XDG_CONFIG_HOME").toStdString(); }

void ClearSettings() {
  std::error_code ignored;
  // A plain file of this name would stand where QSettings needs its folder, so it has to go first.
  if (fs::is_regular_file(ConfigFolder() / "Vantorel")) fs::remove(ConfigFolder() / "Vantorel", ignored);
  QSettings settings(QStringLiteral("Vantorel"), QStringLiteral("wavwrap"));
  settings.clear();
  // Writes the emptied store to disk now, so that a program started next sees it.
  settings.sync();
}

TempFolder::TempFolder() {
  std::string name = QDir::tempPath().toStdString() + "/tunewrap-test-XXXXXX";
  // mkdtemp puts the real name into the string in place. If it fails, path_ stays empty and the
  // destructor removes nothing.
  if (::mkdtemp(name.data())) path_ = name;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

}  // namespace tunewrap_test
