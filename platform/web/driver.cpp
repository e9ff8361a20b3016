// The driver in a browser: every window shows on the page's one canvas, the
// game's clock follows the page's, waits yield to the browser until input or
// an animation frame past the deadline, the keys and the gamepad are the
// page's, addresses open in new tabs, message boxes are dialogs in the page
// and files live in the browser's storage.
#include "platform/emulated/driver.h"
#include "platform/frames/paletterows.h"
#include "platform/virtualkey.h"
#include "platform/web/browser.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The Windows virtual-key codes of the keys the game reads, by the key that
// stands for each: letters by what they type, as virtual keys are, the
// others by their KeyboardEvent.code.
struct KeyBinding {
  const char* key;
  int virtualKey;
};
constexpr KeyBinding keyBindings[] = {
    {"ArrowLeft", Platform::VirtualKey::left},
    {"ArrowUp", Platform::VirtualKey::up},
    {"ArrowRight", Platform::VirtualKey::right},
    {"ArrowDown", Platform::VirtualKey::down},
    {"Space", Platform::VirtualKey::space},
    {"z", Platform::VirtualKey::z},
    {"h", Platform::VirtualKey::h},
    {"Escape", Platform::VirtualKey::escape},
};
constexpr std::size_t keyCount = 256;

// The joystick the game sees: both axes from 0 to 65535, the middle at rest.
// Without a gamepad it rests there with no button down, so that one plugged
// in later (or first touched: browsers show a gamepad only then) is read at
// once.
constexpr unsigned axisMaximum = 65535;

constexpr const char* failureCaption = "RuKaTo";

using Clock = Driver::Clock;

// An animation frame later than this after a deadline is a stall (a busy
// page, a tab that was hidden), after which one tick is owed; anything
// sooner is a slow display (30 Hz, a slow phone), whose every frame takes
// all the ticks that fell due since the last.
constexpr double stallMilliseconds = 100;

struct State {
  bool keyMapSent = false;
  bool focused = true;
  std::bitset<keyCount> keysDown;
  // Keys pressed since the last frame was shown: released before the next
  // one, the game (which polls) would never see them down, so their release
  // waits until that frame is shown.
  std::bitset<keyCount> pressedSinceFrame;
  std::vector<int> releasesAfterFrame;
  std::deque<Driver::Event> events;
  // The game's clock (on the page's, in milliseconds): it follows the page's
  // but stops at a deadline until the tick due there has been taken, so that
  // a frame taking several ticks takes each at its own time.
  std::optional<Clock::time_point> gameTime;
  // The page is being hidden or left: the tick due next runs at once.
  bool leaving = false;
  Driver::WindowId nextWindowId = 1;
  Driver::WindowId focusWindow = 0; // the window shown last
  // What the canvas shows: RGBA bytes, four to a word.
  std::vector<std::uint32_t> picture;
  int pictureWidth = 0;
  int pictureHeight = 0;
};

State& state() {
  static State instance;
  return instance;
}

void sendKeyMap() {
  State& world = state();
  if (world.keyMapSent) {
    return;
  }
  world.keyMapSent = true;
  for (const KeyBinding& binding : keyBindings) {
    WebBrowser::mapKey(binding.key, binding.virtualKey);
  }
}

void takeInput() {
  sendKeyMap();
  State& world = state();
  while (const std::optional<WebBrowser::InputEvent> input = WebBrowser::nextInputEvent()) {
    const auto key = static_cast<std::size_t>(input->virtualKey);
    switch (input->kind) {
    case WebBrowser::InputEvent::Kind::keyDown:
      world.keysDown.set(key);
      world.pressedSinceFrame.set(key);
      world.events.push_back(
          Driver::Event{Driver::EventKind::keyDown, world.focusWindow, input->virtualKey});
      break;
    case WebBrowser::InputEvent::Kind::keyUp:
      if (world.pressedSinceFrame.test(key)) {
        world.releasesAfterFrame.push_back(input->virtualKey);
      } else {
        world.keysDown.reset(key);
      }
      break;
    case WebBrowser::InputEvent::Kind::focusGained:
      world.focused = true;
      break;
    case WebBrowser::InputEvent::Kind::leaving:
      world.leaving = true;
      [[fallthrough]];
    case WebBrowser::InputEvent::Kind::focusLost:
      world.focused = false;
      world.keysDown.reset();
      world.pressedSinceFrame.reset();
      world.releasesAfterFrame.clear();
      break;
    }
  }
}

