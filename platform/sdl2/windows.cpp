// Window classes, windows and the screen's metrics.
#include "platform/sdl2/backend.h"
#include "platform/sdl2/icondecoder.h"

#include <algorithm>

namespace {

using SdlBackend::backend;
using SdlBackend::frameBorder;
using SdlBackend::frameCaption;

// The screen when SDL cannot tell (no display, or a driver without one).
constexpr int defaultScreenWidth = 1280;
constexpr int defaultScreenHeight = 1000;

constexpr std::uint32_t white = 0x00FFFFFF;

int clientWidthOf(int outerWidth) {
  return std::max(1, outerWidth - 2 * frameBorder);
}

int clientHeightOf(int outerHeight) {
  return std::max(1, outerHeight - 2 * frameBorder - frameCaption);
}

// A new client area shows the class's background, a white brush, until the
// first drawing.
PlatformCommon::Canvas backgroundCanvas(int width, int height) {
  PlatformCommon::Canvas canvas(width, height);
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), white);
  return canvas;
}

void placeOuter(Platform::Window& window, int x, int y) {
  const int outerWidth = window.canvas.width + 2 * frameBorder;
  const int outerHeight = window.canvas.height + 2 * frameBorder + frameCaption;
  window.outer = {x, y, x + outerWidth, y + outerHeight};
}

void setIcon(SDL_Window* window, Platform::InstanceHandle instance, const char* iconName) {
  SdlBackend::IconImage icon = SdlBackend::decodeIcon(
      Platform::findResource(instance, iconName, Platform::ResourceType::iconGroup));
  if (icon.empty()) {
    return;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon.pixels.data(), icon.width, icon.height, 32,
      icon.width * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_ARGB8888);
  if (surface != nullptr) {
    SDL_SetWindowIcon(window, surface); // SDL keeps a copy
    SDL_FreeSurface(surface);
  }
}

} // namespace

void Platform::registerWindowClass(const WindowClass& windowClass) {
  SdlBackend::Backend& state = backend();
  // As on Windows, a class name can be registered once.
  if (windowClass.name == nullptr || windowClass.procedure == nullptr ||
      state.findClass(windowClass.name) != nullptr) {
    return;
  }
  state.classes.push_back({windowClass.name, windowClass.procedure, windowClass.iconName != nullptr,
                           windowClass.iconName != nullptr ? windowClass.iconName : ""});
}

Platform::WindowHandle Platform::createWindow(InstanceHandle instance, const char* className,
                                              const char* title, int x, int y, int width,
                                              int height) {
  SdlBackend::Backend& state = backend();
  const SdlBackend::WindowClassRecord* windowClass = state.findClass(className);
  if (windowClass == nullptr || !state.videoReady()) {
    return nullptr;
  }
  const int clientWidth = clientWidthOf(width);
  const int clientHeight = clientHeightOf(height);
  SDL_Window* sdlWindow = SDL_CreateWindow(title != nullptr ? title : "", x + frameBorder,
                                           y + frameBorder + frameCaption, clientWidth,
                                           clientHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (sdlWindow == nullptr) {
    return nullptr;
  }
  auto window = std::make_unique<Window>();
  window->procedure = windowClass->procedure;
  window->sdlWindow = sdlWindow;
  window->sdlId = SDL_GetWindowID(sdlWindow);
  window->canvas = backgroundCanvas(clientWidth, clientHeight);
  window->context.target = &window->canvas;
  placeOuter(*window, x, y);
  if (windowClass->hasIcon) {
    setIcon(sdlWindow, instance, windowClass->iconName.c_str());
  }
  state.windows.push_back(std::move(window));
  return state.windows.back().get();
}

void Platform::setWindowTitle(WindowHandle handle, const char* text) {
  Window* window = backend().liveWindow(handle);
  if (window != nullptr) {
    SDL_SetWindowTitle(window->sdlWindow, text != nullptr ? text : "");
  }
}

void Platform::setWindowPosition(WindowHandle handle, int x, int y, int width, int height,
                                 unsigned flags) {
  Window* window = backend().liveWindow(handle);
  if (window == nullptr) {
    return;
  }
  if ((flags & positionNoSize) == 0) {
    const int clientWidth = clientWidthOf(width);
    const int clientHeight = clientHeightOf(height);
    SDL_SetWindowSize(window->sdlWindow, clientWidth, clientHeight);
    if (clientWidth != window->canvas.width || clientHeight != window->canvas.height) {
      window->canvas = backgroundCanvas(clientWidth, clientHeight);
    }
  }
  // Nothing here changes the stacking order, so positionNoZOrder needs no
  // handling.
  SDL_SetWindowPosition(window->sdlWindow, x + frameBorder, y + frameBorder + frameCaption);
  placeOuter(*window, x, y);
}

void Platform::setWindowResizable(WindowHandle handle, bool resizable) {
  Window* window = backend().liveWindow(handle);
  if (window != nullptr) {
    SDL_SetWindowResizable(window->sdlWindow, resizable ? SDL_TRUE : SDL_FALSE);
  }
}

Platform::Rectangle Platform::windowRectangle(WindowHandle handle) {
  const Window* window = backend().knownWindow(handle);
  return window != nullptr ? window->outer : Rectangle{};
}

int Platform::systemMetric(SystemMetric metric) {
  switch (metric) {
  case SystemMetric::borderWidth:
  case SystemMetric::borderHeight:
    return frameBorder;
  case SystemMetric::captionHeight:
    return frameCaption;
  case SystemMetric::fullScreenWidth:
  case SystemMetric::fullScreenHeight:
    break;
  }
  SDL_Rect usable{};
  const bool known = backend().videoReady() && SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
                     usable.w > 0 && usable.h > 0;
  if (metric == SystemMetric::fullScreenWidth) {
    return known ? usable.w : defaultScreenWidth;
  }
  return known ? usable.h : defaultScreenHeight;
}

void Platform::showWindow(WindowHandle handle, int showCommand) {
  SdlBackend::Backend& state = backend();
  Window* window = state.liveWindow(handle);
  if (window == nullptr) {
    return;
  }
  if (showCommand == showHide) {
    SDL_HideWindow(window->sdlWindow);
    window->visible = false;
    return;
  }
  SDL_ShowWindow(window->sdlWindow);
  // Showing a window normally also activates it on Windows.
  SDL_RaiseWindow(window->sdlWindow);
  window->visible = true;
  state.present(*window);
}
