// The keyboard by virtual-key code, and joystick 0: the first SDL joystick,
// read as a game controller where SDL has a mapping for it (stick.h).
#include "platform/sdl2/state.h"
#include "platform/sdl2/virtualkey.h"
#include "platform/sdl2/xerrors.h"

namespace {

using SdlDriver::state;

constexpr unsigned axisMinimum = 0;
constexpr unsigned axisMaximum = 65535;

bool openFirstJoystick(SdlDriver::State& driver) {
  if (driver.stick.isOpen()) {
    return true;
  }
  if (!driver.joystickReady()) {
    return false;
  }
  for (int device = 0; device < SDL_NumJoysticks() && !driver.stick.isOpen(); ++device) {
    driver.stick.open(device);
  }
  return driver.stick.isOpen();
}

} // namespace

bool Driver::isKeyDown(int virtualKey) {
  // SDL's key state is that of the keyboard focus; without focus nothing
  // is down, and a key held while the focus left counts as released.
  if (!state().videoRunning() || SdlDriver::displayLost() || SDL_GetKeyboardFocus() == nullptr) {
    return false;
  }
  int keyCount = 0;
  const Uint8* keys = SDL_GetKeyboardState(&keyCount);
  for (const SdlDriver::VirtualKeyBinding& binding : SdlDriver::virtualKeyBindings()) {
    if (binding.virtualKey != virtualKey) {
      continue;
    }
    const SDL_Scancode scancode = SDL_GetScancodeFromKey(binding.key);
    if (scancode != SDL_SCANCODE_UNKNOWN && scancode < keyCount && keys[scancode] != 0) {
      return true;
    }
  }
  return false;
}

bool Driver::hasFocus(WindowId id) {
  const SdlDriver::WindowRecord* window = state().findWindow(id);
  return window != nullptr && !SdlDriver::displayLost() &&
         SDL_GetKeyboardFocus() == window->window &&
         (SDL_GetWindowFlags(window->window) & SDL_WINDOW_MINIMIZED) == 0;
}

bool Driver::joystickCapabilities(unsigned joystickId, Platform::JoystickCapabilities& result) {
  if (joystickId != 0 || !openFirstJoystick(state())) {
    return false;
  }
  result = {axisMinimum, axisMaximum, axisMinimum, axisMaximum};
  return true;
}

bool Driver::joystickPosition(unsigned joystickId, Platform::JoystickPosition& result) {
  return joystickId == 0 && state().stick.read(result);
}

namespace SdlDriver {

void joystickAdded(int deviceIndex) {
  State& driver = state();
  if (!driver.stick.isOpen()) {
    driver.stick.open(deviceIndex);
  }
}

void joystickRemoved(SDL_JoystickID instanceId) {
  State& driver = state();
  if (!driver.stick.is(instanceId)) {
    return;
  }
  driver.stick.close();
  // Another stick still plugged in is now the first one.
  openFirstJoystick(driver);
}

} // namespace SdlDriver
