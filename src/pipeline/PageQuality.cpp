#include "pipeline/PageQuality.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <mutex>

#include "app/base/Catalogue.h"
#include "enhance/WorkImages.h"

namespace pagora {

int MeasureLightLevel(const std::uint8_t* grey, int width, int height) {
  if (grey == nullptr || width <= 0 || height <= 0) return -1;
  PixPtr pix(pixCreate(width, height, 8));
  if (!pix) return -1;
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < height; ++y) {
    l_uint32* line = data + std::size_t(y) * std::size_t(wpl);
    const std::uint8_t* src = grey + std::size_t(y) * std::size_t(width);
    for (int x = 0; x < width; ++x) SET_DATA_BYTE(line, x, src[x]);
  }
  l_float32 value = 0;
  if (pixGetRankValueMasked(pix.get(), nullptr, 0, 0, 1, 0.5f, &value, nullptr) != 0) return -1;
  return int(std::lround(value));
}

int CheckLightLevel(const std::uint8_t* grey, int width, int height, int dbug, int language,
                    const std::function<void(const std::string&)>& startReading) {
  const int level = MeasureLightLevel(grey, width, height);
  SayLightLevel(level, dbug, language, startReading);
  return level;
}

bool SayLightLevel(int level, int dbug, int language,
                   const std::function<void(const std::string&)>& startReading) {
  if (level < 0 || level > 255 || dbug != 1 || !startReading) return false;
  std::string text = LightLevelText(level, language);
  if (text.size() > 254) text.resize(254);  // the text buffer holds 255 bytes
  startReading(text);
  return true;
}

namespace {
std::mutex& SlotMutex() {
  static std::mutex m;
  return m;
}
std::string& TopSlot() {
  static std::string slot;
  return slot;
}
}  // namespace

std::string EdgeWarningText(int mask, int language) {
  const std::optional<Message> message = EdgeWarning(mask);
  if (!message) return {};
  return LocalText(*message, language);
}

std::string StoredTopEdgeWarning() {
  std::lock_guard lock(SlotMutex());
  return TopSlot();
}

bool WarnEdges(int mask, int language, const std::function<void(const std::string&)>& announce) {
  const std::string text = EdgeWarningText(mask, language);
  if (text.empty()) return false;
  if (mask == 1) {
    std::lock_guard lock(SlotMutex());
    TopSlot() = text.substr(0, 255);
    return false;
  }
  if (announce) announce(text);
  return bool(announce);
}

}  // namespace pagora
