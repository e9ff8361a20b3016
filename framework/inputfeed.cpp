/*
 * Answers reads of keys, joystick and focus from the system or from one stored reading, depending
 * on the mode in a single shared Feed. record() and play() replace that whole state and take a
 * reading at once. After that beginFrame() has to run before the reads of each frame, since
 * nothing else renews the stored reading. Outside live mode the read functions look only at that
 * reading, so two reads of the same key within a frame agree.
 */
#include "framework/inputfeed.h"
#include "framework/joystickzones.h"

#include <utility>

namespace Morvane::InputFeed {

namespace {

enum class Mode { live, recording, playing };

// Only the callback that the mode needs is filled: `recorder` while recording, `source` while
// playing. The other stays empty, and calling an empty std::function throws, so beginFrame() must
// keep to the one of its mode.
struct Feed {
  Mode mode = Mode::live;
  Platform::WindowHandle window = nullptr;
  Recorder recorder;
  Source source;
  bool exhausted = false;
  FrameInput current;
};

Feed& feed() {
  static Feed state;
  return state;
}

FrameInput readSystem(Platform::WindowHandle window) {
  FrameInput input;
  for (std::size_t i = 0; i < frameKeys.size(); ++i) {
    if (Platform::isKeyDown(frameKeys[i])) {
      // Bit i stands for frameKeys[i]: the key at index 2 sets 4. The cast narrows back to 8 bits,
      // so a key at index 8 or above would be lost.
      input.keys = static_cast<std::uint8_t>(input.keys | 1u << i);
    }
  }
  input.focused = Platform::windowHasFocus(window);
  input.joystickRangesKnown = Platform::joystickCapabilities(frameJoystick, input.joystickRanges);
  input.joystickPositionKnown = Platform::joystickPosition(frameJoystick, input.joystickPosition);
  // The game only compares the position with thresholds of these ranges.
  if (input.joystickRangesKnown && input.joystickPositionKnown) {
    // Without ranges there are no thresholds to compare with, and the position stays raw.
    input.joystickPosition = JoystickZones::canonical(input.joystickPosition, input.joystickRanges);
  }
  return input;
}

// A fresh feed of this mode, with the start-up reading taken.
void start(Mode mode, Recorder recorder, Source source) {
  Feed& state = feed();
  state = Feed();
  state.mode = mode;
  state.recorder = std::move(recorder);
  state.source = std::move(source);
  // Recording and playing both take their first reading here, which keeps them in step: a replay's
  // first reading is used up now, and the next beginFrame() gets the second.
  beginFrame(nullptr);
}

} // namespace

void record(Recorder recorder) {
  start(Mode::recording, std::move(recorder), nullptr);
}

void play(Source source) {
  start(Mode::playing, nullptr, std::move(source));
}

void stop() {
  feed() = Feed();
}

bool playing() {
  return feed().mode == Mode::playing;
}

// Turns true at the first beginFrame() that finds the source empty, not when the last reading is
// handed out, and stays so until record(), play() or stop() replaces the state.
bool exhausted() {
  return feed().exhausted;
}

void beginFrame(Platform::WindowHandle window) {
  Feed& state = feed();
  state.window = window;
  switch (state.mode) {
  case Mode::live:
    return;
  case Mode::recording:
    state.current = readSystem(state.window);
    state.recorder(state.current);
    return;
  case Mode::playing:
    // The flag is tested first, so a source that has once returned false is not called again.
    if (state.exhausted || !state.source(state.current)) {
      state.exhausted = true;
      // Clears whatever the last good frame, or the failed call, left in the reading; otherwise a
      // key held at the end would stay down.
      state.current = FrameInput();
    }
    return;
  }
}

bool isKeyDown(int virtualKey) {
  const Feed& state = feed();
  return state.mode == Mode::live ? Platform::isKeyDown(virtualKey)
                                  : state.current.keyDown(virtualKey);
}

// A joystick read: live from the system, or the frame's reading of the one
// joystick the game reads, `known` and `value` being that reading's.
template <typename Value>
bool readJoystick(unsigned joystickId, Value& result, bool (*system)(unsigned, Value&),
                  bool FrameInput::*known, Value FrameInput::*value) {
  const Feed& state = feed();
  if (state.mode == Mode::live) {
    return system(joystickId, result);
  }
  if (joystickId != frameJoystick || !(state.current.*known)) {
    // `result` is left as the caller had it.
    return false;
  }
  result = state.current.*value;
  return true;
}

bool joystickCapabilities(unsigned joystickId, Platform::JoystickCapabilities& result) {
  return readJoystick(joystickId, result, &Platform::joystickCapabilities,
                      &FrameInput::joystickRangesKnown, &FrameInput::joystickRanges);
}

bool joystickPosition(unsigned joystickId, Platform::JoystickPosition& result) {
  return readJoystick(joystickId, result, &Platform::joystickPosition,
                      &FrameInput::joystickPositionKnown, &FrameInput::joystickPosition);
}

bool windowHasFocus(Platform::WindowHandle window) {
  const Feed& state = feed();
  if (state.mode == Mode::live) {
    return Platform::windowHasFocus(window);
  }
  // The start-up reading is taken with a null window, so without the first test a null argument
  // would match it.
  return window != nullptr && window == state.window && state.current.focused;
}

} // namespace Morvane::InputFeed
