/*
 * Plays 16-bit samples on a PulseAudio server through a library thread that Connect starts. Impl
 * owns that thread's loop and the server context; OpenStream makes sure the context is ready,
 * connects a stream and wraps it in a PulseStream, which shares Impl and so can outlive the
 * PulseAudioOut. Context and streams are used under the loop's lock until Impl's destructor has
 * stopped the thread. Callbacks signal the loop, and the waiting callers then check the state
 * again. OpenDefaultAudioOut falls back to a discarding sink when no server can be reached.
 */
#include "speech/PulseAudioOut.h"

#include <pulse/pulseaudio.h>

#include <QLoggingCategory>
#include <chrono>

#include "speech/MemoryAudioOut.h"

Q_LOGGING_CATEGORY(lcPulse, "pagora.speech.pulse")

namespace pagora::speech {
namespace {

// The server has this long to answer a connection or a new stream.
constexpr pa_usec_t kConnectTimeoutUs = 5'000'000;
// How much sound a stream keeps queued in the server: long enough to ride over
// the synthesis of the next piece on a busy machine. Pause (cork) and cut
// (disconnect) act at once whatever is queued.
constexpr int kTargetLatencyMs = 400;

// Holds the main loop's lock for a scope.
class LoopLock {
 public:
  // The library forbids taking this lock on the loop's own thread, so callbacks must not use this
  // class.
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// Waits on the loop (its lock held) until READY says so or the deadline
// passes. The loop's signal wakes every waiter, so each one rechecks.
template <typename Ready>
bool WaitUntil(pa_threaded_mainloop* loop, pa_usec_t timeoutUs, Ready ready) {
  // The steady clock keeps a change of the system time from stretching the deadline. READY is
  // tested before the deadline, so an answer at the last moment still counts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A timer wakes the wait so the deadline is seen even when nothing happens.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    struct timeval when {};
    pa_gettimeofday(&when);
    // At 100,000 us a round, a silent server is noticed about 100 ms after the deadline at the
    // latest. The wait below gives up the lock, which lets the loop's thread run the callbacks.
    pa_timeval_add(&when, 100'000);
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
          pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(data), 0);
        },
        loop);
    pa_threaded_mainloop_wait(loop);
    // Freed on every round, whether it fired or another signal came first, so timers do not pile
    // up.
    api->time_free(timer);
  }
  return true;
}

}  // namespace

struct PulseAudioOut::Impl {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;  // guarded by the loop's lock

  // The thread is stopped first, and the lock must not be held then, because stopping joins it.
  // After that the context can be taken down without the lock, and the loop goes last because the
  // context uses its API.
  ~Impl() {
    if (loop) pa_threaded_mainloop_stop(loop);
    if (context) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop) pa_threaded_mainloop_free(loop);
  }

  static void ContextState(pa_context*, void* data) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(data), 0);
  }

  // (Re)connects. Caller holds the loop's lock. Several threads may be here
  // at once (the lock is let go while waiting): a connection under way is
  // waited for, only a failed one is replaced.
  bool EnsureContext(std::string* error) {
    if (context) {
      const pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) return true;
      // A context that is still connecting counts as good and is left alone. Streams made on a
      // replaced context are not moved to the new one.
      if (!PA_CONTEXT_IS_GOOD(state)) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
      }
    }
    if (!context) {
      context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Pagora");
      if (!context) {
        if (error) *error = "cannot create a PulseAudio context";
        return false;
      }
      pa_context_set_state_callback(context, &Impl::ContextState, loop);
      if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (error) *error = pa_strerror(pa_context_errno(context));
        return false;  // the failed context is replaced on the next try
      }
    }
    // The member is read afresh on every wake: another thread may replace it.
    const bool settled = WaitUntil(loop, kConnectTimeoutUs, [&] {
      if (!context) return true;
      const pa_context_state_t state = pa_context_get_state(context);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    // After a timeout the pending context is kept, so the next call goes on waiting for it instead
    // of starting over.
    if (context && pa_context_get_state(context) == PA_CONTEXT_READY) return true;
    if (error) {
      *error = !settled ? "no answer from the audio server"
               : context ? pa_strerror(pa_context_errno(context))
                         : "connection lost";
    }
    return false;
  }
};

