// How the SDL driver shows a window's frames: its client area is a whole
// multiple of the size the game asked for (the largest at which the window
// fits the usable area of its display, unless the command line chose), each
// pixel of the frame a square of screen pixels; F11 or Alt+Enter puts the
// window on the whole of its display, borderless, the frame scaled as far
// as it fits and centred on black, and back. Everything goes through the
// window surface (the system's own framebuffer): no renderer, no OpenGL.
// The game's sizes and positions stay its own: a scaled window keeps the
// centre the game gave it.
#pragma once

#include "platform/emulated/driver.h"

#include <SDL.h>

namespace SdlDriver {

struct WindowRecord;

// The scale of windows opened from now on: N, or 0 for the largest that
// fits. 1 until the program's entry sets it.
void setRequestedScale(int scale);

// The scale of a new window of this client size at (x, y).
int scaleForNewWindow(int x, int y, int width, int height);

// Where the scaled window stands for a window of the game's size at (x, y),
// and back.
SDL_Point shownPosition(const WindowRecord& window, int x, int y);
SDL_Point gamePosition(const WindowRecord& window, int x, int y);

void toggleFullScreen(WindowRecord& window);

// The frame in the window, at its scale or on the full screen; the window's
// margins (on the full screen) black.
void showFrame(WindowRecord& window, const Driver::Frame& frame);

} // namespace SdlDriver
