// The headless driver: the emulated system without a screen, driven by the
// tests and the replay tool. Keys, joystick, clock and resources are
// scripted; the message loop runs on virtual time; every shown frame, every
// blit and every call to the shell, the message box or the screen reader is
// recorded.
#pragma once

#include "platform/emulated/inspection.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Headless {

// Everything back to the start: no windows, classes or timers, no keys down,
// focus on our window, no joystick, no registered resources, clock seconds 0,
// tick 0, no records, no faults.
void reset();

// What Platform::clockSeconds returns.
void setClockSeconds(std::uint32_t seconds);

// Key state by Windows virtual-key code (0 to 255). A key going from up to
// down while our window has the focus also queues a keyDown message
// (parameter = the code) to the focused window: the visible window shown
// last; with no visible window the message goes nowhere.
void setKeyDown(int virtualKey, bool down);

// Without focus isKeyDown reports nothing down.
void setFocus(bool focused);

// Joystick 0 present with these axis ranges, the stick at rest in the middle
// and no button down.
void attachJoystick(const Platform::JoystickCapabilities& capabilities);
// Capabilities and position reads fail.
void detachJoystick();
void setJoystickPosition(const Platform::JoystickPosition& position);

void registerResource(const char* name, Platform::ResourceType type,
                      std::span<const std::uint8_t> bytes);

// The message loop runs on a virtual clock: every timer fires each
// `milliseconds` of virtual time, at most one pending per timer. Before
// dispatching tick n (0, 1, 2, ...: one tick is one timer message of the
// first started timer) the loop calls the tick script with n; queued messages
// (keyDown, destroy) are dispatched before the next timer message. The loop
// returns when postQuit was called (returning its code) or, with the quit
// code 0, after `tickLimit` ticks (default: 0 means the loop returns at once
// unless the script is set; always bounded: a script without a limit runs at
// most 100000 ticks). The limit counts ticks since reset.
// Timer intervals under 10 ms are raised to 10, as in Windows.
void setTickScript(std::function<void(long tick)> beforeTick);
void setTickLimit(long ticks);
// Timer messages of the first started timer dispatched so far.
long tickCount();
std::uint64_t virtualMilliseconds();

// As the user closing it: destroy message, window gone.
void closeWindow(Platform::WindowHandle window);

// Frames: releasing a window's device context shows what was drawn into it
// since it was got. The client area keeps its pixels from frame to frame, as
// a window on screen does, and starts black.
struct Frame {
  int width = 0;
  int height = 0;
  long tick = 0;                     // tickCount() when shown: n while tick n is dispatched
  std::vector<std::uint32_t> pixels; // 0x00RRGGBB, top row first
  int firstDrawnRow = 0;             // the rows drawn since the frame before
  int endDrawnRow = 0;
};
std::size_t shownFrameCount();
// An empty Frame when none was shown.
const Frame& lastShownFrame();
// Called on every shown frame.
void setFrameObserver(std::function<void(const Frame&)> observer);

// Every StretchDIBits call, as asked (after nothing: the raw arguments, and
// the source's size and bits per pixel from its header).
struct DrawCall {
  Platform::DeviceContextHandle context;
  int xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
  unsigned usage;
  std::uint32_t rop;
  int sourceWidth, sourceHeight, sourceBitCount;
};
const std::vector<DrawCall>& drawCalls();
void clearDrawCalls();

// What was drawn into a device bitmap: 0x00RRGGBB, top row first.
std::vector<std::uint32_t> bitmapPixels(Platform::BitmapHandle bitmap);

// Records of the shell and the message box (the box returns at once, as if
// OK was pressed).
const std::vector<std::string>& openedAddresses();
struct MessageBoxRecord {
  Platform::WindowHandle owner;
  std::string text;
  std::string caption;
};
const std::vector<MessageBoxRecord>& messageBoxes();
// The lines given to the screen reader, oldest first.
struct AnnouncementRecord {
  Platform::WindowHandle window;
  std::string text;
};
const std::vector<AnnouncementRecord>& announcements();

// Every post the program made (none reaches a network), and the answer each
// further post gets: none (no server) until set.
struct PostRecord {
  std::string address;
  std::vector<std::uint8_t> body;
  unsigned timeoutMilliseconds;
};
const std::vector<PostRecord>& posts();
void answerPosts(std::optional<std::string> answer);

// What the program did to its windows.
using WindowSnapshot = Emulated::WindowSnapshot;
std::vector<WindowSnapshot> windows();

// From now on no window can be made, for this reason (an empty one: windows
// can be made again).
void refuseWindows(const std::string& reason);
// Every fault the program reported before it ended.
const std::vector<std::string>& reportedFailures();

} // namespace Headless