namespace {

class PulseStream : public AudioStream {
 public:
  // OpenStream calls this with the loop's lock held. These callbacks replace the one it installed,
  // and wake Write and Drain when the state changes or room appears.
  PulseStream(std::shared_ptr<PulseAudioOut::Impl> impl, pa_stream* stream)
      : impl_(std::move(impl)), stream_(stream) {
    pa_stream_set_state_callback(stream_, &PulseStream::Wake, impl_->loop);
    pa_stream_set_write_callback(
        stream_, [](pa_stream*, size_t, void* data) { Wake(nullptr, data); }, impl_->loop);
  }

  // Sound still queued is dropped, so a caller that wants the end heard must call Drain first. The
  // lock is released before impl_ is, which matters when this stream is the last owner and ~Impl
  // has to stop the thread.
  ~PulseStream() override {
    LoopLock lock(impl_->loop);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    if (!cut_ && Good()) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  // Returns once everything is queued, not once it is heard. On a paused stream the queue fills up
  // and the call then waits for a resume, a cut or a failure. False can follow a partial write.
  bool Write(std::span<const int16_t> samples) override {
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    size_t left = samples.size_bytes();
    LoopLock lock(impl_->loop);
    while (left > 0) {
      if (cut_ || !Good()) return false;
      size_t writable = pa_stream_writable_size(stream_);
      if (writable == static_cast<size_t>(-1)) return false;
      if (writable == 0) {
        pa_threaded_mainloop_wait(impl_->loop);
        continue;
      }
      writable = std::min(writable, left);
      // Only whole frames are written: with 4-byte stereo frames, 1023 writable bytes become 1020.
      // Room for less than a frame is raised to one frame, so the loop still moves on.
      writable -= writable % frameBytes();
      if (writable == 0) writable = std::min(left, frameBytes());
      if (pa_stream_write(stream_, bytes, writable, nullptr, 0, PA_SEEK_RELATIVE) < 0) return false;
      bytes += writable;
      left -= writable;
    }
    return true;
  }

  // The server holds playback back until its prebuffer is filled; the trigger starts a sound that
  // is too short to fill it.
  void Flush() override {
    LoopLock lock(impl_->loop);
    if (cut_ || !Good()) return;
    if (pa_operation* op = pa_stream_trigger(stream_, nullptr, nullptr)) pa_operation_unref(op);
  }

  bool Drain() override {
    LoopLock lock(impl_->loop);
    if (cut_ || !Good()) return false;
    bool done = false;
    bool success = false;
    struct Result {
      bool* done;
      bool* success;
      pa_threaded_mainloop* loop;
    } result{&done, &success, impl_->loop};
    // The callback runs on the loop's thread with the lock held, so the plain bools on this stack
    // frame need no atomics.
    pa_operation* op = pa_stream_drain(
        stream_,
        [](pa_stream*, int ok, void* data) {
          auto* r = static_cast<Result*>(data);
          *r->done = true;
          *r->success = ok != 0;
          pa_threaded_mainloop_signal(r->loop, 0);
        },
        &result);
    if (!op) return false;
    while (!done && !cut_ && Good()) pa_threaded_mainloop_wait(impl_->loop);
    if (!done) pa_operation_cancel(op);  // the callback must not run after we leave
    pa_operation_unref(op);
    return done && success && !cut_;
  }

  // Sends the request without waiting for the server's answer; giving up the operation reference
  // does not cancel it.
  void SetPaused(bool paused) override {
    LoopLock lock(impl_->loop);
    if (cut_ || !Good()) return;
    if (pa_operation* op = pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr)) {
      pa_operation_unref(op);
    }
  }

