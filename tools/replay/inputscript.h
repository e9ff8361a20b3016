// The input of a replay: which keys and joystick controls are down, whether
// the window has the focus, and when it is closed, frame by frame. Read from
// a text file, one event per line:
//
//   10-25 key 0x27                      key 0x27 down in frames 10 to 25
//   40 key space                        Space down in frame 40 only
//   100-120 joy x=0 y=32767 buttons=1   the stick (axes 0..65535) and buttons
//   200-260 focus off                   the window loses the keyboard focus
//   300 close                           the user closes the window
//
// A '#' starts a comment. Keys are virtual-key codes (hexadecimal with 0x,
// or decimal) or one of the names space, escape, left, up, right, down, and
// a single letter or digit. Outside its `joy` frames the stick rests in the
// middle with no button down; a script with a `joy` line has the joystick
// plugged in from the start.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <vector>

namespace Replay {

struct FrameRange {
  long first = 0;
  long last = 0;
  bool contains(long frame) const { return frame >= first && frame <= last; }
};

struct KeyEvent {
  FrameRange frames;
  int virtualKey = 0;
};

struct JoystickEvent {
  FrameRange frames;
  Platform::JoystickPosition position;
};

class InputScript {
public:
  static constexpr unsigned axisMaximum = 65535;
  static constexpr unsigned axisMiddle = 32767;

  // Parses the text; on a malformed line returns nothing and sets `error`
  // to a message naming the line.
  static std::optional<InputScript> parse(const std::string& text, std::string& error);

  bool usesJoystick() const { return !joystickEvents.empty(); }
  // Applies the state of this frame to the headless backend, before the
  // frame runs. `mainWindow` is the window a `close` closes.
  void applyBefore(long frame, Platform::WindowHandle mainWindow) const;

  std::vector<KeyEvent> keyEvents;
  std::vector<JoystickEvent> joystickEvents;
  std::vector<FrameRange> focusLost;
  std::vector<long> closeFrames;
};

} // namespace Replay
