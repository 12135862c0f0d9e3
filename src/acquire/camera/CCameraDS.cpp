/*
 * Lists cameras and captures from them through GStreamer. RefreshCameras combines the devices
 * found by a running monitor with pipelines declared in a file; StartCapture takes an index into
 * that list and starts a detached thread, which builds a pipeline ending in BGR frames and
 * publishes them to the session's buffer. Callers read frames and controls from the session, while
 * the listener is called on the capture thread. StopCapture only raises a flag, and WaitStopped
 * does the waiting. The last functions keep the chosen camera in a file beside the settings, so
 * that it can be found again.
 */
#include "acquire/camera/CCameraDS.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "base/Log.h"
#include "base/PrivateFolder.h"
#include "base/SafeOutputFile.h"
#include "base/Settings.h"

namespace pagora::camera {
namespace {

const LogCategory kLog{"pagora.camera"};
// Pipelines handed out by Build and not yet through TakeDown; the two must stay paired for
// LivePipelines to be right.
std::atomic<int> livePipelines{0};

struct GstUnref {
  void operator()(gpointer p) const {
    if (p) gst_object_unref(p);
  }
};
using ElementPtr = std::unique_ptr<GstElement, GstUnref>;
struct CapsUnref {
  void operator()(GstCaps* c) const {
    if (c) gst_caps_unref(c);
  }
};
using CapsPtr = std::unique_ptr<GstCaps, CapsUnref>;

// Strings are taken as they are, because serializing would add quotes and escapes to some of them.
// Other types are serialized, giving "" if that fails.
std::string ValueText(const GValue* v) {
  if (G_VALUE_HOLDS_STRING(v)) {
    const char* s = g_value_get_string(v);
    return s ? s : "";
  }
  gchar* text = gst_value_serialize(v);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

std::map<std::string, std::string> DeviceProperties(GstDevice* device) {
  std::map<std::string, std::string> out;
  // This is a structure of our own, not the device's, and is freed below.
  GstStructure* props = gst_device_get_properties(device);
  if (!props) return out;
  const int n = gst_structure_n_fields(props);
  for (int i = 0; i < n; ++i) {
    const char* name = gst_structure_nth_field_name(props, i);
    out[name] = ValueText(gst_structure_get_value(props, name));
  }
  gst_structure_free(props);
  return out;
}

// The largest value a width or height field allows (an int, a range or a list).
int LargestOf(const GValue* v) {
  // A missing field or another type counts as 0. The range 160 to 1280 gives 1280, and the list
  // 640, 1280, 1920 gives 1920 by recursion, which also covers ranges inside a list.
  if (!v) return 0;
  if (G_VALUE_HOLDS_INT(v)) return g_value_get_int(v);
  if (GST_VALUE_HOLDS_INT_RANGE(v)) return gst_value_get_int_range_max(v);
  if (GST_VALUE_HOLDS_LIST(v)) {
    int best = 0;
    for (guint i = 0; i < gst_value_list_get_size(v); ++i)
      best = std::max(best, LargestOf(gst_value_list_get_value(v, i)));
    return best;
  }
  return 0;
}

// Null and ANY caps give an empty list, just as caps without a usable format do; RefreshCameras
// tells these cases apart itself.
std::vector<FormatOffer> OffersOf(const GstCaps* caps) {
  std::vector<FormatOffer> offers;
  if (!caps || gst_caps_is_any(caps)) return offers;
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    const GstStructure* s = gst_caps_get_structure(caps, i);
    const std::string media = gst_structure_get_name(s);
    if (media != "video/x-raw" && media != "image/jpeg") continue;
    offers.push_back({media, LargestOf(gst_structure_get_value(s, "width")),
                      LargestOf(gst_structure_get_value(s, "height"))});
  }
  return offers;
}

// The declared cameras' file, read only when it is a regular file of this
// user's (not a link) in a private folder: its lines are pipelines the
// program runs, so nobody else may plant or swap it. "" and WHY when it is
// refused; "" alone when there is none.
std::string ReadCamerasConf(const std::filesystem::path& path, size_t limit, std::string* why) {
  std::string folderWhy;
  PrivateFolder folder = OpenPrivateFolder(path.parent_path(), FolderCreation::OnlyExisting, &folderWhy);
  if (!folder.isOpen()) {
    *why = folderWhy;
    return {};
  }
  // Opened relative to the folder that was just checked, not by path again. O_NOFOLLOW refuses a
  // link and O_NONBLOCK keeps a FIFO from hanging the program. A file that does not exist is no
  // error and leaves WHY alone.
  const int fd = ::openat(folder.fd(), path.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) *why = std::string("it cannot be opened: ") + std::strerror(errno);
    return {};
  }
  struct stat st {};
  std::string text;
  // The checks ask the open descriptor, so they describe the very file that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "it is not a regular file";
  } else if (st.st_uid != ::geteuid()) {
    *why = "it belongs to another user";
  } else if (size_t(st.st_size) > limit) {
    *why = "it is larger than " + std::to_string(limit / 1024) + " KiB";
  } else {
    text.resize(size_t(st.st_size));
    size_t got = 0;
    // A read may return less than asked, so it goes on until the size is reached; if the file ends
    // early, the text is cut to what arrived.
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    text.resize(got);
  }
  ::close(fd);
  return text;
}

