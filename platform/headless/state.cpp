#include "platform/headless/state.h"

namespace Headless {

State& state() {
  // Deliberately never destroyed: see state.h.
  static State* const instance = new State;
  return *instance;
}

Platform::Rectangle rectangleOf(const WindowState& window) {
  const auto wrappingSum = [](int origin, int size) {
    return static_cast<int>(static_cast<unsigned>(origin) + static_cast<unsigned>(size));
  };
  return {window.x, window.y, wrappingSum(window.x, window.width),
          wrappingSum(window.y, window.height)};
}

WindowState* findWindow(Platform::WindowHandle handle) {
  if (handle == nullptr) {
    return nullptr;
  }
  for (const std::unique_ptr<WindowState>& window : state().windows) {
    if (handleOf(window.get()) == handle) {
      return window->alive ? window.get() : nullptr;
    }
  }
  return nullptr;
}

WindowState* focusedWindow() {
  WindowState* focused = nullptr;
  for (const std::unique_ptr<WindowState>& window : state().windows) {
    if (window->alive && window->visible &&
        (focused == nullptr || window->activation > focused->activation)) {
      focused = window.get();
    }
  }
  return focused;
}

void queueMessage(WindowState* window, Platform::WindowMessage message, std::uintptr_t parameter) {
  state().queue.push_back(QueuedMessage{window, message, parameter});
}

} // namespace Headless
