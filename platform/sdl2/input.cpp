// The keyboard by virtual-key code, and joystick 0: the first SDL joystick.
#include "platform/sdl2/driver.h"
#include "platform/sdl2/virtualkey.h"
#include "platform/sdl2/xerrors.h"

#include <algorithm>

namespace {

using SdlDriver::state;

constexpr unsigned axisMinimum = 0;
constexpr unsigned axisMaximum = 65535;
constexpr int axisOffset = 32768; // SDL's axes are signed 16-bit
constexpr int buttonBits = 32;

bool openFirstJoystick(SdlDriver::State& driver) {
  if (driver.joystick != nullptr) {
    return true;
  }
  if (!driver.joystickReady()) {
    return false;
  }
  for (int device = 0; device < SDL_NumJoysticks() && driver.joystick == nullptr; ++device) {
    driver.joystick = SDL_JoystickOpen(device);
  }
  return driver.joystick != nullptr;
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

bool Driver::joystickCapabilities(unsigned joystickId, Platform::JoystickCapabilities& result) {
  if (joystickId != 0 || !openFirstJoystick(state())) {
    return false;
  }
  result = {axisMinimum, axisMaximum, axisMinimum, axisMaximum};
  return true;
}

bool Driver::joystickPosition(unsigned joystickId, Platform::JoystickPosition& result) {
  SDL_Joystick* joystick = state().joystick;
  if (joystickId != 0 || joystick == nullptr || SDL_JoystickGetAttached(joystick) != SDL_TRUE) {
    return false;
  }
  result.x = static_cast<unsigned>(SDL_JoystickGetAxis(joystick, 0) + axisOffset);
  result.y = static_cast<unsigned>(SDL_JoystickGetAxis(joystick, 1) + axisOffset);
  result.buttons = 0;
  const int buttons = std::min(SDL_JoystickNumButtons(joystick), buttonBits);
  for (int button = 0; button < buttons; ++button) {
    if (SDL_JoystickGetButton(joystick, button) != 0) {
      result.buttons |= 1u << button;
    }
  }
  return true;
}

namespace SdlDriver {

void joystickAdded(int deviceIndex) {
  State& driver = state();
  if (driver.joystick != nullptr) {
    return;
  }
  driver.joystick = SDL_JoystickOpen(deviceIndex);
}

void joystickRemoved(SDL_JoystickID instanceId) {
  State& driver = state();
  if (driver.joystick == nullptr || SDL_JoystickInstanceID(driver.joystick) != instanceId) {
    return;
  }
  SDL_JoystickClose(driver.joystick);
  driver.joystick = nullptr;
  // Another stick still plugged in is now the first one.
  openFirstJoystick(driver);
}

} // namespace SdlDriver
