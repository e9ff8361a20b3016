// The keyboard by virtual-key code, and joystick 0: the first SDL joystick.
#include "platform/sdl2/backend.h"
#include "platform/sdl2/virtualkey.h"

#include <algorithm>

namespace {

using SdlBackend::backend;

constexpr unsigned axisMinimum = 0;
constexpr unsigned axisMaximum = 65535;
constexpr int axisOffset = 32768; // SDL's axes are signed 16-bit
constexpr int buttonBits = 32;

bool openFirstJoystick(SdlBackend::Backend& state) {
  if (state.joystick != nullptr) {
    return true;
  }
  if (!state.joystickReady()) {
    return false;
  }
  for (int device = 0; device < SDL_NumJoysticks() && state.joystick == nullptr; ++device) {
    state.joystick = SDL_JoystickOpen(device);
  }
  return state.joystick != nullptr;
}

} // namespace

bool Platform::isKeyDown(int virtualKey) {
  // SDL's key state is that of the keyboard focus; without focus nothing
  // is down, and a key held while the focus left counts as released.
  if (!backend().videoRunning() || SDL_GetKeyboardFocus() == nullptr) {
    return false;
  }
  int keyCount = 0;
  const Uint8* keys = SDL_GetKeyboardState(&keyCount);
  for (const SdlBackend::VirtualKeyBinding& binding : SdlBackend::virtualKeyBindings()) {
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

bool Platform::windowHasFocus(WindowHandle handle) {
  const Window* window = backend().liveWindow(handle);
  return window != nullptr && SDL_GetKeyboardFocus() == window->sdlWindow &&
         (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_MINIMIZED) == 0;
}

bool Platform::joystickCapabilities(unsigned joystickId, JoystickCapabilities& result) {
  if (joystickId != 0 || !openFirstJoystick(backend())) {
    return false;
  }
  result = {axisMinimum, axisMaximum, axisMinimum, axisMaximum};
  return true;
}

bool Platform::joystickPosition(unsigned joystickId, JoystickPosition& result) {
  SDL_Joystick* joystick = backend().joystick;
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

namespace SdlBackend {

void joystickAdded(int deviceIndex) {
  Backend& state = backend();
  if (state.joystick != nullptr) {
    return;
  }
  state.joystick = SDL_JoystickOpen(deviceIndex);
}

void joystickRemoved(SDL_JoystickID instanceId) {
  Backend& state = backend();
  if (state.joystick == nullptr || SDL_JoystickInstanceID(state.joystick) != instanceId) {
    return;
  }
  SDL_JoystickClose(state.joystick);
  state.joystick = nullptr;
  // Another stick still plugged in is now the first one.
  openFirstJoystick(state);
}

} // namespace SdlBackend
