/*
 * Turns a grey page into its median level, and a level or an edge mask into text in the user's
 * language for a callback to speak. CheckLightLevel runs the measuring and speaking halves in
 * turn. The only shared state is one mutex-guarded string, which WarnEdges fills for mask 1 and
 * StoredTopEdgeWarning copies out.
 */
#include "pipeline/PageQuality.h"

#include <cstdint>
#include <mutex>

#include "base/Catalogue.h"

namespace pagora {

int MeasureLightLevel(const std::uint8_t* grey, int width, int height) {
  if (grey == nullptr || width <= 0 || height <= 0) return -1;
  // Every pixel sampled into a histogram; the level is the first grey value
  // at which half the page is reached. (An interpolated rank would put an
  // evenly lit page at 200 halfway to 201.)
  std::uint64_t histogram[256] = {};
  // Widened before multiplying, so a large page cannot overflow int.
  const std::size_t count = std::size_t(width) * std::size_t(height);
  for (std::size_t i = 0; i < count; ++i) ++histogram[grey[i]];
  // Rounded up: 5 pixels need 3 seen, 4 need 2, so 10, 10, 200, 200 gives 10, the lower middle
  // value.
  const std::uint64_t half = (count + 1) / 2;
  std::uint64_t seen = 0;
  for (int v = 0; v < 256; ++v) {
    seen += histogram[v];
    if (seen >= half) return v;
  }
  return 255;
}

int CheckLightLevel(const std::uint8_t* grey, int width, int height, int dbug, int language,
                    const std::function<void(const std::string&)>& startReading) {
  const int level = MeasureLightLevel(grey, width, height);
  SayLightLevel(level, dbug, language, startReading);
  return level;
}

bool SayLightLevel(int level, int dbug, int language,
                   const std::function<void(const std::string&)>& startReading) {
  // The -1 of an empty page ends here, unspoken.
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
// Hold SlotMutex while using the returned reference.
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
  // The copy is made before the lock is released.
  return TopSlot();
}

bool WarnEdges(int mask, int language, const std::function<void(const std::string&)>& announce) {
  const std::string text = EdgeWarningText(mask, language);
  if (text.empty()) return false;
  // Later warnings for other masks leave the stored text in place.
  if (mask == 1) {
    std::lock_guard lock(SlotMutex());
    TopSlot() = text.substr(0, 255);
    return false;
  }
  if (announce) announce(text);
  return bool(announce);
}

}  // namespace pagora
