/*
 * Provides fake cameras that GStreamer device discovery reports like real ones. PageCamera and
 * PatternCamera describe a camera as caps, properties and a pipeline text; Plug turns that
 * description into a GstDevice and announces it through a provider registered for the tests.
 * Whoever opens the device gets a bin parsed from the pipeline text. Plugged devices stay in a
 * shared list until Unplug or UnplugAll withdraws them.
 */
#include "TestCameras.h"

#include <gst/gst.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace pagora::camera::testing {
namespace {

// GObject casts between this struct and GstDevice by address, so the parent must stay the first
// member. The pipeline string belongs to the device and is freed in Finalize.
struct PagoraTestDevice {
  GstDevice parent;
  gchar* pipeline;
};
struct PagoraTestDeviceClass {
  GstDeviceClass parent_class;
};
// The macro generates the type function and the parent class pointer, and expects class_init and
// init functions with exactly this prefix.
G_DEFINE_TYPE(PagoraTestDevice, pagora_test_device, GST_TYPE_DEVICE)

GstElement* CreateElement(GstDevice* device, const gchar* name) {
  auto* d = reinterpret_cast<PagoraTestDevice*>(device);
  // TRUE exposes the unlinked end of the pipeline as a pad of the bin, so the bin can be linked
  // like a single source element. A text that cannot be parsed may give null, hence the check
  // before naming.
  GstElement* bin = gst_parse_bin_from_description(d->pipeline, TRUE, nullptr);
  if (bin && name) gst_object_set_name(GST_OBJECT(bin), name);
  return bin;
}
void Finalize(GObject* object) {
  g_free(reinterpret_cast<PagoraTestDevice*>(object)->pipeline);
  // Own data goes first; the parent's finalize must come last, as it takes down the rest of the
  // object.
  G_OBJECT_CLASS(pagora_test_device_parent_class)->finalize(object);
}
void pagora_test_device_class_init(PagoraTestDeviceClass* klass) {
  GST_DEVICE_CLASS(klass)->create_element = CreateElement;
  G_OBJECT_CLASS(klass)->finalize = Finalize;
}
void pagora_test_device_init(PagoraTestDevice*) {}

struct PagoraTestProvider {
  GstDeviceProvider parent;
};
struct PagoraTestProviderClass {
  GstDeviceProviderClass parent_class;
};
G_DEFINE_TYPE(PagoraTestProvider, pagora_test_provider, GST_TYPE_DEVICE_PROVIDER)

GList* Probe(GstDeviceProvider*) { return nullptr; }
// There is no hardware to watch, so starting just succeeds; devices appear when Plug adds them.
gboolean Start(GstDeviceProvider*) { return TRUE; }
void Stop(GstDeviceProvider*) {}
void pagora_test_provider_class_init(PagoraTestProviderClass* klass) {
  GstDeviceProviderClass* dp = GST_DEVICE_PROVIDER_CLASS(klass);
  dp->probe = Probe;
  dp->start = Start;
  dp->stop = Stop;
  gst_device_provider_class_set_static_metadata(dp, "Pagora test cameras", "Video/Source",
                                                "Cameras made of test pipelines", "Pagora");
}
void pagora_test_provider_init(PagoraTestProvider*) {}

// Works only after RegisterTestCameras. The factory hands out one shared provider, so devices
// added here also reach a device monitor that uses it. The reference is kept until the program
// ends.
GstDeviceProvider* Provider() {
  static GstDeviceProvider* provider = nullptr;
  if (!provider) provider = gst_device_provider_factory_get_by_name("pagoratestcameras");
  return provider;
}

// Guards the list below, in which each entry holds one reference to its device.
std::mutex pluggedMutex;
std::vector<GstDevice*> plugged;

}  // namespace

void RegisterTestCameras() {
  static std::once_flag once;
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    gst_device_provider_register(nullptr, "pagoratestcameras", GST_RANK_PRIMARY, pagora_test_provider_get_type());
  });
}