bool takeEvent(Driver::Event& event) {
  State& world = state();
  if (world.events.empty()) {
    return false;
  }
  event = world.events.front();
  world.events.pop_front();
  return true;
}

double millisecondsOf(Clock::time_point time) {
  return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

Clock::time_point pageTime() {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(WebBrowser::now())));
}

// Whether the deadline has passed on the page's clock, compared in the
// page's own milliseconds, as its animation frames compare it.
bool passed(Clock::time_point deadline) {
  return WebBrowser::now() >= millisecondsOf(deadline);
}

// Moves the game's clock on after a wait for `deadline`: to the page's time
// before the deadline, to the deadline itself once it has passed (or the
// page is leaving), and past it only after a stall.
void advanceGameTime(Clock::time_point deadline) {
  State& world = state();
  const double late = WebBrowser::now() - millisecondsOf(deadline);
  Clock::time_point time = pageTime();
  if (late < 0 ? world.leaving && deadline != Clock::time_point::max() : late < stallMilliseconds) {
    time = deadline;
  }
  world.leaving = false;
  world.gameTime = std::max(world.gameTime.value_or(time), time);
}

// A 0x00RRGGBB colour as the canvas's RGBA bytes, opaque.
constexpr std::uint32_t canvasColor(std::uint32_t rgb) {
  return 0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// The colour table's colours as the canvas's words.
PlatformFrames::PaletteColors canvasColors(const PlatformFrames::IndexedRows& rows) {
  PlatformFrames::PaletteColors colors =
      PlatformFrames::paletteColors(rows.colorTable, rows.colorCount);
  for (std::size_t i = 0; i < PlatformFrames::paletteEntries; ++i) {
    colors.single[i] = canvasColor(colors.single[i]);
    colors.low[i] = colors.single[i];
    colors.high[i] = std::uint64_t{colors.single[i]} << 32;
  }
  return colors;
}

// Keeps the picture at the frame's size; false when it was made anew, black.
bool keepPictureSize(int width, int height) {
  State& world = state();
  if (width == world.pictureWidth && height == world.pictureHeight) {
    return true;
  }
  world.pictureWidth = width;
  world.pictureHeight = height;
  world.picture.assign(static_cast<std::size_t>(width) * height, canvasColor(0));
  return false;
}

// A frame in 8 bits: only the spans that changed since the last are
// converted, and only the rectangle around them is put on the canvas.
void showIndexedFrame(const Driver::IndexedFrame& frame) {
  State& world = state();
  const PlatformFrames::IndexedRows& rows = frame.rows;
  const bool kept = keepPictureSize(rows.width, rows.height);
  const PlatformFrames::PaletteColors colors = canvasColors(rows);
  auto convert = [&](int row, int left, int right) {
    PlatformFrames::convertIndexedRow(world.picture.data() +
                                          static_cast<std::size_t>(row) * rows.width + left,
                                      rows.topRow + row * rows.pitch + left, right - left, colors);
  };
  if (!kept) {
    for (int row = 0; row < rows.height; ++row) {
      convert(row, 0, rows.width);
    }
    WebBrowser::showPicture(world.picture.data(), rows.width, rows.height,
                            {0, 0, rows.width, rows.height});
    return;
  }
  for (const PlatformFrames::RowSpan& span : frame.changedSpans) {
    convert(span.row, span.left, span.right);
  }
  WebBrowser::PictureRectangle changed{rows.width, rows.height, 0, 0};
  for (const PlatformFrames::ChangedBand& band : frame.changedBands) {
    changed = {std::min(changed.left, band.left), std::min(changed.top, band.top),
               std::max(changed.right, band.right), std::max(changed.bottom, band.bottom)};
  }
  WebBrowser::showPicture(world.picture.data(), rows.width, rows.height, changed);
}

// A frame in 32 bits: the rows drawn since the last are reordered and put.
void showConvertedFrame(const Driver::Frame& frame) {
  State& world = state();
  int firstRow = frame.firstDrawnRow;
  int endRow = frame.endDrawnRow;
  if (!keepPictureSize(frame.width, frame.height)) {
    firstRow = 0;
    endRow = frame.height;
  }
  const auto width = static_cast<std::size_t>(frame.width);
  std::uint32_t* out = world.picture.data() + static_cast<std::size_t>(firstRow) * width;
  for (const std::uint32_t rgb : frame.pixels.subspan(static_cast<std::size_t>(firstRow) * width,
                                                      (endRow - firstRow) * width)) {
    *out++ = canvasColor(rgb);
  }
  WebBrowser::showPicture(world.picture.data(), frame.width, frame.height,
                          {0, firstRow, frame.width, endRow});
}

unsigned axisPosition(double value) {
  const double clamped = std::fmin(1.0, std::fmax(-1.0, value));
  return static_cast<unsigned>(std::lround((clamped + 1.0) / 2.0 * axisMaximum));
}

} // namespace

