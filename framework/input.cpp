/*
 * Gathers keyboard and joystick sources under numeric ids and turns them into a pressed flag and a
 * hold count per id. bind() adds sources to a record, parking a joystick source whose ranges
 * cannot be read in a waiting list that bindPluggedJoystick() retries. poll() reads the bound
 * sources through InputFeed. An id is also its record's index, so records are only appended or
 * cleared as a whole, together with the waiting list.
 */
#include "framework/input.h"

#include "framework/inputfeed.h"
#include "framework/joystickzones.h"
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
    if (setThresholds(entry)) {
      record->entries.push_back(entry);
    } else {
      waiting.push_back({id, entry});
    }
  }
  // Binding another source to an id that is held down restarts its count from 0.
  record->pressed = false;
  record->holdCount = 0;
  return id;
}

// Leaves the entry untouched on failure, so bind() can queue it as it stands.
bool Input::setThresholds(InputEntry& entry) {
  Platform::JoystickCapabilities ranges{};
  if (!InputFeed::joystickCapabilities(entry.joystickId, ranges)) {
    return false;
  }
  const JoystickZones::AxisThresholds x = JoystickZones::thresholdsOf(ranges.xMin, ranges.xMax);
  const JoystickZones::AxisThresholds y = JoystickZones::thresholdsOf(ranges.yMin, ranges.yMax);
  entry.leftThreshold = x.low;
  entry.rightThreshold = x.high;
  entry.upThreshold = y.low;
  entry.downThreshold = y.high;
  return true;
}

void Input::bindPluggedJoystick() {
  if (waiting.empty()) {
    return;
  }
  if (callsUntilLook > 0) {
    --callsUntilLook;
    return;
  }
  // This call looks, and the next joystickLookInterval - 1 calls with sources waiting only count
  // down.
  callsUntilLook = joystickLookInterval - 1;
  // One question settles a run of sources waiting for the same joystick.
  bool asked = false;
  bool plugged = false;
  InputEntry ranged;
  std::size_t kept = 0;
  for (std::size_t index = 0; index < waiting.size(); ++index) {
    const WaitingSource source = waiting[index];
    // Sources waiting for joysticks 0, 0, 1 cost two questions; 0, 1, 0 costs three, as only
    // neighbours share an answer.
    if (!asked || source.entry.joystickId != ranged.joystickId) {
      asked = true;
      ranged = source.entry;
      plugged = setThresholds(ranged);
    }
    if (plugged) {
      InputEntry entry = ranged;
      entry.code = source.entry.code;
      records[static_cast<std::size_t>(source.id)].entries.push_back(entry);
    } else {
      // kept never passes index, so compacting in place overwrites only sources already handled
      // and keeps their order.
      waiting[kept++] = source;
    }
  }
  waiting.resize(kept);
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
    // Any other code is a button mask plus 3: code 5 gives mask 2 and tests bit 1 of buttons.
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
    // The first active poll already counts its step, so three with step 1 give 1, 2, 3; one
    // inactive poll returns to 0.
    record.holdCount = active ? record.holdCount + static_cast<std::uint32_t>(step) : 0;
  }
}

void Input::reset() {
  records.clear();
  waiting.clear();
  callsUntilLook = 0;
}

void Input::release() {
  records.clear();
  waiting.clear();
  callsUntilLook = 0;
}

} // namespace Morvane
