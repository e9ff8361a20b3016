/*
 * Counts the open message boxes, so with one box inside another the answer stays true until both
 * have closed.
 */
#include "platform/win32/modalbox.h"

namespace Win32Backend {

namespace {

int boxesShowing = 0;

} // namespace

void showModalBox(HWND owner, const char* text, const char* caption, UINT flags) {
  ++boxesShowing;
  MessageBoxA(owner, text != nullptr ? text : "", caption, flags);
  --boxesShowing;
}

bool modalBoxShowing() {
  return boxesShowing > 0;
}

} // namespace Win32Backend
