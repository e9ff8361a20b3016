// What a backend without Windows underneath has to provide: the few things
// only a real (or a scripted) system can do, in the game's own terms.
// platform/emulated builds the whole of platform.h on these once; a driver
// is one folder that defines every function declared here. How a frame is
// shown (its scale, a full screen, which rows it repaints) is the driver's.
#pragma once

#include "platform/frames/changedrows.h"
#include "platform/platform.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Driver {

using Clock = std::chrono::steady_clock;

// One of the driver's windows; 0 names none.
using WindowId = std::uint32_t;

// The window's icon: 0xAARRGGBB, top row first; empty for the system's own.
struct Picture {
  int width = 0;
  int height = 0;
  std::span<const std::uint32_t> pixels;
};

// A client area held in 8 bits: its rows and colour table, and what
// changed since the frame presented before (the spans to convert, the
// bands to hand over to the system), all valid during the call.
struct IndexedFrame {
  PlatformFrames::IndexedRows rows;
  std::span<const PlatformFrames::RowSpan> changedSpans;
  std::span<const PlatformFrames::ChangedBand> changedBands;
};

// A finished picture of a window's client area, valid during the call:
// 0x00RRGGBB, top row first, `width` pixels a row. Rows outside
// [firstDrawnRow, endDrawnRow) are those of the window's previous frame.
// For a driver that converts frames itself (convertsIndexedFrames), a
// client area whose last drawing was one 8-bit picture copied 1:1 over all
// of it, as the game shows its back buffer, comes as `indexed` instead, and
// `pixels` is empty: the emulation keeps no 32-bit copy of it.
struct Frame {
  int width = 0;
  int height = 0;
  std::span<const std::uint32_t> pixels;
  int firstDrawnRow = 0;
  int endDrawnRow = 0;
  const IndexedFrame* indexed = nullptr;
};

// Whether the driver converts 8-bit frames itself, straight into what it
// shows; false gives it every frame in 32 bits.
bool convertsIndexedFrames();

// Windows: created hidden and resizable, client area at (x, y) on the
// screen; 0 when none can be made, and lastError says why.
WindowId openWindow(const char* title, int x, int y, int width, int height, const Picture& icon);
void closeWindow(WindowId window);
void showWindow(WindowId window, bool visible);
void setWindowTitle(WindowId window, const char* title);
void placeWindow(WindowId window, int x, int y, int width, int height);
void setWindowResizable(WindowId window, bool resizable);
void present(WindowId window, const Frame& frame);
std::string lastError();

struct ScreenSize {
  int width = 0; // 0 when unknown
  int height = 0;
};
ScreenSize screenSize();
// The screen the emulation reports while the driver cannot tell; the
// headless driver's screen is of this size too.
inline constexpr ScreenSize fallbackScreenSize{1280, 1000};

// Key releases and the keyboard focus are no events: the game reads them
// as their state (isKeyDown, hasFocus), as it does on Windows.
enum class EventKind {
  keyDown, // virtualKey went down in the window with the keyboard focus
  exposed, // the window shows nothing until it is presented again
  moved,   // the user moved it: the client area is now at (x, y)
  close,   // the user asked to close the window
  quit,    // the program is to end (a signal, a lost display, a script's end)
};
struct Event {
  EventKind kind = EventKind::quit;
  WindowId window = 0;
  int virtualKey = 0;
  int x = 0;
  int y = 0;
};

// The monotonic clock, and a wait until an event or the deadline: true
// with an event, false once the deadline has passed.
Clock::time_point now();
bool waitForEvent(Clock::time_point deadline, Event& event);
std::uint32_t wallClockSeconds();

// Input, sampled now. Keys only while one of the driver's windows has the
// keyboard focus; the joystick whatever window is in front.
bool isKeyDown(int virtualKey);
// Whether the window has the keyboard focus and is not minimised.
bool hasFocus(WindowId window);
bool joystickCapabilities(unsigned joystickId, Platform::JoystickCapabilities& result);
bool joystickPosition(unsigned joystickId, Platform::JoystickPosition& result);

// Resources built into the program, looked up by the emulation; their bytes
// live as long as the program, and the emulation refers to them in place.
struct Resource {
  const char* name;
  Platform::ResourceType type;
  std::span<const std::uint8_t> bytes;
};
std::span<const Resource> programResources();

// Services of the system.
void openAddress(const char* address);
// Platform::postBytes, with a non-null address.
std::optional<std::string> postBytes(const char* address, std::span<const std::uint8_t> body,
                                     unsigned timeoutMilliseconds);
void showMessageBox(WindowId owner, const char* text, const char* caption);
// A line for the screen reader (Platform::announce), of the window.
void announce(WindowId window, const char* text);
void reportFailure(const char* text);
// Files are the emulation's own (platform/files): every system beneath a
// driver has POSIX files, the browser's through Emscripten's file system.

} // namespace Driver
