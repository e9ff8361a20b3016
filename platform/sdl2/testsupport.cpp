#include "platform/sdl2/testsupport.h"

#include <SDL.h>

namespace SdlTestSupport {

namespace {

constexpr int virtualAxes = 2;
constexpr int virtualButtons = 4;

int countRepeat(void* counter, SDL_Event* event) {
  if (event->type == SDL_KEYDOWN && event->key.repeat != 0) {
    ++*static_cast<int*>(counter);
  }
  return 0;
}

} // namespace

bool videoRunning() {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

std::string videoDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr ? driver : "";
}

int joystickCount() {
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    return 0;
  }
  return SDL_NumJoysticks();
}

VirtualJoystick::VirtualJoystick()
    : device(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, virtualAxes,
                                       virtualButtons, 0)) {
  if (device >= 0) {
    joystick = SDL_JoystickOpen(device);
  }
}

VirtualJoystick::~VirtualJoystick() {
  unplug();
}

void VirtualJoystick::set(int x, int y, unsigned buttons) {
  auto* stick = static_cast<SDL_Joystick*>(joystick);
  if (stick == nullptr) {
    return;
  }
  SDL_JoystickSetVirtualAxis(stick, 0, static_cast<Sint16>(x));
  SDL_JoystickSetVirtualAxis(stick, 1, static_cast<Sint16>(y));
  for (int button = 0; button < virtualButtons; ++button) {
    SDL_JoystickSetVirtualButton(stick, button,
                                 (buttons >> button & 1) != 0 ? SDL_PRESSED : SDL_RELEASED);
  }
}

void VirtualJoystick::unplug() {
  if (joystick != nullptr) {
    SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick));
    joystick = nullptr;
  }
  if (device >= 0) {
    SDL_JoystickDetachVirtual(device);
    device = -1;
  }
}

KeyRepeatCounter::KeyRepeatCounter() {
  SDL_AddEventWatch(countRepeat, &count);
}

KeyRepeatCounter::~KeyRepeatCounter() {
  SDL_DelEventWatch(countRepeat, &count);
}

} // namespace SdlTestSupport
