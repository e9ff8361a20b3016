// The keyboard state (user32) and the joystick (winmm).
#include "platform/win32/handles.h"

#include <mmsystem.h>

namespace {

// GetAsyncKeyState sees the keyboard whoever has it; the game only listens
// while the foreground window is one of this process's.
bool ourWindowHasTheKeyboard() {
  const HWND foreground = GetForegroundWindow();
  if (foreground == nullptr) {
    return false;
  }
  DWORD process = 0;
  GetWindowThreadProcessId(foreground, &process);
  return process == GetCurrentProcessId();
}

} // namespace

bool Platform::isKeyDown(int virtualKey) {
  if (virtualKey <= 0 || virtualKey > 0xFF || !ourWindowHasTheKeyboard()) {
    return false;
  }
  return (static_cast<unsigned short>(GetAsyncKeyState(virtualKey)) & 0x8000u) != 0;
}

bool Platform::windowHasFocus(WindowHandle window) {
  const HWND native = Win32Backend::nativeWindow(window);
  return native != nullptr && GetForegroundWindow() == native && IsIconic(native) == FALSE;
}

bool Platform::joystickCapabilities(unsigned joystickId, JoystickCapabilities& result) {
  JOYCAPSA capabilities{};
  if (joyGetDevCapsA(joystickId, &capabilities, sizeof capabilities) != JOYERR_NOERROR) {
    return false;
  }
  result = JoystickCapabilities{capabilities.wXmin, capabilities.wXmax, capabilities.wYmin,
                                capabilities.wYmax};
  return true;
}

bool Platform::joystickPosition(unsigned joystickId, JoystickPosition& result) {
  JOYINFO position{};
  if (joyGetPos(joystickId, &position) != JOYERR_NOERROR) {
    return false;
  }
  result = JoystickPosition{position.wXpos, position.wYpos, position.wButtons};
  return true;
}
