// Showing the game's frames on a window by what changed: when a blit copies
// whole rows of one 8-bit picture the size of the client area 1:1 into the
// same rows (the first time, and in new colours, all of them), only the
// bands of rows that differ from the picture shown there last go to
// StretchDIBits, in
// the game's pixels, so that the window's mapping (presentation.h) scales
// them as it scales the whole. Under Wine that costs the whole system less
// than half of what the whole frame does when a tenth of its rows change.
// The picture kept is painted whole whenever the system asks the window to
// paint: after it was covered, minimised, resized or put on the full screen.
#pragma once

#include "platform/frames/changedrows.h"

#include <windows.h>

namespace Win32Backend {

// Shows the blit on the window's context where it changes the picture the
// window shows. False, for the caller to draw it as it is, when it draws
// anything else; the next whole picture is then shown whole.
bool showChangedRows(HDC context, const PlatformFrames::DibBlit& blit);

// Paints the window's picture whole on the context that BeginPaint gave,
// unless something else was drawn on the window since the last picture.
void paintShownFrame(HWND window, HDC context);

void forgetShownFrame(HWND window);

} // namespace Win32Backend
