// The document camera over GStreamer: the list of cameras (the devices of a
// GstDeviceMonitor, one per physical camera, then the cameras declared in
// cameras.conf), and capture from one of them on a capture thread of its own
// into a guarded double buffer.
//
// Capture states: stopped, running (the thread fetches frames), stopping (the
// stop flag is set; the thread takes the pipeline down). StopCapture only
// asks: taking a pipeline down may hang inside a driver, so no caller ever
// waits for it longer than it chooses (WaitStopped), and a thread that hangs
// keeps its own state alive (it never touches this object again).
//
// One instance for the program; the test device providers of the tests are
// registered before it is made. Every member is for the GUI thread (or any
// one thread) unless it says otherwise; the events arrive on the capture
// thread.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquire/camera/CameraRules.h"
#include "acquire/camera/FrameBuffer.h"

namespace pagora::camera {

struct CameraInfo {
  std::string name;      // the device's own display name, or the cameras.conf name
  std::string identity;  // serial / vendor:product@port / path; "conf:NAME" for declared ones
  SizeRequest largest;   // 0 x 0 when the camera does not tell before it runs
  bool declared = false; // from cameras.conf
};

enum class CaptureState { Stopped, Running, Stopping };

// What the capture thread tells, in this order: Opened (with the frame size
// agreed) or OpenFailed, then Frame for each frame, then Unplugged or
// Failed when the camera went away or broke, then Stopped.
enum class CaptureEvent { Opened, OpenFailed, Frame, Unplugged, Failed, Stopped };
// The listener is called until its capture's Stopped, even after
// StopCapture or a new StartCapture: what it uses must live that long.
using CaptureListener = std::function<void(CaptureEvent event, const std::string& detail)>;

// A control the device offers itself (brightness, contrast, ...).
struct CameraControl {
  std::string name;
  int minimum = 0;
  int maximum = 0;
  int value = 0;
};

class CCameraDS {
 public:
  // CONFFILE: the cameras.conf to read (none: no declared cameras).
  explicit CCameraDS(std::filesystem::path confFile = {});
  ~CCameraDS();  // stops capture, waiting at most the stop limit
  CCameraDS(const CCameraDS&) = delete;
  CCameraDS& operator=(const CCameraDS&) = delete;

  // The cameras now, listed afresh: devices first, then cameras.conf in its
  // order. A cameras.conf line GStreamer cannot parse is reported (once per
  // line text) through the problem reporter and skipped.
  const std::vector<CameraInfo>& RefreshCameras();
  const std::vector<CameraInfo>& cameras() const { return cameras_; }
  int CameraCount() { return int(RefreshCameras().size()); }
  void SetProblemReporter(std::function<void(const std::string&)> report) { report_ = std::move(report); }

  // Starts capture from camera INDEX of the last list (stopping a running
  // one first, without waiting for it). False when INDEX is out of range.
  bool StartCapture(int index, CaptureListener listener = {});
  // Asks the capture to stop; returns at once.
  void StopCapture();
  // Waits up to LIMIT for the capture asked to stop to have stopped; true
  // when it has (or none ran). A false leaves the thread to end by itself.
  bool WaitStopped(std::chrono::milliseconds limit);
  CaptureState state() const;
  // The camera being captured (its list entry), empty when none.
  CameraInfo capturing() const;

  // The newest frame (painting); false when none arrived.
  bool WithLatest(const std::function<void(const Frame&)>& paint) const;
  bool CopyLatest(Frame& out) const;
  // The still: the newest frame when it came after the camera settled,
  // else the first settled one within WAITMS; false when none came.
  bool TakeStill(Frame& out, int waitMs = 0) const;

  // The running camera's own controls, and setting one (false when the
  // camera does not run or has no such control).
  std::vector<CameraControl> Controls() const;
  bool SetControl(const std::string& name, int value);

  // How many frames after a format change are skipped for a still
  // (setting CameraSettleFrames, default 5), and how long a stop may take.
  void setSettleFrames(int frames) { settleFrames_ = frames; }
  static constexpr std::chrono::milliseconds kStopLimit{3000};
  // Capture pipelines alive in the process (leak checks of the benchmark).
  static int LivePipelines();

 private:
  struct Session;
  struct Source;
  std::filesystem::path confFile_;
  std::vector<CameraInfo> cameras_;
  std::vector<std::shared_ptr<Source>> sources_;
  std::shared_ptr<Session> session_;
  std::vector<std::shared_ptr<Session>> retiring_;
  std::vector<std::string> reported_;
  std::function<void(const std::string&)> report_;
  int settleFrames_ = 5;
  void* monitor_ = nullptr;  // GstDeviceMonitor*
};

// The file of declared cameras: cameras.conf beside pagora.ini.
std::filesystem::path CamerasConfPath();

// The identity of the camera chosen last and the index it had then, kept
// in a file of our own ("camera-choice") beside pagora.ini.
struct StoredChoice {
  std::string identity;
  int index = -1;
};
StoredChoice LoadCameraChoice();
bool StoreCameraChoice(const StoredChoice& choice);

// The camera to use of CAMERAS (ChooseCamera over the stored choice and
// UVCCAM); stores UVCCAM and the choice when they changed. -1: no camera.
int ResolveSelectedCamera(const std::vector<CameraInfo>& cameras);
// The user chose camera INDEX of CAMERAS: UVCCAM and the choice are stored.
void StoreSelectedCamera(const std::vector<CameraInfo>& cameras, int index);

}  // namespace pagora::camera