// Reads at most LIMIT bytes and drops the rest without notice; a file that cannot be opened gives
// "".
std::string ReadSmallFile(const std::filesystem::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(limit, '\0');
  in.read(text.data(), std::streamsize(limit));
  text.resize(size_t(in.gcount()));
  return text;
}

// The constructor calls this before its first use of GStreamer; later objects find the work done.
void EnsureGst() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

}  // namespace

// One camera of the list. A null device is the test used throughout for a declared camera. It is
// shared between the list and a session, so a refresh cannot release a device that is being
// captured from.
struct CCameraDS::Source {
  GstDevice* device = nullptr;  // owned reference, or null for a declared camera
  std::string pipeline;         // the declared camera's description
  std::vector<FormatOffer> offers;
  ~Source() {
    if (device) gst_object_unref(device);
  }
};

// Everything one capture needs, owned jointly by the thread and CCameraDS so that it outlives
// either. Run and the functions it calls work on the capture thread; other threads reach it
// through the atomics, the frame buffer, and the members behind balanceMutex and doneMutex.
struct CCameraDS::Session {
  std::shared_ptr<Source> source;
  CameraInfo info;
  CaptureListener listener;
  FrameBuffer frames;
  GstDeviceMonitor* monitor = nullptr;  // owned reference: is the device still there?
  std::atomic<bool> stop{false};
  std::atomic<int> state{int(CaptureState::Running)};
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  mutable std::mutex balanceMutex;
  GstElement* balance = nullptr;  // owned reference: the element with the device's controls

  explicit Session(int settle) : frames(settle) {}
  ~Session() {
    if (balance) gst_object_unref(balance);
    if (monitor) gst_object_unref(monitor);
  }
  // Runs the listener on the capture thread, which does nothing else until it returns.
  void Tell(CaptureEvent e, const std::string& detail = {}) {
    if (listener) listener(e, detail);
  }
  bool DevicePresent() const;
  void Run();
  GstElement* Build(const SizeRequest* request, GstElement** sink, std::string* why);
  void Publish(GstSample* sample);
  void Finish();
};

bool CCameraDS::Session::DevicePresent() const {
  // A declared camera has no device to look for and always counts as present; its end shows only
  // on the bus.
  if (!source->device || !monitor) return true;
  GList* devices = gst_device_monitor_get_devices(monitor);
  bool present = false;
  for (GList* l = devices; l; l = l->next) {
    GstDevice* d = GST_DEVICE(l->data);
    // The identity also matches a new device object for the same camera. Without an identity only
    // the same object counts.
    if (d == source->device || (!info.identity.empty() && CameraIdentity(DeviceProperties(d)) == info.identity))
      present = true;
  }
  g_list_free_full(devices, gst_object_unref);
  return present;
}

