#include "framework/input.h"

#include "framework/inputfeed.h"
#include "platform/platform.h"

namespace Morvane {

Input::Input() {
  reset();
}

Input::~Input() {
  release();
}

std::int32_t Input::bind(std::int32_t id, std::int32_t device, std::int32_t code,
                         std::uint32_t joystickId) {
  InputRecord* record = nullptr;
  if (id == -1) {
    id = static_cast<std::int32_t>(records.size());
    record = &records.emplace_back();
    record->id = id;
  } else {
    for (InputRecord& candidate : records) {
      if (candidate.id == id) {
        record = &candidate;
        break;
      }
    }
    if (record == nullptr) {
      return -1;
    }
  }

  InputEntry entry;
  entry.device = device;
  entry.code = code;
  entry.joystickId = joystickId;
  if (device == deviceKeyboard) {
    record->entries.push_back(entry);
  } else if (device == deviceJoystick) {
    Platform::JoystickCapabilities ranges{};
    if (InputFeed::joystickCapabilities(joystickId, ranges)) {
      // Unsigned, truncating: the middle third of each axis is a dead zone.
      const std::uint32_t xThird = (ranges.xMax - ranges.xMin) / 3;
      const std::uint32_t yThird = (ranges.yMax - ranges.yMin) / 3;
      entry.leftThreshold = ranges.xMin + xThird;
      entry.rightThreshold = ranges.xMax - xThird;
      entry.upThreshold = ranges.yMin + yThird;
      entry.downThreshold = ranges.yMax - yThird;
      record->entries.push_back(entry);
    }
  }
  record->pressed = false;
  record->holdCount = 0;
  return id;
}

bool Input::entryActive(const InputEntry& entry) {
  if (entry.device == deviceKeyboard) {
    return InputFeed::isKeyDown(entry.code);
  }
  Platform::JoystickPosition position{};
  if (!InputFeed::joystickPosition(entry.joystickId, position)) {
    return false;
  }
  switch (entry.code) {
  case joyLeft:
    return position.x < entry.leftThreshold;
  case joyRight:
    return position.x > entry.rightThreshold;
  case joyUp:
    return position.y < entry.upThreshold;
  case joyDown:
    return position.y > entry.downThreshold;
  default:
    return ((static_cast<std::uint32_t>(entry.code) - 3u) & position.buttons) != 0;
  }
}

void Input::poll(std::int32_t step) {
  for (InputRecord& record : records) {
    bool active = false;
    // Every source is read, even once one is found active.
    for (const InputEntry& entry : record.entries) {
      active = entryActive(entry) || active;
    }
    record.pressed = active;
    record.holdCount = active ? record.holdCount + static_cast<std::uint32_t>(step) : 0;
  }
}

void Input::reset() {
  records.clear();
}

void Input::release() {
  records.clear();
}

} // namespace Morvane
