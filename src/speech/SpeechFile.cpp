/*
 * Turns text into a 48 kHz stereo WAV file in one blocking call. A header with zero length goes
 * first, then each block from the synthesiser passes through push, which resamples it, doubles it
 * to two channels and appends it. When synthesis ends, push is called once more with null to empty
 * the resampler, and the header is rewritten with the real length. Finish, which commits the file,
 * comes last, so failures before it return without a commit.
 */
#include "speech/SpeechFile.h"

#include <fcntl.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/SafeOutputFile.h"
#include "speech/Synthesizer.h"
#include "speech/TextWidening.h"

namespace pagora::speech {
namespace {

// 12 bytes of RIFF and WAVE tags, 24 of format chunk and 8 of data chunk head.
constexpr size_t kWavHeaderBytes = 44;

// WAV fields are little-endian whatever the host's order: 48000, or 0xBB80, becomes 80 BB 00 00.
void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutLe16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

std::array<unsigned char, kWavHeaderBytes> WavHeader(uint64_t dataBytes) {
  std::array<unsigned char, kWavHeaderBytes> h{};
  // Limited so that adding 36 still fits in 32 bits. A longer sound is written in full, but the
  // header gives this largest length.
  const auto data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
  std::memcpy(h.data(), "RIFF", 4);
  PutLe32(h.data() + 4, 36 + data);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  PutLe32(h.data() + 16, 16);
  PutLe16(h.data() + 20, 1);
  PutLe16(h.data() + 22, kFileChannels);
  PutLe32(h.data() + 24, kFileSampleRate);
  // Bytes per second: 48000 frames of two 2-byte samples make 192000.
  PutLe32(h.data() + 28, kFileSampleRate * kFileChannels * 2);
  PutLe16(h.data() + 32, kFileChannels * 2);
  PutLe16(h.data() + 34, 16);
  std::memcpy(h.data() + 36, "data", 4);
  PutLe32(h.data() + 40, data);
  return h;
}

// The sound goes through the program's safe output file (a regular file is
// replaced only when complete, a FIFO or a device is written in place). A
// FIFO or a device cannot take the final header at its start, so for those
// the whole sound is kept until it is complete and then sent in order.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path) { file_.Open(path.string()); }
  bool Ok() const { return file_.Error().empty(); }
  const std::string& Error() const { return file_.Error(); }
  // For a target that cannot seek this only collects bytes and succeeds; a write error there shows
  // up in Finish.
  bool WriteAll(const void* data, size_t bytes) {
    if (file_.Seekable()) return file_.Write(data, bytes);
    const auto* p = static_cast<const unsigned char*>(data);
    held_.insert(held_.end(), p, p + bytes);
    return true;
  }
  bool WriteAt(const void* data, size_t bytes, off_t offset) {
    if (file_.Seekable()) return file_.WriteAt(data, bytes, offset);
    const auto* p = static_cast<const unsigned char*>(data);
    // The final header overwrites the 44 bytes already held, so the buffer grows only for a range
    // past its end.
    if (offset < 0 || size_t(offset) + bytes > held_.size()) held_.resize(size_t(offset) + bytes);
    std::copy(p, p + bytes, held_.begin() + offset);
    return true;
  }
  bool Finish() {
    if (!file_.Seekable() && !file_.Write(held_.data(), held_.size())) return false;
    return file_.Commit();
  }

 private:
  SafeOutputFile file_;
  std::vector<unsigned char> held_;
};

// soxr_t is itself a pointer to soxr, so a unique_ptr of soxr can hold the handle.
struct SoxrDeleter {
  void operator()(soxr_t s) const { soxr_delete(s); }
};

}  // namespace