namespace {
// The element that carries the camera's own controls, if any (a new reference).
GstElement* BalanceOf(GstElement* element) {
  // Both ways hand the caller a reference to release: the first takes it here, the bin search
  // returns one.
  if (GST_IS_COLOR_BALANCE(element)) return GST_ELEMENT(gst_object_ref(element));
  if (GST_IS_BIN(element)) return gst_bin_get_by_interface(GST_BIN(element), GST_TYPE_COLOR_BALANCE);
  return nullptr;
}
}  // namespace

// On success the caller owns the pipeline, which it gives back through TakeDown, and a separate
// reference in SINK. On failure it returns null with the reason in WHY and has released whatever
// it built.
GstElement* CCameraDS::Session::Build(const SizeRequest* request, GstElement** sink, std::string* why) {
  // Asked for a size, the device's format is fixed by us; without a request
  // the device's current format decides (raw when it offers raw at all).
  // MJPEG goes through jpegdec. A declared camera delivers raw frames.
  std::string media = "video/x-raw";
  if (request) {
    media = MediaForRequest(source->offers, *request);
  } else if (!source->offers.empty() &&
             std::none_of(source->offers.begin(), source->offers.end(),
                          [](const FormatOffer& o) { return o.media == "video/x-raw"; })) {
    media = "image/jpeg";
  }
  std::string tailText = source->device ? "capsfilter name=ask ! " : "";
  if (media == "image/jpeg") tailText += "jpegdec ! ";
  // With one buffer and drop=true the sink keeps just the newest frame, so a slow reader skips
  // frames instead of falling behind; sync=false delivers them without waiting for the clock. For
  // an MJPEG device the chain reads capsfilter, jpegdec, videoconvert, BGR caps, appsink.
  tailText += "videoconvert ! video/x-raw,format=BGR ! appsink name=sink max-buffers=1 drop=true sync=false";
  GError* error = nullptr;
  GstElement* pipeline = nullptr;
  GstElement* src = nullptr;
  if (!source->device) {
    // A declared camera is one description with the chain after it, so that
    // it may end in caps as gst-launch lines do.
    pipeline = gst_parse_launch((source->pipeline + " ! " + tailText).c_str(), &error);
    // The parser can return a partial pipeline together with an error, so both are tested.
    if (!pipeline || error) {
      *why = error ? error->message : "not a pipeline";
      g_clear_error(&error);
      // A new element carries a floating reference; sinking it first makes it ours, and the unref
      // then frees it.
      if (pipeline) gst_object_unref(gst_object_ref_sink(pipeline));
      return nullptr;
    }
    ++livePipelines;
    src = pipeline;
  } else {
    src = gst_device_create_element(source->device, nullptr);
    if (!src) {
      *why = "the camera gave no source element";
      return nullptr;
    }
    // TRUE gives the bin a ghost pad for the chain's open input, which the link to the source
    // needs.
    GstElement* tail = gst_parse_bin_from_description(tailText.c_str(), TRUE, &error);
    if (!tail || error) {
      *why = error ? error->message : "no conversion chain";
      g_clear_error(&error);
      gst_object_unref(gst_object_ref_sink(src));
      if (tail) gst_object_unref(gst_object_ref_sink(tail));
      return nullptr;
    }
    ElementPtr ask(gst_bin_get_by_name(GST_BIN(tail), "ask"));
    // A request fixes format and size, for example image/jpeg with width 1920 and height 1080.
    // Without one only the media type is fixed and the device settles the rest.
    CapsPtr caps(request ? gst_caps_new_simple(media.c_str(), "width", G_TYPE_INT, request->width, "height",
                                               G_TYPE_INT, request->height, nullptr)
                         : gst_caps_new_empty_simple(media.c_str()));
    g_object_set(ask.get(), "caps", caps.get(), nullptr);
    // Focus to automatic where the device offers it (V4L2 controls).
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(src), "extra-controls")) {
      GstStructure* controls = gst_structure_new("c", "focus_automatic_continuous", G_TYPE_INT, 1, "focus_auto",
                                                 G_TYPE_INT, 1, nullptr);
      g_object_set(src, "extra-controls", controls, nullptr);
      // The property holds its own copy, so this one can go.
      gst_structure_free(controls);
    }
    pipeline = gst_pipeline_new("pagora-camera");
    // The pipeline takes over both elements, so a failure from here on releases the pipeline
    // alone.
    gst_bin_add_many(GST_BIN(pipeline), src, tail, nullptr);
    if (!gst_element_link(src, tail)) {
      *why = "the camera's output does not fit the conversion chain";
      gst_object_unref(pipeline);
      return nullptr;
    }
    ++livePipelines;
  }
  *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  // For a device only the source is searched; for a declared camera src is the whole pipeline.
  GstElement* balance = BalanceOf(src);
  // Controls and SetControl use this element from other threads. A second attempt replaces the
  // element left by the first.
  std::lock_guard<std::mutex> lock(balanceMutex);
  if (this->balance) gst_object_unref(this->balance);
  this->balance = balance;
  return pipeline;
}

