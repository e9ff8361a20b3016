// What the game reads of the player in one frame: the keys it polls, the
// first joystick (its ranges and its position, each when the system could
// tell them) and whether the main window has the focus. A frame reads one
// such state, taken as it begins (InputFeed), so that a run is its seed and
// the list of these states, and plays again from them.
#pragma once

#include "framework/virtualkey.h"
#include "platform/platform.h"

#include <array>
#include <cstdint>

namespace Morvane {

// The keys the game binds, in the order of FrameInput::keys' bits. The
// order is the replay file's: it never changes.
inline constexpr std::array<int, 8> frameKeys = {
    VirtualKey::left,  VirtualKey::up, VirtualKey::right,  VirtualKey::down,
    VirtualKey::space, VirtualKey::z,  VirtualKey::escape, VirtualKey::h,
};

// The index of a key in frameKeys, or -1 for a key the game never reads.
constexpr int frameKeyIndex(int virtualKey) {
  for (int i = 0; i < static_cast<int>(frameKeys.size()); ++i) {
    if (frameKeys[i] == virtualKey) {
      return i;
    }
  }
  return -1;
}

// The only joystick the game reads.
inline constexpr unsigned frameJoystick = 0;

struct FrameInput {
  std::uint8_t keys = 0; // bit i: frameKeys[i] down
  bool focused = false;
  bool joystickRangesKnown = false;
  bool joystickPositionKnown = false;
  Platform::JoystickCapabilities joystickRanges{};
  Platform::JoystickPosition joystickPosition{};

  bool keyDown(int virtualKey) const {
    const int index = frameKeyIndex(virtualKey);
    return index >= 0 && (keys >> index & 1) != 0;
  }
};

// Equal when everything the game can read of them is equal.
bool operator==(const FrameInput& a, const FrameInput& b);

} // namespace Morvane
