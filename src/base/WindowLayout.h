// Where the main window and the text window go, by screen size and mode.
#pragma once

namespace pagora {

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

struct WindowLayout {
  WindowRect main;
  WindowRect text;        // where the text window is created
  int textFinalX = 0;     // then moved one pixel left, overlapping the frame edge
  bool textVisible = false;
};

// SCREENWIDTH x SCREENHEIGHT is the whole screen, PANELHEIGHT the height taken
// by the desktop's panel or taskbar (0 when there is none).
WindowLayout ComputeWindowLayout(int screenWidth, int screenHeight, int panelHeight,
                                 bool graphicalMode);

}  // namespace pagora