  // Works from another thread while Write or Drain waits, since their wait gives up the lock. The
  // signal makes them see cut_ and return false. A second call does nothing.
  void Cut() override {
    LoopLock lock(impl_->loop);
    if (cut_) return;
    cut_ = true;
    // Leaving the server drops the queued sound at once.
    if (Good()) pa_stream_disconnect(stream_);
    pa_threaded_mainloop_signal(impl_->loop, 0);
  }

 private:
  static void Wake(pa_stream*, void* data) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(data), 0);
  }
  bool Good() const { return pa_stream_get_state(stream_) == PA_STREAM_READY; }
  size_t frameBytes() const { return pa_frame_size(pa_stream_get_sample_spec(stream_)); }

  std::shared_ptr<PulseAudioOut::Impl> impl_;
  pa_stream* stream_;
  bool cut_ = false;  // guarded by the loop's lock
};

}  // namespace

PulseAudioOut::PulseAudioOut(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

PulseAudioOut::~PulseAudioOut() = default;

std::unique_ptr<PulseAudioOut> PulseAudioOut::Connect(std::string* error) {
  auto impl = std::make_shared<Impl>();
  impl->loop = pa_threaded_mainloop_new();
  if (!impl->loop) {
    if (error) *error = "cannot create the PulseAudio main loop";
    return nullptr;
  }
  if (pa_threaded_mainloop_start(impl->loop) < 0) {
    // Freed and nulled here so that ~Impl does not stop and free it again.
    pa_threaded_mainloop_free(impl->loop);
    impl->loop = nullptr;
    if (error) *error = "cannot start the PulseAudio main loop";
    return nullptr;
  }
  {
    // On failure this scope lets go of the lock before IMPL is destroyed, as ~Impl requires.
    LoopLock lock(impl->loop);
    if (!impl->EnsureContext(error)) return nullptr;
  }
  return std::unique_ptr<PulseAudioOut>(new PulseAudioOut(std::move(impl)));
}

std::unique_ptr<AudioStream> PulseAudioOut::OpenStream(const AudioFormat& format,
                                                       std::string_view name) {
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16NE;
  spec.rate = static_cast<uint32_t>(format.sampleRate);
  spec.channels = static_cast<uint8_t>(format.channels);
  if (!pa_sample_spec_valid(&spec)) return nullptr;

  LoopLock lock(impl_->loop);
  std::string error;
  if (!impl_->EnsureContext(&error)) {
    qCWarning(lcPulse) << "audio server lost:" << error.c_str();
    return nullptr;
  }
  // The view need not end in a zero byte, and the library takes a C string.
  const std::string streamName(name);
  pa_stream* stream = pa_stream_new(impl_->context, streamName.c_str(), &spec, nullptr);
  if (!stream) return nullptr;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // For example, 400 ms of 22050 Hz mono is 8820 frames, or 17640 bytes. The fields set to -1
  // leave the choice to the server.
  attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatencyMs * 1000, &spec));
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  pa_stream_set_state_callback(
      stream, [](pa_stream*, void* data) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(data), 0); },
      impl_->loop);
  if (pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                 nullptr) < 0) {
    pa_stream_unref(stream);
    return nullptr;
  }
  const bool settled = WaitUntil(impl_->loop, kConnectTimeoutUs, [&] {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  });
  // A stream that timed out is still good and has to be disconnected; a refused one is only
  // released.
  if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY) {
    qCWarning(lcPulse) << "the audio server refused a stream";
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    return nullptr;
  }
  return std::make_unique<PulseStream>(impl_, stream);
}

std::unique_ptr<AudioOut> OpenDefaultAudioOut() {
  std::string error;
  if (auto pulse = PulseAudioOut::Connect(&error)) return pulse;
  qCWarning(lcPulse) << "no audio server, sound is discarded:" << error.c_str();
  return std::make_unique<MemoryAudioOut>(0.0, false);
}

}  // namespace pagora::speech
