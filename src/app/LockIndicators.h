// The keyboard's lock states for the status bar's CAP, NUM and SCRL panes.
#pragma once

#include <optional>

namespace pagora {

struct LockState {
  bool caps = false, num = false, scroll = false;
};

// The lock states from the X server's keyboard indicators; nothing where
// the platform does not tell them (Wayland, offscreen).
std::optional<LockState> QueryLockState();

}  // namespace pagora
