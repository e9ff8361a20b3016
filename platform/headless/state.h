// The headless backend's whole world: what the seam's functions act on and
// what the control API in headless.h scripts and reads back. One instance,
// never destroyed, so that the program's static objects may still call the
// seam while the process exits.
#pragma once

#include "platform/common/canvas.h"
#include "platform/common/resourceregistry.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Headless {

inline constexpr int borderSize = 1;
inline constexpr int captionHeight = 23;
inline constexpr int screenWidth = 1280;
inline constexpr int screenHeight = 1000;
// As Windows does, shorter timer intervals are raised to this.
inline constexpr unsigned minimumTimerInterval = 10;
// Larger canvases are refused, as a real device would run out first.
inline constexpr long long maximumCanvasPixels = 1LL << 26;
// The loop's bound when a tick script runs without a tick limit.
inline constexpr long scriptedTickBound = 100000;

struct WindowState;
struct BitmapState;

struct TimerState {
  unsigned id = 0;
  unsigned interval = 0;
  std::uint64_t due = 0;        // virtual milliseconds of its next message
  std::uint64_t startOrder = 0; // the oldest running timer is the one that counts ticks
};

enum class ContextKind { screen, window, memory };

struct ContextState {
  ContextKind kind = ContextKind::memory;
  WindowState* window = nullptr;   // window contexts
  BitmapState* selected = nullptr; // memory contexts
  bool acquired = false;           // window contexts: got and not yet released
};

struct WindowState {
  std::string className;
  std::string title;
  std::string iconName;
  Platform::WindowProcedure procedure = nullptr;
  int x = 0; // outer position and size
  int y = 0;
  int width = 0;
  int height = 0;
  bool visible = false;
  bool resizable = true;
  // Closed windows stay allocated until reset, so that no later window
  // gets their handle and late messages meet no stranger.
  bool alive = true;
  std::uint64_t activation = 0; // focus goes to the visible window shown last
  std::vector<TimerState> timers;
  ContextState context;
  PlatformCommon::Canvas canvas; // the client area
};

struct BitmapState {
  PlatformCommon::Canvas canvas;
};

struct ClassState {
  std::string name; // as registered
  std::string foldedName;
  Platform::WindowProcedure procedure = nullptr;
  std::string iconName;
};

struct QueuedMessage {
  WindowState* window;
  Platform::WindowMessage message;
  std::uintptr_t parameter;
};

struct State {
  std::vector<ClassState> classes;
  std::vector<std::unique_ptr<WindowState>> windows;
  std::deque<QueuedMessage> queue;
  bool quitPosted = false;
  int quitCode = 0;

  ContextState screenContext{ContextKind::screen};
  PlatformCommon::Canvas screenCanvas;
  std::vector<std::unique_ptr<ContextState>> memoryContexts;
  std::vector<std::unique_ptr<BitmapState>> bitmaps;

  std::array<bool, 256> keysDown{};
  bool focused = true;
  bool joystickAttached = false;
  Platform::JoystickCapabilities joystickCapabilities{};
  Platform::JoystickPosition joystickPosition{};

  PlatformCommon::ResourceRegistry resources;
  std::uint32_t clockSeconds = 0;

  std::function<void(long)> tickScript;
  long tickLimit = 0;
  long ticks = 0;
  std::uint64_t virtualMilliseconds = 0;
  std::uint64_t nextStartOrder = 1;
  std::uint64_t nextActivation = 1;

  std::size_t shownFrames = 0;
  Frame lastFrame;
  std::function<void(const Frame&)> frameObserver;
  std::vector<DrawCall> drawCalls;
  std::vector<std::string> openedAddresses;
  std::vector<MessageBoxRecord> messageBoxes;
};

State& state();

// Handles are our own objects under the seam's opaque names.
inline Platform::WindowHandle handleOf(WindowState* window) {
  return reinterpret_cast<Platform::WindowHandle>(window);
}
inline Platform::DeviceContextHandle handleOf(ContextState* context) {
  return reinterpret_cast<Platform::DeviceContextHandle>(context);
}
inline Platform::BitmapHandle handleOf(BitmapState* bitmap) {
  return reinterpret_cast<Platform::BitmapHandle>(bitmap);
}

// The outer rectangle; coordinates wrap rather than overflow.
Platform::Rectangle rectangleOf(const WindowState& window);

// The open window behind a handle; null for closed and unknown handles.
WindowState* findWindow(Platform::WindowHandle handle);
// The visible window shown last, which has the keyboard focus while the
// program has it; null when none is visible.
WindowState* focusedWindow();
void queueMessage(WindowState* window, Platform::WindowMessage message, std::uintptr_t parameter);

} // namespace Headless
