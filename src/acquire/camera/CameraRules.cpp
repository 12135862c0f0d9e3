/*
 * Pure decisions over plain values: which size and media type to request, how a camera is
 * recognised, and which cameras cameras.conf declares. Device properties become an identity string
 * through CameraIdentity; DistinctCameras uses it to drop duplicates, and ChooseCamera compares
 * such strings with the stored one, falling back on PortFreeIdentity. The functions share no
 * state, so they depend on each other only through the format of those strings.
 */
#include "acquire/camera/CameraRules.h"

#include <algorithm>
#include <set>

namespace pagora::camera {

std::optional<SizeRequest> LargestSizeRequest(const std::vector<FormatOffer>& offers) {
  SizeRequest r;
  for (const FormatOffer& o : offers) {
    if (o.width <= 0 || o.height <= 0) continue;
    r.width = std::max(r.width, o.width);
    r.height = std::max(r.height, o.height);
  }
  // Offers without a positive width and height were skipped, so a width of 0 means that none
  // counted.
  if (r.width == 0) return std::nullopt;
  return r;
}

std::string MediaForRequest(const std::vector<FormatOffer>& offers, const SizeRequest& request) {
  // A single offer must reach both sizes. Raw 1920 x 1080 and raw 1600 x 1200 make a request of
  // 1920 x 1200 that neither reaches, so raw is returned only by the last line, after MJPEG has
  // failed too.
  auto reaches = [&](const std::string& media) {
    return std::any_of(offers.begin(), offers.end(), [&](const FormatOffer& o) {
      return o.media == media && o.width >= request.width && o.height >= request.height;
    });
  };
  if (reaches("video/x-raw")) return "video/x-raw";
  if (reaches("image/jpeg")) return "image/jpeg";
  return "video/x-raw";
}

namespace {
std::string Get(const std::map<std::string, std::string>& p, const char* key) {
  auto it = p.find(key);
  return it == p.end() ? std::string() : it->second;
}
}  // namespace

std::string CameraIdentity(const std::map<std::string, std::string>& properties) {
  const std::string serial = Get(properties, "device.serial");
  if (!serial.empty()) return "serial:" + serial;
  const std::string vendor = Get(properties, "device.vendor.id");
  const std::string product = Get(properties, "device.product.id");
  const std::string bus = Get(properties, "device.bus_path");
  // The '@' is written even when the bus path is empty; PortFreeIdentity cuts there.
  if (!vendor.empty() && !product.empty()) return "usb:" + vendor + ":" + product + "@" + bus;
  std::string path = Get(properties, "device.path");
  if (path.empty()) path = Get(properties, "api.v4l2.path");
  if (!path.empty()) return "path:" + path;
  return {};
}

std::string PortFreeIdentity(const std::string& identity) {
  // "usb:1234:5678@1-2" becomes "usb:1234:5678". Serial and path identities come back unchanged.
  if (identity.rfind("usb:", 0) == 0) return identity.substr(0, identity.find('@'));
  return identity;
}

std::vector<size_t> DistinctCameras(const std::vector<ListedDevice>& devices) {
  std::vector<size_t> kept;
  std::set<std::string> seen;
  for (size_t i = 0; i < devices.size(); ++i) {
    const ListedDevice& d = devices[i];
    if (d.deviceClass != "Video/Source" || !d.offersFrames) continue;
    const std::string id = CameraIdentity(d.properties);
    // A serial names the camera itself; without one the USB identity with
    // its port does. A device path alone is not shared between providers,
    // so those are kept as they come.
    if (!id.empty() && !seen.insert(id).second) continue;
    kept.push_back(i);
  }
  return kept;
}

int ChooseCamera(const std::vector<std::string>& identities, const std::string& storedIdentity,
                 int chosenIndex, int uvccam) {
  if (identities.empty()) return -1;
  // With stored index 1 and uvccam 1, a camera now listed at position 2 is found by its identity
  // and 2 is returned. With uvccam 0 the identity is ignored and 0 is returned.
  if (!storedIdentity.empty() && chosenIndex == uvccam) {
    for (size_t i = 0; i < identities.size(); ++i)
      if (identities[i] == storedIdentity) return int(i);
    const std::string portFree = PortFreeIdentity(storedIdentity);
    // When both are equal, the exact search above has already failed on the same string, so a
    // second pass could add nothing.
    if (portFree != storedIdentity)
      for (size_t i = 0; i < identities.size(); ++i)
        if (!identities[i].empty() && PortFreeIdentity(identities[i]) == portFree) return int(i);
  }
  if (uvccam >= 0 && uvccam < int(identities.size())) return uvccam;
  return 0;
}

namespace {
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The line up to its first '#' outside double quotes.
std::string_view WithoutComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // Inside quotes a backslash hides the next character, so \" does not end the quoted part.
    // Outside quotes it is an ordinary character.
    if (line[i] == '\\' && quoted) {
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == '#' && !quoted) {
      return line.substr(0, i);
    }
  }
  return line;
}
}  // namespace

DeclaredCameras ParseCamerasConf(std::string_view text) {
  DeclaredCameras out;
  std::set<std::string> names;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Without a final newline, end is npos and substr takes the whole rest; text then becomes
    // empty and ends the loop.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    // The comment goes first, so that blanks before the '#' are trimmed too and a line holding
    // only a comment ends up empty.
    line = Trim(WithoutComment(line));
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    // Only the first '=' separates: "Desk = v4l2src device=/dev/video2" gives the name "Desk" and
    // keeps the second '=' in the pipeline.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      out.problems.push_back(where + "no '=' between the camera's name and its pipeline");
      continue;
    }
    const std::string name(Trim(line.substr(0, eq)));
    const std::string pipeline(Trim(line.substr(eq + 1)));
    if (name.empty() || pipeline.empty()) {
      out.problems.push_back(where + (name.empty() ? "the camera has no name" : "the camera has no pipeline"));
      continue;
    }
    // Names are recorded only after the checks above, so a line rejected for its empty pipeline
    // does not block a later complete one.
    if (!names.insert(name).second) {
      out.problems.push_back(where + "a camera named '" + name + "' was declared before");
      continue;
    }
    out.cameras.push_back({name, pipeline, number});
  }
  return out;
}

}  // namespace pagora::camera