void CCameraDS::Session::Publish(GstSample* sample) {
  GstVideoInfo vinfo;
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  // A sample without caps or buffer, or with caps that describe no video, is skipped.
  if (!caps || !buffer || !gst_video_info_from_caps(&vinfo, caps)) return;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  const int w = GST_VIDEO_INFO_WIDTH(&vinfo), h = GST_VIDEO_INFO_HEIGHT(&vinfo);
  const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&vinfo, 0);
  // Rows may be padded, but the last one needs only its pixels: 638 x 2 in BGR has 1914 bytes a
  // row at a stride of 1916, so 1916 + 1914 = 3830 bytes are enough. A smaller buffer is not
  // published.
  if (w > 0 && h > 0 && stride >= w * 3 && size_t(stride) * size_t(h - 1) + size_t(w) * 3 <= map.size)
    frames.Publish(map.data, w, h, stride);
  gst_buffer_unmap(buffer, &map);
}

namespace {
// Pops the bus's first error or end-of-stream; "" when there is none.
std::string BusTrouble(GstElement* pipeline, bool* ended) {
  // Does not wait. Messages of other kinds are discarded on the way, which also keeps them from
  // piling up on the bus. ENDED is set only for end-of-stream, so the caller must start it at
  // false.
  GstBus* bus = gst_element_get_bus(pipeline);
  std::string why;
  while (GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
    if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) {
      *ended = true;
      why = "the camera's stream ended";
    } else {
      GError* error = nullptr;
      gst_message_parse_error(m, &error, nullptr);
      why = error ? error->message : "camera error";
      g_clear_error(&error);
    }
    gst_message_unref(m);
    if (!why.empty()) break;
  }
  gst_object_unref(bus);
  return why;
}

// GStreamer wants an element in the NULL state before its last reference goes, so the order
// matters.
void TakeDown(GstElement* pipeline) {
  if (!pipeline) return;
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  --livePipelines;
}
}  // namespace

