/*
 * Compares two frame states, counting joystick readings only where they are known.
 */
#include "framework/frameinput.h"

namespace Morvane {

bool operator==(const FrameInput& a, const FrameInput& b) {
  if (a.keys != b.keys || a.focused != b.focused ||
      a.joystickRangesKnown != b.joystickRangesKnown ||
      a.joystickPositionKnown != b.joystickPositionKnown) {
    return false;
  }
  const Platform::JoystickCapabilities& ra = a.joystickRanges;
  const Platform::JoystickCapabilities& rb = b.joystickRanges;
  const Platform::JoystickPosition& pa = a.joystickPosition;
  const Platform::JoystickPosition& pb = b.joystickPosition;
  // The known flags are equal on both sides by now, so testing a's is enough; unknown readings may
  // differ and the states still compare equal.
  return (!a.joystickRangesKnown ||
          (ra.xMin == rb.xMin && ra.xMax == rb.xMax && ra.yMin == rb.yMin && ra.yMax == rb.yMax)) &&
         (!a.joystickPositionKnown || (pa.x == pb.x && pa.y == pb.y && pa.buttons == pb.buttons));
}

} // namespace Morvane
