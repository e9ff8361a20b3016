// The driver on virtual time: waits move the clock on to their deadline,
// the tick script runs before each tick, and what would reach a screen, a
// browser or a message box is recorded.
#include "platform/emulated/inspection.h"
#include "platform/headless/state.h"

#include <functional>

namespace {

using Headless::state;

long effectiveTickLimit() {
  const Headless::State& world = state();
  if (world.tickLimit > 0) {
    return world.tickLimit;
  }
  return world.tickScript ? Headless::scriptedTickBound : 0;
}

Driver::Clock::time_point virtualNow() {
  return Driver::Clock::time_point(std::chrono::milliseconds(state().virtualMilliseconds));
}

bool takeEvent(Driver::Event& event) {
  Headless::State& world = state();
  if (world.events.empty()) {
    return false;
  }
  event = world.events.front();
  world.events.pop_front();
  return true;
}

} // namespace

namespace Driver {

WindowId openWindow(const char*, int, int, int, int, const Picture&) {
  Headless::State& world = state();
  if (!world.windowRefusal.empty()) {
    return 0;
  }
  world.windows.push_back({world.nextWindowId++});
  return world.windows.back().id;
}

void closeWindow(WindowId window) {
  if (Headless::WindowState* closing = Headless::findWindow(window)) {
    closing->open = false;
    closing->visible = false;
  }
}

void showWindow(WindowId window, bool visible) {
  if (Headless::WindowState* showing = Headless::findWindow(window)) {
    showing->visible = visible;
    if (visible) {
      showing->activation = state().nextActivation++;
    }
  }
}

void setWindowTitle(WindowId, const char*) {}

void placeWindow(WindowId, int, int, int, int) {}

void setWindowResizable(WindowId, bool) {}

// Every frame is recorded in 32 bits, as the emulation converts it.
bool convertsIndexedFrames() {
  return false;
}

void present(WindowId, const Frame& frame) {
  Headless::State& world = state();
  world.lastFrame = Headless::Frame{
      frame.width,         frame.height,
      world.ticks,         std::vector<std::uint32_t>(frame.pixels.begin(), frame.pixels.end()),
      frame.firstDrawnRow, frame.endDrawnRow};
  ++world.shownFrames;
  if (world.frameObserver) {
    const std::function<void(const Headless::Frame&)> observer =
        world.frameObserver; // it may replace itself
    observer(world.lastFrame);
  }
}

std::string lastError() {
  return state().windowRefusal;
}

ScreenSize screenSize() {
  return fallbackScreenSize;
}

Clock::time_point now() {
  return virtualNow();
}

// Posted events come first; then the loop ends at the tick limit, or when
// no timer could ever wake it; otherwise the clock moves on to the deadline
// and, before a tick, the script runs (it may post events, quit or change
// the timers).
bool waitForEvent(Clock::time_point deadline, Event& event) {
  if (takeEvent(event)) {
    return true;
  }
  if (deadline == Clock::time_point::min()) {
    return false;
  }
  Headless::State& world = state();
  if (world.ticks >= effectiveTickLimit() || deadline == Clock::time_point::max()) {
    event = Event{EventKind::quit};
    return true;
  }
  if (deadline > virtualNow()) {
    world.virtualMilliseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline.time_since_epoch()).count());
  }
  if (world.tickScript && Emulated::nextTimerIsOldest() && world.scriptedTick != world.ticks) {
    world.scriptedTick = world.ticks;
    const std::function<void(long)> script = world.tickScript; // it may replace itself
    script(world.ticks);
    return takeEvent(event);
  }
  return false;
}

std::uint32_t wallClockSeconds() {
  return state().clockSeconds;
}

bool isKeyDown(int virtualKey) {
  const Headless::State& world = state();
  if (!world.focused || virtualKey < 0 || virtualKey >= static_cast<int>(world.keysDown.size())) {
    return false;
  }
  return world.keysDown[static_cast<std::size_t>(virtualKey)];
}

bool hasFocus(WindowId window) {
  const Headless::WindowState* focused = Headless::focusedWindow();
  return state().focused && focused != nullptr && focused->id == window;
}

bool joystickCapabilities(unsigned joystickId, Platform::JoystickCapabilities& result) {
  const Headless::State& world = state();
  if (joystickId != 0 || !world.joystickAttached) {
    return false;
  }
  result = world.joystickCapabilities;
  return true;
}

bool joystickPosition(unsigned joystickId, Platform::JoystickPosition& result) {
  const Headless::State& world = state();
  if (joystickId != 0 || !world.joystickAttached) {
    return false;
  }
  result = world.joystickPosition;
  return true;
}

std::span<const Resource> programResources() {
  return {};
}

void openAddress(const char* address) {
  state().openedAddresses.emplace_back(address);
}

std::optional<std::string> postBytes(const char* address, std::span<const std::uint8_t> body,
                                     unsigned timeoutMilliseconds) {
  state().posts.push_back(
      Headless::PostRecord{address, {body.begin(), body.end()}, timeoutMilliseconds});
  return state().postAnswer;
}

void showMessageBox(WindowId owner, const char* text, const char* caption) {
  state().messageBoxes.push_back(
      Headless::MessageBoxRecord{Emulated::windowOf(owner), text, caption});
}

void announce(WindowId window, const char* text) {
  state().announcements.push_back(Headless::AnnouncementRecord{Emulated::windowOf(window), text});
}

void reportFailure(const char* text) {
  state().reportedFailures.emplace_back(text);
}

} // namespace Driver