// The thread's whole life: open, deliver frames until stopped or in trouble, tear down, Finish.
// Both ways out call Finish, without which WaitStopped would run to its limit.
void CCameraDS::Session::Run() {
  // A declared camera gets no request and starts directly at the second attempt, as does a device
  // for which no largest size is found.
  std::optional<SizeRequest> request = source->device ? LargestSizeRequest(source->offers) : std::nullopt;
  GstElement* pipeline = nullptr;
  GstElement* sink = nullptr;
  std::string why;
  bool opened = false;
  // First the largest size, asked for explicitly; a refusal falls back to the
  // device's current format.
  for (int attempt = request ? 0 : 1; attempt < 2 && !opened && !stop.load(); ++attempt) {
    pipeline = Build(attempt == 0 ? &*request : nullptr, &sink, &why);
    if (!pipeline) continue;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      why = "the camera refused to start";
      bool ended = false;
      // The bus usually names the cause, so its text replaces the general one.
      std::string busWhy = BusTrouble(pipeline, &ended);
      if (!busWhy.empty()) why = busWhy;
    } else {
      // A successful start does not yet mean pictures, so the camera counts as open only once a
      // sample arrives. Waiting in slices of 100 ms lets a stop request or a bus error end the ten
      // seconds early.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!stop.load() && std::chrono::steady_clock::now() < deadline) {
        if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND)) {
          Publish(sample);
          gst_sample_unref(sample);
          opened = true;
          break;
        }
        bool ended = false;
        // This also clears the reason left by an earlier attempt, so the test after the loop
        // speaks of this one.
        why = BusTrouble(pipeline, &ended);
        if (!why.empty()) break;
      }
      if (!opened && why.empty() && !stop.load()) why = "no frame came from the camera";
    }
    if (!opened) {
      LogLine(kLog, LogLevel::Info) << info.name << (attempt == 0 ? "refused the largest size:" : "did not open:")
                                    << why;
      // Both pointers are cleared after release so that the next attempt starts from nothing.
      if (sink) gst_object_unref(sink);
      sink = nullptr;
      TakeDown(pipeline);
      pipeline = nullptr;
    }
  }
  if (!opened) {
    // A stop during opening is no failure: the listener then hears only Stopped.
    if (!stop.load()) Tell(CaptureEvent::OpenFailed, why);
    Finish();
    return;
  }
  {
    // The size reported is the one that arrived, which may differ from the one requested; the
    // detail reads like "1920x1080".
    Frame first;
    frames.CopyLatest(first);
    Tell(CaptureEvent::Opened, std::to_string(first.width) + "x" + std::to_string(first.height));
    Tell(CaptureEvent::Frame);
  }
  auto lastPresenceCheck = std::chrono::steady_clock::now();
  while (!stop.load()) {
    if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND)) {
      Publish(sample);
      gst_sample_unref(sample);
      Tell(CaptureEvent::Frame);
    }
    bool ended = false;
    const std::string trouble = BusTrouble(pipeline, &ended);
    const auto now = std::chrono::steady_clock::now();
    // Presence is checked at most about every 250 ms, but at once on trouble, because pulling the
    // plug often shows first as a stream error. Asking DevicePresent before reporting lets that
    // case be told as Unplugged rather than Failed.
    if (!trouble.empty() || now - lastPresenceCheck > std::chrono::milliseconds(250)) {
      lastPresenceCheck = now;
      if (!DevicePresent()) {
        Tell(CaptureEvent::Unplugged, "the camera was unplugged");
        break;
      }
      if (!trouble.empty()) {
        // An end-of-stream counts as unplugged even if the device is still listed; an error counts
        // as a failure.
        Tell(ended ? CaptureEvent::Unplugged : CaptureEvent::Failed, trouble);
        break;
      }
    }
  }
  gst_object_unref(sink);
  {
    // Released under the lock before the pipeline is taken down, so from here on Controls is empty
    // and SetControl returns false.
    std::lock_guard<std::mutex> lock(balanceMutex);
    if (balance) gst_object_unref(balance);
    balance = nullptr;
  }
  // Covers a capture that ended by itself; after StopCapture the state is Stopping already.
  state.store(int(CaptureState::Stopping));
  TakeDown(pipeline);
  Finish();
}

// A listener must not call WaitStopped from here for its own session: done is set only after the
// listener returns, so the wait would last to its limit.
void CCameraDS::Session::Finish() {
  frames.Close();
  state.store(int(CaptureState::Stopped));
  // Told before the waiters wake: once WaitStopped returns, the listener is
  // never called again.
  Tell(CaptureEvent::Stopped);
  {
    // Setting the flag under the mutex keeps a waiter from missing the signal between testing done
    // and going to sleep.
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
  }
  doneSignal.notify_all();
}

CCameraDS::CCameraDS(std::filesystem::path confFile) : confFile_(std::move(confFile)) {
  EnsureGst();
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  // A PipeWire or libcamera provider would otherwise hide the V4L2 devices;
  // the duplicates it lists are folded into one camera below.
  gst_device_monitor_set_show_all_devices(monitor, TRUE);
  if (!gst_device_monitor_start(monitor)) LogLine(kLog, LogLevel::Info) << "no device provider started";
  monitor_ = monitor;
  // Read once here, so a changed setting reaches only a CCameraDS created later.
  settleFrames_ = ReadSetting("CameraSettleFrames", 5);
}

