// The headless driver's world: a screen of fixed size, scripted keys,
// focus, joystick and clock, a virtual clock that the message loop's waits
// move on, and the records of what was shown and asked for. One instance,
// never destroyed, so that the program's static objects may still call the
// seam while the process exits.
#pragma once

#include "platform/emulated/driver.h"
#include "platform/headless/headless.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Headless {

// The loop's bound when a tick script runs without a tick limit.
inline constexpr long scriptedTickBound = 100000;

struct WindowState {
  Driver::WindowId id = 0;
  bool open = true;
  bool visible = false;
  std::uint64_t activation = 0; // focus goes to the visible window shown last
};

struct State {
  std::vector<WindowState> windows;
  Driver::WindowId nextWindowId = 1;
  std::uint64_t nextActivation = 1;
  std::deque<Driver::Event> events;

  std::array<bool, 256> keysDown{};
  bool focused = true;
  bool joystickAttached = false;
  Platform::JoystickCapabilities joystickCapabilities{};
  Platform::JoystickPosition joystickPosition{};
  std::uint32_t clockSeconds = 0;

  std::function<void(long)> tickScript;
  long tickLimit = 0;
  long ticks = 0; // timer messages of the oldest running timer handled
  long scriptedTick = -1;
  std::uint64_t virtualMilliseconds = 0;

  std::size_t shownFrames = 0;
  Frame lastFrame;
  std::function<void(const Frame&)> frameObserver;
  std::vector<DrawCall> drawCalls;
  std::vector<std::string> openedAddresses;
  std::vector<MessageBoxRecord> messageBoxes;
  std::vector<PostRecord> posts;
  std::optional<std::string> postAnswer;
  std::vector<AnnouncementRecord> announcements;
  std::string windowRefusal;
  std::vector<std::string> reportedFailures;
};

State& state();
// Has the emulation report its blits (kept for drawCalls) and its timer
// messages (counted as ticks) from now on.
void watchEmulation();

// The visible window shown last, which has the keyboard focus while the
// program has it; null when none is visible.
WindowState* focusedWindow();
WindowState* findWindow(Driver::WindowId id);

} // namespace Headless
