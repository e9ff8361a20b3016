// How the Win32 backend shows its windows larger than the game draws them:
// the client area is a whole multiple of the size the game asked for, and
// a window's device context maps the game's pixels onto it, each one a
// square of screen pixels; F11 or Alt+Enter puts the window on the whole of
// its monitor, borderless, the picture scaled as far as it fits and centred
// on black, and back. The game's own sizes stay what it asked for.
#pragma once

#include "platform/frames/framescale.h"

#include <windows.h>

namespace Win32Backend {

// The frame a window has once the game has fixed its border
// (setWindowResizable(false)); the game adds it to its client size.
inline constexpr DWORD fixedStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The scale of the windows made from now on: N, or 0 for the largest at
// which a window fits the usable area of the monitor it opens on. 1 until
// the program's entry sets it.
void setWindowScale(int scale);

// The scale of a new window that the game asks for with this outer size,
// its client area inside the fixed frame's border, at (x, y).
int scaleOfNewWindow(int x, int y, int width, int height);
// A window's scale; 1 for one the backend does not know.
int scaleOf(HWND window);
// The size of the picture the game draws into a window, its client size;
// 0 x 0 for a window the backend does not know.
PlatformFrames::Size pictureSizeOf(HWND window);
// The outer size, for the game's outer size, at which the window's client
// area is `scale` times the game's.
SIZE scaledOuterSize(int width, int height, int scale);
// Notes a window just made, with the outer size the game asked for.
void noteNewWindow(HWND window, int width, int height, int scale);
void forgetWindow(HWND window);

// Gives a window's device context the mapping of the game's pixels onto its
// client area; a window shown 1:1 keeps the context as the system made it.
void mapContext(HWND window, HDC context);

// The window procedure's share: F11 and Alt+Enter toggle the full screen,
// whose margins are painted black. True when the message is answered here.
bool handlePresentationMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               LRESULT& result);

} // namespace Win32Backend
