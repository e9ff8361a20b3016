/*
 * Replaces each axis of a joystick position by a fixed value for its zone, using two thresholds
 * worked out from the axis range.
 */
#include "framework/joystickzones.h"

#include <algorithm>

namespace Morvane::JoystickZones {

AxisThresholds thresholdsOf(unsigned minimum, unsigned maximum) {
  // A range of 0 to 65535 gives a third of 21845, so low is 21845 and high 43690.
  const unsigned third = (maximum - minimum) / 3;
  return {minimum + third, maximum - third};
}

unsigned representative(unsigned position, AxisThresholds thresholds) {
  const bool low = position < thresholds.low;
  const bool high = position > thresholds.high;
  // Each case's value is inside its zone; high + 1 cannot wrap, since some
  // position lies above thresholds.high.
  if (low && high) {
    return thresholds.high + 1;
  }
  if (low) {
    return 0;
  }
  if (high) {
    // The maximum matters when low lies above high: with low 10 and high 4, position 12 gives 10,
    // as 5 would also count as low.
    return std::max(thresholds.low, thresholds.high + 1);
  }
  return thresholds.low;
}

Platform::JoystickPosition canonical(const Platform::JoystickPosition& position,
                                     const Platform::JoystickCapabilities& ranges) {
  return {representative(position.x, thresholdsOf(ranges.xMin, ranges.xMax)),
          representative(position.y, thresholdsOf(ranges.yMin, ranges.yMax)), position.buttons};
}

} // namespace Morvane::JoystickZones
