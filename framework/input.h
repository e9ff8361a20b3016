// Keyboard keys and joystick directions and buttons bound to numbered
// logical buttons, sampled once per frame by poll(). A joystick source
// left out at bind time (no joystick then) waits: bindPluggedJoystick()
// adds it once its joystick is there, so that an owner calling it before
// each poll has a pad plugged in after its start serve from that moment.
#pragma once

#include <cstdint>
#include <vector>

namespace Morvane {

class Input {
public:
  static constexpr std::int32_t deviceKeyboard = 0;
  static constexpr std::int32_t deviceJoystick = 1;

  // Control codes of joystick entries. Any other code is a button code: 3
  // plus a mask of buttons (4 is button 1, 5 button 2, 7 button 3, 11
  // button 4, 6 button 1 or 2).
  static constexpr std::int32_t joyLeft = 0;
  static constexpr std::int32_t joyRight = 1;
  static constexpr std::int32_t joyUp = 2;
  static constexpr std::int32_t joyDown = 3;
  static constexpr std::int32_t joyButton1 = 4;

  // One physical source of a logical button.
  struct InputEntry {
    std::int32_t device = deviceKeyboard;
    std::int32_t code = 0; // keyboard: virtual-key code; joystick: control code
    std::uint32_t joystickId = 0;
    // Joystick entries only: the stick counts as pushed beyond these.
    std::uint32_t upThreshold = 0;
    std::uint32_t downThreshold = 0;
    std::uint32_t leftThreshold = 0;
    std::uint32_t rightThreshold = 0;
  };

  // One logical button; its id is its index in `records`.
  struct InputRecord {
    std::int32_t id = 0;
    bool pressed = false;
    // Sum of the steps of the unbroken run of polls that found the button
    // pressed, wrapping; 0 when the last poll found it up.
    std::uint32_t holdCount = 0;
    std::vector<InputEntry> entries;
  };

  Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  virtual ~Input();

  // Adds a source to button `id`, or to a new button when `id` is -1, and
  // clears that button's state. Returns the button's id, or -1 when `id`
  // names no button of this object. A joystick source is left out when the
  // joystick cannot be asked for its ranges.
  std::int32_t bind(std::int32_t id, std::int32_t device, std::int32_t code,
                    std::uint32_t joystickId);
  // Adds the joystick sources left out at bind time whose joystick can now
  // be asked for its ranges, with thresholds from those ranges, after the
  // sources their buttons have; the buttons' state is left as it is. With
  // sources waiting it asks at its first call and then at every
  // joystickLookInterval-th, once for the sources of one joystick bound in
  // a row; allocates only when a source is added.
  void bindPluggedJoystick();
  // A question for a joystick that is not there may cost the system a scan
  // of its devices: one every 16 frames, about half a second, is enough.
  static constexpr int joystickLookInterval = 16;
  // Reads every source once and sets pressed and holdCount of every button.
  // Allocates nothing.
  virtual void poll(std::int32_t step);
  // Both remove every button, so the next bind(-1, ...) returns 0 again.
  virtual void reset();
  virtual void release();

  std::vector<InputRecord> records;

private:
  // A joystick source left out at bind time, and its button.
  struct WaitingSource {
    std::int32_t id = 0;
    InputEntry entry;
  };

  static bool entryActive(const InputEntry& entry);
  // The thresholds from the joystick's ranges; false when it cannot be asked.
  static bool setThresholds(InputEntry& entry);

  std::vector<WaitingSource> waiting;
  int callsUntilLook = 0;
};

// A press edge: the button went down at the last poll (with step 1).
inline bool pressedThisFrame(const Input::InputRecord& record) {
  return record.pressed && record.holdCount == 1;
}

} // namespace Morvane
