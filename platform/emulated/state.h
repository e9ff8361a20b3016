// The emulated system's state: window classes, windows with their client
// areas, timers, device contexts and bitmaps, the resources and the quit
// request. One instance, never destroyed, so that the program's objects may
// still call the seam however late they go.
#pragma once

#include "platform/emulated/driver.h"
#include "platform/emulated/observer.h"
#include "platform/emulated/resourceregistry.h"
#include "platform/emulated/tickschedule.h"
#include "platform/frames/canvas.h"
#include "platform/frames/changedrows.h"
#include "platform/platform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Platform::Instance {};

struct Platform::DeviceContext {
  enum class Kind { screen, window, memory };
  Kind kind = Kind::memory;
  Platform::Window* window = nullptr;   // window contexts
  Platform::Bitmap* selected = nullptr; // memory contexts
  bool acquired = false;                // window contexts: got and not yet released
};

// The canvas is made when the bitmap is first selected into a context, the
// only way to draw into it: every surface of the game has a device bitmap,
// and the game draws into none.
struct Platform::Bitmap {
  int width = 0;
  int height = 0;
  PlatformFrames::Canvas canvas;
};

// Closed windows stay until a reset, so that a stale handle finds a dead
// window instead of freed memory or a stranger.
struct Platform::Window {
  std::string className;
  std::string title;
  std::string iconName;
  Platform::WindowProcedure procedure = nullptr;
  Driver::WindowId id = 0;     // 0 once closed
  Platform::Rectangle outer{}; // with the frame the system metrics report
  bool visible = false;
  bool resizable = true;
  // The client area: its size as of the last device context, and what it
  // holds, in 32 bits (made when first drawn into) or, for a driver that
  // converts frames itself, in 8 bits, with what changed since the frame
  // shown last.
  int clientWidth = 0;
  int clientHeight = 0;
  PlatformFrames::Canvas canvas;
  bool heldIndexed = false;
  PlatformFrames::ChangedRows indexedClient;
  std::vector<PlatformFrames::RowSpan> spansToShow;
  std::vector<PlatformFrames::ChangedBand> bandsToShow;
  int firstDrawnRow = 0; // rows drawn since the last frame shown
  int endDrawnRow = 0;
  Platform::DeviceContext context;
};

namespace Emulated {

// The frame the emulation reports: Windows' classic thin border and
// caption around the client area, which is the driver's window itself.
inline constexpr int frameBorder = 1;
inline constexpr int frameCaption = 23;
// Larger canvases are refused, as a real device would run out first.
inline constexpr long long largestCanvasPixels = 1LL << 26;

struct WindowClass {
  std::string name;
  Platform::WindowProcedure procedure = nullptr;
  std::string iconName; // empty: the system's icon
};

struct Timer {
  Platform::Window* window;
  unsigned id;
  std::uint64_t startOrder; // on a tie of deadlines the one started first comes first
  TickSchedule schedule;
};

struct State {
  std::vector<WindowClass> classes;
  std::vector<std::unique_ptr<Platform::Window>> windows;
  std::vector<Timer> timers;
  std::vector<std::unique_ptr<Platform::DeviceContext>> memoryContexts;
  std::vector<std::unique_ptr<Platform::Bitmap>> bitmaps;
  Platform::DeviceContext screenContext{Platform::DeviceContext::Kind::screen};
  PlatformFrames::Canvas screenCanvas;
  ResourceRegistry resources;
  bool programResourcesAdded = false;
  std::string windowError; // why the last window could not be made
  bool quitPosted = false;
  int quitCode = 0;
  std::uint64_t nextStartOrder = 1;
  Observer* observer = nullptr;
  Platform::Instance instance;
};

State& state();

// Our windows by handle (dead ones too), open windows by handle or id.
Platform::Window* knownWindow(Platform::WindowHandle handle);
Platform::Window* openWindow(Platform::WindowHandle handle);
Platform::Window* windowWithId(Driver::WindowId id);

// The size of the client area inside a window's outer rectangle (the frame
// metrics' border and caption taken off); 0 when nothing is left.
long long clientWidthOf(const Platform::Rectangle& outer);
long long clientHeightOf(const Platform::Rectangle& outer);

// The client area in 32 bits, made (black) when first needed; a client
// area held in 8 bits is converted into it and held in 32 bits from then on.
PlatformFrames::Canvas& clientCanvas(Platform::Window& window);

// The timer whose message comes next: the earliest due, on a tie the one
// started first; null when none runs. And whether a timer is the oldest
// running one.
Timer* nextTimer();
bool isOldest(const Timer& timer);

// Shows the window's client area through the driver.
void present(Platform::Window& window);
// What closing does: the window hears of it, then it and its timers go.
void closeWindow(Platform::Window& window);
void removeTimers(const Platform::Window* window);

} // namespace Emulated
