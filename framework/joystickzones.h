// The zones the game tells apart on each joystick axis. An axis is read only
// by comparing its position with two thresholds derived from its range: it
// is "low" below the first and "high" above the second (the middle third of
// the range being a dead zone). Any two positions that compare alike are
// alike to the game, so a recording keeps one representative of each zone
// instead of the raw position, and an analogue stick's noise within a zone
// costs the replay nothing.
#pragma once

#include "platform/platform.h"

namespace Morvane::JoystickZones {

struct AxisThresholds {
  unsigned low = 0;  // a position below it is low
  unsigned high = 0; // a position above it is high
};

// The thresholds of an axis ranging from `minimum` to `maximum`: a third of
// the range (unsigned, truncating) in from each end.
AxisThresholds thresholdsOf(unsigned minimum, unsigned maximum);

// The smallest position that compares with `thresholds` as `position` does.
unsigned representative(unsigned position, AxisThresholds thresholds);

// `position` with each axis replaced by its zone's representative under the
// thresholds of `ranges`; the buttons as they are.
Platform::JoystickPosition canonical(const Platform::JoystickPosition& position,
                                     const Platform::JoystickCapabilities& ranges);

} // namespace Morvane::JoystickZones