// The wait is bounded. A thread that is still busy afterwards goes on with its own session and
// monitor reference, not with this object.
CCameraDS::~CCameraDS() {
  StopCapture();
  WaitStopped(kStopLimit);
  auto* monitor = static_cast<GstDeviceMonitor*>(monitor_);
  gst_device_monitor_stop(monitor);
  gst_object_unref(monitor);
}

// Replaces cameras_ and sources_ together, as StartCapture uses one index for both. Indices from
// an earlier call no longer hold, and the returned reference shows the new list after the next
// call.
const std::vector<CameraInfo>& CCameraDS::RefreshCameras() {
  auto* monitor = static_cast<GstDeviceMonitor*>(monitor_);
  // The monitor's own messages are not used (the list is read afresh).
  if (GstBus* bus = gst_device_monitor_get_bus(monitor)) {
    while (GstMessage* m = gst_bus_pop(bus)) gst_message_unref(m);
    gst_object_unref(bus);
  }
  std::vector<CameraInfo> cameras;
  std::vector<std::shared_ptr<Source>> sources;
  GList* devices = gst_device_monitor_get_devices(monitor);
  // These three vectors run in step, one entry per listed device. The pointers in this one are
  // borrowed from the list and end with g_list_free_full, so a device that is kept takes its own
  // reference first.
  std::vector<GstDevice*> all;
  std::vector<ListedDevice> listed;
  std::vector<std::vector<FormatOffer>> offers;
  for (GList* l = devices; l; l = l->next) {
    GstDevice* d = GST_DEVICE(l->data);
    ListedDevice entry;
    gchar* name = gst_device_get_display_name(d);
    gchar* klass = gst_device_get_device_class(d);
    entry.name = name ? name : "";
    entry.deviceClass = klass ? klass : "";
    g_free(name);
    g_free(klass);
    entry.properties = DeviceProperties(d);
    CapsPtr caps(gst_device_get_caps(d));
    offers.push_back(OffersOf(caps.get()));
    // Caps not known before it runs (null or ANY): taken as a camera.
    entry.offersFrames = !caps || gst_caps_is_any(caps.get()) || !offers.back().empty();
    listed.push_back(std::move(entry));
    all.push_back(d);
  }
  for (size_t i : DistinctCameras(listed)) {
    auto src = std::make_shared<Source>();
    src->device = GST_DEVICE(gst_object_ref(all[i]));
    src->offers = offers[i];
    CameraInfo info;
    info.name = listed[i].name;
    info.identity = CameraIdentity(listed[i].properties);
    info.largest = LargestSizeRequest(offers[i]).value_or(SizeRequest{});
    cameras.push_back(info);
    sources.push_back(src);
  }
  g_list_free_full(devices, gst_object_unref);

  if (!confFile_.empty()) {
    std::string refused;
    DeclaredCameras declared = ParseCamerasConf(ReadCamerasConf(confFile_, 256 * 1024, &refused));
    std::vector<std::string> problems = declared.problems;
    if (!refused.empty()) problems.push_back("not used: " + refused);
    for (const DeclaredCamera& c : declared.cameras) {
      GError* error = nullptr;
      // Building the line with a fakesink shows whether it parses and its elements exist. The
      // probe is never started, so the camera is not opened, and it is released at once.
      GstElement* probe = gst_parse_launch((c.pipeline + " ! fakesink").c_str(), &error);
      if (!probe || error) {
        problems.push_back("line " + std::to_string(c.line) + ": " + (error ? error->message : "not a pipeline") +
                           ": " + c.pipeline);
        g_clear_error(&error);
        if (probe) gst_object_unref(gst_object_ref_sink(probe));
        continue;
      }
      gst_object_unref(gst_object_ref_sink(probe));
      auto src = std::make_shared<Source>();
      src->pipeline = c.pipeline;
      CameraInfo info;
      info.name = c.name;
      // The identity depends on the name alone: a camera called "Desk" is "conf:Desk" wherever its
      // line stands, and renaming it makes it a different camera to the stored choice.
      info.identity = "conf:" + c.name;
      info.declared = true;
      cameras.push_back(info);
      sources.push_back(src);
    }
    for (const std::string& p : problems) {
      const std::string text = confFile_.string() + ": " + p;
      // The list may be refreshed many times; a problem with the same text is reported just once.
      if (std::find(reported_.begin(), reported_.end(), text) != reported_.end()) continue;
      reported_.push_back(text);
      if (report_)
        report_(text);
      else
        LogLine(kLog, LogLevel::Warning) << text;
    }
  }
  cameras_ = std::move(cameras);
  sources_ = std::move(sources);
  return cameras_;
}

