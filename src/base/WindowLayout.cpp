#include "base/WindowLayout.h"

#include <algorithm>

namespace pagora {

WindowLayout ComputeWindowLayout(int w, int h, int panel, bool graphical) {
  WindowLayout out;
  if (!graphical) {
    out.main = {0, 0, w, h - panel};
  } else if (w < 1400) {
    out.main = {0, 0, w / 2, h - panel};
  } else {
    // 0.45 W and 0.75 H, truncated; integer arithmetic avoids 0.45's binary rounding.
    out.main = {100, h / 8, w * 45 / 100, h * 3 / 4};
  }
  out.text = {out.main.x + out.main.width, out.main.y, out.main.width, out.main.height};
  out.textVisible = graphical;
  return out;
}

WindowRect FitInside(WindowRect r, const WindowRect& area) {
  r.width = std::min(r.width, area.width);
  r.height = std::min(r.height, area.height);
  r.x = std::clamp(r.x, area.x, area.x + area.width - r.width);
  r.y = std::clamp(r.y, area.y, area.y + area.height - r.height);
  return r;
}

WindowLayout ComputeWindowLayout(const WindowRect& screen, const WindowRect& available,
                                 bool graphical) {
  // The panel height is what the work area leaves of the screen's height.
  WindowLayout out = ComputeWindowLayout(screen.width, screen.height,
                                         std::max(0, screen.height - available.height), graphical);
  if (!graphical) {
    out.main = available;  // the whole work area, wherever its panels are
  } else {
    // Where the designed layout starts at the screen's corner it starts at
    // the work area's (a panel may be at the top or the left).
    bool atCorner = out.main.x == 0 && out.main.y == 0;
    out.main.x += atCorner ? available.x : screen.x;
    out.main.y += atCorner ? available.y : screen.y;
    out.main = FitInside(out.main, available);
  }
  out.text = FitInside({out.main.x + out.main.width, out.main.y, out.main.width, out.main.height},
                       available);
  return out;
}

}  // namespace pagora
