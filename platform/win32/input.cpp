// The keyboard state (user32) and the joystick (winmm).
#include "platform/win32/handles.h"

#include <mmsystem.h>

namespace {

// The seam's key codes (platform/virtualkey.h) go to GetAsyncKeyState as
// they are: they must be the system's own.
namespace Key = Platform::VirtualKey;
// The build stops here when a compared code differs from the system's, instead of one key silently
// answering for another.
static_assert(Key::backspace == VK_BACK && Key::tab == VK_TAB && Key::enter == VK_RETURN &&
              Key::shift == VK_SHIFT && Key::control == VK_CONTROL && Key::alt == VK_MENU &&
              Key::pause == VK_PAUSE && Key::capsLock == VK_CAPITAL && Key::escape == VK_ESCAPE &&
              Key::space == VK_SPACE && Key::pageUp == VK_PRIOR && Key::pageDown == VK_NEXT &&
              Key::end == VK_END && Key::home == VK_HOME && Key::left == VK_LEFT &&
              Key::up == VK_UP && Key::right == VK_RIGHT && Key::down == VK_DOWN &&
              Key::insert == VK_INSERT && Key::deleteKey == VK_DELETE &&
              Key::numpad0 == VK_NUMPAD0 && Key::multiply == VK_MULTIPLY && Key::add == VK_ADD &&
              Key::subtract == VK_SUBTRACT && Key::decimal == VK_DECIMAL &&
              Key::divide == VK_DIVIDE && Key::f1 == VK_F1 && Key::digit0 == '0' &&
              Key::letterA == 'A' && Key::h == 'H' && Key::z == 'Z');

// GetAsyncKeyState sees the keyboard whoever has it; the game only listens
// while the foreground window is one of this process's.
bool ourWindowHasTheKeyboard() {
  const HWND foreground = GetForegroundWindow();
  // No window may be in the foreground while activation passes from one to another; that counts as
  // not having the keyboard.
  if (foreground == nullptr) {
    return false;
  }
  DWORD process = 0;
  GetWindowThreadProcessId(foreground, &process);
  // Process ids are compared, not handles, so a message box of this process counts as well as its
  // main window.
  return process == GetCurrentProcessId();
}

} // namespace

bool Platform::isKeyDown(int virtualKey) {
  // Codes outside 1 to 255 are refused first, so they cost no question about the foreground
  // window.
  if (virtualKey <= 0 || virtualKey > 0xFF || !ourWindowHasTheKeyboard()) {
    return false;
  }
  // The top bit means down at this moment. The lowest bit only tells of an earlier press, so
  // 0x0001 gives false and 0x8001 true.
  return (static_cast<unsigned short>(GetAsyncKeyState(virtualKey)) & 0x8000u) != 0;
}

bool Platform::windowHasFocus(WindowHandle window) {
  const HWND native = Win32Backend::nativeWindow(window);
  // The null test comes first because GetForegroundWindow may itself return null, which would then
  // equal a null window. IsIconic is asked because a minimised window can still be the foreground
  // one.
  return native != nullptr && GetForegroundWindow() == native && IsIconic(native) == FALSE;
}

bool Platform::joystickCapabilities(unsigned joystickId, JoystickCapabilities& result) {
  JOYCAPSA capabilities{};
  // On failure the caller's result stays as it was.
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
  // The axes are the driver's raw values, to be read against the ranges from joystickCapabilities;
  // the buttons are a bit mask.
  result = JoystickPosition{position.wXpos, position.wYpos, position.wButtons};
  return true;
}