// A bad index returns false and leaves a running capture alone. True means only that the thread
// was started: whether the camera opened comes through the listener. The previous capture is told
// to stop but not waited for.
bool CCameraDS::StartCapture(int index, CaptureListener listener) {
  if (index < 0 || index >= int(sources_.size())) return false;
  StopCapture();
  auto session = std::make_shared<Session>(settleFrames_);
  session->source = sources_[size_t(index)];
  session->info = cameras_[size_t(index)];
  session->listener = std::move(listener);
  // The session takes its own reference because its thread may outlive this object.
  session->monitor = GST_DEVICE_MONITOR(gst_object_ref(static_cast<GstDeviceMonitor*>(monitor_)));
  session_ = session;
  // The thread owns its session: a hung stop never touches this object.
  std::thread([session] { session->Run(); }).detach();
  return true;
}

// Returns without waiting; the thread sees the flag at its next turn, normally within about 100
// ms. The session moves to retiring_ for WaitStopped, and frames and controls are no longer
// available here.
void CCameraDS::StopCapture() {
  if (!session_) return;
  if (session_->state.load() == int(CaptureState::Running)) session_->state.store(int(CaptureState::Stopping));
  session_->stop.store(true);
  retiring_.push_back(session_);
  session_.reset();
}

bool CCameraDS::WaitStopped(std::chrono::milliseconds limit) {
  // One deadline serves all sessions: with a limit of 1000 ms, if the first takes 700, the second
  // has 300 left.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool all = true;
  for (auto& s : retiring_) {
    std::unique_lock<std::mutex> lock(s->doneMutex);
    if (!s->doneSignal.wait_until(lock, deadline, [&] { return s->done; })) all = false;
  }
  // Only finished sessions are dropped; the others stay for a later call and keep state() at
  // Stopping.
  std::erase_if(retiring_, [](const std::shared_ptr<Session>& s) {
    std::lock_guard<std::mutex> lock(s->doneMutex);
    return s->done;
  });
  return all;
}

int CCameraDS::LivePipelines() { return livePipelines.load(); }

// The current session decides while there is one, even after its capture ended by itself.
// Otherwise the answer is Stopping until the retired ones are through.
CaptureState CCameraDS::state() const {
  if (session_) return CaptureState(session_->state.load());
  for (const auto& s : retiring_)
    if (s->state.load() != int(CaptureState::Stopped)) return CaptureState::Stopping;
  return CaptureState::Stopped;
}

CameraInfo CCameraDS::capturing() const { return session_ ? session_->info : CameraInfo{}; }

bool CCameraDS::WithLatest(const std::function<void(const Frame&)>& paint) const {
  return session_ && session_->frames.WithLatest(paint);
}

bool CCameraDS::CopyLatest(Frame& out) const { return session_ && session_->frames.CopyLatest(out); }

bool CCameraDS::TakeStill(Frame& out, int waitMs) const {
  if (!session_) return false;
  return session_->frames.WaitSettled(out, waitMs);
}

