/*
 * Reads the Caps, Num and Scroll Lock indicators by name over the X connection Qt already holds,
 * and answers nothing when Qt runs without X11.
 */
#include "app/LockIndicators.h"

// Qt first: the X11 headers define macros (Status, Bool) that break Qt's.
#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace pagora {
namespace {

bool NamedIndicator(Display* display, const char* name) {
  // True asks for existing atoms only: an indicator name the server has never seen gives None and
  // counts as off.
  Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
  return on;
}

}  // namespace

std::optional<LockState> QueryLockState() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return std::nullopt;
  return LockState{NamedIndicator(display, "Caps Lock"), NamedIndicator(display, "Num Lock"),
                   NamedIndicator(display, "Scroll Lock")};
}

}  // namespace pagora
