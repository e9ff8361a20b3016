// What the driver's own tests do to SDL directly, kept here because only
// platform/ talks to SDL: plug in a virtual joystick, count SDL's repeated
// key events, ask which video driver runs. Not part of the game.
#pragma once

#include <string>

namespace SdlTestSupport {

// Whether SDL's video is up, and with which driver ("" when it is not).
bool videoRunning();
std::string videoDriver();

// Joysticks SDL sees, real or virtual; starts SDL's joystick part.
int joystickCount();

// A joystick of two axes and four buttons that exists only inside SDL,
// plugged in on construction and, unless unplugged before, on destruction
// unplugged again.
class VirtualJoystick {
public:
  VirtualJoystick();
  VirtualJoystick(const VirtualJoystick&) = delete;
  VirtualJoystick& operator=(const VirtualJoystick&) = delete;
  ~VirtualJoystick();

  bool pluggedIn() const { return device >= 0; }
  // Axes in SDL's signed range; bit i of `buttons` is button i.
  void set(int x, int y, unsigned buttons);
  void unplug();

private:
  int device = -1;
  void* joystick = nullptr; // SDL_Joystick
};

// Counts the key-down events that SDL marks as repeats while it lives.
class KeyRepeatCounter {
public:
  KeyRepeatCounter();
  KeyRepeatCounter(const KeyRepeatCounter&) = delete;
  KeyRepeatCounter& operator=(const KeyRepeatCounter&) = delete;
  ~KeyRepeatCounter();

  int repeats() const { return count; }

private:
  int count = 0;
};

} // namespace SdlTestSupport
