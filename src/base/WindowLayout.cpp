#include "base/WindowLayout.h"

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
  out.textFinalX = out.main.x + out.main.width - 1;
  out.textVisible = graphical;
  return out;
}

}  // namespace pagora
