// Joystick 0 of the game: the first stick plugged in. One that SDL knows
// as a game controller (from its own database of mappings, or from a
// gamecontrollerdb.txt next to the program or in the user's configuration
// folder) is read in the standard layout: the left stick or the d-pad
// steer, A or Start are button 1. Any other stick is read raw, as ever:
// axes 0 and 1, its buttons as they are numbered.
#pragma once

#include "platform/platform.h"

#include <SDL.h>

namespace SdlDriver {

class Stick {
public:
  Stick() = default;
  Stick(const Stick&) = delete;
  Stick& operator=(const Stick&) = delete;
  ~Stick() { close(); }

  // Starts SDL's game controller part, with its database of mappings, and
  // adds those of the gamecontrollerdb.txt files there are: when the first
  // stick is opened, so that a game without one spends nothing on them.
  // False when the part cannot be had (the stick is read raw then).
  static bool loadMappings();

  // Opens the stick of this SDL device index; false when it cannot be.
  bool open(int deviceIndex);
  void close();
  bool isOpen() const { return joystick != nullptr; }
  bool isGameController() const { return controller != nullptr; }
  // Whether it is the one of this SDL instance id.
  bool is(SDL_JoystickID instanceId) const;

  // Axes from 0 to 65535, bit 0 of the buttons is button 1; false when the
  // stick is gone.
  bool read(Platform::JoystickPosition& position) const;

private:
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr; // the controller's own, or the raw stick
};

} // namespace SdlDriver
