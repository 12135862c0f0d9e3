// An in-process device provider for the tests: "cameras" that GStreamer's
// device monitor lists like plugged-in devices, whose elements are
// videotestsrc or page-image pipelines. Devices are plugged and unplugged by
// the test while a monitor runs.
#pragma once

#include <map>
#include <string>

typedef struct _GstDevice GstDevice;

namespace pagora::camera::testing {

struct TestCamera {
  std::string name;      // display name
  std::string caps;      // the formats it offers, a caps string
  std::string pipeline;  // its source element(s), a bin description
  std::map<std::string, std::string> properties;  // device.serial, device.bus_path, ...
  std::string deviceClass = "Video/Source";
};

// Registers the provider once (before any monitor is made) and starts GStreamer.
void RegisterTestCameras();
// Plugs CAMERA in; returns the device for Unplug.
GstDevice* Plug(const TestCamera& camera);
void Unplug(GstDevice* device);
void UnplugAll();

// A camera showing IMAGE (a PNG or JPEG file) still, WIDTH x HEIGHT.
TestCamera PageCamera(const std::string& name, const std::string& image, int width, int height,
                      std::map<std::string, std::string> properties = {});
// A moving test pattern offering the sizes of CAPS (raw unless MJPEG).
TestCamera PatternCamera(const std::string& name, const std::string& caps,
                         std::map<std::string, std::string> properties = {});

}  // namespace pagora::camera::testing
