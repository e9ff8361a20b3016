#include "platform/sdl2/backend.h"
#include "platform/sdl2/xerrors.h"

#include "resources/embeddedresources.h"

#include <algorithm>
#include <cctype>

namespace SdlBackend {

namespace {

// Priority 101, the first a program may use: this object is built before,
// and destroyed after, every static object without a priority, the game's
// core among them. Its destructor runs after main has returned and still
// stops the frame timer through the seam; SDL must be up until then.
Backend theBackend __attribute__((init_priority(101)));

bool sameClassName(const char* left, const char* right) {
  for (; *left != '\0' && *right != '\0'; ++left, ++right) {
    if (std::tolower(static_cast<unsigned char>(*left)) !=
        std::tolower(static_cast<unsigned char>(*right))) {
      return false;
    }
  }
  return *left == *right;
}

} // namespace

Backend& backend() {
  return theBackend;
}

Platform::InstanceHandle moduleInstance() {
  return &theBackend.instance;
}

Backend::~Backend() {
  ignoreXErrorsFromNowOn();
  stick.close();
  for (const std::unique_ptr<Platform::Window>& window : windows) {
    if (window->sdlWindow != nullptr) {
      SDL_DestroyWindow(window->sdlWindow);
    }
  }
  for (SDL_Window* closed : closedWindows) {
    SDL_DestroyWindow(closed);
  }
  if (sdlStarted) {
    SDL_Quit();
  }
}

bool Backend::start(Uint32 subsystem, Part& part) {
  if (part == Part::untried) {
    if (!sdlStarted) {
      // Ctrl+C, SIGTERM and SIGHUP are the message loop's to handle: they
      // end it the normal way, which saves the best score.
      SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      // The stick is read whatever window has the focus, as joyGetPos does;
      // only the keyboard is the focused window's.
      SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
      // The window surface is the system's own framebuffer (XShm on X11):
      // no OpenGL renderer behind it, no vsync, and no recreation of the
      // window on its first frame.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      sdlStarted = true;
    }
    part = SDL_InitSubSystem(subsystem) == 0 ? Part::running : Part::failed;
  }
  return part == Part::running;
}

bool Backend::videoReady() {
  if (video == Part::untried) {
    installXErrorHandler();
  }
  return start(SDL_INIT_VIDEO, video);
}

bool Backend::joystickReady() {
  // The game controller part brings the joystick part and the mappings.
  return start(SDL_INIT_GAMECONTROLLER, joystickPart);
}

bool Backend::eventsReady() {
  return start(SDL_INIT_EVENTS, events);
}

Platform::Window* Backend::knownWindow(Platform::WindowHandle handle) {
  for (const std::unique_ptr<Platform::Window>& window : windows) {
    if (window.get() == handle) {
      return window.get();
    }
  }
  return nullptr;
}

Platform::Window* Backend::liveWindow(Platform::WindowHandle handle) {
  Platform::Window* window = knownWindow(handle);
  return window != nullptr && window->sdlWindow != nullptr ? window : nullptr;
}

Platform::Window* Backend::windowFromSdlId(Uint32 id) {
  for (const std::unique_ptr<Platform::Window>& window : windows) {
    if (window->sdlWindow != nullptr && window->sdlId == id) {
      return window.get();
    }
  }
  return nullptr;
}

Platform::DeviceContext* Backend::findContext(Platform::DeviceContextHandle handle) {
  if (handle == nullptr) {
    return nullptr;
  }
  if (handle == &screenContext) {
    return &screenContext;
  }
  for (const std::unique_ptr<Platform::Window>& window : windows) {
    if (handle == &window->context) {
      return &window->context;
    }
  }
  for (const std::unique_ptr<Platform::DeviceContext>& context : memoryContexts) {
    if (handle == context.get()) {
      return context.get();
    }
  }
  return nullptr;
}

const WindowClassRecord* Backend::findClass(const char* name) const {
  if (name == nullptr) {
    return nullptr;
  }
  for (const WindowClassRecord& windowClass : classes) {
    if (sameClassName(windowClass.name.c_str(), name)) {
      return &windowClass;
    }
  }
  return nullptr;
}

void Backend::present(Platform::Window& window) {
  if (window.sdlWindow == nullptr || !window.visible) {
    return;
  }
  SDL_Surface* target = SDL_GetWindowSurface(window.sdlWindow);
  if (target == nullptr) {
    return;
  }
  PlatformCommon::Canvas& canvas = window.canvas;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      canvas.pixels.data(), canvas.width, canvas.height, 32,
      canvas.width * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_RGB888);
  if (source == nullptr) {
    return;
  }
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(window.sdlWindow);
}

void Backend::destroyWindow(Platform::Window& window) {
  removeTimers(&window);
  if (window.sdlWindow != nullptr) {
    // Gone for the program, but destroyed only with SDL at the very end:
    // SDL may still have a wake-up event on its way to this window.
    closedWindows.push_back(window.sdlWindow);
  }
  window.sdlWindow = nullptr;
  window.sdlId = 0;
  window.visible = false;
}

void Backend::removeTimers(Platform::WindowHandle window) {
  std::erase_if(timers, [window](const TimerRecord& timer) { return timer.window == window; });
}

bool Backend::hasTimer(Platform::WindowHandle window, unsigned id) const {
  return std::any_of(timers.begin(), timers.end(), [&](const TimerRecord& timer) {
    return timer.window == window && timer.id == id;
  });
}

const PlatformCommon::ResourceRegistry& Backend::resources() {
  if (!resourcesFilled) {
    for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
      registry.add(resource.name, resource.type, resource.bytes);
    }
    resourcesFilled = true;
  }
  return registry;
}

} // namespace SdlBackend

// For sanitizer builds, which ask this at exit: SDL loads libdbus for its
// own use and unloads it again in SDL_Quit, and the buffers of libdbus's
// connections stay behind where no pointer reaches them any more. They are
// neither ours nor SDL's to free. It lives here, with the backend's state,
// because this object is in every program that uses the backend.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
