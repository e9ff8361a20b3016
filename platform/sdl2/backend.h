// The SDL backend's state: one object for the whole process, built before
// and destroyed after every other static object, so that the game core's
// own destruction at exit can still call the seam. SDL itself is started
// piece by piece on first use and shut down last.
#pragma once

#include "platform/common/canvas.h"
#include "platform/common/resourceregistry.h"
#include "platform/platform.h"
#include "platform/sdl2/moduleinstance.h"
#include "platform/sdl2/stick.h"
#include "platform/sdl2/tickschedule.h"

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

struct Platform::Instance {};

struct Platform::DeviceContext {
  PlatformCommon::Canvas* target = nullptr; // where drawing lands; null: nowhere
  Platform::Bitmap* selected = nullptr;     // memory contexts: the selected bitmap
};

// The canvas is made when the bitmap is first selected into a context, the
// only way to draw into it: every surface has a device bitmap, and nothing
// in the game draws into one.
struct Platform::Bitmap {
  int width = 0;
  int height = 0;
  PlatformCommon::Canvas canvas;
};

// A window handle stays valid after its window is destroyed, so a stale
// handle finds a dead window instead of freed memory.
struct Platform::Window {
  Platform::WindowProcedure procedure = nullptr;
  SDL_Window* sdlWindow = nullptr; // null once the window is destroyed
  Uint32 sdlId = 0;
  Platform::Rectangle outer{}; // with the frame the system metrics report
  bool visible = false;
  PlatformCommon::Canvas canvas; // the client area as last drawn
  Platform::DeviceContext context;
};

namespace SdlBackend {

// The frame the backend reports: Windows' classic thin border and caption.
// The SDL window's own size is the client area.
inline constexpr int frameBorder = 1;
inline constexpr int frameCaption = 23;

struct WindowClassRecord {
  std::string name;
  Platform::WindowProcedure procedure;
  bool hasIcon;
  std::string iconName;
};

struct TimerRecord {
  Platform::WindowHandle window;
  unsigned id;
  TickSchedule schedule;
};

class Backend {
public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  ~Backend();

  // Parts of SDL, each started on first use; false when it cannot be had
  // (no display, say). A part that failed is not tried again.
  bool videoReady();
  bool joystickReady();
  bool eventsReady();
  bool videoRunning() const { return video == Part::running; }

  // Windows by handle: only ours, and for liveWindow only those that still
  // exist.
  Platform::Window* knownWindow(Platform::WindowHandle handle);
  Platform::Window* liveWindow(Platform::WindowHandle handle);
  Platform::Window* windowFromSdlId(Uint32 id);
  // Any context handed out and not deleted; null for anything else.
  Platform::DeviceContext* findContext(Platform::DeviceContextHandle handle);
  const WindowClassRecord* findClass(const char* name) const;

  // Shows the window's canvas in it, 1:1 from its top-left corner.
  void present(Platform::Window& window);
  // What closing does after the destroy message: the window and its timers
  // go, the handle stays (the SDL window itself goes with SDL).
  void destroyWindow(Platform::Window& window);
  void removeTimers(Platform::WindowHandle window);
  bool hasTimer(Platform::WindowHandle window, unsigned id) const;

  // The registry, filled with the resources built into the program on
  // first use.
  const PlatformCommon::ResourceRegistry& resources();

  std::vector<WindowClassRecord> classes;
  std::vector<std::unique_ptr<Platform::Window>> windows;
  std::vector<TimerRecord> timers;
  std::vector<std::unique_ptr<Platform::DeviceContext>> memoryContexts;
  std::vector<std::unique_ptr<Platform::Bitmap>> bitmaps;
  PlatformCommon::Canvas screenCanvas; // nothing shows what is drawn on the screen
  Platform::DeviceContext screenContext{&screenCanvas, nullptr};
  SdlDriver::Stick stick;
  bool quitPosted = false;
  int quitCode = 0;
  Platform::Instance instance;

private:
  enum class Part { untried, running, failed };
  bool start(Uint32 subsystem, Part& part);

  Part video = Part::untried;
  Part joystickPart = Part::untried;
  Part events = Part::untried;
  bool sdlStarted = false;
  std::vector<SDL_Window*> closedWindows;
  bool resourcesFilled = false;
  PlatformCommon::ResourceRegistry registry;
};

Backend& backend();

// Joystick hot-plugging, from the message loop.
void joystickAdded(int deviceIndex);
void joystickRemoved(SDL_JoystickID instanceId);

} // namespace SdlBackend
