// The game's fixed screen, 480 pixels wide and 640 high: the back buffer,
// the main window's client area and the field everything moves on.
#pragma once

namespace Screen {

inline constexpr int width = 480;
inline constexpr int height = 640;

} // namespace Screen
