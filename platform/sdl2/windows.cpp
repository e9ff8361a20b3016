// The driver's windows: SDL windows whose size is the client area, shown
// through their window surface.
#include "platform/sdl2/driver.h"
#include "platform/sdl2/xerrors.h"

#include <algorithm>
#include <string>

namespace {

using SdlDriver::state;
using SdlDriver::touchDisplay;

// Set when openWindow() fails and not cleared by a later success, so it means something only right
// after a failure.
std::string failure;

// Null for an id without a record, which turns the calls built on it into no-ops.
SDL_Window* sdlWindowOf(Driver::WindowId id) {
  const SdlDriver::WindowRecord* window = state().findWindow(id);
  return window != nullptr ? window->window : nullptr;
}

void setIcon(SDL_Window* window, const Driver::Picture& icon) {
  if (icon.pixels.empty()) {
    return;
  }
  // The surface borrows the icon's pixels rather than copying them, hence the cast. The pitch is
  // in bytes: a row of 32 pixels takes 128.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(icon.pixels.data()), icon.width, icon.height, 32,
      icon.width * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_ARGB8888);
  if (surface != nullptr) {
    SDL_SetWindowIcon(window, surface); // SDL keeps a copy
    SDL_FreeSurface(surface);
  }
}

} // namespace

namespace Driver {

WindowId openWindow(const char* title, int x, int y, int width, int height, const Picture& icon) {
  SdlDriver::State& driver = state();
  // Without video nothing is created; a lost display is named ahead of the driver's own failure
  // text.
  if (!driver.videoReady()) {
    failure = SdlDriver::displayLost() ? "the display was lost" : driver.videoFailure();
    return 0;
  }
  SDL_Window* window = nullptr;
  auto create = [&] {
    // Created hidden, so the icon is in place before showWindow() brings the window up.
    window = SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window != nullptr) {
      setIcon(window, icon);
    }
  };
  // There are two ways to fail: the display call did not go through, or it did and SDL made no
  // window. SDL's error text is read at once, before another SDL call can replace it.
  if (!touchDisplay(create) || window == nullptr) {
    failure = SdlDriver::displayLost() ? "the display was lost" : SDL_GetError();
    return 0;
  }
  driver.windows.push_back({driver.nextWindowId++, window, SDL_GetWindowID(window)});
  return driver.windows.back().id;
}

void closeWindow(WindowId id) {
  SdlDriver::State& driver = state();
  const auto closing =
      std::find_if(driver.windows.begin(), driver.windows.end(),
                   [id](const SdlDriver::WindowRecord& window) { return window.id == id; });
  if (closing == driver.windows.end()) {
    return;
  }
  // Copied out because erasing the record below invalidates the iterator.
  SDL_Window* window = closing->window;
  auto hide = [window] { SDL_HideWindow(window); };
  touchDisplay(hide);
  // The frame's surface belongs to the record and has to go before it. The SDL window itself is
  // not destroyed here, only hidden and put on the closedWindows list.
  SDL_FreeSurface(closing->frame);
  driver.closedWindows.push_back(window);
  driver.windows.erase(closing);
}

void showWindow(WindowId id, bool visible) {
  SdlDriver::WindowRecord* window = state().findWindow(id);
  if (window == nullptr) {
    return;
  }
  // Recorded outside the display call, because present() goes by this flag and drops frames for a
  // hidden window.
  window->visible = visible;
  auto show = [window, visible] {
    if (!visible) {
      SDL_HideWindow(window->window);
      return;
    }
    SDL_ShowWindow(window->window);
    // Showing a window normally also activates it on Windows.
    SDL_RaiseWindow(window->window);
  };
  touchDisplay(show);
}

void setWindowTitle(WindowId id, const char* title) {
  if (SDL_Window* window = sdlWindowOf(id)) {
    auto retitle = [window, title] { SDL_SetWindowTitle(window, title); };
    touchDisplay(retitle);
  }
}

void placeWindow(WindowId id, int x, int y, int width, int height) {
  if (SDL_Window* window = sdlWindowOf(id)) {
    auto place = [=] {
      int currentWidth = 0;
      int currentHeight = 0;
      SDL_GetWindowSize(window, &currentWidth, &currentHeight);
      // A resize is asked for only when the size differs, so a mere move does not trigger one; the
      // position is set each time.
      if (currentWidth != width || currentHeight != height) {
        SDL_SetWindowSize(window, width, height);
      }
      SDL_SetWindowPosition(window, x, y);
    };
    touchDisplay(place);
  }
}

void setWindowResizable(WindowId id, bool resizable) {
  if (SDL_Window* window = sdlWindowOf(id)) {
    auto fix = [=] { SDL_SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE); };
    touchDisplay(fix);
  }
}

// The frame 1:1 from the window's top-left corner.
void present(WindowId id, const Frame& frame) {
  SdlDriver::WindowRecord* window = state().findWindow(id);
  if (window == nullptr || !window->visible || frame.pixels.empty()) {
    return;
  }
  // A reference to the record's field, so a surface made here is kept for the next frame. It wraps
  // the caller's pixels without copying: new drawing in the same buffer needs no new surface, but
  // another address, width or height does.
  SDL_Surface*& source = window->frame;
  if (source == nullptr || source->pixels != frame.pixels.data() || source->w != frame.width ||
      source->h != frame.height) {
    // Freeing null is allowed, which covers the first frame. The field is assigned right after, so
    // it never keeps the freed pointer, even when creation fails.
    SDL_FreeSurface(source);
    source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(frame.pixels.data()), frame.width, frame.height, 32,
        frame.width * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_RGB888);
    if (source == nullptr) {
      return;
    }
  }
  SDL_Window* target = window->window;
  auto show = [target, source] {
    // Fetched for every frame, because SDL invalidates a window's surface when the window is
    // resized.
    SDL_Surface* surface = SDL_GetWindowSurface(target);
    if (surface != nullptr) {
      SDL_BlitSurface(source, nullptr, surface, nullptr);
      SDL_UpdateWindowSurface(target);
    }
  };
  touchDisplay(show);
}

std::string lastError() {
  return failure;
}

ScreenSize screenSize() {
  SDL_Rect usable{};
  // Measures the first display, less what the system reserves, such as panels. Without video or an
  // answer from SDL the result is a default ScreenSize.
  if (!state().videoReady() || SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    return {};
  }
  return {usable.w, usable.h};
}

} // namespace Driver