namespace Driver {

WindowId openWindow(const char*, int, int, int, int, const Picture&) {
  sendKeyMap();
  return state().nextWindowId++;
}

void closeWindow(WindowId window) {
  if (state().focusWindow == window) {
    state().focusWindow = 0;
  }
}

void showWindow(WindowId window, bool visible) {
  State& world = state();
  if (visible) {
    world.focusWindow = window;
  } else if (world.focusWindow == window) {
    world.focusWindow = 0;
  }
}

// The page has its own title, place and size; the canvas fits the page.
void setWindowTitle(WindowId, const char*) {}
void placeWindow(WindowId, int, int, int, int) {}
void setWindowResizable(WindowId, bool) {}

// The canvas takes RGBA bytes: an 8-bit frame is converted straight into
// them, and only what changed is put.
bool convertsIndexedFrames() {
  return true;
}

void present(WindowId, const Frame& frame) {
  State& world = state();
  if (frame.indexed != nullptr) {
    showIndexedFrame(*frame.indexed);
  } else {
    showConvertedFrame(frame);
  }

  for (const int key : world.releasesAfterFrame) {
    world.keysDown.reset(static_cast<std::size_t>(key));
  }
  world.releasesAfterFrame.clear();
  world.pressedSinceFrame.reset();
}

std::string lastError() {
  return "";
}

ScreenSize screenSize() {
  return {};
}

Clock::time_point now() {
  State& world = state();
  if (!world.gameTime) {
    world.gameTime = pageTime();
  }
  return *world.gameTime;
}

bool waitForEvent(Clock::time_point deadline, Event& event) {
  takeInput();
  if (takeEvent(event)) {
    return true;
  }
  if (deadline == Clock::time_point::min()) {
    return false;
  }
  // A tick already due is taken without waiting for another frame.
  if (!passed(deadline) && !state().leaving) {
    WebBrowser::waitForInputOrFrame(deadline == Clock::time_point::max()
                                        ? std::numeric_limits<double>::infinity()
                                        : millisecondsOf(deadline));
    takeInput();
  }
  advanceGameTime(deadline);
  return takeEvent(event);
}

std::uint32_t wallClockSeconds() {
  return WebBrowser::clockSeconds();
}

bool hasFocus(WindowId window) {
  const State& world = state();
  return world.focused && window != 0 && window == world.focusWindow;
}

bool isKeyDown(int virtualKey) {
  const State& world = state();
  return world.focused && virtualKey >= 0 && virtualKey < static_cast<int>(keyCount) &&
         world.keysDown.test(static_cast<std::size_t>(virtualKey));
}

bool joystickCapabilities(unsigned joystickId, Platform::JoystickCapabilities& result) {
  if (joystickId != 0) {
    return false;
  }
  result = {0, axisMaximum, 0, axisMaximum};
  return true;
}

bool joystickPosition(unsigned joystickId, Platform::JoystickPosition& result) {
  if (joystickId != 0) {
    return false;
  }
  const WebBrowser::Gamepad pad = WebBrowser::readGamepad().value_or(WebBrowser::Gamepad{});
  result = {axisPosition(pad.x), axisPosition(pad.y), pad.buttons};
  return true;
}

void openAddress(const char* address) {
  WebBrowser::openAddress(address);
}

std::optional<std::string> postBytes(const char* address, std::span<const std::uint8_t> body,
                                     unsigned timeoutMilliseconds) {
  return WebBrowser::postBytes(address, body, timeoutMilliseconds);
}

void showMessageBox(WindowId, const char* text, const char* caption) {
  WebBrowser::showMessageBox(text, caption);
}

void announce(WindowId, const char* text) {
  WebBrowser::announce(text);
}

void reportFailure(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  WebBrowser::showMessageBox(text, failureCaption);
}

} // namespace Driver
