// Window classes, windows and the screen's metrics.
#include "platform/emulated/icondecoder.h"
#include "platform/emulated/state.h"

#include <algorithm>
#include <cstring>

namespace {

using Emulated::state;

// Class names, like the system's, do not depend on ASCII case.
bool sameClassName(const std::string& registered, const char* name) {
  // The four-iterator form also compares lengths, so a name that is only the beginning of another
  // does not match.
  return std::equal(registered.begin(), registered.end(), name, name + std::strlen(name),
                    [](char left, char right) {
                      const auto fold = [](char c) {
                        // 'W' becomes 'w'; digits, punctuation and bytes beyond ASCII pass
                        // unchanged, whatever the locale.
                        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                      };
                      return fold(left) == fold(right);
                    });
}

// The result points into the vector of classes, which a later registration may reallocate: use it
// at once and do not keep it.
const Emulated::WindowClass* findClass(const char* name) {
  // createWindow hands its class name on unchecked, and strlen must not see a null.
  if (name == nullptr) {
    return nullptr;
  }
  for (const Emulated::WindowClass& windowClass : state().classes) {
    if (sameClassName(windowClass.name, name)) {
      return &windowClass;
    }
  }
  return nullptr;
}

// The outer rectangle; coordinates wrap rather than overflow.
Platform::Rectangle outerRectangle(int x, int y, int width, int height) {
  const auto wrappingSum = [](int origin, int size) {
    // Signed overflow would be undefined, so the sum is made in unsigned: an origin of 2147483647
    // and a size of 1 give -2147483648.
    return static_cast<int>(static_cast<unsigned>(origin) + static_cast<unsigned>(size));
  };
  return {x, y, wrappingSum(x, width), wrappingSum(y, height)};
}

int clientLeft(const Platform::Rectangle& outer) {
  return outer.left + Emulated::frameBorder;
}

// An outer top of 50 puts the client area at 50 + 1 + 23 = 74.
int clientTop(const Platform::Rectangle& outer) {
  return outer.top + Emulated::frameBorder + Emulated::frameCaption;
}

// The driver's window is never smaller than a pixel, nor larger than an int.
int clientWidth(const Platform::Rectangle& outer) {
  // Clamped while still a long long, so the cast to int cannot lose anything; a window with no
  // room inside its frame, width 0, becomes 1 pixel wide.
  return static_cast<int>(std::clamp(Emulated::clientWidthOf(outer), 1LL, 1LL << 30));
}

int clientHeight(const Platform::Rectangle& outer) {
  return static_cast<int>(std::clamp(Emulated::clientHeightOf(outer), 1LL, 1LL << 30));
}

} // namespace

void Platform::registerWindowClass(const WindowClass& windowClass) {
  // As on Windows, a name already registered keeps its first class.
  if (windowClass.name == nullptr || windowClass.name[0] == '\0' ||
      findClass(windowClass.name) != nullptr) {
    return;
  }
  // A null icon name is stored as an empty string, which createWindow takes as having no icon to
  // look up.
  state().classes.push_back({windowClass.name, windowClass.procedure,
                             windowClass.iconName != nullptr ? windowClass.iconName : ""});
}

