// The program's two operating modes, read from the `TextWindow` value.
//
// 1 is the graphical mode (text window beside the page windows); every other
// value is the accessible mode. The file is meant to hold only 0 or 1, but a
// hand-edited one may hold anything, and the program must then be in one
// mode everywhere, not graphical for one command and accessible for the next.
// The mode switch turns every value but 1 into 1 (so it counts them as
// accessible), and recognition hands its text to the text window only at 1
// and reads it aloud otherwise: so every value but 1 is accessible.
#pragma once

namespace pagora {

enum class Mode { Graphical, Accessible };

constexpr Mode ModeOf(int textWindow) { return textWindow == 1 ? Mode::Graphical : Mode::Accessible; }

// The `TextWindow` value the mode is stored as.
constexpr int TextWindowValue(Mode mode) { return mode == Mode::Graphical ? 1 : 0; }

}  // namespace pagora