GstDevice* Plug(const TestCamera& camera) {
  RegisterTestCameras();
  GstCaps* caps = gst_caps_from_string(camera.caps.c_str());
  GstStructure* props = gst_structure_new_empty("properties");
  for (const auto& [k, v] : camera.properties) gst_structure_set(props, k.c_str(), G_TYPE_STRING, v.c_str(), nullptr);
  GObject* object = G_OBJECT(g_object_new(pagora_test_device_get_type(), "display-name", camera.name.c_str(),
                                          "device-class", camera.deviceClass.c_str(), "caps", caps,
                                          "properties", props, nullptr));
  // The device has its own reference to the caps and its own copy of the structure by now, so the
  // local ones are released.
  gst_caps_unref(caps);
  gst_structure_free(props);
  auto* device = reinterpret_cast<PagoraTestDevice*>(object);
  // The pipeline is no GObject property, so it is set by hand, and before the device is announced,
  // since a listener may open it at once.
  device->pipeline = g_strdup(camera.pipeline.c_str());
  GstDevice* d = GST_DEVICE(object);
  // A new device has a floating reference. Sinking it here makes it the list's own, apart from the
  // one the provider takes; Unplug releases it, so the returned pointer is valid until then.
  gst_object_ref_sink(d);
  gst_device_provider_device_add(Provider(), d);
  std::lock_guard<std::mutex> lock(pluggedMutex);
  plugged.push_back(d);
  return d;
}

void Unplug(GstDevice* device) {
  {
    std::lock_guard<std::mutex> lock(pluggedMutex);
    auto it = std::find(plugged.begin(), plugged.end(), device);
    // The pointer is only compared, so unplugging a device a second time ends here without
    // touching the object.
    if (it == plugged.end()) return;
    plugged.erase(it);
  }
  gst_device_provider_device_remove(Provider(), device);
  gst_object_unref(device);
}

void UnplugAll() {
  std::vector<GstDevice*> all;
  {
    std::lock_guard<std::mutex> lock(pluggedMutex);
    // Unplug takes the same non-recursive mutex and erases from the list, so the loop runs over a
    // copy with the lock released.
    all = plugged;
  }
  for (GstDevice* d : all) Unplug(d);
}

TestCamera PageCamera(const std::string& name, const std::string& image, int width, int height,
                      std::map<std::string, std::string> properties) {
  TestCamera c;
  c.name = name;
  const std::string size = "width=" + std::to_string(width) + ",height=" + std::to_string(height);
  c.caps = "video/x-raw," + size;
  // The ending is compared case-sensitively: page.png gets pngdec, while page.PNG or any other
  // name gets jpegdec. The size test keeps the subtraction from wrapping on short names.
  const bool png = image.size() > 4 && image.compare(image.size() - 4, 4, ".png") == 0;
  // The single decoded picture is repeated by imagefreeze as a live stream of 10 frames a second.
  // Width and height appear only in the announced caps; the pipeline does not scale.
  c.pipeline = "filesrc location=\"" + image + "\" ! " + (png ? "pngdec" : "jpegdec") +
               " ! videoconvert ! imagefreeze is-live=true ! " +
               "capsfilter caps=video/x-raw,framerate=10/1";
  c.properties = std::move(properties);
  return c;
}

TestCamera PatternCamera(const std::string& name, const std::string& caps,
                         std::map<std::string, std::string> properties) {
  TestCamera c;
  c.name = name;
  c.caps = caps;
  const bool mjpeg = caps.rfind("image/jpeg", 0) == 0;
  // The device offers exactly CAPS: a request outside them is refused, as a
  // real camera refuses a size it does not have.
  std::string rawCaps = caps;
  if (mjpeg) {
    rawCaps.replace(0, 10, "video/x-raw");
    // Caps may list several formats, so later ones are renamed too. With "image/jpeg,width=640"
    // the test source is held to "video/x-raw,width=640", and the encoded result is then filtered
    // by the original caps.
    for (size_t p; (p = rawCaps.find("image/jpeg")) != std::string::npos;) rawCaps.replace(p, 10, "video/x-raw");
  }
  c.pipeline = "videotestsrc is-live=true ! videobalance ! capsfilter caps=\"" + rawCaps + "\"" +
               (mjpeg ? " ! jpegenc ! capsfilter caps=\"" + caps + "\"" : std::string());
  c.properties = std::move(properties);
  return c;
}

}  // namespace pagora::camera::testing