Platform::WindowHandle Platform::createWindow(InstanceHandle instance, const char* className,
                                              const char* title, int x, int y, int width,
                                              int height) {
  const Emulated::WindowClass* windowClass = findClass(className);
  if (windowClass == nullptr) {
    state().windowError = "no window class of that name";
    return nullptr;
  }
  auto window = std::make_unique<Window>();
  window->className = windowClass->name;
  window->title = title != nullptr ? title : "";
  window->iconName = windowClass->iconName;
  window->procedure = windowClass->procedure;
  window->outer = outerRectangle(x, y, width, height);
  window->context.kind = DeviceContext::Kind::window;
  // This back pointer stays good after the move into the list below, since only the unique_ptr
  // moves and the Window keeps its address.
  window->context.window = window.get();

  Emulated::IconImage icon;
  // Without an icon name the default IconImage goes to the driver as it is.
  if (!window->iconName.empty()) {
    icon = Emulated::decodeIcon(
        findResource(instance, window->iconName.c_str(), ResourceType::iconGroup));
  }
  window->id =
      Driver::openWindow(window->title.c_str(), clientLeft(window->outer), clientTop(window->outer),
                         clientWidth(window->outer), clientHeight(window->outer),
                         Driver::Picture{icon.width, icon.height, icon.pixels});
  // The window is not in the list yet, so returning here destroys it and leaves no dead entry
  // behind.
  if (window->id == 0) {
    state().windowError = Driver::lastError();
    return nullptr;
  }
  state().windows.push_back(std::move(window));
  // The handle is the Window's own address, which stays the same when the vector grows.
  return state().windows.back().get();
}

// createWindow sets this text only when it fails and does not clear it on success, so ask right
// after a null handle.
std::string Platform::lastWindowError() {
  return state().windowError;
}

void Platform::setWindowTitle(WindowHandle handle, const char* text) {
  if (Window* window = Emulated::openWindow(handle)) {
    window->title = text != nullptr ? text : "";
    Driver::setWindowTitle(window->id, window->title.c_str());
  }
}

void Platform::setWindowPosition(WindowHandle handle, int x, int y, int width, int height,
                                 unsigned flags) {
  Window* window = Emulated::openWindow(handle);
  if (window == nullptr) {
    return;
  }
  // A reference, not a copy: the old size has to be read from it before window->outer is assigned
  // below.
  const Rectangle& outer = window->outer;
  if ((flags & positionNoSize) != 0) {
    // With positionNoSize the caller's size is ignored; edges at 100 and 740 keep the width 640 at
    // the new place.
    width = outer.right - outer.left;
    height = outer.bottom - outer.top;
  }
  // Nothing here changes the stacking order, so positionNoZOrder needs no
  // handling.
  window->outer = outerRectangle(x, y, width, height);
  // The driver is given the client area, not the outer rectangle, just as when the window was
  // opened.
  Driver::placeWindow(window->id, clientLeft(window->outer), clientTop(window->outer),
                      clientWidth(window->outer), clientHeight(window->outer));
}

void Platform::setWindowResizable(WindowHandle handle, bool resizable) {
  if (Window* window = Emulated::openWindow(handle)) {
    window->resizable = resizable;
    Driver::setWindowResizable(window->id, resizable);
  }
}

// Looks among closed windows too, so a stale handle still gets the last rectangle; an unknown one
// gets a default Rectangle.
Platform::Rectangle Platform::windowRectangle(WindowHandle handle) {
  const Window* window = Emulated::knownWindow(handle);
  return window != nullptr ? window->outer : Rectangle{};
}

int Platform::systemMetric(SystemMetric metric) {
  switch (metric) {
  case SystemMetric::borderWidth:
  case SystemMetric::borderHeight:
    return Emulated::frameBorder;
  case SystemMetric::captionHeight:
    return Emulated::frameCaption;
  case SystemMetric::fullScreenWidth:
  case SystemMetric::fullScreenHeight:
    break;
  }
  const Driver::ScreenSize screen = Driver::screenSize();
  // Both sides must be known, or both come from the fallback, so that a width and a height from
  // different sources are never paired.
  const bool known = screen.width > 0 && screen.height > 0;
  if (metric == SystemMetric::fullScreenWidth) {
    return known ? screen.width : Driver::fallbackScreenSize.width;
  }
  return known ? screen.height : Driver::fallbackScreenSize.height;
}

void Platform::showWindow(WindowHandle handle, int showCommand) {
  if (Window* window = Emulated::openWindow(handle)) {
    // Every command other than showHide counts as showing; no other state is kept apart.
    window->visible = showCommand != showHide;
    Driver::showWindow(window->id, window->visible);
  }
}
