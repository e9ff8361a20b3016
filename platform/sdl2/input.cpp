// The keyboard by virtual-key code, and joystick 0: the first SDL joystick,
// read as a game controller where SDL has a mapping for it (stick.h).
#include "platform/sdl2/backend.h"
#include "platform/sdl2/virtualkey.h"

namespace {

using SdlBackend::backend;

constexpr unsigned axisMinimum = 0;
constexpr unsigned axisMaximum = 65535;

bool openFirstJoystick(SdlBackend::Backend& state) {
  if (state.stick.isOpen()) {
    return true;
  }
  if (!state.joystickReady()) {
    return false;
  }
  for (int device = 0; device < SDL_NumJoysticks() && !state.stick.isOpen(); ++device) {
    state.stick.open(device);
  }
  return state.stick.isOpen();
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
  return joystickId == 0 && backend().stick.read(result);
}

namespace SdlBackend {

void joystickAdded(int deviceIndex) {
  Backend& state = backend();
  if (!state.stick.isOpen()) {
    state.stick.open(deviceIndex);
  }
}

void joystickRemoved(SDL_JoystickID instanceId) {
  Backend& state = backend();
  if (!state.stick.is(instanceId)) {
    return;
  }
  state.stick.close();
  // Another stick still plugged in is now the first one.
  openFirstJoystick(state);
}

} // namespace SdlBackend
