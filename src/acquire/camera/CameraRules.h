// The camera room's decisions as plain functions: which format a camera is
// asked for, who a camera is (its identity across re-plugging), which of the
// devices a monitor lists are one physical camera, which camera a stored
// choice means, and the extra cameras of cameras.conf. No GStreamer here, so
// each rule is tested on plain values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::camera {

// One format a camera offers: "video/x-raw" or "image/jpeg", and its size.
struct FormatOffer {
  std::string media;
  int width = 0;
  int height = 0;
};

// The size a camera is asked for: the largest width and, separately, the
// largest height of every format it offers (raw and MJPEG alike), so a camera
// offering 1920 x 1080 and 1600 x 1200 is asked for 1920 x 1200. Nothing when
// it offers no sized format. Whether the camera accepts it is its own answer
// (a refusal keeps its current format).
struct SizeRequest {
  int width = 0;
  int height = 0;
};
std::optional<SizeRequest> LargestSizeRequest(const std::vector<FormatOffer>& offers);

// The media type to ask for at that size: raw frames when some raw format
// reaches both sizes, else MJPEG when one does, else raw (the camera's answer
// decides). MJPEG is decoded by us; raw needs no decoder.
std::string MediaForRequest(const std::vector<FormatOffer>& offers, const SizeRequest& request);

// A camera's identity from its device properties: "serial:S" when it has a
// serial number (device.serial), else "usb:VVVV:PPPP@BUSPATH" from
// device.vendor.id, device.product.id and device.bus_path, else
// "path:DEVICE" (device.path, or api.v4l2.path), else "" (no identity: such a
// camera is found by its position only).
std::string CameraIdentity(const std::map<std::string, std::string>& properties);

// The identity that survives a move to another port: the serial when there
// is one, else vendor:product (a second camera of the same model on another
// port then matches too, so the stored full identity is tried first).
std::string PortFreeIdentity(const std::string& identity);

// A device as the monitor lists it.
struct ListedDevice {
  std::string name;
  std::string deviceClass;  // "Video/Source", ...
  std::map<std::string, std::string> properties;
  bool offersFrames = true;  // its caps hold a raw or MJPEG video format
};

// The positions of the devices that are cameras (class "Video/Source"; a node
// that offers no raw or MJPEG frames, such as a metadata node, is no camera), one
// per physical camera: a device whose identity was seen already (the same
// camera through a second provider, e.g. PipeWire beside V4L2) is dropped.
// The first one listed wins. Devices without identity are all kept.
std::vector<size_t> DistinctCameras(const std::vector<ListedDevice>& devices);

// Which camera to use. The choice is stored twice: the UVCCAM index, and
// the chosen camera's identity with the index it had then (CHOSENINDEX).
// While UVCCAM still equals CHOSENINDEX the identity decides (a camera
// re-plugged on another port, or a second camera plugged in ahead of it,
// moves in the list but stays chosen): the camera with STOREDIDENTITY, else
// the first whose port-free identity matches it. When UVCCAM was changed
// since (F7 changes the index only), or the identity is absent or not
// found, UVCCAM decides when it is in range, else 0. IDENTITIES are the
// cameras in list order (an empty one never matches). -1 when there is no
// camera.
int ChooseCamera(const std::vector<std::string>& identities, const std::string& storedIdentity,
                 int chosenIndex, int uvccam);

// One line of cameras.conf: "NAME = PIPELINE" ('#' starts a comment, blank
// lines are skipped).
struct DeclaredCamera {
  std::string name;
  std::string pipeline;
  int line = 0;  // 1-based, for messages
};
struct DeclaredCameras {
  std::vector<DeclaredCamera> cameras;
  std::vector<std::string> problems;  // "line N: why", one per skipped line
};
// The cameras in the file's order. A '#' inside a pipeline starts a comment
// too (GStreamer descriptions have no use for it outside quotes, and a quoted
// '#' is kept). A line without '=' or with an empty name or pipeline is a
// problem and skipped; the first of two lines with the same name wins.
DeclaredCameras ParseCamerasConf(std::string_view text);

}  // namespace pagora::camera
