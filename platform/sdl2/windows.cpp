// The driver's windows: SDL windows whose size is the client area at the
// window's scale, shown through their window surface (presentation.h).
#include "platform/sdl2/presentation.h"
#include "platform/sdl2/state.h"
#include "platform/sdl2/xerrors.h"

#include <algorithm>
#include <string>

namespace {

using SdlDriver::state;
using SdlDriver::touchDisplay;

// Written by openWindow when it fails and not cleared by a later success, so it is meaningful only
// right after a failed open.
std::string failure;

// For callers that need just the SDL handle; null when the id is unknown or already closed.
SDL_Window* sdlWindowOf(Driver::WindowId id) {
  const SdlDriver::WindowRecord* window = state().findWindow(id);
  return window != nullptr ? window->window : nullptr;
}

void setIcon(SDL_Window* window, const Driver::Picture& icon) {
  if (icon.pixels.empty()) {
    return;
  }
  // The surface borrows the icon's pixels instead of copying them, so the icon must outlive it;
  // freeing the surface leaves the pixels alone. The cast is there because SDL takes a non-const
  // pointer. ARGB keeps the icon's transparency.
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

// Returns 0 on failure, with the reason left for lastError. The window gets its record only after
// SDL has created it, so a failed attempt leaves nothing in the window list.
WindowId openWindow(const char* title, int x, int y, int width, int height, const Picture& icon) {
  SdlDriver::State& driver = state();
  if (!driver.videoReady()) {
    failure = SdlDriver::displayLost() ? "the display was lost" : driver.videoFailure();
    return 0;
  }
  SdlDriver::WindowRecord record;
  record.width = width;
  record.height = height;
  record.scale = SdlDriver::scaleForNewWindow(x, y, width, height);
  // Needs the record's size and scale set first. At scale 3, a 200 wide window asked for at x =
  // 400 opens at 400 - 200 * 2 / 2 = 200, and its 600 pixels keep the centre at 500.
  const SDL_Point shown = SdlDriver::shownPosition(record, x, y);
  SDL_Window* window = nullptr;
  auto create = [&] {
    // Created hidden, so it appears only when showWindow asks for it.
    window = SDL_CreateWindow(title, shown.x, shown.y, width * record.scale, height * record.scale,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window != nullptr) {
      setIcon(window, icon);
    }
  };
  if (!touchDisplay(create) || window == nullptr) {
    failure = SdlDriver::displayLost() ? "the display was lost" : SDL_GetError();
    return 0;
  }
  // Ids count up from 1 and are not reused, which leaves 0 free to mean failure.
  record.id = driver.nextWindowId++;
  record.window = window;
  record.sdlId = SDL_GetWindowID(window);
  // Growing the vector can move the records, so a WindowRecord pointer must not be held across an
  // open or a close.
  driver.windows.push_back(record);
  return record.id;
}

void closeWindow(WindowId id) {
  SdlDriver::State& driver = state();
  const auto closing =
      std::find_if(driver.windows.begin(), driver.windows.end(),
                   [id](const SdlDriver::WindowRecord& window) { return window.id == id; });
  if (closing == driver.windows.end()) {
    return;
  }
  // Copied out because the handle is still needed while the record is about to be erased.
  SDL_Window* window = closing->window;
  auto hide = [window] { SDL_HideWindow(window); };
  touchDisplay(hide);
  // Freed here because shutDown frees the frames of listed windows only; the SDL window itself
  // waits in closedWindows until then.
  SDL_FreeSurface(closing->frame);
  driver.closedWindows.push_back(window);
  driver.windows.erase(closing);
}

void showWindow(WindowId id, bool visible) {
  SdlDriver::WindowRecord* window = state().findWindow(id);
  if (window == nullptr) {
    return;
  }
  // Recorded apart from SDL's own state, because present uses it to decide whether to draw.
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

// On the full screen the window stays there; the place counts when it is
// back.
void placeWindow(WindowId id, int x, int y, int width, int height) {
  SdlDriver::WindowRecord* record = state().findWindow(id);
  if (record == nullptr) {
    return;
  }
  // The size is stored even on the full screen, and before shownPosition, which computes the
  // offset from it.
  record->width = width;
  record->height = height;
  if (record->fullScreen) {
    return;
  }
  SDL_Window* window = record->window;
  const SDL_Point shown = SdlDriver::shownPosition(*record, x, y);
  const int shownWidth = width * record->scale;
  const int shownHeight = height * record->scale;
  auto place = [=] {
    int currentWidth = 0;
    int currentHeight = 0;
    SDL_GetWindowSize(window, &currentWidth, &currentHeight);
    // A plain move skips the resize, so the window surface need not be made anew.
    if (currentWidth != shownWidth || currentHeight != shownHeight) {
      SDL_SetWindowSize(window, shownWidth, shownHeight);
    }
    SDL_SetWindowPosition(window, shown.x, shown.y);
  };
  touchDisplay(place);
}

void setWindowResizable(WindowId id, bool resizable) {
  if (SDL_Window* window = sdlWindowOf(id)) {
    auto fix = [=] { SDL_SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE); };
    touchDisplay(fix);
  }
}

// The 8-bit frames are converted straight into the window surface, and only
// what changed (presentation.h).
bool convertsIndexedFrames() {
  return true;
}

// Frames for a hidden window are dropped, and its next visible one is painted whole.
void present(WindowId id, const Frame& frame) {
  SdlDriver::WindowRecord* window = state().findWindow(id);
  if (window == nullptr) {
    return;
  }
  if (!window->visible) {
    // What changed meanwhile is not on the surface: all of it is, next time.
    window->marginsToPaint = true;
    return;
  }
  // An 8-bit frame may come without 32-bit pixels; a frame with neither is ignored.
  if (!frame.pixels.empty() || frame.indexed != nullptr) {
    SdlDriver::showFrame(*window, frame);
  }
}

std::string lastError() {
  return failure;
}

// Reports the first display's usable area in real screen pixels, with no window scale applied. It
// starts video if needed, so it works before a window is opened; on failure the result is a
// default ScreenSize.
ScreenSize screenSize() {
  SDL_Rect usable{};
  if (!state().videoReady() || SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    return {};
  }
  return {usable.w, usable.h};
}

} // namespace Driver
