// The control API: what tests and the replay tool script and read back.
#include "platform/headless/headless.h"

#include "platform/headless/state.h"

#include <utility>

namespace Headless {

void reset() {
  // Assigns into the one State, so references from state() stay valid, while pointers to its
  // windows do not.
  state() = State{};
  Emulated::reset();
  // Comes after Emulated::reset, so blits and ticks are recorded from here on whatever that call
  // did with the observer.
  watchEmulation();
}

void setClockSeconds(std::uint32_t seconds) {
  state().clockSeconds = seconds;
}

void setKeyDown(int virtualKey, bool down) {
  State& world = state();
  if (virtualKey < 0 || virtualKey >= static_cast<int>(world.keysDown.size())) {
    return;
  }
  bool& key = world.keysDown[static_cast<std::size_t>(virtualKey)];
  // Worked out before key is overwritten: setting code 65 down twice queues one event. Without
  // focus the state is still stored, but no event is queued, not even once focus returns.
  const bool wentDown = down && !key;
  key = down;
  if (wentDown && world.focused) {
    if (const WindowState* window = focusedWindow()) {
      world.events.push_back({Driver::EventKind::keyDown, window->id, virtualKey});
    }
  }
}

void setFocus(bool focused) {
  state().focused = focused;
}

// The middle is the minimum plus half the range, because xMin + xMax could wrap in unsigned
// arithmetic; 0 to 65535 gives 32767. Any position set earlier is overwritten, so
// setJoystickPosition belongs after this call.
void attachJoystick(const Platform::JoystickCapabilities& capabilities) {
  State& world = state();
  world.joystickAttached = true;
  world.joystickCapabilities = capabilities;
  // A stick just plugged in rests in the middle with no button down.
  world.joystickPosition = {capabilities.xMin + (capabilities.xMax - capabilities.xMin) / 2,
                            capabilities.yMin + (capabilities.yMax - capabilities.yMin) / 2, 0};
}

void detachJoystick() {
  state().joystickAttached = false;
}

void setJoystickPosition(const Platform::JoystickPosition& position) {
  state().joystickPosition = position;
}

void registerResource(const char* name, Platform::ResourceType type,
                      std::span<const std::uint8_t> bytes) {
  Emulated::registerResource(name, type, bytes);
}

void setTickScript(std::function<void(long tick)> beforeTick) {
  state().tickScript = std::move(beforeTick);
}

// The count is not restarted here: after 10 ticks, a limit of 15 leaves 5 more.
void setTickLimit(long ticks) {
  state().tickLimit = ticks;
}

long tickCount() {
  return state().ticks;
}

std::uint64_t virtualMilliseconds() {
  return state().virtualMilliseconds;
}

// Hides the window at once, so focusedWindow passes it over, but leaves it open, so findWindow
// still finds it while the close event is queued.
void closeWindow(Platform::WindowHandle window) {
  WindowState* closing = findWindow(Emulated::idOf(window));
  if (closing == nullptr) {
    return;
  }
  closing->visible = false;
  state().events.push_back({Driver::EventKind::close, closing->id});
}

std::size_t shownFrameCount() {
  return state().shownFrames;
}

const Frame& lastShownFrame() {
  return state().lastFrame;
}

void setFrameObserver(std::function<void(const Frame&)> observer) {
  state().frameObserver = std::move(observer);
}

// A live reference: later blits append to it, and clearDrawCalls or reset empties it.
const std::vector<DrawCall>& drawCalls() {
  return state().drawCalls;
}

void clearDrawCalls() {
  state().drawCalls.clear();
}

std::vector<std::uint32_t> bitmapPixels(Platform::BitmapHandle bitmap) {
  return Emulated::bitmapPixels(bitmap);
}

const std::vector<std::string>& openedAddresses() {
  return state().openedAddresses;
}

const std::vector<PostRecord>& posts() {
  return state().posts;
}

void answerPosts(std::optional<std::string> answer) {
  state().postAnswer = std::move(answer);
}

const std::vector<MessageBoxRecord>& messageBoxes() {
  return state().messageBoxes;
}

const std::vector<AnnouncementRecord>& announcements() {
  return state().announcements;
}

std::vector<WindowSnapshot> windows() {
  return Emulated::windows();
}

// Only stores the reason; windows already made are left as they are.
void refuseWindows(const std::string& reason) {
  state().windowRefusal = reason;
}

const std::vector<std::string>& reportedFailures() {
  return state().reportedFailures;
}

} // namespace Headless
