#include "tools/replay/randominput.h"

#include "framework/virtualkey.h"
#include "platform/headless/headless.h"
#include "tools/replay/inputscript.h"

namespace Replay {

namespace {

namespace VirtualKey = Morvane::VirtualKey;

// How often, one frame in so many, each thing happens.
constexpr int arrowToggle = 12;
constexpr int startTap = 40;
constexpr int rankingTap = 4000;
constexpr int plugToggle = 2500;
constexpr int stickMove = 15;
constexpr int buttonChange = 30;
constexpr int focusLoss = 3000;
constexpr int longestFocusLoss = 60;

// The game's thresholds lie a third in from each end of the stick's range.
constexpr unsigned lowThreshold = InputScript::axisMaximum / 3;
constexpr unsigned highThreshold = InputScript::axisMaximum - InputScript::axisMaximum / 3;

} // namespace

RandomInput::RandomInput(std::uint32_t seed) : random(seed) {}

bool RandomInput::chance(int oneIn) {
  return std::uniform_int_distribution<int>(0, oneIn - 1)(random) == 0;
}

unsigned RandomInput::axisValue() {
  const unsigned places[] = {0, lowThreshold, InputScript::axisMiddle, highThreshold,
                             InputScript::axisMaximum};
  const unsigned place = places[std::uniform_int_distribution<int>(0, 4)(random)];
  const int offset = std::uniform_int_distribution<int>(-2, 2)(random);
  if (place == 0 && offset < 0) {
    return 0;
  }
  if (place == InputScript::axisMaximum && offset > 0) {
    return place;
  }
  return place + offset;
}

void RandomInput::applyBefore(long frame) {
  const int arrowKeys[] = {VirtualKey::left, VirtualKey::up, VirtualKey::right, VirtualKey::down};
  for (std::size_t i = 0; i < arrowsHeld.size(); ++i) {
    if (chance(arrowToggle)) {
      arrowsHeld[i] = !arrowsHeld[i];
    }
    Headless::setKeyDown(arrowKeys[i], arrowsHeld[i]);
  }
  // Taps last one frame: a key down in one frame and up in the next is one
  // press for the game.
  Headless::setKeyDown(VirtualKey::space, chance(startTap));
  Headless::setKeyDown(VirtualKey::z, chance(startTap));
  Headless::setKeyDown(VirtualKey::h, chance(rankingTap));

  if (chance(plugToggle)) {
    joystickPlugged = !joystickPlugged;
    if (joystickPlugged) {
      // Plugged in, the stick rests in the middle with no button down.
      Headless::attachJoystick({0, InputScript::axisMaximum, 0, InputScript::axisMaximum});
      stick = {InputScript::axisMiddle, InputScript::axisMiddle, 0};
    } else {
      Headless::detachJoystick();
    }
  }
  if (joystickPlugged) {
    if (chance(stickMove)) {
      stick.x = axisValue();
      stick.y = axisValue();
    }
    if (chance(buttonChange)) {
      stick.buttons = std::uniform_int_distribution<unsigned>(0, 15)(random);
    }
    Headless::setJoystickPosition(stick);
  }

  if (focusBackAt < 0 && chance(focusLoss)) {
    focusBackAt = frame + std::uniform_int_distribution<int>(1, longestFocusLoss)(random);
  }
  if (focusBackAt == frame) {
    focusBackAt = -1;
  }
  Headless::setFocus(focusBackAt < 0);
}

} // namespace Replay
