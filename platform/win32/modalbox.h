// The program's message boxes. MessageBoxA runs a message loop of its own
// until the box is closed, and that loop would dispatch the frame timer's
// messages: a frame would run inside the frame that showed the box. While
// one of these boxes is up the windows' timer messages reach no seam
// procedure, so the game holds until the player has read it.
#pragma once

#include <windows.h>

namespace Win32Backend {

// MessageBoxA with these flags, the game's frames held while it shows.
void showModalBox(HWND owner, const char* text, const char* caption, UINT flags);

// Whether such a box is showing now.
bool modalBoxShowing();

} // namespace Win32Backend
