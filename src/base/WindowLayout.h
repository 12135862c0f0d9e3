// Where the main window and the text window go, by screen size and mode.
#pragma once

namespace pagora {

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

// Rectangles are outer (frame) rectangles: what the user sees of a window,
// its title bar and borders included.
struct WindowLayout {
  WindowRect main;
  WindowRect text;        // directly right of the main window, the same size
  bool textVisible = false;
};

// SCREENWIDTH x SCREENHEIGHT is the whole screen, PANELHEIGHT the height taken
// by the desktop's panel or taskbar (0 when there is none). The rectangles
// are relative to the screen's top left corner.
WindowLayout ComputeWindowLayout(int screenWidth, int screenHeight, int panelHeight,
                                 bool graphicalMode);

// The layout of a screen at SCREEN whose work area (the screen less the
// panels the window manager reserves) is AVAILABLE: the designed layout of
// the screen's size, moved onto the screen and kept inside the work area,
// so that no window edge, title bar or menu lies under a panel or off screen.
WindowLayout ComputeWindowLayout(const WindowRect& screen, const WindowRect& available,
                                 bool graphicalMode);

// RECT moved (and, only where it is larger, shrunk) to lie inside AREA.
WindowRect FitInside(WindowRect rect, const WindowRect& area);

}  // namespace pagora