// Copies the values under the lock, since the channels belong to an element that the capture
// thread may release. Empty until Build has found such an element.
std::vector<CameraControl> CCameraDS::Controls() const {
  std::vector<CameraControl> out;
  if (!session_) return out;
  std::lock_guard<std::mutex> lock(session_->balanceMutex);
  if (!session_->balance) return out;
  GstColorBalance* balance = GST_COLOR_BALANCE(session_->balance);
  for (const GList* l = gst_color_balance_list_channels(balance); l; l = l->next) {
    GstColorBalanceChannel* c = GST_COLOR_BALANCE_CHANNEL(l->data);
    out.push_back({c->label ? c->label : "", c->min_value, c->max_value, gst_color_balance_get_value(balance, c)});
  }
  return out;
}

// NAME must equal the channel's label exactly. The value is pulled into the channel's range: 300
// on a range of 0 to 255 sets 255. True means that the channel was found, not that the device took
// the value.
bool CCameraDS::SetControl(const std::string& name, int value) {
  if (!session_) return false;
  std::lock_guard<std::mutex> lock(session_->balanceMutex);
  if (!session_->balance) return false;
  GstColorBalance* balance = GST_COLOR_BALANCE(session_->balance);
  for (const GList* l = gst_color_balance_list_channels(balance); l; l = l->next) {
    GstColorBalanceChannel* c = GST_COLOR_BALANCE_CHANNEL(l->data);
    if (c->label && name == c->label) {
      gst_color_balance_set_value(balance, c, std::clamp(value, c->min_value, c->max_value));
      return true;
    }
  }
  return false;
}

// An empty path, when there is no settings file path, makes RefreshCameras skip declared cameras.
std::filesystem::path CamerasConfPath() {
  const auto ini = SettingsFilePath();
  return ini.empty() ? std::filesystem::path() : ini.parent_path() / "cameras.conf";
}

namespace {
std::filesystem::path ChoicePath() {
  const auto ini = SettingsFilePath();
  return ini.empty() ? std::filesystem::path() : ini.parent_path() / "camera-choice";
}
}  // namespace

// The file holds two lines, the identity and the index: "conf:Desk" and "2" give exactly these. An
// empty index line gives -1, and one that is no number discards the identity too.
StoredChoice LoadCameraChoice() {
  StoredChoice c;
  const auto path = ChoicePath();
  if (path.empty()) return c;
  std::istringstream in(ReadSmallFile(path, 4096));
  std::string index;
  std::getline(in, c.identity);
  std::getline(in, index);
  try {
    c.index = index.empty() ? -1 : std::stoi(index);
  } catch (...) {
    c = StoredChoice{};
  }
  return c;
}

bool StoreCameraChoice(const StoredChoice& choice) {
  const auto path = ChoicePath();
  if (path.empty()) return false;
  std::error_code ec;
  // The error is not examined here; the result rests on the writing below, where each step runs
  // only if the one before succeeded.
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::string text = choice.identity + "\n" + std::to_string(choice.index) + "\n";
  SafeOutputFile out;
  return out.Open(path.string()) && out.Write(text.data(), text.size()) && out.Commit();
}

int ResolveSelectedCamera(const std::vector<CameraInfo>& cameras) {
  std::vector<std::string> ids;
  for (const CameraInfo& c : cameras) ids.push_back(c.identity);
  const StoredChoice stored = LoadCameraChoice();
  const int uvccam = Settings().UVCCAM.load();
  const int chosen = ChooseCamera(ids, stored.identity, stored.index, uvccam);
  // Writes only when something differs. If camera 0 is chosen while the file still says index 2,
  // both the file and UVCCAM are brought up to date; a negative result stores nothing.
  if (chosen >= 0 && (chosen != uvccam || stored.index != chosen || stored.identity != ids[size_t(chosen)]))
    StoreSelectedCamera(cameras, chosen);
  return chosen;
}

// An index outside the list is ignored. The choice file is written even if UVCCAM stays the same,
// because another camera may now stand at that index.
void StoreSelectedCamera(const std::vector<CameraInfo>& cameras, int index) {
  if (index < 0 || index >= int(cameras.size())) return;
  if (Settings().UVCCAM.load() != index) {
    Settings().UVCCAM = index;
    WriteSetting("UVCCAM", index);
  }
  StoreCameraChoice({cameras[size_t(index)].identity, index});
}

}  // namespace pagora::camera
