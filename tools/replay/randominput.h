// Random input for long runs: the arrows held and let go, Space and Z tapped
// so that games start and, once over, give way to the title again, H now and
// then, the joystick plugged in and out and pushed to its ends, its middle
// and around its thresholds, and the window losing the focus for a while.
// Never Escape nor a close: a run ends at its frame count. The same seed
// gives the same input.
#pragma once

#include "platform/platform.h"

#include <array>
#include <cstdint>
#include <random>

namespace Replay {

class RandomInput {
public:
  explicit RandomInput(std::uint32_t seed);

  // Sets the headless backend's keys, joystick and focus before a frame.
  void applyBefore(long frame);

private:
  bool chance(int oneIn);
  unsigned axisValue();

  std::mt19937 random;
  std::array<bool, 4> arrowsHeld{};
  bool joystickPlugged = false;
  Platform::JoystickPosition stick{};
  long focusBackAt = -1;
};

} // namespace Replay
