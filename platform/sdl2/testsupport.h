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
// unplugged again. No mapping knows it: it is read raw.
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

// A pad that SDL reads as a game controller through a mapping added for
// it, as a gamecontrollerdb.txt line would: its own buttons are numbered
// otherwise than the joystick model's (A is its button 1, Start its 3,
// so read raw they would not be button 1) and its d-pad is a hat. Plugged
// in on construction, unplugged on destruction.
class VirtualGameController {
public:
  enum class Button { a, b, start };
  // The d-pad's directions, or'ed together (SDL's hat bits).
  static constexpr unsigned padCentred = 0;
  static constexpr unsigned padUp = 1;
  static constexpr unsigned padRight = 2;
  static constexpr unsigned padDown = 4;
  static constexpr unsigned padLeft = 8;

  // Without `addMapping` SDL has only its own guess at the layout until a
  // gamecontrollerdb.txt brings the mapping line.
  explicit VirtualGameController(bool addMapping = true);
  VirtualGameController(const VirtualGameController&) = delete;
  VirtualGameController& operator=(const VirtualGameController&) = delete;
  ~VirtualGameController();

  // Whether SDL took it for a game controller.
  bool mapped() const;
  // Its line for a gamecontrollerdb.txt.
  std::string mappingLine() const;
  // The left stick in SDL's signed range.
  void setStick(int x, int y);
  // The d-pad: pad directions or'ed together.
  void setDirectionPad(unsigned directions);
  void setButton(Button button, bool down);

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