SpeechFileResult SpeakToWavFile(std::wstring_view text, const std::filesystem::path& out,
                                const SpeechFileOptions& options) {
  SpeechFileResult result;
  if (!SynthesizerAvailable()) {
    result.status = SpeechFileStatus::EngineUnavailable;
    result.error = "the speech synthesiser cannot start";
    return result;
  }
  if (!VoiceExists(options.voice.voice)) {
    result.status = SpeechFileStatus::VoiceMissing;
    result.error = "no voice " + options.voice.voice;
    return result;
  }
  // Opened only after the synthesiser and voice checks, so those failures never touch the output
  // path.
  OutputFile file(out);
  if (!file.Ok()) {
    result.status = SpeechFileStatus::CannotWrite;
    result.error = file.Error();
    return result;
  }
  // Reserves the header's place, as the length is unknown until synthesis ends.
  const auto header = WavHeader(0);
  if (!file.WriteAll(header.data(), header.size())) {
    result.status = SpeechFileStatus::CannotWrite;
    result.error = file.Error();
    return result;
  }

  soxr_error_t soxrError = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  std::unique_ptr<soxr, SoxrDeleter> resampler(
      soxr_create(kSynthSampleRate, kFileSampleRate, 1, &soxrError, &io, &quality, nullptr));
  if (!resampler) {
    result.status = SpeechFileStatus::CannotWrite;
    result.error = std::string("resampler: ") + (soxrError ? soxrError : "unknown error");
    return result;
  }

  std::vector<int16_t> mono;
  std::vector<int16_t> stereo;
  uint64_t framesOut = 0;
  // Keeps a refused write apart from a synthesis failure, so it is reported as CannotWrite
  // whatever status the synthesiser returns.
  bool writeFailed = false;
  // Resamples IN (null: the end) and appends it to the file as stereo.
  auto push = [&](const int16_t* in, size_t count) {
    const double ratio = double(kFileSampleRate) / kSynthSampleRate;
    // Room for the expected output plus a margin: 2205 samples in give about 4800 frames, so about
    // 5824 places. The final call has no input and works in rounds of at most 1024.
    mono.resize(static_cast<size_t>(double(count) * ratio) + 1024);
    size_t consumed = 0;
    do {
      size_t made = 0;
      size_t used = 0;
      // A null input tells soxr that the sound has ended and makes it give out what it still
      // holds.
      soxr_process(resampler.get(), in ? in + consumed : nullptr, in ? count - consumed : 0, &used,
                   mono.data(), mono.size(), &made);
      consumed += used;
      stereo.resize(made * 2);
      for (size_t i = 0; i < made; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
      if (made > 0 && !file.WriteAll(stereo.data(), stereo.size() * sizeof(int16_t))) {
        writeFailed = true;
        return false;
      }
      framesOut += made;
      if (!in && made == 0) break;          // flushed
      // A full output buffer may mean more is ready, so the loop goes round again even when all
      // input is used.
      if (in && consumed >= count && made < mono.size()) break;
    } while (true);
    return true;
  };

  const SynthStatus status = SynthesizeText(
      text, options.voice,
      [&](std::span<const int16_t> samples, std::span<const SpeechMark> marks) {
        if (options.onWord) {
          for (const SpeechMark& mark : marks) {
            if (mark.kind != SpeechMark::Kind::Word) continue;
            // Multiplied in 64 bits before dividing, which rounds down: sample 11025 becomes frame
            // 24000. The mark is given before its block is written.
            options.onWord({mark.textOffset, mark.length,
                            mark.sample * uint64_t(kFileSampleRate) / kSynthSampleRate});
          }
        }
        return push(samples.data(), samples.size());
      },
      options.cancel);
  // Without this the resampler's last frames would be lost. A failed write here is caught through
  // writeFailed below.
  if (status == SynthStatus::Ok && !writeFailed) push(nullptr, 0);

  if (writeFailed) {
    result.status = SpeechFileStatus::CannotWrite;
    result.error = file.Error();
    return result;
  }
  if (status != SynthStatus::Ok) {
    result.status = status == SynthStatus::Cancelled     ? SpeechFileStatus::Cancelled
                    : status == SynthStatus::VoiceMissing ? SpeechFileStatus::VoiceMissing
                                                          : SpeechFileStatus::EngineUnavailable;
    result.error = "speech into the file did not finish";
    return result;
  }
  const auto finalHeader = WavHeader(framesOut * kFileChannels * sizeof(int16_t));
  // The header goes in before Finish, because a held sound is sent out there in order and could
  // not be changed afterwards.
  if (!file.WriteAt(finalHeader.data(), finalHeader.size(), 0) || !file.Finish()) {
    result.status = SpeechFileStatus::CannotWrite;
    result.error = file.Error();
    return result;
  }
  result.frames = framesOut;
  return result;
}

SpeechFileResult SpeakLatin1ToWavFile(std::string_view latin1, const std::filesystem::path& out,
                                      const SpeechFileOptions& options) {
  // Each byte becomes one character, so the word offsets given to onWord are also byte offsets in
  // the 8-bit text.
  return SpeakToWavFile(WidenLatin1(latin1), out, options);
}

}  // namespace pagora::speech
