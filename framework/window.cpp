/*
 * Wraps one platform window: create registers the class and opens a small window, and the calls
 * that change the window do nothing while there is no handle. Messages arrive in windowProc,
 * outside the object, where the window's destruction or the Escape key posts a quit with code 0.
 */
#include "framework/window.h"

#include "framework/virtualkey.h"

namespace Morvane {

namespace {
constexpr const char* windowClassName = "Morvane Window class";
constexpr int createdX = 32;
constexpr int createdY = 32;
constexpr int createdSize = 256;
} // namespace

Window::~Window() = default;

void Window::create(Platform::InstanceHandle instance) {
  // While a handle is held, another call keeps that window and registers nothing again.
  if (hwnd != nullptr) {
    return;
  }
  // The class has to be registered first, because the window is created from its name.
  Platform::registerWindowClass({windowClassName, windowProc, instance, nullptr});
  hwnd = Platform::createWindow(instance, windowClassName, "", createdX, createdY, createdSize,
                                createdSize);
}

void Window::setTitle(const char* text) {
  if (hwnd == nullptr) {
    return;
  }
  Platform::setWindowTitle(hwnd, text);
}

void Window::setPosition(int x, int y, int width, int height, unsigned flags) {
  if (hwnd == nullptr) {
    return;
  }
  Platform::setWindowPosition(hwnd, x, y, width, height, flags);
}

void Window::setResizable(bool resizable) {
  if (hwnd == nullptr) {
    return;
  }
  Platform::setWindowResizable(hwnd, resizable);
}

void Window::hook() {}

void Window::center() {
  if (hwnd == nullptr) {
    return;
  }
  const Platform::Rectangle outer = Platform::windowRectangle(hwnd);
  // A window 256 wide on an area 1920 wide gets x = 832; one wider than the area gets a negative
  // x.
  const int x = (Platform::systemMetric(Platform::SystemMetric::fullScreenWidth) -
                 (outer.right - outer.left)) /
                2;
  const int y = (Platform::systemMetric(Platform::SystemMetric::fullScreenHeight) -
                 (outer.bottom - outer.top)) /
                2;
  // positionNoSize makes the two zero sizes count for nothing, and positionNoZOrder leaves the
  // stacking order alone.
  setPosition(x, y, 0, 0, Platform::positionNoSize | Platform::positionNoZOrder);
}

void Window::show(int showCommand) {
  if (hwnd == nullptr) {
    return;
  }
  Platform::showWindow(hwnd, showCommand);
}

void Window::hide() {
  if (hwnd == nullptr) {
    return;
  }
  Platform::showWindow(hwnd, Platform::showHide);
}

int Window::runMessageLoop() {
  return Platform::runMessageLoop();
}

void windowProc(Platform::WindowHandle, Platform::WindowMessage message, std::uintptr_t parameter) {
  switch (message) {
  case Platform::WindowMessage::destroy:
    Platform::postQuit(0);
    break;
  case Platform::WindowMessage::keyDown:
    if (parameter == VirtualKey::escape) {
      Platform::postQuit(0);
    }
    break;
  case Platform::WindowMessage::timer:
    break;
  }
}

} // namespace Morvane
